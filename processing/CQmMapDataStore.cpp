#include "CQmMapDataStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "CQmMapData.h"
#include "QmSafeRelease.h"
#include "kernel/QmBlockLock.h"
#include "kernel/QmHandOut.h"
#include "processing/QmRemapPlanes.h"

namespace {

constexpr unsigned int c_nRecordSize = 2 * sizeof(uint32_t);
constexpr unsigned int c_nPlaneCount = 4;
// The largest size a memory block (or a buffer standing in for one) can have.
constexpr unsigned long long c_nMaxBlockSize = 0xFFFFFFFFull;
constexpr long long c_nNoExtent = -999999999;

// Records of one table, borrowed for the call.
struct SQmTable
{
    const unsigned char* pRecords;
    size_t nCount;

    void Read(size_t nRecord, uint32_t& nX, uint32_t& nY) const
    {
        uint32_t aWords[2];
        std::memcpy(aWords, pRecords + nRecord * c_nRecordSize, sizeof(aWords));
        nX = aWords[0];
        nY = aWords[1];
    }
};

// The largest integer part (truncated toward zero) of the records' x and y.
void _QueryMapWidthHeight(const SQmTable& sTable, long long& nMaxX, long long& nMaxY)
{
    for (size_t n = 0; n < sTable.nCount; ++n) {
        uint32_t nX, nY;
        sTable.Read(n, nX, nY);
        nMaxX = std::max<long long>(nMaxX, QmRemapWordValue(nX) / 1024);
        nMaxY = std::max<long long>(nMaxY, QmRemapWordValue(nY) / 1024);
    }
}

// The bytes of four planes of sMap; callers check it against a block's size
// limit before anything is built.
unsigned long long _MapBlockSize(const SQmVideoResolution& sMap)
{
    return static_cast<unsigned long long>(sMap.nWidth) * sMap.nHeight * c_nPlaneCount * sizeof(float);
}

// A pooled block of nSize bytes, locked, with every byte set to byFill.
class CQmFilledBlock
{
public:
    bool Query(IQmRandomMemBlockPool* pIPool, unsigned long long nSize, unsigned char byFill)
    {
        if (nSize > c_nMaxBlockSize || !pIPool->QueryBlock(static_cast<unsigned int>(nSize), &m_pIBlock) ||
            m_pIBlock == nullptr)
            return false;
        m_oLock.emplace(m_pIBlock);
        if (!m_oLock->IsLocked() || m_oLock->Get().nDataSize < nSize)
            return false;
        std::memset(m_oLock->Get().pData, byFill, static_cast<size_t>(nSize));
        return true;
    }
    ~CQmFilledBlock()
    {
        m_oLock.reset();
        QmSafeRelease(&m_pIBlock);
    }

