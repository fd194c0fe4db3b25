/*
 * Turns laser line points into a colour or grey image and a map with one 3D cell per pixel.
 * BeginCloudPointProc takes a surface and a memory block from the pools and keeps both locked,
 * CloudPointProc writes points into them, and EndCloudPointProc works out the clip rectangle and
 * unlocks them. The surface, the block and their lock records outlive the run, so that the image,
 * the depth file and single points can be asked for until the next Begin drops them. With clipping
 * on, the image and point look-ups use coordinates relative to the clip rectangle.
 */
#include "CQmCloudPointImageGenerator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "CQmTiffImage.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "files/QmPointLayout.h"
#include "imaging/QmQuerySurface.h"
#include "kernel/QmHandOut.h"
#include "kernel/QmUniqueRef.h"

namespace {

// Marks a cell that a point has written. Begin zeroes the map, so an untouched cell never carries
// it.
constexpr unsigned int c_nFilledCell = 0x11;
// An inverted range: the first point replaces both ends through min and max, and a maximum still
// negative shows that no point came.
constexpr SQmKPRange c_sUntouched{9999999, -9999999};
// The pool takes block sizes in 32 bits; a larger map is refused, as the cast would shorten its
// size.
constexpr uint64_t c_nLargestBlock = 0xFFFFFFFFu;
constexpr size_t c_nCellSize = sizeof(SQmKPPointXYZ);

bool _IsColoured(EQmResultDataType eType)
{
    return eType == keResultDataType_PointXYZRGBA || eType == keResultDataType_PointRGBA_D;
}

int _BytesPerPixel(EQmKPImageType eFormat)
{
    return eFormat == keImageType_BGR ? 3 : 1;
}

// An intensity as a grey level: truncated toward zero and held to 0..255 (NaN
// gives 0), so that a bright point never wraps round to a dark pixel.
unsigned char _IntensityGray(float fIntensity)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends here too and
    // never reaches the cast.
    if (!(fIntensity > 0.0f))
        return 0;
    return fIntensity >= 255.0f ? 255 : static_cast<unsigned char>(fIntensity);
}

} // namespace

bool CQmCloudPointImageGenerator::CreateInstance(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                                 IQmDevice* pIDevice, IQmCloudPointImageGenerator** ppOut)
{
    if (ppOut == nullptr)
        return false;
    return QmHandOut(
        new (std::nothrow) CQmCloudPointImageGenerator(), ppOut, keFailedOut_Clear,
        [&](CQmCloudPointImageGenerator& sObject) { return sObject._Init(pIMemPool, pISurfacePool, pIDevice); });
}

bool QmCreateCloudPointImageGenerator(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                      IQmDevice* pIDevice, IQmCloudPointImageGenerator** ppOut)
{
    return CQmCloudPointImageGenerator::CreateInstance(pIMemPool, pISurfacePool, pIDevice, ppOut);
}

// Takes its references before testing the pointers. When one is missing the object is released by
// QmHandOut, and the destructor gives back whatever was taken.
bool CQmCloudPointImageGenerator::_Init(IQmRandomMemBlockPool* pIMemPool, IQmSurfacePool* pISurfacePool,
                                        IQmDevice* pIDevice)
{
    m_pIMemPool = pIMemPool;
    QmSafeAddRef(m_pIMemPool);
    m_pISurfacePool = pISurfacePool;
    QmSafeAddRef(m_pISurfacePool);
    m_pIDevice = pIDevice;
    QmSafeAddRef(m_pIDevice);
    m_pTiffImage = new (std::nothrow) CQmTiffImage();
    return m_pIMemPool != nullptr && m_pISurfacePool != nullptr && m_pIDevice != nullptr && m_pTiffImage != nullptr;
}

CQmCloudPointImageGenerator::~CQmCloudPointImageGenerator()
{
    // Has to come first: unlocking needs the surface and the block that are released below.
    _CloseRun();
    QmSafeRelease(&m_pIDevice);
    QmSafeRelease(&m_pISurface);
    QmSafeRelease(&m_pIMapBlock);
    QmSafeRelease(&m_pIMemPool);
    QmSafeRelease(&m_pISurfacePool);
    QmSafeRelease(&m_pTiffImage);
}

