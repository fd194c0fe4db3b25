/*
 * Keeps a table of 3D points indexed by colour image pixel, so that a pixel can be turned into the
 * point stored for it. BeginCloudPointProc takes a block from the pool, locks and zeroes it,
 * CloudPointProc writes each line's points into it, and EndCloudPointProc unlocks it. Find3DPoint
 * reads the same table through m_sMapLock, whereas Find2DPoint goes the other way by asking the
 * device and needs no run.
 */
#include "CQmRGBCloudPointTool.h"

#include <cstring>
#include <new>

#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "files/QmPointLayout.h"
#include "kernel/QmHandOut.h"

namespace {

// QueryBlock is given its size as an unsigned int: a larger byte count would lose its high bits in
// that cast.
constexpr unsigned long long c_nMaxBlockSize = 0xFFFFFFFFull;

} // namespace

bool QmCreateRGBCloudPointTool(IQmDevice* pIDevice, IQmRandomMemBlockPool* pIMemPool, SQmVideoResolution sRgbResolution,
                               IQmRGBCloudPointTool** ppOut)
{
    return CQmRGBCloudPointTool::CreateInstance(pIDevice, pIMemPool, sRgbResolution, ppOut);
}

bool CQmRGBCloudPointTool::CreateInstance(IQmDevice* pIDevice, IQmRandomMemBlockPool* pIMemPool,
                                          const SQmVideoResolution& sRgbResolution, IQmRGBCloudPointTool** ppOut)
{
    if (ppOut == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmRGBCloudPointTool(), ppOut, keFailedOut_Keep,
                     [&](CQmRGBCloudPointTool& sObject) { return sObject._Init(pIDevice, pIMemPool, sRgbResolution); });
}

CQmRGBCloudPointTool::~CQmRGBCloudPointTool()
{
    // The block goes back while the tool still holds its reference to the pool it came from.
    _ReleaseMap();
    QmSafeRelease(&m_pIMemPool);
    QmSafeRelease(&m_pIDevice);
}

bool CQmRGBCloudPointTool::_Init(IQmDevice* pIDevice, IQmRandomMemBlockPool* pIMemPool,
                                 const SQmVideoResolution& sRgbResolution)
{
    // The destructor drops the references taken here. Null arguments do not fail this call:
    // BeginCloudPointProc tests the pool and Find2DPoint the device.
    QmSafeAddRef(pIDevice);
    m_pIDevice = pIDevice;
    QmSafeAddRef(pIMemPool);
    m_pIMemPool = pIMemPool;
    m_sResolution = sRgbResolution;
    return true;
}

void CQmRGBCloudPointTool::_ReleaseMap()
{
    // A run still open holds the map locked: unlock before the block goes back.
    if (m_bRunning != 0 && m_pIMapBlock != nullptr)
        m_pIMapBlock->UnLockMemory();
    m_bRunning = 0;
    QmSafeRelease(&m_pIMapBlock);
    // A null pData makes Find3DPoint refuse until a later run has its block.
    m_sMapLock = {};
}

bool CQmRGBCloudPointTool::_IsInside(const SQmKP2DPoint& sPixel) const
{
    // The sign tests come first because -1 cast to unsigned would be a huge column. At width 640,
    // x = 639 passes and 640 fails.
    return sPixel.x >= 0 && sPixel.y >= 0 && static_cast<unsigned int>(sPixel.x) < m_sResolution.nWidth &&
           static_cast<unsigned int>(sPixel.y) < m_sResolution.nHeight;
}

int CQmRGBCloudPointTool::BeginCloudPointProc(EQmResultDataType eType)
{
    // Tested before _ReleaseMap, so an unsupported type leaves the previous map in place.
    if (eType != keResultDataType_PointXYZRGBA && eType != keResultDataType_PointRGBA_D)
        return keErrDeviceNotSupport;
    m_eDataType = eType;
    _ReleaseMap();
    const unsigned long long nSize =
        static_cast<unsigned long long>(m_sResolution.nWidth) * m_sResolution.nHeight * sizeof(SQmKP3DPoint);
    IQmMemBlock* pIBlock = nullptr;
    if (m_pIMemPool == nullptr || nSize > c_nMaxBlockSize ||
        !m_pIMemPool->QueryBlock(static_cast<unsigned int>(nSize), &pIBlock) || pIBlock == nullptr)
        return keErrNoMemory;
    IQmMemBlock::SQmLockMemory sLock;
    if (!pIBlock->LockMemory(sLock)) {
        pIBlock->Release();
        return keErrLockFailed;
    }
    if (sLock.pData == nullptr || sLock.nDataSize < nSize) {
        pIBlock->UnLockMemory();
        pIBlock->Release();
        return keErrNoMemory;
    }
    // A pixel that no point reaches reads back as all zero bytes, and Find3DPoint still reports
    // success for it.
    std::memset(sLock.pData, 0, static_cast<size_t>(nSize));
    // The members are set only after every check has passed, so m_bRunning != 0 implies a locked
    // block.
    m_pIMapBlock = pIBlock;
    m_sMapLock = sLock;
    m_bRunning = 1;
    return keErrSuccess;
}

void CQmRGBCloudPointTool::EndCloudPointProc()
{
    if (m_bRunning == 0)
        return;
    m_pIMapBlock->UnLockMemory();
    m_bRunning = 0;
}

void CQmRGBCloudPointTool::CloudPointProc(SQmLaserLineData* pLine)
{
    if (m_bRunning == 0 || pLine == nullptr || pLine->nPointCount <= 0 || pLine->p2DPoint == nullptr ||
        pLine->p3DPoint == nullptr)
        return;
    const SQmPointLayout& sLayout = *QmPointLayout(m_eDataType);
    for (size_t i = 0; i < static_cast<size_t>(pLine->nPointCount); ++i) {
        const SQmKP2DPoint sPixel = QmRead2DPosition(sLayout, pLine->p2DPoint + i * sLayout.n2DRecordSize).sLeftPoint;
        if (!_IsInside(sPixel))
            continue;
        const SQmKP3DPoint sPoint = QmReadCoordinates(sLayout, pLine->p3DPoint + i * sLayout.nRecordSize);
        // Row-major cell: at width 640, pixel (5, 2) gives 2 * 640 + 5 = 1285. A later point on
        // the same pixel replaces the earlier one.
        const size_t nCell = static_cast<size_t>(sPixel.y) * m_sResolution.nWidth + sPixel.x;
        std::memcpy(m_sMapLock.pData + nCell * sizeof(SQmKP3DPoint), &sPoint, sizeof(sPoint));
    }
}

int CQmRGBCloudPointTool::Find3DPoint(SQmKP2DPoint sPixel, SQmKP3DPoint& sPoint)
{
    if (m_sMapLock.pData == nullptr || !_IsInside(sPixel))
        return keErrInvalidParam;
    const size_t nCell = static_cast<size_t>(sPixel.y) * m_sResolution.nWidth + sPixel.x;
    std::memcpy(&sPoint, m_sMapLock.pData + nCell * sizeof(SQmKP3DPoint), sizeof(sPoint));
    return keErrSuccess;
}

int CQmRGBCloudPointTool::Find2DPoint(SQmKP3DPoint sPoint, SQmKP2DPoint& sPixel)
{
    // This type test is what permits the static_cast below.
    if (m_pIDevice == nullptr || m_pIDevice->GetDeviceType() != keDeviceTypeLaserRobotEye)
        return keErrDeviceNotSupport;
    // A device of this kind implements the laser robot eye interface.
    return static_cast<IQmLaserRobotEyeDevice*>(m_pIDevice)->Find2DPoint(sPoint, sPixel);
}
