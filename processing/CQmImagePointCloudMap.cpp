/*
 * Builds a grid of point records that matches an image pixel for pixel, then hands out image and
 * grid whole or cut down to the filled area. BeginMapProc keeps the image, takes a zeroed block
 * from the pool and leaves it locked; PushLineData writes records into it; EndMapProc works out
 * the filled rectangle and unlocks it. GetMapResult needs a block from a successful begin, and its
 * clipped form also needs the run to be ended, because it locks the block again. The size read at
 * begin fixes the layout of the grid and of both range arrays.
 */
#include "processing/CQmImagePointCloudMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "QmLogUtils.h"
#include "files/QmPointLayout.h"
#include "imaging/QmSurfaceLock.h"
#include "kernel/QmBlockLock.h"
#include "processing/QmRangeScan.h"

namespace {

// Range start values: any filled column or row replaces both.
constexpr SQmKPRange c_sEmptyRange = {9999999, -9999999};
// Clipped widths are whole multiples of this many pixels.
constexpr int c_nClipWidthStep = 4;

// Whether a range holds filled positions of a line of nSize pixels.
bool _IsFilled(const SQmKPRange& sRange, int nSize)
{
    // A range that no point touched fails on its negative maximum, whatever the line size.
    return sRange.nMin >= 0 && sRange.nMin <= nSize && sRange.nMax >= 0 && sRange.nMax <= nSize;
}

// Whether nRows rows of nRowBytes, nPitch apart from nStart, lie inside nSize bytes.
bool _HoldsRows(unsigned long long nStart, int nPitch, int nRows, unsigned long long nRowBytes, unsigned int nSize)
{
    // Zero rows or zero bytes per row need no memory, so a clip narrower than one width step
    // passes.
    if (nRows <= 0 || nRowBytes == 0)
        return true;
    if (nPitch < 0)
        return false;
    // The last row needs only its own bytes, not a full pitch: start 100, pitch 64 and 3 rows of
    // 40 bytes need 100 + 128 + 40 = 268 bytes. The sum is made in 64 bits so that large sizes do
    // not wrap.
    return nStart + static_cast<unsigned long long>(nPitch) * (nRows - 1) + nRowBytes <= nSize;
}

void _CopyRows(unsigned char* pTarget, size_t nTargetPitch, const unsigned char* pSource, size_t nSourcePitch,
               int nRows, size_t nRowBytes)
{
    // Source and target advance by their own pitch, so padding in either one is skipped.
    for (int r = 0; nRowBytes != 0 && r < nRows; ++r)
        std::memcpy(pTarget + r * nTargetPitch, pSource + r * nSourcePitch, nRowBytes);
}

} // namespace

CQmImagePointCloudMap::CQmImagePointCloudMap(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                             const char* szClassName)
    : m_szClassName(szClassName)
{
    // The smart pointer takes over a reference rather than adding one, hence the AddRef before
    // each Reset. A null pool is accepted here and turns into an error code once a block or
    // surface is needed.
    if (pIMemPool != nullptr)
        pIMemPool->AddRef();
    m_pIMemPool.Reset(pIMemPool);
    if (pISurfacePool != nullptr)
        pISurfacePool->AddRef();
    m_pISurfacePool.Reset(pISurfacePool);
}

CQmImagePointCloudMap::~CQmImagePointCloudMap()
{
    // A run that was begun but not ended still holds its lock, so the block is unlocked before its
    // reference goes.
    _ReleaseMap();
}

void CQmImagePointCloudMap::_ReleaseMap()
{
    // The flag is the only record that the lock is held. _LockNewMap runs before it is set, so its
    // failure paths must unlock for themselves.
    if (m_bRunning)
        m_pIMapBlock->UnLockMemory();
    m_bRunning = false;
    m_sMapLock = {};
    m_pIMapBlock.Reset();
}

