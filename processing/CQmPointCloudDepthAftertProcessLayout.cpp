// Lay-out and recycling of the generator's tile pair.
#include <algorithm>
#include <climits>
#include <cstring>

#include "CQmPointCloudDepthAftertProcess.h"
#include "QmSafeRelease.h"
#include "processing/QmDepthRounding.h"

namespace {

// Takes a fresh block of nSize bytes from the pool into pIBlock (which must be
// empty) and returns its memory, cleared; null, with pIBlock empty, when the
// pool refuses or hands out a block smaller than asked. The memory never
// moves, so it stays in use after the unlock.
unsigned char* _QueryClearedBlock(IQmRandomMemBlockPool* pIMemPool, long long nSize, IQmMemBlock*& pIBlock)
{
    if (!pIMemPool->QueryBlock(static_cast<unsigned int>(nSize), &pIBlock) || pIBlock == nullptr)
        return nullptr;
    IQmMemBlock::SQmLockMemory sLock;
    unsigned char* pData = nullptr;
    if (pIBlock->LockMemory(sLock)) {
        if (sLock.pData != nullptr && sLock.nDataSize >= nSize) {
            pData = sLock.pData;
            std::memset(pData, 0, static_cast<size_t>(nSize));
        }
        pIBlock->UnLockMemory();
    }
    if (pData == nullptr)
        QmSafeRelease(&pIBlock);
    return pData;
}

} // namespace

bool CQmPointCloudDepthAftertProcess::_LayoutTiles(double dMinX, double dMaxX, int nStride)
{
    // Start from empty records, so that no tile keeps pointing into a block
    // that goes back to the pool below.
    m_sTile[0] = SQmDepthTile{};
    m_sTile[1] = SQmDepthTile{};
    m_nGridSize = 0;

    const SQmRunPara& sRun = m_sRun;
    const bool bPlus = m_eRunDirect == keObjRunDirect_Plus;
    const long long nBytesPerPixel = m_eProcType == kePointAfterProcType_Gray ? 1 : sRun.nBitDepth / 8;
    // At least twice the first line's extent along x.
    long long nWidth = 2LL * QmSaturateToInt(QmRoundHalfAway((dMaxX - dMinX) / sRun.fXYStep));
    if (nWidth < sRun.nImageWidth)
        nWidth = sRun.nImageWidth;
    const long long nRows = sRun.nDepthRows;
    const long long nHeight = nRows + 2LL * sRun.nBorder;
    // Every count is checked against the int range before it is multiplied on:
    // two factors below 2^31 cannot overflow 64 bits, three can.
    if (nRows < 1 || nWidth < 1 || nWidth > INT_MAX || nHeight > INT_MAX ||
        (nBytesPerPixel != 1 && nBytesPerPixel != 2))
        return false;
    const long long nPixels = nWidth * nHeight;
    if (nPixels > INT_MAX)
        return false;
    const long long nTileSize = nPixels * nBytesPerPixel;
    const long long nBlockSize = 2 * (nTileSize + 4 * nRows);
    const long long nGridSize = nPixels * nStride;
    if (nBlockSize > INT_MAX || nGridSize > INT_MAX)
        return false;

    QmSafeRelease(&m_pIImageBlock);
    unsigned char* pBlock = _QueryClearedBlock(m_pIMemPool, nBlockSize, m_pIImageBlock);
    if (pBlock == nullptr)
        return false;

    // The last-column arrays come first so that they, and 16-bit pixels after
    // them, are aligned whatever the tile size.
    int* pLastColumns = reinterpret_cast<int*>(pBlock);
    unsigned char* pImages = pBlock + 8 * nRows;
    const long long nBorderBytes = static_cast<long long>(sRun.nBorder) * nWidth;
    for (int j = 0; j < 2; ++j) {
        SQmDepthTile& sTile = m_sTile[j];
        sTile.pLastColumn = pLastColumns + j * nRows;
        std::fill_n(sTile.pLastColumn, nRows, c_nNoLastColumn);
        SQmKPImageData& sImage = sTile.sImage;
        sImage.pData = pImages + j * nTileSize;
        sImage.nDataSize = static_cast<unsigned int>(nTileSize);
        sImage.nOriX = 0;
        sImage.nOriY = 0;
        sImage.nWidth = static_cast<unsigned int>(nWidth);
        sImage.nHeight = static_cast<unsigned int>(nHeight);
        sImage.eImageType = keImageType_Custom;
        sImage.byBitDepth = static_cast<unsigned char>(8 * nBytesPerPixel);
        sImage.byChannels = 1;
        sTile.pImageRow0 = sImage.pData + nBorderBytes * nBytesPerPixel;

        // A refused grid leaves the tile without one: null pointers, no copies.
        QmSafeRelease(&m_pIGridBlock[j]);
        sTile.sGrid.eDataType = m_eDataType;
        unsigned char* pGrid = _QueryClearedBlock(m_pIMemPool, nGridSize, m_pIGridBlock[j]);
        if (pGrid != nullptr) {
            sTile.sGrid.pData = pGrid;
            sTile.sGrid.nWidth = static_cast<int>(nWidth);
            sTile.sGrid.nHeight = static_cast<int>(nHeight);
            sTile.pGridRow0 = pGrid + nBorderBytes * nStride;
        }
    }

    m_fStartX = static_cast<float>(bPlus ? dMinX : dMaxX);
    m_nTileWidth = static_cast<int>(nWidth);
    m_nTileSize = static_cast<int>(nTileSize);
    m_nBlockSize = static_cast<int>(nBlockSize);
    m_nGridSize = static_cast<size_t>(nGridSize);
    m_bFirstLine = false;
    return true;
}

void CQmPointCloudDepthAftertProcess::_ClearTile(SQmDepthTile& sTile)
{
    sTile.nLeadColumn = 0;
    sTile.bWritten = false;
    std::fill_n(sTile.pLastColumn, m_sRun.nDepthRows, c_nNoLastColumn);
    std::memset(sTile.sImage.pData, 0, sTile.sImage.nDataSize);
    if (sTile.sGrid.pData != nullptr)
        std::memset(sTile.sGrid.pData, 0, m_nGridSize);
}
