#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "IQmPointCloudDepthAPCallBack.h"

// One tile as it was handed over, copied, since the generator reuses the
// memory as soon as the call returns.
struct SRecordedTile
{
    SQmKPImageData sImage;
    std::vector<unsigned char> vImage;
    SQmPointCloudGrid sGrid;
    std::vector<unsigned char> vGrid;

    unsigned int Pixel(int nColumn, int nRow) const;
    size_t NonZeroPixels() const;
    // The bytes of grid cell (column, row), empty without a grid.
    std::vector<unsigned char> Cell(int nColumn, int nRow) const;
    template <typename TCell>
    TCell CellAs(int nColumn, int nRow) const
    {
        TCell sCell{};
        const std::vector<unsigned char> vCell = Cell(nColumn, nRow);
        std::memcpy(&sCell, vCell.data(), std::min(sizeof(TCell), vCell.size()));
        return sCell;
    }
};

// Grid cell bytes of a point layout.
size_t GridCellSize(EQmResultDataType eDataType);

class RecordingDepthCallBack : public IQmPointCloudDepthAPCallBack
{
public:
    void OnDepthImage(SQmKPImageData* pImage, SQmPointCloudGrid* pGrid) override;

    std::vector<SRecordedTile> m_vTiles;
    // Run inside each call, after the tile was copied.
    std::function<void()> m_fnDuringCall;
};