int CQmImagePointCloudMap::BeginMapProc(EQmResultDataType eDataType, bool bUseRight, IQmSurface* pISurface)
{
    // Both argument checks come before the old map is released, so a call refused here leaves the
    // previous result available.
    const SQmPointLayout* pLayout = QmPointLayout(eDataType);
    if (pLayout == nullptr) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::BeginMapProc: eDataType: %d is not support!", m_szClassName,
                             static_cast<int>(eDataType));
        return keErrDeviceNotSupport;
    }
    if (pISurface == nullptr) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::BeginMapProc: input pISurface is nullptr!", m_szClassName);
        return keErrParamEmpty;
    }
    _ReleaseMap();
    // The new reference is taken before the old one is dropped, which keeps the surface alive when
    // the caller passes the one already held.
    pISurface->AddRef();
    m_pISurface.Reset(pISurface);
    m_bUseRight = bUseRight;
    m_eDataType = eDataType;
    m_nPointSize = pLayout->nRecordSize;

    IQmSurface::SQmSurfaceDesc sDesc;
    pISurface->GetSurfaceDesc(sDesc);
    // A negative size counts as zero and gives an empty map.
    m_nWidth = std::max(sDesc.nFrameWidth, 0);
    m_nHeight = std::max(sDesc.nFrameHeight, 0);
    // Running out of memory becomes an error code. The run flag is still clear at this point, so
    // later pushes are ignored.
    try {
        m_vRowRange.assign(static_cast<size_t>(m_nHeight), c_sEmptyRange);
        m_vColRange.assign(static_cast<size_t>(m_nWidth), c_sEmptyRange);
    } catch (const std::bad_alloc&) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::BeginMapProc: range arrays: out of memory", m_szClassName);
        return keErrNoMemory;
    }
    // The cast on the first factor makes the whole product 64-bit, which lets _LockNewMap see a
    // size that is too large instead of a wrapped one.
    const int nResult = _LockNewMap(static_cast<unsigned long long>(m_nWidth) * m_nHeight * m_nPointSize);
    if (nResult != keErrSuccess)
        return nResult;
    m_bRunning = true;
    return keErrSuccess;
}

// Takes, locks and clears a map block of nSize bytes; on failure holds none.
int CQmImagePointCloudMap::_LockNewMap(unsigned long long nSize)
{
    // The pool takes a 32-bit size, so the limit is tested before the cast. A missing pool reports
    // the same error as a refused block.
    if (!m_pIMemPool || nSize > UINT_MAX ||
        !m_pIMemPool->QueryBlock(static_cast<unsigned int>(nSize), m_pIMapBlock.Put())) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::BeginMapProc: m_pIMemPool->QueryBlock() Failed: BlockSize: %llu",
                             m_szClassName, nSize);
        m_pIMapBlock.Reset();
        return keErrNoMemory;
    }
    if (!m_pIMapBlock->LockMemory(m_sMapLock)) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::BeginMapProc: m_pIMemPool->LockMemory() Failed", m_szClassName);
        _ReleaseMap();
        return keErrLockFailed;
    }
    // A block smaller than asked for could not hold every cell.
    if (m_sMapLock.nDataSize < nSize) {
        // _ReleaseMap would not unlock here because m_bRunning is not set yet.
        m_pIMapBlock->UnLockMemory();
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::BeginMapProc: m_pIMemPool->QueryBlock() Failed: BlockSize: %llu",
                             m_szClassName, nSize);
        _ReleaseMap();
        return keErrNoMemory;
    }
    // Cells that receive no point keep all-zero bytes in the result.
    if (nSize != 0)
        std::memset(m_sMapLock.pData, 0, nSize);
    return keErrSuccess;
}

