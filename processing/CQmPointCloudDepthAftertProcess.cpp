#include "CQmPointCloudDepthAftertProcess.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "files/QmPointLayout.h"
#include "kernel/QmCallOut.h"
#include "kernel/QmHandOut.h"
#include "processing/QmDepthRounding.h"
#include "processing/QmRangeScan.h"

namespace {

// Steps, spans and depths smaller than this count as zero: compared in single
// precision for the control record and the z span, in double for the rows'
// reference depths.
constexpr float c_fTolerance = 1e-6f;
constexpr double c_dTolerance = 1e-6;

// Where the base line's y and z scans start: a range that any value replaces.
constexpr SQmKPRangeD c_sBaseLineRangeStart = {99999999.0, -99999999.0};

void _QueryBaseLineRange(const std::vector<SQmKP3DPosition>& vBaseLine, SQmKPRangeD& sYRange, SQmKPRangeD& sZRange)
{
    sYRange = c_sBaseLineRangeStart;
    sZRange = c_sBaseLineRangeStart;
    for (const SQmKP3DPosition& sPos : vBaseLine) {
        QmExtendRange(sYRange, sPos.s3DPoint.y);
        QmExtendRange(sZRange, sPos.s3DPoint.z);
    }
}

// 2^nBitDepth - 1, kept inside the int range for bit depths that no run accepts.
int _MaxLevel(int nBitDepth)
{
    if (nBitDepth <= 0)
        return 0;
    if (nBitDepth >= 31)
        return INT_MAX;
    // 8 bits give 255, 16 bits give 65535.
    return (1 << nBitDepth) - 1;
}

// The new reference is taken before the old one is dropped, so attaching the object already held
// cannot destroy it in between. Null clears the held pointer and still reports keErrInvalidParam.
template <typename TInterface>
int _Attach(TInterface*& pIHeld, TInterface* pINew)
{
    QmSafeAddRef(pINew);
    QmSafeRelease(&pIHeld);
    pIHeld = pINew;
    return pINew != nullptr ? keErrSuccess : keErrInvalidParam;
}

// On success the caller owns an added reference and must release it. With nothing held, the out
// pointer becomes null.
template <typename TInterface>
int _Query(TInterface* pIHeld, TInterface** ppOut)
{
    if (ppOut == nullptr)
        return keErrInvalidParam;
    *ppOut = pIHeld;
    if (pIHeld == nullptr)
        return keErrNoBindDevice;
    pIHeld->AddRef();
    return keErrSuccess;
}

} // namespace

bool QmCreatePointCloudDepthAP(IQmRandomMemBlockPool* pIMemPool, IQmPointCloudDepthAftertProcess** ppOut)
{
    return CQmPointCloudDepthAftertProcess::CreateInstance(pIMemPool, ppOut);
}

bool CQmPointCloudDepthAftertProcess::CreateInstance(IQmRandomMemBlockPool* pIMemPool,
                                                     IQmPointCloudDepthAftertProcess** ppOut)
{
    if (ppOut == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmPointCloudDepthAftertProcess(), ppOut, keFailedOut_Clear,
                     [&](CQmPointCloudDepthAftertProcess& sObject) { return sObject._Init(pIMemPool); });
}

CQmPointCloudDepthAftertProcess::CQmPointCloudDepthAftertProcess() = default;

CQmPointCloudDepthAftertProcess::~CQmPointCloudDepthAftertProcess()
{
    QmSafeRelease(&m_pIDevice);
    QmSafeRelease(&m_pIDetectTool);
    QmSafeRelease(&m_pIGridBlock[0]);
    QmSafeRelease(&m_pIGridBlock[1]);
    QmSafeRelease(&m_pIImageBlock);
    // Dropped after the blocks, because they were taken from this pool.
    QmSafeRelease(&m_pIMemPool);
    QmSafeDeleteArray(&m_pBaseLineDepthBuf);
}

bool CQmPointCloudDepthAftertProcess::_Init(IQmRandomMemBlockPool* pIMemPool)
{
    QmSafeAddRef(pIMemPool);
    m_pIMemPool = pIMemPool;
    return pIMemPool != nullptr;
}

