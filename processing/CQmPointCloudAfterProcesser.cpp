#include "CQmPointCloudAfterProcesser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "files/QmPointLayout.h"
#include "kernel/QmBlockLock.h"
#include "kernel/QmHandOut.h"
#include "processing/QmDepthRounding.h"

namespace {

constexpr double c_dRangeStart = 999999999.0;
constexpr double c_dValidLimit = 1e-6;
constexpr float c_fNoGridSize = 1e-6f;
constexpr float c_fDefaultGridSize = 1.0f;
constexpr unsigned long long c_nMaxBlockSize = 0xFFFFFFFFull;

// Set when an extreme first moves; all six once a valid point was seen.
enum EQmRangeFlag : unsigned char
{
    keRangeFlag_XMin = 0x01,
    keRangeFlag_YMin = 0x02,
    keRangeFlag_ZMin = 0x04,
    keRangeFlag_XMax = 0x08,
    keRangeFlag_YMax = 0x10,
    keRangeFlag_ZMax = 0x20,
    keRangeFlag_All = 0x3F,
};

static_assert(sizeof(CQmPointCloudAfterProcesser::SQmLaserLineAdditionDesc) == 40);

// A point with any coordinate closer to 0 than 1e-6 counts as missing (NaN too).
bool _IsValid(const SQmKP3DPoint& sPoint)
{
    return std::fabs(sPoint.x) >= c_dValidLimit && std::fabs(sPoint.y) >= c_dValidLimit &&
           std::fabs(sPoint.z) >= c_dValidLimit;
}

// Calls fnVisit(index, coordinates, record) for every valid point of nCount records.
template <typename TVisit>
void _ForEachValidPoint(const SQmPointLayout& sLayout, const unsigned char* pRecords, size_t nCount, TVisit&& fnVisit)
{
    for (size_t i = 0; i < nCount; ++i) {
        const unsigned char* pRecord = pRecords + i * sLayout.nRecordSize;
        const SQmKP3DPoint sPoint = QmReadCoordinates(sLayout, pRecord);
        if (_IsValid(sPoint))
            fnVisit(i, sPoint, pRecord);
    }
}

// Lowers the minimum and raises the maximum past v (strictly), flagging each move.
void _Extend(SQmKPRangeD& sRange, double v, unsigned char& byFlags, unsigned char byMinFlag, unsigned char byMaxFlag)
{
    if (v < sRange.dMin) {
        sRange.dMin = v;
        byFlags |= byMinFlag;
    }
    if (v > sRange.dMax) {
        sRange.dMax = v;
        byFlags |= byMaxFlag;
    }
}

// The layouts a run collects and resamples.
bool _IsCollected(EQmResultDataType eType)
{
    return eType == keResultDataType_3DPosition || eType == keResultDataType_3DPointF ||
           eType == keResultDataType_PointXYZ || eType == keResultDataType_PointXYZRGBA ||
           eType == keResultDataType_PointRGBA_D;
}

// Grid steps of a range: R(extent / g) + 1 with R rounding half away from
// zero; false unless the quotient is finite and the count fits an int.
bool _StepCount(const SQmKPRangeD& sRange, double dGrid, long long& nCount)
{
    const double dSteps = (sRange.dMax - sRange.dMin) / dGrid;
    if (!std::isfinite(dSteps))
        return false;
    const double dRounded = QmRoundHalfAway(dSteps);
    if (dRounded + 1.0 > static_cast<double>(INT_MAX))
        return false;
    nCount = static_cast<long long>(dRounded) + 1;
    return true;
}

} // namespace

bool QmCreateLaserLineProcesser(IQmLaserLineProcesser** ppOut)
{
    return CQmPointCloudAfterProcesser::CreateInstance(ppOut);
}

bool CQmPointCloudAfterProcesser::CreateInstance(IQmLaserLineProcesser** ppOut)
{
    if (ppOut == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmPointCloudAfterProcesser(), ppOut, keFailedOut_Keep);
}

CQmPointCloudAfterProcesser::CQmPointCloudAfterProcesser()
    : m_sXRange{c_dRangeStart, -c_dRangeStart}, m_sYRange{c_dRangeStart, -c_dRangeStart}, m_sZRange{c_dRangeStart,
                                                                                                    -c_dRangeStart}
{
}

CQmPointCloudAfterProcesser::~CQmPointCloudAfterProcesser()
{
    _ReleaseLines();
    QmSafeRelease(&m_pIGridBlock);
}

void CQmPointCloudAfterProcesser::_ReleaseLines()
{
    for (SQmLaserLineMemBlock& sLine : m_vLineBlocks)
        QmSafeRelease(&sLine.pIMemBlock);
    m_vLineBlocks.clear();
}

void CQmPointCloudAfterProcesser::SetGridSize(float fSize)
{
    m_fGridSize = fSize;
}

