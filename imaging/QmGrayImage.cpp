// Grey images seen from above, of the points' colour or grey attribute.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "imaging/QmPointRange.h"
#include "imaging/QmQuerySurface.h"
#include "imaging/QmSurfaceLock.h"
#include "kernel/QmUniqueRef.h"

namespace {

constexpr float c_fQueryRatio = 1e-6f; // ratios below this ask for the extent

// Maps coordinates to pixels: the minimum lands in column 0, row 0, and dRatio is the side of a
// pixel in coordinate units.
struct SGrayGrid
{
    double dMinX;
    double dMinY;
    double dRatio;
    unsigned int nWidth;
    unsigned int nHeight;
    size_t nPitch;
};

// Each point's grey (the mean of red, green and blue, or the grey byte) joins
// its pixel: an empty pixel takes it, a filled one the mean of both.
template <typename TTraits>
void _FillGrayImage(const unsigned char* pPoints, unsigned int nCount, const SGrayGrid& sGrid, unsigned char* pPixels,
                    size_t nDataSize)
{
    constexpr size_t c_nRecordSize = sizeof(typename TTraits::TRecord);
    for (unsigned int i = 0; i < nCount; ++i) {
        const unsigned char* pRecord = pPoints + i * c_nRecordSize;
        const SQmKP3DPoint sPoint = QmReadCoordinatesOf<TTraits>(pRecord);
        const double dColumn = std::trunc((sPoint.x - sGrid.dMinX) / sGrid.dRatio);
        const double dRow = std::trunc((sPoint.y - sGrid.dMinY) / sGrid.dRatio);
        // The test is negated so that a NaN coordinate, for which both comparisons are false, is
        // skipped too.
        if (!(dColumn < sGrid.nWidth && dRow < sGrid.nHeight))
            continue;
        const size_t nPixel = static_cast<size_t>(dRow) * sGrid.nPitch + static_cast<size_t>(dColumn);
        if (nPixel >= nDataSize)
            continue;
        const unsigned char* pWord = pRecord + TTraits::c_nWordAt;
        const unsigned int nGray =
            TTraits::c_eWord == kePointWord_RGBA ? (pWord[0] + pWord[1] + pWord[2]) / 3u : pWord[0];
        unsigned char& byPixel = pPixels[nPixel];
        // Later points weigh more: 100, 200 and 50 on one pixel give 100, then 150, then 100. Zero
        // stands for empty, so the buffer must be cleared before the first point.
        byPixel = static_cast<unsigned char>(byPixel == 0 ? nGray : (byPixel + nGray) >> 1);
    }
}

} // namespace

// Works in two modes, chosen by fPixelRatio: a ratio near zero only reports the extent of the
// points through that same argument, a larger one draws a surface whose pixels are fPixelRatio
// coordinate units wide. *ppSurface is written only once everything else has succeeded.
int QmImageUtils::GenerateGrayImage(EQmResultDataType eType, void* pPoints, unsigned int nCount, float& fPixelRatio,
                                    IQmSurfacePool* pPool, IQmSurface** ppSurface)
{
    if (pPoints == nullptr || nCount == 0)
        return keErrInvalidParam_2;
    if (eType < keResultDataType_PointXYZRGBA || eType > keResultDataType_PointRGBA_D)
        return keErrUnsupportedPointType;
    SQmPointRange sRange{};
    bool bKnown = false;
    if (!QmScanPointRange(eType, pPoints, nCount, false, sRange, bKnown))
        return keErrInvalidParam_2;
    // NaN needs its own test because it compares false with everything and would slip past the
    // sign check.
    if (std::isnan(fPixelRatio) || fPixelRatio < 0.0f)
        return keErrInvalidParam_2;
    // The query needs neither pool nor surface, so it returns before those are checked. Extents of
    // 30 by 12 report 30.
    if (std::fabs(fPixelRatio) < c_fQueryRatio) {
        fPixelRatio = static_cast<float>(std::fmax(sRange.dMaxX - sRange.dMinX, sRange.dMaxY - sRange.dMinY));
        return keErrSuccess;
    }
    if (pPool == nullptr || ppSurface == nullptr)
        return keErrInvalidParam_2;

    const double dRatio = fPixelRatio;
    SGrayGrid sGrid{sRange.dMinX, sRange.dMinY, dRatio, 0, 0, 0};
    // The added 1.0 is in coordinate units: an extent of 9.5 at ratio 0.5 gives 21, with the
    // furthest point in column 19. It also keeps the quotient above zero when all points share one
    // coordinate.
    if (!QmPixelCount((sRange.dMaxX - sRange.dMinX + 1.0) / dRatio, 0, sGrid.nWidth) ||
        !QmPixelCount((sRange.dMaxY - sRange.dMinY + 1.0) / dRatio, 0, sGrid.nHeight) ||
        uint64_t{sGrid.nWidth} * sGrid.nHeight > 0xFFFFFFFFu)
        return keErrInvalidParam_2;
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = static_cast<int>(sGrid.nWidth);
    sDesc.nFrameHeight = static_cast<int>(sGrid.nHeight);
    // Rows are padded to whole 4-byte units: width 5 gives (40 + 31) >> 5 = 2 units, so 8 bytes.
    sDesc.nPitch = static_cast<int>(((int64_t{sGrid.nWidth} * 8 + 31) >> 5) << 2);
    sDesc.eSurfaceFormat = keImageType_Gray;
    QmUniqueRef<IQmSurface> pSurface;
    const int nResult = QmQuerySurface(*pPool, sDesc, pSurface);
    if (nResult != keErrSuccess)
        return nResult;
    {
        // The pool wrote the pitch of the surface it handed out into sDesc.
        sGrid.nPitch = sDesc.nPitch > 0 ? static_cast<size_t>(sDesc.nPitch) : 0;
        // The enclosing block ends the lock before the surface goes to the caller.
        CQmSurfaceLock sLock(pSurface.Get());
        if (!sLock.IsLocked())
            return keErrLockFailed;
        std::memset(sLock.Get().pData, 0, sLock.Get().nDataSize);
        QmVisitLayout(eType, [&](auto sTraits) {
            _FillGrayImage<decltype(sTraits)>(static_cast<const unsigned char*>(pPoints), nCount, sGrid,
                                              sLock.Get().pData, sLock.Get().nDataSize);
        });
    }
    *ppSurface = pSurface.Detach();
    return keErrSuccess;
}