// The pointer is stored without a reference, so the client must keep the callback alive while it
// is set. With null, _HandOver delivers nothing.
void CQmPointCloudDepthAftertProcess::SetCB(IQmPointCloudDepthAPCallBack* pCallBack)
{
    m_pCallBack = pCallBack;
}

IQmPointCloudDepthAPCallBack* CQmPointCloudDepthAftertProcess::GetCB()
{
    return m_pCallBack;
}

int CQmPointCloudDepthAftertProcess::AttachDevice(IQmDevice* pIDevice)
{
    return _Attach(m_pIDevice, pIDevice);
}

int CQmPointCloudDepthAftertProcess::AttachDetectTool(IQmDetectLaser* pIDetectTool)
{
    return _Attach(m_pIDetectTool, pIDetectTool);
}

// Drops the detect tool along with the device.
void CQmPointCloudDepthAftertProcess::DetachDevice()
{
    QmSafeRelease(&m_pIDevice);
    QmSafeRelease(&m_pIDetectTool);
}

int CQmPointCloudDepthAftertProcess::QueryDevice(IQmDevice** ppIDevice)
{
    return _Query(m_pIDevice, ppIDevice);
}

int CQmPointCloudDepthAftertProcess::QueryDetectTool(IQmDetectLaser** ppIDetectTool)
{
    return _Query(m_pIDetectTool, ppIDetectTool);
}

bool CQmPointCloudDepthAftertProcess::_IsValidDepthParam(const SQmDepthMapImgCtlPara& sPara)
{
    return sPara.nBitDepth != 0 && std::isfinite(sPara.fXYStep) && std::fabs(sPara.fXYStep) >= c_fTolerance;
}

int CQmPointCloudDepthAftertProcess::SetDepthCtrlParam(const SQmDepthMapImgCtlPara& sPara)
{
    // A refused record leaves the stored one and everything derived from it.
    if (sPara.nBitDepth == 0)
        return keErrSuccess;
    if (sPara.nMode != keDepthZMode_FixedTop && !_IsValidDepthParam(sPara))
        return keErrSuccess;
    m_sDepthCtrlPara = sPara;
    _UpdateAfterProcParam();
    return keErrSuccess;
}

void CQmPointCloudDepthAftertProcess::GetDepthCtrlParam(SQmDepthMapImgCtlPara& sPara)
{
    sPara = m_sDepthCtrlPara;
}

void CQmPointCloudDepthAftertProcess::_UpdateAfterProcParam()
{
    const SQmDepthMapImgCtlPara& sPara = m_sDepthCtrlPara;
    m_nMaxValue = _MaxLevel(sPara.nBitDepth);
    if (std::fabs(sPara.fXYStep) >= c_fTolerance)
        m_nDepthRows = QmSaturateToInt(QmRoundHalfAway((m_fBaseLineYMax - m_fBaseLineYMin) / sPara.fXYStep));

    // Two modes cover a whole number of z units below the top of the range.
    const float fLevelsSpan =
        static_cast<float>(QmSaturateToInt(QmRoundHalfAway(static_cast<float>(m_nMaxValue) * sPara.fZStep)));
    switch (sPara.nMode) {
    case keDepthZMode_BaseLineTop:
        m_fZMin = m_fZMax - fLevelsSpan;
        break;
    case keDepthZMode_Fixed:
        m_fZMax = sPara.fZMax;
        m_fZMin = sPara.fZMin;
        break;
    case keDepthZMode_FixedTop:
        m_fZMax = sPara.fZMax;
        m_fZMin = sPara.fZMax - fLevelsSpan;
        break;
    default:
        break;
    }
    m_fZSpan = m_fZMax - m_fZMin;
}

int CQmPointCloudDepthAftertProcess::SetImageWidth(unsigned int nWidth)
{
    if (nWidth == 0)
        return keErrInvalidParam;
    // Kept as a signed count: a width above INT_MAX reads as negative and so
    // never raises a tile's width, which then is twice the first line's extent.
    m_nImageWidth = static_cast<int>(nWidth);
    return keErrSuccess;
}