int CQmPointCloudAfterProcesser::BeginCloudPointProc(EQmResultDataType eType)
{
    if (!_IsCollected(eType))
        return keErrUnsupportedPointType;
    m_eDataType = eType;
    m_nPointSize = QmPointLayout(eType)->nRecordSize;
    m_sXRange = m_sYRange = m_sZRange = {c_dRangeStart, -c_dRangeStart};
    m_fGridSize = 0.0f;
    m_nMaxValidSpan = 0;
    m_nLineCount = 0;
    m_nFirstValidLine = m_nLastValidLine = -1;
    m_byRangeFlags = 0;
    QmSafeRelease(&m_pIGridBlock);
    _ReleaseLines();
    return keErrSuccess;
}

void CQmPointCloudAfterProcesser::CloudPointProc(SQmLaserLineData* pLines, unsigned int nCount)
{
    if (pLines == nullptr || nCount == 0 || !_IsCollected(m_eDataType))
        return;
    for (unsigned int n = 0; n < nCount; ++n) {
        _CollectLine(pLines[n]);
        ++m_nLineCount;
    }
}

void CQmPointCloudAfterProcesser::_CollectLine(const SQmLaserLineData& sLine)
{
    const size_t nPoints = sLine.p3DPoint == nullptr || sLine.nPointCount < 0 ? 0 : sLine.nPointCount;
    size_t nFirst = 0;
    size_t nLast = 0;
    bool bAny = false;
    _ForEachValidPoint(*QmPointLayout(m_eDataType), sLine.p3DPoint, nPoints,
                       [&](size_t i, const SQmKP3DPoint& sPoint, const unsigned char*) {
                           _Extend(m_sYRange, sPoint.y, m_byRangeFlags, keRangeFlag_YMin, keRangeFlag_YMax);
                           _Extend(m_sXRange, sPoint.x, m_byRangeFlags, keRangeFlag_XMin, keRangeFlag_XMax);
                           _Extend(m_sZRange, sPoint.z, m_byRangeFlags, keRangeFlag_ZMin, keRangeFlag_ZMax);
                           if (!bAny)
                               nFirst = i;
                           nLast = i;
                           bAny = true;
                       });
    const size_t nSpan = nLast - nFirst;
    if (nSpan == 0)
        return;
    if (nSpan > m_nMaxValidSpan)
        m_nMaxValidSpan = static_cast<unsigned int>(nSpan);
    if (m_nFirstValidLine == -1)
        m_nFirstValidLine = static_cast<int>(m_nLineCount);
    m_nLastValidLine = static_cast<int>(m_nLineCount);
    _StoreLine(sLine);
}

void CQmPointCloudAfterProcesser::_StoreLine(const SQmLaserLineData& sLine)
{
    const unsigned long long nSize = static_cast<unsigned long long>(sLine.nPointCount) * m_nPointSize;
    IQmMemBlock* pIBlock = nullptr;
    if (nSize > c_nMaxBlockSize || !QmCreateCustomMemBlock(static_cast<unsigned int>(nSize), &pIBlock))
        return;
    bool bCopied = false;
    {
        CQmBlockLock sLock(pIBlock);
        if (sLock.IsLocked() && sLock.Get().nDataSize >= nSize) {
            std::memcpy(sLock.Get().pData, sLine.p3DPoint, static_cast<size_t>(nSize));
            bCopied = true;
        }
    }
    if (!bCopied) {
        pIBlock->Release();
        return;
    }
    try {
        m_vLineBlocks.push_back({static_cast<unsigned int>(sLine.nPointCount), pIBlock});
    } catch (const std::exception&) {
        pIBlock->Release();
    }
}

float CQmPointCloudAfterProcesser::GetSuggestGridSize()
{
    if (m_nMaxValidSpan == 0 || m_nFirstValidLine == -1 || m_nLastValidLine == -1)
        return c_fDefaultGridSize;
    const float fAlong = static_cast<float>(m_sYRange.dMax - m_sYRange.dMin) / static_cast<float>(m_nMaxValidSpan);
    // One line with a span has no spacing between lines.
    if (m_nLastValidLine == m_nFirstValidLine)
        return fAlong;
    const float fAcross =
        static_cast<float>(m_sXRange.dMax - m_sXRange.dMin) / static_cast<float>(m_nLastValidLine - m_nFirstValidLine);
    return fAlong > fAcross ? fAlong : fAcross;
}

