/*
 * Copies each delivered tile, image and grid, into a list, and reads single pixels and cells back
 * out of those copies.
 */
#include "RecordingDepthCallBack.h"

#include <algorithm>

size_t GridCellSize(EQmResultDataType eDataType)
{
    // Indexed by the numeric value of the layout, so the order must match the enum; values outside
    // 0 to 6 give 0.
    static const size_t c_nSizes[] = {32, 12, 16, 16, 16, 32, 32};
    const int nType = static_cast<int>(eDataType);
    return nType >= 0 && nType < 7 ? c_nSizes[nType] : 0;
}

unsigned int SRecordedTile::Pixel(int nColumn, int nRow) const
{
    // Rows are taken as packed without padding: at width 128, column 5 of row 2 is index 261,
    // which is byte 522 in a 16-bit image.
    const size_t nIndex = static_cast<size_t>(nRow) * sImage.nWidth + nColumn;
    if (sImage.byBitDepth == 16) {
        unsigned short nValue = 0;
        std::memcpy(&nValue, vImage.data() + 2 * nIndex, 2);
        return nValue;
    }
    return vImage.at(nIndex);
}

size_t SRecordedTile::NonZeroPixels() const
{
    size_t nCount = 0;
    for (unsigned int nRow = 0; nRow < sImage.nHeight; ++nRow)
        for (unsigned int nColumn = 0; nColumn < sImage.nWidth; ++nColumn)
            nCount += Pixel(static_cast<int>(nColumn), static_cast<int>(nRow)) != 0;
    return nCount;
}

std::vector<unsigned char> SRecordedTile::Cell(int nColumn, int nRow) const
{
    const size_t nCellSize = GridCellSize(sGrid.eDataType);
    if (vGrid.empty() || nCellSize == 0)
        return {};
    const size_t nOffset = (static_cast<size_t>(nRow) * sGrid.nWidth + nColumn) * nCellSize;
    return std::vector<unsigned char>(vGrid.begin() + nOffset, vGrid.begin() + nOffset + nCellSize);
}

void RecordingDepthCallBack::OnDepthImage(SQmKPImageData* pImage, SQmPointCloudGrid* pGrid)
{
    SRecordedTile sTile{};
    // The copied struct still holds the generator's data pointer, so later reads must use vImage.
    sTile.sImage = *pImage;
    sTile.vImage.assign(pImage->pData, pImage->pData + pImage->nDataSize);
    sTile.sGrid = *pGrid;
    if (pGrid->pData != nullptr) {
        const auto* pCells = static_cast<const unsigned char*>(pGrid->pData);
        const size_t nBytes = static_cast<size_t>(pGrid->nWidth) * pGrid->nHeight * GridCellSize(pGrid->eDataType);
        sTile.vGrid.assign(pCells, pCells + nBytes);
    }
    // Stored before the hook runs, so the hook finds the current tile at the end of the list.
    m_vTiles.push_back(std::move(sTile));
    if (m_fnDuringCall)
        m_fnDuringCall();
}