int CQmPointCloudDepthAftertProcess::SetBaseLine(SQmKP3DPosition* pPositions, unsigned int nCount)
{
    if (nCount == 0 || pPositions == nullptr)
        return keErrInvalidParam;
    try {
        std::vector<SQmKP3DPosition> vCopy(pPositions, pPositions + nCount);
        m_vBaseLine.swap(vCopy);
    } catch (const std::bad_alloc&) {
        return keErrNoMemory;
    }
    SQmKPRangeD sYRange;
    SQmKPRangeD sZRange;
    _QueryBaseLineRange(m_vBaseLine, sYRange, sZRange);
    m_fBaseLineYMin = static_cast<float>(sYRange.dMin);
    m_fBaseLineYMax = static_cast<float>(sYRange.dMax);
    m_fZMin = static_cast<float>(sZRange.dMin);
    m_fZMax = static_cast<float>(sZRange.dMax);
    _UpdateAfterProcParam();
    return keErrSuccess;
}

// Reads the current configuration, not the copy of an open run. 100 rows with a border of 10 give
// 120.
int CQmPointCloudDepthAftertProcess::GetImageHeight()
{
    // A height that has no int yields no tile either.
    const long long nHeight = static_cast<long long>(m_nDepthRows) + 2LL * m_sDepthCtrlPara.nBorder;
    return nHeight <= INT_MAX ? static_cast<int>(nHeight) : 0;
}

// Takes effect at the next begin; an open run keeps the mode it copied.
void CQmPointCloudDepthAftertProcess::EnableBaseLineMode(unsigned char bEnable)
{
    m_bBaseLineMode = bEnable;
}

unsigned char CQmPointCloudDepthAftertProcess::IsEnableBaseLineMode()
{
    return m_bBaseLineMode;
}

double CQmPointCloudDepthAftertProcess::QueryAutoYScale()
{
    if (m_vBaseLine.empty())
        return 1.0;
    SQmKPRangeD sYRange;
    SQmKPRangeD sZRange;
    _QueryBaseLineRange(m_vBaseLine, sYRange, sZRange);
    return (sYRange.dMax - sYRange.dMin) / static_cast<double>(m_vBaseLine.size());
}

namespace {

// The pairs of process type and point layout that CloudPointProc can place.
bool _IsInDispatchTable(EQmPointAfterProcType eProcType, EQmResultDataType eDataType)
{
    const SQmPointLayout* pLayout = QmPointLayout(eDataType);
    if (pLayout == nullptr)
        return false;
    switch (eProcType) {
    case kePointAfterProcType_Depth:
        return true;
    case kePointAfterProcType_Gray:
        return QmHasColourWord(pLayout->eWord);
    case kePointAfterProcType_Intensity:
        return eDataType == keResultDataType_PointXYZI;
    default:
        return false;
    }
}

} // namespace

bool CQmPointCloudDepthAftertProcess::_CanBeginProcess(EQmPointAfterProcType eProcType) const
{
    if (!_IsValidDepthParam(m_sDepthCtrlPara))
        return false;
    // Grey tiles are one byte per pixel whatever the bit depth says.
    if (eProcType == kePointAfterProcType_Gray)
        return true;
    const int nBitDepth = m_sDepthCtrlPara.nBitDepth;
    if (nBitDepth != 8 && nBitDepth != 16)
        return false;
    return eProcType != kePointAfterProcType_Depth || (std::isfinite(m_fZSpan) && std::fabs(m_fZSpan) >= c_fTolerance);
}

int CQmPointCloudDepthAftertProcess::BeginCloudPointProc(EQmPointAfterProcType eProcType, EQmResultDataType eDataType,
                                                         EQmObjRunDirect eRunDirect)
{
    // A begin made from inside OnDepthImage would reset the tile records whose addresses the
    // client is holding.
    if (m_bInCallBack)
        return keErrUnknown;
    // Even a refused begin closes the open run and forgets its tiles.
    m_eRunDirect = eRunDirect;
    m_bRunning = false;
    m_sTile[0] = SQmDepthTile{};
    m_sTile[1] = SQmDepthTile{};

    if (m_vBaseLine.empty())
        return keErrNoBaseLine;
    if (eProcType == kePointAfterProcType_None)
        return keErrInvalidParam;
    if (!_IsInDispatchTable(eProcType, eDataType))
        return keErrDeviceNotSupport;
    if (!_CanBeginProcess(eProcType))
        return keErrInvalidParam;

    m_eProcType = eProcType;
    m_eDataType = eDataType;
    // Tiles are laid out by the first line that arrives, since its x extent sets their width.
    m_bFirstLine = true;
    m_nColumnOffset = 0;
    // The values are positional and must follow the member order of SQmRunPara.
    m_sRun = SQmRunPara{m_fBaseLineYMin,
                        m_sDepthCtrlPara.fXYStep,
                        m_fZMax,
                        m_fZSpan,
                        m_nMaxValue,
                        m_nDepthRows,
                        m_sDepthCtrlPara.nBorder,
                        m_sDepthCtrlPara.nBitDepth,
                        m_nImageWidth,
                        m_bBaseLineMode != 0};
    if (m_sRun.bBaseLineMode) {
        const int nResult = _BuildBaseLineDepth();
        if (nResult != keErrSuccess)
            return nResult;
    }
    // Set last, so that a run whose table could not be allocated stays closed and CloudPointProc
    // ignores its lines.
    m_bRunning = true;
    return keErrSuccess;
}