// Files the points of one line into the grid. The 2D and 3D arrays run in parallel: entry i of the
// first gives the pixel, entry i of the second is the record stored there. When two points share a
// pixel, the later one replaces the earlier.
template <typename TTraits>
void CQmImagePointCloudMap::_PlaceLine(const SQmLaserLineData& sLine)
{
    using TRecord = typename TTraits::TRecord;
    using T2DRecord = typename TTraits::T2DRecord;
    if (sLine.nPointCount <= 0 || sLine.p2DPoint == nullptr || sLine.p3DPoint == nullptr)
        return;
    for (size_t i = 0; i < static_cast<size_t>(sLine.nPointCount); ++i) {
        SQmKP2DLRPoint sPositions;
        // Copied out byte by byte, since a record inside the byte buffer need not be aligned for
        // its type.
        std::memcpy(&sPositions, sLine.p2DPoint + i * sizeof(T2DRecord) + TTraits::c_n2DLRAt, sizeof(sPositions));
        const SQmKP2DPoint& sPixel = m_bUseRight ? sPositions.sRightPoint : sPositions.sLeftPoint;
        // Positions outside the image are dropped before they can index the ranges or the grid.
        if (sPixel.x < 0 || sPixel.x >= m_nWidth || sPixel.y < 0 || sPixel.y >= m_nHeight)
            continue;
        QmExtendRange(m_vRowRange[static_cast<size_t>(sPixel.y)], sPixel.x);
        QmExtendRange(m_vColRange[static_cast<size_t>(sPixel.x)], sPixel.y);
        // Row-major cell number: in an image 640 wide, pixel (5, 2) is cell 2 * 640 + 5 = 1285.
        const size_t nCell = static_cast<size_t>(sPixel.y) * static_cast<size_t>(m_nWidth) + sPixel.x;
        std::memcpy(m_sMapLock.pData + nCell * sizeof(TRecord), sLine.p3DPoint + i * sizeof(TRecord), sizeof(TRecord));
    }
}

void CQmImagePointCloudMap::PushLineData(unsigned int nCount, const SQmLaserLineData* pLines)
{
    // Lines pushed before a successful begin or after the end are ignored, as the map is not
    // locked then.
    if (!m_bRunning || pLines == nullptr)
        return;
    // The record layout is resolved once per call, from the type that BeginMapProc accepted, and
    // not for each point.
    QmVisitLayout(m_eDataType, [&](auto sTraits) {
        for (unsigned int i = 0; i < nCount; ++i)
            _PlaceLine<decltype(sTraits)>(pLines[i]);
    });
}

void CQmImagePointCloudMap::EndMapProc()
{
    if (!m_bRunning)
        return;
    // Starts inside out, so the first filled range replaces every side it touches. If no point was
    // placed in a non-empty image, it stays inside out and GetMapResult refuses to clip.
    SQmKPROIRect sClip = {m_nWidth, 0, m_nHeight, 0};
    // Rows give the left and right sides, columns the top and bottom. Right and bottom are
    // exclusive: points at (10, 5) and (30, 8) give left 10, right 31, top 5, bottom 9.
    for (const SQmKPRange& sRow : m_vRowRange) {
        if (_IsFilled(sRow, m_nWidth)) {
            sClip.nLeft = std::min(sClip.nLeft, sRow.nMin);
            sClip.nRight = std::max(sClip.nRight, sRow.nMax + 1);
        }
    }
    for (const SQmKPRange& sCol : m_vColRange) {
        if (_IsFilled(sCol, m_nHeight)) {
            sClip.nTop = std::min(sClip.nTop, sCol.nMin);
            sClip.nBottom = std::max(sClip.nBottom, sCol.nMax + 1);
        }
    }
    m_sClipImage = sClip;
    // The block itself is kept, so results can be fetched repeatedly until the next begin.
    m_pIMapBlock->UnLockMemory();
    m_bRunning = false;
}

int CQmImagePointCloudMap::GetMapResult(IQmSurface** ppSurface, IQmMemBlock** ppMap, bool bEnableClip)
{
    QmLogUtils::PrintLog(keLogLevel_Trace, "%s::GetMapResult: Enter: bEnableClip: %d, m_sClipImage: {%d, %d, %d, %d}",
                         m_szClassName, bEnableClip ? 1 : 0, m_sClipImage.nLeft, m_sClipImage.nRight, m_sClipImage.nTop,
                         m_sClipImage.nBottom);
    if (ppSurface == nullptr || ppMap == nullptr) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: input ppSurface or ppMap is nullptr!",
                             m_szClassName);
        return keErrUnknown;
    }
    // Empty before the first begin and after one that failed past its argument checks.
    if (!m_pIMapBlock) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: m_pIMapBlock is nullptr!", m_szClassName);
        return keErrUnknown;
    }
    // Nothing is copied: the caller gets its own references to the original surface and to the
    // full map, and must release both. The next begin takes another block from the pool and only
    // drops this object's reference.
    if (!bEnableClip) {
        m_pISurface->AddRef();
        *ppSurface = m_pISurface.Get();
        m_pIMapBlock->AddRef();
        *ppMap = m_pIMapBlock.Get();
        return keErrSuccess;
    }
    // The open run holds the map locked, and its lock is not recursive.
    if (m_bRunning) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: map proc is running!", m_szClassName);
        return keErrUnknown;
    }
    if (m_sClipImage.nLeft > m_sClipImage.nRight || m_sClipImage.nTop > m_sClipImage.nBottom) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: m_sClipImage is not Correct", m_szClassName);
        return keErrUnknown;
    }
    return _GetClippedResult(ppSurface, ppMap);
}