// Ends the writing only. Both objects and their lock records stay, because the getters still work
// from them.
void CQmCloudPointImageGenerator::_CloseRun()
{
    if (!m_bRunning)
        return;
    m_pISurface->UnLockSurface();
    m_pIMapBlock->UnLockMemory();
    m_bRunning = 0;
}

// Forgets the last run completely. The emptied map record is what makes SaveDepthImage and
// Find3DPoint refuse until a new run has begun.
void CQmCloudPointImageGenerator::_DropRun()
{
    _CloseRun();
    QmSafeRelease(&m_pIMapBlock);
    QmSafeRelease(&m_pISurface);
    m_sMapLock = {};
    m_sSurfaceLock = {};
    m_vRowRange.clear();
    m_vColRange.clear();
}

// A refused data type leaves the previous results in place; any later failure has already dropped
// them. The members are filled only at the end, so a failed start leaves no run open.
int CQmCloudPointImageGenerator::BeginCloudPointProc(EQmResultDataType eDataType)
{
    if (eDataType < keResultDataType_PointXYZRGBA || eDataType > keResultDataType_PointRGBA_D)
        return keErrDeviceNotSupport;
    // The device's answer is not looked at: the record holds the size it wrote.
    SQmVideoResolution sResolution;
    m_pIDevice->QueryResolution(sResolution);
    m_eDataType = eDataType;
    _DropRun();
    // Sizes are kept as int from here on, and a larger value would turn negative in the casts.
    if (sResolution.nWidth > INT_MAX || sResolution.nHeight > INT_MAX)
        return keErrGetImage;
    const int nWidth = static_cast<int>(sResolution.nWidth);
    const int nHeight = static_cast<int>(sResolution.nHeight);

    const bool bColoured = _IsColoured(eDataType);
    const int64_t nBitsPerRow = int64_t{nWidth} * (bColoured ? 24 : 8);
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = nWidth;
    sDesc.nFrameHeight = nHeight;
    // Rows are padded to a multiple of 4 bytes. A colour row of 5 pixels has 120 bits: (120 + 31)
    // >> 5 is 4 words, so the pitch is 16 bytes for 15 bytes of pixels.
    sDesc.nPitch = static_cast<int>(std::min<int64_t>(((nBitsPerRow + 31) >> 5) << 2, INT_MAX));
    sDesc.eSurfaceFormat = bColoured ? keImageType_BGR : keImageType_Gray;
    QmUniqueRef<IQmSurface> pSurface;
    const int nResult = QmQuerySurface(*m_pISurfacePool, sDesc, pSurface);
    if (nResult != keErrSuccess)
        return nResult;
    const uint64_t nMapSize = uint64_t{sResolution.nWidth} * sResolution.nHeight * c_nCellSize;
    QmUniqueRef<IQmMemBlock> pMapBlock;
    if (nMapSize > c_nLargestBlock || !m_pIMemPool->QueryBlock(static_cast<unsigned int>(nMapSize), pMapBlock.Put()) ||
        !pMapBlock)
        return keErrNoMemory;

    IQmSurface::SQmLockSurface sSurfaceLock;
    if (!pSurface->LockSurface(sSurfaceLock))
        return keErrLockFailed;
    IQmMemBlock::SQmLockMemory sMapLock;
    if (!pMapBlock->LockMemory(sMapLock)) {
        // The owners only release their references; locks have to be undone by hand on each way
        // out before the hand-over below.
        pSurface->UnLockSurface();
        return keErrLockFailed;
    }
    // Every pixel and cell written later must lie inside what the pools gave.
    const int64_t nRowBytes = int64_t{nWidth} * _BytesPerPixel(sDesc.eSurfaceFormat);
    // The surface may come with a wider pitch than asked for, but its width and height must match
    // exactly, since the bounds test for each point uses them.
    const bool bImageFits = sSurfaceLock.pData != nullptr && sSurfaceLock.nFrameWidth == nWidth &&
                            sSurfaceLock.nFrameHeight == nHeight && sSurfaceLock.nPitch >= nRowBytes &&
                            sSurfaceLock.nDataSize >= int64_t{sSurfaceLock.nPitch} * nHeight;
    const bool bMapFits = sMapLock.pData != nullptr && sMapLock.nDataSize >= nMapSize;
    int nFailure = !bImageFits ? keErrGetImage : !bMapFits ? keErrNoMemory : keErrSuccess;
    if (nFailure == keErrSuccess) {
        try {
            // One range per row and one per column, so that _AddPoints can index them directly
            // with a pixel position that passed its bounds test.
            m_vRowRange.assign(static_cast<size_t>(nHeight), c_sUntouched);
            m_vColRange.assign(static_cast<size_t>(nWidth), c_sUntouched);
        } catch (const std::bad_alloc&) {
            nFailure = keErrNoMemory;
        }
    }
    if (nFailure != keErrSuccess) {
        // The first assign may have succeeded before the second one threw.
        m_vRowRange.clear();
        m_vColRange.clear();
        pMapBlock->UnLockMemory();
        pSurface->UnLockSurface();
        return nFailure;
    }
    // Pixels that no point reaches stay black, and their cells lack the filled mark.
    std::memset(sMapLock.pData, 0, sMapLock.nDataSize);
    std::memset(sSurfaceLock.pData, 0, sSurfaceLock.nDataSize);
    // Nothing can fail from here on, so the references and the still-held locks pass to the
    // object, and _CloseRun becomes responsible for unlocking.
    m_pISurface = pSurface.Detach();
    m_pIMapBlock = pMapBlock.Detach();
    m_sSurfaceLock = sSurfaceLock;
    m_sMapLock = sMapLock;
    m_bRunning = 1;
    return keErrSuccess;
}