int CQmPointCloudDepthAftertProcess::_BuildBaseLineDepth()
{
    const int nRows = m_sRun.nDepthRows;
    m_pBaseLineDepth = nullptr;
    // A row count whose table does not fit the tile block can never lay out a
    // tile, so such a run needs no table.
    if (nRows <= 0 || nRows > INT_MAX / 8)
        return keErrSuccess;
    const unsigned int nBytes = static_cast<unsigned int>(nRows) * 8u;
    if (m_nBaseLineDepthBufSize < nBytes) {
        auto* pNew = new (std::nothrow) unsigned char[nBytes];
        if (pNew == nullptr)
            return keErrNoMemory;
        QmSafeDeleteArray(&m_pBaseLineDepthBuf);
        m_pBaseLineDepthBuf = pNew;
        m_nBaseLineDepthBufSize = nBytes;
    }
    std::memset(m_pBaseLineDepthBuf, 0, nBytes);
    double* pDepth = reinterpret_cast<double*>(m_pBaseLineDepthBuf);
    m_pBaseLineDepth = pDepth;

    const SQmTruncRange sRowRange = QmTruncRange(0, nRows);
    for (const SQmKP3DPosition& sPos : m_vBaseLine) {
        const float fIndex =
            static_cast<float>(sPos.s3DPoint.y - static_cast<double>(m_sRun.fBaseLineYMin)) / m_sRun.fXYStep;
        if (sRowRange.Contains(fIndex))
            pDepth[static_cast<int>(fIndex)] = sPos.s3DPoint.z;
    }

    // Straight-line fill of empty rows between two filled ones; the last row is
    // never examined, so it never closes a run.
    int nPrevFilled = -1;
    for (int nRow = 0; nRow + 1 < nRows; ++nRow) {
        if (std::fabs(pDepth[nRow]) < c_dTolerance)
            continue;
        const int nEmpty = nRow - nPrevFilled - 1;
        if (nPrevFilled >= 0 && nEmpty > 0) {
            const double dStart = pDepth[nPrevFilled];
            const double dSlope = (pDepth[nRow] - dStart) / nEmpty;
            for (int k = 1; k <= nEmpty; ++k)
                pDepth[nPrevFilled + k] = dStart + k * dSlope;
        }
        nPrevFilled = nRow;
    }
    return keErrSuccess;
}

void CQmPointCloudDepthAftertProcess::EndCloudPointProc()
{
    // Only an open run has tiles to deliver: ending a closed one again would
    // hand the client copies of tiles it already has.
    if (m_bInCallBack || !m_bRunning)
        return;
    _HandOverWrittenTiles();
    m_bRunning = false;
}

void CQmPointCloudDepthAftertProcess::_HandOverWrittenTiles()
{
    // This is scan order, as _EndLine keeps the earlier tile at index 0.
    for (SQmDepthTile& sTile : m_sTile) {
        if (sTile.bWritten)
            _HandOver(sTile);
    }
}

void CQmPointCloudDepthAftertProcess::_HandOver(SQmDepthTile& sTile)
{
    if (m_pCallBack == nullptr)
        return;
    // A callback that throws has had the tile all the same: the run goes on,
    // and the call-out never leaves by an exception, so the flag is reset.
    m_bInCallBack = true;
    QmCallOut("OnDepthImage", [&] { m_pCallBack->OnDepthImage(&sTile.sImage, &sTile.sGrid); });
    m_bInCallBack = false;
}