    float* Plane(unsigned int nPlane, size_t nPlaneSize) const
    {
        return reinterpret_cast<float*>(m_oLock->Get().pData) + nPlane * nPlaneSize;
    }
    // Unlocks the filled block and makes the map object over it.
    bool MakeMap(const SQmVideoResolution& sOri, const SQmVideoResolution& sMap, IQmMapData** ppOut)
    {
        m_oLock.reset();
        return CQmMapData::CreateInstance(sOri, sMap, m_pIBlock, ppOut);
    }

private:
    IQmMemBlock* m_pIBlock = nullptr;
    std::optional<CQmBlockLock> m_oLock;
};

// Planes 0 and 1 from the first table, 2 and 3 from the second: every word
// shifted right by 10 bits (the whole word, rounding toward minus infinity).
bool _CreateForwardMap(const SQmTable (&aTables)[2], const SQmVideoResolution& sOri, const SQmVideoResolution& sGrid,
                       IQmRandomMemBlockPool* pIPool, IQmMapData** ppOut)
{
    const size_t nPlaneSize = static_cast<size_t>(sGrid.nWidth) * sGrid.nHeight;
    CQmFilledBlock sBlock;
    if (!sBlock.Query(pIPool, _MapBlockSize(sGrid), 0))
        return false;
    for (unsigned int t = 0; t < 2; ++t) {
        float* pX = sBlock.Plane(2 * t, nPlaneSize);
        float* pY = sBlock.Plane(2 * t + 1, nPlaneSize);
        for (size_t n = 0; n < nPlaneSize; ++n) {
            uint32_t nX, nY;
            aTables[t].Read(n, nX, nY);
            pX[n] = static_cast<float>(static_cast<int32_t>(nX) >> 10);
            pY[n] = static_cast<float>(static_cast<int32_t>(nY) >> 10);
        }
    }
    return sBlock.MakeMap(sOri, sGrid, ppOut);
}

// The reverse map from two grids of (x, y) pairs of nCols x nRows samples:
// every plane starts as NaN (all bytes 0xFF), takes the cells of its table
// and then its gap fill.
bool _ForwardMapToReverseMap(const std::vector<SQmKP2DPointF> (&aPairs)[2], size_t nCols, size_t nRows,
                             const SQmVideoResolution& sOri, const SQmVideoResolution& sMap,
                             IQmRandomMemBlockPool* pIPool, IQmMapData** ppOut)
{
    const size_t nPlaneSize = static_cast<size_t>(sMap.nWidth) * sMap.nHeight;
    CQmFilledBlock sBlock;
    if (!sBlock.Query(pIPool, _MapBlockSize(sMap), 0xFF))
        return false;
    for (unsigned int t = 0; t < 2; ++t)
        QmFillReverseCells(aPairs[t].data(), nCols, nRows, sBlock.Plane(2 * t, nPlaneSize),
                           sBlock.Plane(2 * t + 1, nPlaneSize), static_cast<int>(sMap.nWidth),
                           static_cast<int>(sMap.nHeight));
    for (unsigned int nPlane = 0; nPlane < c_nPlaneCount; ++nPlane)
        QmFillPlaneGaps(sBlock.Plane(nPlane, nPlaneSize), sMap.nWidth, sMap.nHeight, 1);
    return sBlock.MakeMap(sOri, sMap, ppOut);
}

// Step 1 x 1: each table's records decoded as they stand.
bool _CreateReverseMapInfoFromBinaryData(const SQmTable (&aTables)[2], const SQmVideoResolution& sOri,
                                         const SQmVideoResolution& sGrid, const SQmVideoResolution& sMap,
                                         IQmRandomMemBlockPool* pIPool, IQmMapData** ppOut)
{
    std::vector<SQmKP2DPointF> aPairs[2];
    for (unsigned int t = 0; t < 2; ++t) {
        aPairs[t].resize(aTables[t].nCount);
        for (size_t n = 0; n < aTables[t].nCount; ++n) {
            uint32_t nX, nY;
            aTables[t].Read(n, nX, nY);
            aPairs[t][n] = {QmRemapWordPosition(nX), QmRemapWordPosition(nY)};
        }
    }
    return _ForwardMapToReverseMap(aPairs, sGrid.nWidth, sGrid.nHeight, sOri, sMap, pIPool, ppOut);
}

// Other steps: the samples are spread over the full source resolution, their
// gaps filled along rows and columns, and the result taken as a table with
// one sample per source pixel.
bool _CreateReverseMapWithMapScale(const SQmTable (&aTables)[2], const SQmVideoResolution& sOri,
                                   const SQmVideoResolution& sGrid, unsigned int nScaleX, unsigned int nScaleY,
                                   const SQmVideoResolution& sMap, IQmRandomMemBlockPool* pIPool, IQmMapData** ppOut)
{
    const unsigned long long nPixels = static_cast<unsigned long long>(sOri.nWidth) * sOri.nHeight;
    if (nPixels > c_nMaxBlockSize / sizeof(SQmKP2DPointF))
        return false;
    std::vector<SQmKP2DPointF> aPairs[2];
    for (unsigned int t = 0; t < 2; ++t) {
        std::vector<SQmKP2DPointF>& vPairs = aPairs[t];
        vPairs.resize(static_cast<size_t>(nPixels));
        std::memset(vPairs.data(), 0xFF, vPairs.size() * sizeof(SQmKP2DPointF));
        for (size_t i = 0; i < sGrid.nHeight; ++i) {
            for (size_t j = 0; j < sGrid.nWidth; ++j) {
                uint32_t nX, nY;
                aTables[t].Read(i * sGrid.nWidth + j, nX, nY);
                vPairs[i * nScaleY * sOri.nWidth + j * nScaleX] = {QmRemapWordPosition(nX), QmRemapWordPosition(nY)};
            }
        }
        float* pComponents = &vPairs.data()->x;
        QmFillPlaneGaps(pComponents, sOri.nWidth, sOri.nHeight, 2);
        QmFillPlaneGaps(pComponents + 1, sOri.nWidth, sOri.nHeight, 2);
    }
    return _ForwardMapToReverseMap(aPairs, sOri.nWidth, sOri.nHeight, sOri, sMap, pIPool, ppOut);
}

} // namespace

