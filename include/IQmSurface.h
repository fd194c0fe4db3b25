#pragma once

#include <cstdint>

#include "EQmKPImageType.h"
#include "IQmUnknown.h"
#include "SQmKPImageData.h"
#include "SQmKPPoint.h"

class IQmMemBlock;

// Image buffer: a descriptor over one memory block, with three tags that
// travel with the picture. A pooled surface goes back to its pool when its
// last user releases it; the tags are kept across such reuse.
class QM_API IQmSurface : public IQmPoolElement
{
public:
    struct SQmSurfaceDesc
    {
        SQmSurfaceDesc() : nFrameWidth(0), nFrameHeight(0), nPitch(0), eSurfaceFormat(keImageType_None), sOriPos() {}

        int nFrameWidth;
        int nFrameHeight;
        int nPitch; // bytes per row
        EQmKPImageType eSurfaceFormat;
        SQmKP2DPoint sOriPos; // top-left pixel inside the full camera frame
    };

    struct SQmLockSurface
    {
        int nFrameWidth = 0;
        int nFrameHeight = 0;
        int nPitch = 0;
        EQmKPImageType eSurfaceFormat = keImageType_None;
        unsigned char* pData = nullptr;
        unsigned int nDataSize = 0; // the block's used size, not its capacity
    };

    // Holds the memory block's mutex until UnLockSurface. On failure every
    // field of sLock is zero. pData stays valid after the unlock for as long
    // as the surface keeps its block.
    virtual bool LockSurface(SQmLockSurface& sLock) = 0;
    virtual void UnLockSurface() = 0;
    virtual void GetSurfaceDesc(SQmSurfaceDesc& sDesc) = 0;
    virtual SQmKP2DPoint GetOriPos() = 0;
    virtual void ResetOriPos(const SQmKP2DPoint& sPos) = 0;
    virtual uint64_t QueryFrameId() = 0;
    virtual void SetFrameId(uint64_t nFrameId) = 0;
    virtual uint64_t QueryTimeStamp() = 0;
    virtual void SetTimeStamp(uint64_t nTimeStamp) = 0;
    virtual uint64_t QueryEncodeCounter() = 0;
    virtual void SetEncodeCounter(uint64_t nEncodeCounter) = 0;
};

// A surface with a buffer of its own (formats RGB, BGR, BGRA, Bayer, grey),
// belonging to no pool. The descriptor is stored unchanged: nPitch is not
// computed. Refuses widths and heights below 1.
QM_API bool QmCreateCustomSurface(const IQmSurface::SQmSurfaceDesc& sDesc, IQmSurface** ppSurface);
// A surface over the caller's pixels, without copying; they must outlive the
// surface. Refused when nDataSize is below what the format, width and height
// need (for the formats whose size is known).
QM_API bool QmCreateCustomSurface(const SQmKPImageData& sData, IQmSurface** ppSurface);
// As above, but over pBlock (the surface adds its own reference); pData and
// nDataSize of sData are not used, and the block's size is not checked (the
// caller may hold it locked while it makes the surface).
QM_API bool QmCreateCustomSurface(const SQmKPImageData& sData, IQmMemBlock* pBlock, IQmSurface** ppSurface);
