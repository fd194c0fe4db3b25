#pragma once

// Pixel format of surfaces and image records.
enum EQmKPImageType : int
{
    keImageType_None = 0,
    keImageType_RGB = 1,     // 3 bytes per pixel: R, G, B
    keImageType_BGR = 2,     // 3 bytes per pixel: B, G, R
    keImageType_BayerGR = 3, // 1 byte per pixel, Bayer mosaics in OpenCV's naming
    keImageType_BayerRG = 4,
    keImageType_BayerBG = 5,
    keImageType_BayerGB = 6,
    keImageType_Gray = 7,        // 1 byte per pixel
    keImageType_YUV420 = 8,      // planar I420: Y plane, then U and V planes at half size
    keImageType_BGRA = 9,        // 4 bytes per pixel: B, G, R, A
    keImageType_YUYV = 10,       // packed YUY2, accepted only as a conversion source
    keImageType_Custom = 0xFFFF, // channels and bit depth stand in the image record
};
