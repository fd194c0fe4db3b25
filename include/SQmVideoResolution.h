#pragma once

// Width and height of a camera image or a map, in pixels.
struct SQmVideoResolution
{
    unsigned int nWidth = 0;
    unsigned int nHeight = 0;
};
