// The custom surfaces: surfaces that own or borrow a buffer and belong to no pool.

#include <climits>

#include "IQmMemBlock.h"
#include "QmSafeRelease.h"
#include "imaging/CQmSurface.h"
#include "imaging/QmImageSize.h"

namespace {

// Descriptor widths and heights are signed 32-bit.
bool _IsValidRecordSize(const SQmKPImageData& sData)
{
    return sData.nWidth > 0 && sData.nHeight > 0 && sData.nWidth <= INT_MAX && sData.nHeight <= INT_MAX;
}

IQmSurface::SQmSurfaceDesc _DescFromRecord(const SQmKPImageData& sData)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = static_cast<int>(sData.nWidth);
    sDesc.nFrameHeight = static_cast<int>(sData.nHeight);
    sDesc.eSurfaceFormat = sData.eImageType;
    sDesc.sOriPos.x = sData.nOriX;
    sDesc.sOriPos.y = sData.nOriY;
    return sDesc;
}

// Makes the surface over pBlock and gives up the caller's reference to the
// block, so that the surface holds the only one.
bool _CreateOverOwnBlock(IQmMemBlock* pBlock, const IQmSurface::SQmSurfaceDesc& sDesc, IQmSurface** ppSurface)
{
    const bool bCreated = CQmSurface::CreateInstance(pBlock, sDesc, ppSurface);
    QmSafeRelease(&pBlock);
    return bCreated;
}

} // namespace

bool QmCreateCustomSurface(const IQmSurface::SQmSurfaceDesc& sDesc, IQmSurface** ppSurface)
{
    switch (sDesc.eSurfaceFormat) {
    case keImageType_RGB:
    case keImageType_BGR:
    case keImageType_BayerGR:
    case keImageType_BayerRG:
    case keImageType_BayerBG:
    case keImageType_BayerGB:
    case keImageType_Gray:
    case keImageType_BGRA:
        break;
    default:
        return false;
    }
    const uint64_t nSize = QmImageByteSize(sDesc.eSurfaceFormat, sDesc.nFrameWidth, sDesc.nFrameHeight);
    IQmMemBlock* pBlock = nullptr;
    if (ppSurface == nullptr || nSize == 0 || nSize > UINT_MAX ||
        !QmCreateCustomMemBlock(static_cast<unsigned int>(nSize), &pBlock))
        return false;
    return _CreateOverOwnBlock(pBlock, sDesc, ppSurface);
}

bool QmCreateCustomSurface(const SQmKPImageData& sData, IQmSurface** ppSurface)
{
    if (ppSurface == nullptr || !_IsValidRecordSize(sData))
        return false;
    // A record shorter than its pixels would let every later reader overrun it.
    const uint64_t nNeeded = QmImageByteSize(sData);
    if (nNeeded > sData.nDataSize)
        return false;
    IQmMemBlock* pBlock = nullptr;
    if (!QmCreateCustomMemBlock(sData.pData, sData.nDataSize, &pBlock))
        return false;
    return _CreateOverOwnBlock(pBlock, _DescFromRecord(sData), ppSurface);
}

bool QmCreateCustomSurface(const SQmKPImageData& sData, IQmMemBlock* pBlock, IQmSurface** ppSurface)
{
    if (ppSurface == nullptr || pBlock == nullptr || !_IsValidRecordSize(sData))
        return false;
    return CQmSurface::CreateInstance(pBlock, _DescFromRecord(sData), ppSurface);
}
