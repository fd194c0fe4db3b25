#pragma once

// Values of SQmDepthMapImgCtlPara::nMode, as the depth-tile generator reads
// them; the depth and grey image generators read 0 as raw z values (16-bit
// images) and 2 as the data's own z range widened by fZMargin.
enum EQmDepthZMode : int
{
    keDepthZMode_BaseLineTop = 0, // whole z units down from the top of the base line's z range
    keDepthZMode_Fixed = 1,       // the fixed range [fZMin, fZMax]
    keDepthZMode_FixedTop = 2,    // whole z units down from fZMax
};

// Control parameters of the depth-map generators: how the z range is chosen,
// the border, the bit depth and the steps that map world units onto pixels and
// grey levels. The eight 32-bit fields and their order are binary interface.
struct SQmDepthMapImgCtlPara
{
    int nMode = 0;            // how the z range is chosen, an EQmDepthZMode
    unsigned int nBorder = 0; // empty pixels added at the edges
    int nBitDepth = 0;        // bits per depth pixel, 8 or 16; 0 is invalid
    float fZStep = 0.0f;      // depth units per grey level
    float fXYStep = 0.0f;     // world units per pixel, along x and y alike
    float fZMin = 0.0f;       // lower end of a fixed z range
    float fZMax = 0.0f;       // upper end of a fixed z range
    float fZMargin = 0.0f;    // margin around the data's own z range
};