int CQmImagePointCloudMap::_GetClippedResult(IQmSurface** ppSurface, IQmMemBlock** ppMap)
{
    IQmSurface::SQmSurfaceDesc sImageDesc;
    m_pISurface->GetSurfaceDesc(sImageDesc);
    // The channel count serves as the byte count of a pixel; a format that reports zero cannot be
    // clipped.
    const int nBytesPerPixel = QmImageUtils::GetChannelCount(sImageDesc.eSurfaceFormat);
    if (nBytesPerPixel == 0) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: eSurfaceFormat: %d is not support!", m_szClassName,
                             static_cast<int>(sImageDesc.eSurfaceFormat));
        return keErrDeviceNotSupport;
    }
    // Rounded down, so columns at the right edge can be lost: left 10 and right 31 span 21
    // columns, of which 20 are kept. A span under 4 gives width 0.
    const int nClipWidth = (m_sClipImage.nRight - m_sClipImage.nLeft) / c_nClipWidthStep * c_nClipWidthStep;
    const int nClipHeight = m_sClipImage.nBottom - m_sClipImage.nTop;
    IQmSurface::SQmSurfaceDesc sClipDesc;
    sClipDesc.nFrameWidth = nClipWidth;
    sClipDesc.nFrameHeight = nClipHeight;
    sClipDesc.eSurfaceFormat = sImageDesc.eSurfaceFormat;
    // Records where the clip lay in the full image, so its pixels can be related back to it.
    sClipDesc.sOriPos = {m_sClipImage.nLeft, m_sClipImage.nTop};
    // Rows of whole 32-bit words, as bitmaps store them; the pool may set its own.
    sClipDesc.nPitch = ((nClipWidth * 8 * nBytesPerPixel + 31) >> 5) << 2;
    const int nCopySize = nClipWidth * nBytesPerPixel;
    QmLogUtils::PrintLog(keLogLevel_Trace,
                         "%s::GetMapResult: sClipDesc: nFrameWidth: %d, nFrameHeight: %d, eSurfaceFormat: %d, "
                         "nPitch: %d, nCopySize: %d",
                         m_szClassName, nClipWidth, nClipHeight, static_cast<int>(sClipDesc.eSurfaceFormat),
                         sClipDesc.nPitch, nCopySize);

    QmUniqueRef<IQmSurface> pIClip;
    int nResult = !m_pISurfacePool ? keErrGetImage : m_pISurfacePool->QuerySurface(sClipDesc, pIClip.Put());
    // A pool that reports success without giving a surface is treated as a failure.
    if (nResult == keErrSuccess && !pIClip)
        nResult = keErrGetImage;
    if (nResult != keErrSuccess) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: QuerySurface: Failed!", m_szClassName);
        return nResult;
    }
    nResult = _CopyClippedImage(pIClip.Get(), nBytesPerPixel, nClipWidth, nClipHeight);
    if (nResult != keErrSuccess)
        return nResult;
    *ppSurface = pIClip.Detach();

    // The clip lies within the full map, whose size passed the 32-bit limit at begin, so the cast
    // below loses nothing. The pool is present too, because the map block came from it.
    const unsigned long long nMapSize = static_cast<unsigned long long>(nClipWidth) * nClipHeight * m_nPointSize;
    QmUniqueRef<IQmMemBlock> pIMapClip;
    if (!m_pIMemPool->QueryBlock(static_cast<unsigned int>(nMapSize), pIMapClip.Put())) {
        QmLogUtils::PrintLog(keLogLevel_Failure,
                             "%s::GetMapResult: m_pIMemPool->QueryBlock Failed: nMemBlockSize: %llu", m_szClassName,
                             nMapSize);
        return keErrNoMemory;
    }
    nResult = _CopyClippedMap(pIMapClip.Get(), nClipWidth, nClipHeight);
    if (nResult != keErrSuccess)
        return nResult;
    *ppMap = pIMapClip.Detach();
    return keErrSuccess;
}