bool QmCreateMapStore(unsigned int nOriWidth, unsigned int nOriHeight, unsigned int nScaleX, unsigned int nScaleY,
                      IQmMapDataStore** ppOut)
{
    return CQmMapDataStore::CreateInstance(nOriWidth, nOriHeight, nScaleX, nScaleY, ppOut);
}

bool CQmMapDataStore::CreateInstance(unsigned int nOriWidth, unsigned int nOriHeight, unsigned int nScaleX,
                                     unsigned int nScaleY, IQmMapDataStore** ppOut)
{
    if (ppOut == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmMapDataStore(nOriWidth, nOriHeight, nScaleX, nScaleY), ppOut,
                     keFailedOut_Keep);
}

CQmMapDataStore::CQmMapDataStore(unsigned int nOriWidth, unsigned int nOriHeight, unsigned int nScaleX,
                                 unsigned int nScaleY)
    : m_sOriResolution{nOriWidth, nOriHeight}, m_nSampledWidth(nScaleX == 0 ? 0 : nOriWidth / nScaleX),
      m_nSampledHeight(nScaleY == 0 ? 0 : nOriHeight / nScaleY), m_nScaleX(nScaleX), m_nScaleY(nScaleY)
{
}

bool CQmMapDataStore::QueryMapFromMemBlock(IQmMemBlock* pIFirst, IQmMemBlock* pISecond, EQmMapType eType,
                                           IQmRandomMemBlockPool* pIPool, IQmMapData** ppOut)
{
    if (pIFirst == nullptr || pISecond == nullptr || pIPool == nullptr || ppOut == nullptr)
        return false;
    if (eType != keMapType_Forward && eType != keMapType_Reverse)
        return false;
    // One block passed as both tables is locked once: its mutex is not recursive.
    CQmBlockLock sFirstLock(pIFirst);
    std::optional<CQmBlockLock> oSecondLock;
    if (pISecond != pIFirst)
        oSecondLock.emplace(pISecond);
    const CQmBlockLock& sSecondLock = oSecondLock ? *oSecondLock : sFirstLock;
    if (!sFirstLock.IsLocked() || !sSecondLock.IsLocked())
        return false;

    const unsigned long long nRecords = static_cast<unsigned long long>(m_nSampledWidth) * m_nSampledHeight;
    const unsigned long long nTableSize = nRecords * c_nRecordSize;
    if (nRecords == 0 || sFirstLock.Get().nDataSize < nTableSize || sSecondLock.Get().nDataSize < nTableSize)
        return false;
    const SQmTable aTables[2] = {{sFirstLock.Get().pData, static_cast<size_t>(nRecords)},
                                 {sSecondLock.Get().pData, static_cast<size_t>(nRecords)}};

    long long nMaxX = c_nNoExtent;
    long long nMaxY = c_nNoExtent;
    for (const SQmTable& sTable : aTables)
        _QueryMapWidthHeight(sTable, nMaxX, nMaxY);
    long long nMapWidth = nMaxX + 1;
    if (nMapWidth > 0 && nMapWidth % 4 != 0)
        nMapWidth += 4 - nMapWidth % 4;
    const long long nMapHeight = nMaxY + 1;
    // Compared as unsigned, so a negative extent fails too.
    if (static_cast<unsigned long long>(nMapWidth) > 2ull * m_sOriResolution.nWidth ||
        static_cast<unsigned long long>(nMapHeight) > 2ull * m_sOriResolution.nHeight)
        return false;

    const SQmVideoResolution sGrid{m_nSampledWidth, m_nSampledHeight};
    const SQmVideoResolution sMap{static_cast<unsigned int>(nMapWidth), static_cast<unsigned int>(nMapHeight)};
    // Checked before anything is built, so a map too large for a block costs nothing.
    if (_MapBlockSize(eType == keMapType_Forward ? sGrid : sMap) > c_nMaxBlockSize)
        return false;
    try {
        if (eType == keMapType_Forward)
            return _CreateForwardMap(aTables, m_sOriResolution, sGrid, pIPool, ppOut);
        if (m_nScaleX == 1 && m_nScaleY == 1)
            return _CreateReverseMapInfoFromBinaryData(aTables, m_sOriResolution, sGrid, sMap, pIPool, ppOut);
        return _CreateReverseMapWithMapScale(aTables, m_sOriResolution, sGrid, m_nScaleX, m_nScaleY, sMap, pIPool,
                                             ppOut);
    } catch (const std::exception&) {
        return false;
    }
}
