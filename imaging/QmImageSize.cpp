#include "imaging/QmImageSize.h"

#include "QmImageUtils.h"

namespace {

// Bytes per pixel of the formats that store whole bytes per pixel; 0 otherwise.
// Every surface format has 8-bit channels, so the channel count serves.
uint64_t _BytesPerPixel(EQmKPImageType eFormat)
{
    return eFormat == keImageType_YUYV ? 2 : static_cast<uint64_t>(QmImageUtils::GetChannelCount(eFormat));
}

// A size that does not fit in 64 bits saturates, which every caller refuses
// as too large.
uint64_t _Multiply(uint64_t nLeft, uint64_t nRight)
{
    uint64_t nProduct = 0;
    return __builtin_mul_overflow(nLeft, nRight, &nProduct) ? UINT64_MAX : nProduct;
}

uint64_t _PixelCount(int64_t nWidth, int64_t nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return 0;
    return _Multiply(static_cast<uint64_t>(nWidth), static_cast<uint64_t>(nHeight));
}

} // namespace

int64_t QmSurfacePitch(EQmKPImageType eFormat, int64_t nWidth)
{
    // Bounded so that the products below cannot wrap.
    if (nWidth <= 0 || nWidth > UINT32_MAX || eFormat == keImageType_YUYV)
        return 0;
    if (eFormat == keImageType_YUV420)
        return nWidth * 3 / 2;
    return static_cast<int64_t>(_BytesPerPixel(eFormat)) * nWidth;
}

uint64_t QmImageByteSize(EQmKPImageType eFormat, int64_t nWidth, int64_t nHeight)
{
    const uint64_t nPixels = _PixelCount(nWidth, nHeight);
    if (eFormat == keImageType_YUV420 && nPixels != 0) {
        // The Y plane, then the U and V planes at half width and half height.
        const uint64_t nChroma = _PixelCount(nWidth / 2, nHeight / 2);
        return nPixels > UINT64_MAX / 2 ? UINT64_MAX : nPixels + 2 * nChroma;
    }
    return _Multiply(nPixels, _BytesPerPixel(eFormat));
}

uint64_t QmImageByteSize(const SQmKPImageData& sData)
{
    if (sData.eImageType != keImageType_Custom)
        return QmImageByteSize(sData.eImageType, sData.nWidth, sData.nHeight);
    const uint64_t nBytesPerChannel = (sData.byBitDepth + 7u) / 8u;
    return _Multiply(_PixelCount(sData.nWidth, sData.nHeight), sData.byChannels * nBytesPerChannel);
}
