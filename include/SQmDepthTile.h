#pragma once

#include "SQmKPImageData.h"
#include "SQmPointCloudGrid.h"

// pLastColumn's entry for a data row without a pixel yet.
constexpr int c_nNoLastColumn = -1;

// One tile of the generator's pair. The record carries everything that moves
// with the tile when the two exchange places, so the exchange is a swap of
// records and never a copy of pixels.
struct SQmDepthTile
{
    // Column of the point that last lowered its line's smallest column within
    // this tile (tile column in 8-bit runs, pair column in 16-bit runs).
    int nLeadColumn;
    // Highest tile column written in each data row, c_nNoLastColumn for none.
    int* pLastColumn;
    SQmKPImageData sImage;
    SQmPointCloudGrid sGrid;
    unsigned char* pImageRow0; // data row 0 of the image, below the upper border
    unsigned char* pGridRow0;  // data row 0 of the grid, null without a grid
    // At least one pixel was written since the tile was laid out or cleared:
    // only such tiles carry data worth handing over when a pair ends.
    bool bWritten;
};