// Copies each point's colour and coordinates to the pixel named by its left 2D point. TTraits
// fixes the record sizes and field offsets at compile time. When two points share a pixel, the
// later one replaces both the colour and the cell.
template <typename TTraits>
void CQmCloudPointImageGenerator::_AddPoints(const SQmLaserLineData& sLine)
{
    constexpr size_t c_nRecordSize = sizeof(typename TTraits::TRecord);
    constexpr size_t c_n2DRecordSize = sizeof(typename TTraits::T2DRecord);
    constexpr size_t c_nLeftAt = TTraits::c_n2DLRAt + offsetof(SQmKP2DLRPoint, sLeftPoint);
    const int nWidth = _Width();
    const int nHeight = _Height();
    const size_t nPitch = static_cast<size_t>(m_sSurfaceLock.nPitch);
    for (int i = 0; i < sLine.nPointCount; ++i) {
        SQmKP2DPoint sPixel;
        // The records are packed bytes without guaranteed alignment, so fields are copied out
        // instead of being read through a cast pointer.
        std::memcpy(&sPixel, sLine.p2DPoint + i * c_n2DRecordSize + c_nLeftAt, sizeof(sPixel));
        // Guards every index below: image, map and both range vectors. A point outside the image
        // is skipped and the rest of the line goes on.
        if (sPixel.x < 0 || sPixel.x >= nWidth || sPixel.y < 0 || sPixel.y >= nHeight)
            continue;
        const unsigned char* pRecord = sLine.p3DPoint + i * c_nRecordSize;
        unsigned char* pPixel = m_sSurfaceLock.pData + sPixel.y * nPitch;
        // Three sources for the pixel: a float intensity where the layout has one, a colour word,
        // or else the word's first byte as the grey level.
        if constexpr (TTraits::c_nIntensityAt != c_nNoField) {
            float fIntensity = 0.0f;
            std::memcpy(&fIntensity, pRecord + TTraits::c_nIntensityAt, sizeof(fIntensity));
            pPixel[sPixel.x] = _IntensityGray(fIntensity);
        } else if constexpr (TTraits::c_eWord == kePointWord_RGBA) {
            // The word holds red, green, blue; the pixel takes blue, green, red.
            const unsigned char* pWord = pRecord + TTraits::c_nWordAt;
            pPixel += size_t{3} * sPixel.x;
            pPixel[0] = pWord[2];
            pPixel[1] = pWord[1];
            pPixel[2] = pWord[0];
        } else {
            pPixel[sPixel.x] = pRecord[TTraits::c_nWordAt];
        }
        // A row's range holds x positions and a column's range holds y positions.
        SQmKPRange& sRow = m_vRowRange[sPixel.y];
        sRow.nMin = std::min(sRow.nMin, sPixel.x);
        sRow.nMax = std::max(sRow.nMax, sPixel.x);
        SQmKPRange& sColumn = m_vColRange[sPixel.x];
        sColumn.nMin = std::min(sColumn.nMin, sPixel.y);
        sColumn.nMax = std::max(sColumn.nMax, sPixel.y);

        const SQmKP3DPoint sPoint = QmReadCoordinatesOf<TTraits>(pRecord);
        const SQmKPPointXYZ sCell{static_cast<float>(sPoint.x), static_cast<float>(sPoint.y),
                                  static_cast<float>(sPoint.z), c_nFilledCell};
        // Cells lie row by row without padding, unlike the image. At width 640 the pixel x = 3, y
        // = 2 has cell 2 * 640 + 3 = 1283.
        std::memcpy(m_sMapLock.pData + (static_cast<size_t>(sPixel.y) * nWidth + sPixel.x) * c_nCellSize, &sCell,
                    c_nCellSize);
    }
}

