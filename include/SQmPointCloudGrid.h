#pragma once

#include "EQmResultDataType.h"

// The point grid handed with every depth tile: one point record of eDataType
// per tile pixel, rows packed without gaps; cells that received no point are
// all zero. pData is null when the tile has no grid.
struct SQmPointCloudGrid
{
    EQmResultDataType eDataType;
    void* pData;
    int nWidth;
    int nHeight;
};
