#pragma once

// Encoding of image objects in memory.
enum EQmImageEncodeType : int
{
    keImageEncodeType_JPEG = 1,
    keImageEncodeType_PNG = 2,
};