// Lines that arrive outside a run are ignored without an error, as are empty ones.
void CQmCloudPointImageGenerator::CloudPointProc(SQmLaserLineData* pLine)
{
    if (!m_bRunning || pLine == nullptr || pLine->nPointCount <= 0 || pLine->p2DPoint == nullptr ||
        pLine->p3DPoint == nullptr)
        return;
    // The data type is resolved once per line, which keeps the choice of layout out of the loop
    // over the points.
    QmVisitLayout(m_eDataType, [&](auto sTraits) {
        using TTraits = decltype(sTraits);
        // Begin admits only the layouts whose word is a colour or a grey level.
        if constexpr (QmHasColourWord(TTraits::c_eWord))
            _AddPoints<TTraits>(*pLine);
    });
}

// The rectangle is worked out only here and only with clipping on. Enabling it after the run
// leaves the rectangle of an earlier run in use.
void CQmCloudPointImageGenerator::EndCloudPointProc()
{
    if (!m_bRunning)
        return;
    if (m_bEnableClip) {
        // The filled pixels' bounding box; rows and columns that no point
        // reached keep their untouched range and fail the tests.
        const int nWidth = _Width();
        const int nHeight = _Height();
        // Starts inverted, so the first range that passes sets each edge. If no point came, left
        // stays at the width and right at 0, which GetColorImage refuses.
        m_sClipImage = {nWidth, 0, nHeight, 0};
        for (const SQmKPRange& sRow : m_vRowRange)
            if (sRow.nMin >= 0 && sRow.nMin <= nWidth && sRow.nMax >= 0 && sRow.nMax <= nWidth) {
                m_sClipImage.nLeft = std::min(m_sClipImage.nLeft, sRow.nMin);
                // Right and bottom are exclusive: filled columns 3 to 7 give left 3 and right 8, a
                // width of 5.
                m_sClipImage.nRight = std::max(m_sClipImage.nRight, sRow.nMax + 1);
            }
        for (const SQmKPRange& sColumn : m_vColRange)
            if (sColumn.nMin >= 0 && sColumn.nMin <= nHeight && sColumn.nMax >= 0 && sColumn.nMax <= nHeight) {
                m_sClipImage.nTop = std::min(m_sClipImage.nTop, sColumn.nMin);
                m_sClipImage.nBottom = std::max(m_sClipImage.nBottom, sColumn.nMax + 1);
            }
    }
    _CloseRun();
}

void CQmCloudPointImageGenerator::EnableClip(unsigned char bEnable)
{
    m_bEnableClip = bEnable;
}

SQmKPROIRect CQmCloudPointImageGenerator::_ClipRect() const
{
    // A rectangle from a run with another image size must not reach outside this one.
    const int nWidth = _Width();
    const int nHeight = _Height();
    SQmKPROIRect sRect;
    sRect.nLeft = std::clamp(m_sClipImage.nLeft, 0, nWidth);
    sRect.nRight = std::clamp(m_sClipImage.nRight, 0, nWidth);
    sRect.nTop = std::clamp(m_sClipImage.nTop, 0, nHeight);
    sRect.nBottom = std::clamp(m_sClipImage.nBottom, 0, nHeight);
    return sRect;
}

