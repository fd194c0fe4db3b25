#pragma once

#include <utility>

#include <opencv2/core/mat.hpp>

#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "imaging/QmPictureMatrix.h"
#include "imaging/QmSurfaceLock.h"
#include "kernel/QmUniqueRef.h"

// What the conversion and geometry functions share: getting a result surface,
// writing it through a matrix, and handing it out.

// A descriptor of a result surface; the pitch is the pool's to fill.
IQmSurface::SQmSurfaceDesc QmResultDesc(EQmKPImageType eFormat, int nWidth, int nHeight, SQmKP2DPoint sOrigin);

// A new surface for sDesc from pPool, which writes the pitch into sDesc, or a
// custom surface (pitch left as it is) without a pool. 0, the pool's code, or
// keErrGetImage when no custom surface can be made.
int QmQueryResultSurface(IQmSurfacePool* pPool, IQmSurface::SQmSurfaceDesc& sDesc, QmUniqueRef<IQmSurface>& pOut);

// Hands out the source itself, for an operation that has nothing to change.
void QmHandOutSource(IQmSurface* pSource, IQmSurface** ppOut);

// Copies what travels with a picture to a surface derived from it; the frame
// id stays the target's.
void QmCopyPictureTags(IQmSurface* pSource, IQmSurface* pTarget);

// Takes a result surface for sDesc, runs fnRender(mTarget) on a matrix over
// its locked pixels, checks that the matrix still is that memory, gives the
// result the tags of pTagSource (when there is one) and hands it out. 0, the
// code of QmQueryResultSurface, or keErrUnknown when the result cannot be
// wrapped or the render replaced its memory. Exceptions from fnRender pass
// on, with the result unlocked and released.
template <typename TRender>
int QmRenderSurface(IQmSurfacePool* pPool, IQmSurface::SQmSurfaceDesc sDesc, IQmSurface* pTagSource, TRender&& fnRender,
                    IQmSurface** ppOut)
{
    QmUniqueRef<IQmSurface> pTarget;
    const int nResult = QmQueryResultSurface(pPool, sDesc, pTarget);
    if (nResult != keErrSuccess)
        return nResult;
    {
        CQmSurfaceLock target(pTarget.Get());
        cv::Mat mTarget;
        if (!target.IsLocked() || !QmWrapPicture(target.Get(), mTarget))
            return keErrUnknown;
        std::forward<TRender>(fnRender)(mTarget);
        if (!QmStillWraps(target.Get(), mTarget))
            return keErrUnknown;
    }
    if (pTagSource != nullptr)
        QmCopyPictureTags(pTagSource, pTarget.Get());
    *ppOut = pTarget.Detach();
    return keErrSuccess;
}
