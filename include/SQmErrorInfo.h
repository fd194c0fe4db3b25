#pragma once

// One record of an error table: a code and its UTF-8 text, NUL-terminated and
// NUL-padded.
struct SQmErrorInfo
{
    int nErrorCode;
    char szErrorText[256];
};