void* CQmPointCloudAfterProcesser::EndCloudPointProc(int& nRows, int& nCols)
{
    QmSafeRelease(&m_pIGridBlock);
    nRows = nCols = 0;
    if (m_byRangeFlags != keRangeFlag_All)
        return nullptr;
    if (std::fabs(m_fGridSize) < c_fNoGridSize)
        m_fGridSize = GetSuggestGridSize();
    const double dGrid = m_fGridSize;
    long long nColCount = 0;
    long long nRowCount = 0;
    if (!(std::isfinite(dGrid) && dGrid > 0.0) || !_StepCount(m_sXRange, dGrid, nColCount) ||
        !_StepCount(m_sYRange, dGrid, nRowCount))
        return nullptr;
    // Both counts fit an int, so their product cannot overflow 64 bits.
    const unsigned long long nCells = static_cast<unsigned long long>(nColCount) * nRowCount;
    if (nCells > c_nMaxBlockSize / sizeof(SQmLaserLineAdditionDesc))
        return nullptr;

    IQmMemBlock* pIGrid = nullptr;
    IQmMemBlock* pICells = nullptr;
    if (!QmCreateCustomMemBlock(static_cast<unsigned int>(nCells * m_nPointSize), &pIGrid))
        return nullptr;
    if (!QmCreateCustomMemBlock(static_cast<unsigned int>(nCells * sizeof(SQmLaserLineAdditionDesc)), &pICells)) {
        pIGrid->Release();
        return nullptr;
    }
    unsigned char* pGrid = nullptr;
    {
        CQmBlockLock sGridLock(pIGrid);
        CQmBlockLock sCellsLock(pICells);
        if (sGridLock.IsLocked() && sCellsLock.IsLocked() && sGridLock.Get().nDataSize >= nCells * m_nPointSize &&
            sCellsLock.Get().nDataSize >= nCells * sizeof(SQmLaserLineAdditionDesc)) {
            pGrid = sGridLock.Get().pData;
            std::memset(pGrid, 0, static_cast<size_t>(nCells * m_nPointSize));
            std::memset(sCellsLock.Get().pData, 0, static_cast<size_t>(nCells * sizeof(SQmLaserLineAdditionDesc)));
            _Resample(pGrid, reinterpret_cast<SQmLaserLineAdditionDesc*>(sCellsLock.Get().pData),
                      static_cast<int>(nColCount), static_cast<int>(nRowCount));
        }
    }
    pICells->Release();
    if (pGrid == nullptr) {
        pIGrid->Release();
        return nullptr;
    }
    _ReleaseLines();
    m_pIGridBlock = pIGrid;
    nRows = static_cast<int>(nRowCount);
    nCols = static_cast<int>(nColCount);
    return pGrid;
}

void CQmPointCloudAfterProcesser::_Resample(unsigned char* pGrid, SQmLaserLineAdditionDesc* pCells, int nCols,
                                            int nRows)
{
    const SQmPointLayout& sLayout = *QmPointLayout(m_eDataType);
    const float fGrid = m_fGridSize;
    const double dGrid = fGrid;
    for (const SQmLaserLineMemBlock& sLine : m_vLineBlocks) {
        CQmBlockLock sLock(sLine.pIMemBlock);
        if (!sLock.IsLocked())
            continue;
        const size_t nPoints = std::min<size_t>(sLine.nPointCount, sLock.Get().nDataSize / sLayout.nRecordSize);
        _ForEachValidPoint(
            sLayout, sLock.Get().pData, nPoints, [&](size_t, const SQmKP3DPoint& sPoint, const unsigned char* pRecord) {
                const double dCol = std::trunc((sPoint.x - m_sXRange.dMin) / dGrid);
                const double dRow = std::trunc((sPoint.y - m_sYRange.dMin) / dGrid);
                // Every collected point lies within the ranges; checked all the same.
                if (!(dCol >= 0.0 && dCol < nCols && dRow >= 0.0 && dRow < nRows))
                    return;
                const int nCol = static_cast<int>(dCol);
                const int nRow = static_cast<int>(dRow);
                const size_t nCell = static_cast<size_t>(nRow) * nCols + nCol;
                SQmLaserLineAdditionDesc& sCell = pCells[nCell];
                if (sCell.bUsed == 0) {
                    // The node's product is formed in single precision, its sum in double.
                    sCell.dNodeX = m_sXRange.dMin + static_cast<double>(fGrid * static_cast<float>(nCol));
                    sCell.dNodeY = m_sYRange.dMin + static_cast<double>(fGrid * static_cast<float>(nRow));
                    sCell.bUsed = 1;
                } else {
                    const double dNewX = sPoint.x - sCell.dNodeX;
                    const double dNewY = sPoint.y - sCell.dNodeY;
                    if (!(std::sqrt(dNewX * dNewX + dNewY * dNewY) <
                          std::sqrt(sCell.dOffsetX * sCell.dOffsetX + sCell.dOffsetY * sCell.dOffsetY)))
                        return;
                }
                std::memcpy(pGrid + nCell * sLayout.nRecordSize, pRecord, sLayout.nRecordSize);
                sCell.dOffsetX = sPoint.x - sCell.dNodeX;
                sCell.dOffsetY = sPoint.y - sCell.dNodeY;
            });
    }
}
