#pragma once

#include "IQmSurface.h"

// A surface over one memory block, of which it holds one reference.
class CQmSurface : public IQmSurface
{
public:
    static bool CreateInstance(IQmMemBlock* pBlock, const SQmSurfaceDesc& sDesc, IQmSurface** ppSurface);

    // Gives a recycled surface its new descriptor and block (one reference added).
    void ResetData(const SQmSurfaceDesc& sDesc, IQmMemBlock* pBlock);

    // Drops the memory block; the descriptor and the tags keep their values.
    void ClearResource() override;

    bool LockSurface(SQmLockSurface& sLock) override;
    void UnLockSurface() override;
    void GetSurfaceDesc(SQmSurfaceDesc& sDesc) override;
    SQmKP2DPoint GetOriPos() override;
    void ResetOriPos(const SQmKP2DPoint& sPos) override;
    uint64_t QueryFrameId() override;
    void SetFrameId(uint64_t nFrameId) override;
    uint64_t QueryTimeStamp() override;
    void SetTimeStamp(uint64_t nTimeStamp) override;
    uint64_t QueryEncodeCounter() override;
    void SetEncodeCounter(uint64_t nEncodeCounter) override;

private:
    CQmSurface() = default;
    ~CQmSurface() override;

    bool _Init(IQmMemBlock* pBlock, const SQmSurfaceDesc& sDesc);

    IQmMemBlock* m_pIMemBlock = nullptr;
    SQmSurfaceDesc m_sSurfaceDesc;
    uint64_t m_nFrameId = 0;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nEncodeCounter = 0;
};
