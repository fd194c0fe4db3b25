#pragma once

// Encoding of image records in memory.
enum EQmKPImageCompress : int
{
    keImageCompress_JPEG = 1,
    keImageCompress_PNG = 2,
};