int CQmImagePointCloudMap::_CopyClippedImage(IQmSurface* pIClip, int nBytesPerPixel, int nWidth, int nHeight)
{
    CQmSurfaceLock sClipLock(pIClip);
    CQmSurfaceLock sImageLock(m_pISurface.Get());
    if (!sClipLock.IsLocked() || !sImageLock.IsLocked()) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: LockSurface() Failed", m_szClassName);
        return keErrLockFailed;
    }
    const IQmSurface::SQmLockSurface& sClip = sClipLock.Get();
    const IQmSurface::SQmLockSurface& sImage = sImageLock.Get();
    const unsigned long long nRowBytes = static_cast<unsigned long long>(nWidth) * nBytesPerPixel;
    // Offset of the first clipped pixel: top 5, pitch 640, left 10 and 1 byte per pixel give 3210.
    const unsigned long long nFirst = static_cast<unsigned long long>(m_sClipImage.nTop) * sImage.nPitch +
                                      static_cast<unsigned long long>(m_sClipImage.nLeft) * nBytesPerPixel;
    // The rectangle rests on the size read at begin, so it is measured against the memory locked
    // now. The clip's pitch is also read from its lock, as the pool may have chosen another.
    if (sImage.nPitch < 0 || !_HoldsRows(nFirst, sImage.nPitch, nHeight, nRowBytes, sImage.nDataSize) ||
        !_HoldsRows(0, sClip.nPitch, nHeight, nRowBytes, sClip.nDataSize)) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: surface memory is smaller than its pixels!",
                             m_szClassName);
        return keErrUnknown;
    }
    // Also clears row padding and spare bytes, which the row copy does not reach.
    if (sClip.nDataSize != 0)
        std::memset(sClip.pData, 0, sClip.nDataSize);
    _CopyRows(sClip.pData, static_cast<size_t>(sClip.nPitch), sImage.pData + nFirst, static_cast<size_t>(sImage.nPitch),
              nHeight, nRowBytes);
    return keErrSuccess;
}

int CQmImagePointCloudMap::_CopyClippedMap(IQmMemBlock* pIClip, int nWidth, int nHeight)
{
    CQmBlockLock sClipLock(pIClip);
    CQmBlockLock sMapLock(m_pIMapBlock.Get());
    if (!sClipLock.IsLocked() || !sMapLock.IsLocked()) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: LockMemory() Failed", m_szClassName);
        return keErrLockFailed;
    }
    const IQmMemBlock::SQmLockMemory& sClip = sClipLock.Get();
    // Clipped rows are packed without padding, while source rows lie a full image width apart.
    // Width and height are those of the clipped image, so cell and pixel positions still agree.
    const size_t nRowBytes = static_cast<size_t>(nWidth) * m_nPointSize;
    const size_t nMapPitch = static_cast<size_t>(m_nWidth) * m_nPointSize;
    if (sClip.nDataSize < nRowBytes * static_cast<size_t>(nHeight)) {
        QmLogUtils::PrintLog(keLogLevel_Failure, "%s::GetMapResult: m_pIMemPool->QueryBlock Failed: nMemBlockSize: %zu",
                             m_szClassName, nRowBytes * static_cast<size_t>(nHeight));
        return keErrNoMemory;
    }
    if (sClip.nDataSize != 0)
        std::memset(sClip.pData, 0, sClip.nDataSize);
    const unsigned char* pFirst = sMapLock.Get().pData + static_cast<size_t>(m_sClipImage.nTop) * nMapPitch +
                                  static_cast<size_t>(m_sClipImage.nLeft) * m_nPointSize;
    _CopyRows(sClip.pData, nRowBytes, pFirst, nMapPitch, nHeight, nRowBytes);
    return keErrSuccess;
}