// On success the caller owns one reference. Without clipping it is on the generator's own surface,
// shared and not copied; with clipping it is on a new surface holding just the rectangle.
int CQmCloudPointImageGenerator::GetColorImage(IQmSurface** ppSurface)
{
    if (ppSurface == nullptr)
        return keErrInvalidParam;
    if (!m_bEnableClip) {
        // The caller's reference, separate from the one that the next Begin or the destructor
        // releases.
        QmSafeAddRef(m_pISurface);
        *ppSurface = m_pISurface;
        return keErrSuccess;
    }
    const SQmKPROIRect sRect = _ClipRect();
    // Clamping keeps an inverted rectangle inverted or makes it empty; the inverted one is caught
    // here before its size would become negative.
    if (sRect.nLeft > sRect.nRight || sRect.nTop > sRect.nBottom)
        return keErrUnknown;
    const EQmKPImageType eFormat = m_sSurfaceLock.eSurfaceFormat;
    const int nBytesPerPixel = _BytesPerPixel(eFormat);
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = sRect.nRight - sRect.nLeft;
    sDesc.nFrameHeight = sRect.nBottom - sRect.nTop;
    sDesc.nPitch = sDesc.nFrameWidth * nBytesPerPixel;
    sDesc.eSurfaceFormat = eFormat;
    QmUniqueRef<IQmSurface> pClip;
    const int nResult = QmQuerySurface(*m_pISurfacePool, sDesc, pClip);
    if (nResult != keErrSuccess)
        return nResult;

    IQmSurface::SQmLockSurface sLock;
    if (!pClip->LockSurface(sLock))
        return keErrLockFailed;
    const size_t nRowBytes = static_cast<size_t>(sDesc.nFrameWidth) * nBytesPerPixel;
    // The pool's pitch may exceed the one asked for, so the size is checked with the pitch it
    // reported.
    const bool bFits = sLock.pData != nullptr && sLock.nPitch >= 0 && static_cast<size_t>(sLock.nPitch) >= nRowBytes &&
                       sLock.nDataSize >= static_cast<uint64_t>(sLock.nPitch) * sDesc.nFrameHeight;
    if (bFits) {
        const size_t nSourcePitch = static_cast<size_t>(m_sSurfaceLock.nPitch);
        // Copied row by row because the two surfaces can have different pitches; the source starts
        // at the rectangle's top left corner.
        for (int r = 0; r < sDesc.nFrameHeight; ++r)
            std::memcpy(sLock.pData + static_cast<size_t>(r) * sLock.nPitch,
                        m_sSurfaceLock.pData + (static_cast<size_t>(sRect.nTop) + r) * nSourcePitch +
                            static_cast<size_t>(sRect.nLeft) * nBytesPerPixel,
                        nRowBytes);
    }
    // Unlocked before the size failure is reported, so both outcomes pass through here.
    pClip->UnLockSurface();
    if (!bFits)
        return keErrGetImage;
    *ppSurface = pClip.Detach();
    return keErrSuccess;
}

// Writes the whole map whatever the clip setting, so its positions are those of the unclipped
// image.
int CQmCloudPointImageGenerator::SaveDepthImage(const char* pPath)
{
    if (m_sMapLock.pData == nullptr)
        return keErrUnknown;
    return m_pTiffImage->Save(pPath, static_cast<unsigned int>(_Width()), static_cast<unsigned int>(_Height()),
                              keResultDataType_PointXYZ, m_sMapLock.pData)
               ? keErrSuccess
               : keErrUnknown;
}

// nX and nY count from the corner of the image that GetColorImage gives under the same clip
// setting.
int CQmCloudPointImageGenerator::Find3DPoint(int nX, int nY, SQmKPPointXYZ& sPoint)
{
    SQmKPROIRect sArea{0, _Width(), 0, _Height()};
    if (m_bEnableClip)
        sArea = _ClipRect();
    // An inverted rectangle has a negative width or height, so it fails here for every position.
    if (nX < 0 || nY < 0 || nX >= sArea.nRight - sArea.nLeft || nY >= sArea.nBottom - sArea.nTop ||
        m_sMapLock.pData == nullptr)
        return keErrInvalidParam;
    // With width 640 and a clip corner at left 100, top 50, the position (2, 3) is row 53, column
    // 102: cell 53 * 640 + 102 = 34022.
    const size_t nCell = static_cast<size_t>(sArea.nTop + nY) * _Width() + static_cast<size_t>(sArea.nLeft + nX);
    std::memcpy(&sPoint, m_sMapLock.pData + nCell * c_nCellSize, c_nCellSize);
    // sPoint is overwritten even when the cell was never filled; it then holds zeros and the
    // result is keErrInvalid3DData.
    return (sPoint.nFlag & c_nFilledCell) == c_nFilledCell ? keErrSuccess : keErrInvalid3DData;
}
