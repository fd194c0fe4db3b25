#include "QmKernel.h"

#include <atomic>

#include "IQmThreadPool.h"
#include "kernel/QmKernelStart.h"

namespace {

// Null while the kernel is closed. Atomic because threads are asked for from
// any thread, while Init and Close run on one.
std::atomic<IQmThreadPool*> s_pIThreadPool{nullptr};
std::atomic<unsigned int> s_nReferenceCount{0};

} // namespace

bool QmKernelInit(unsigned int nThreadCount, QmThreadPoolFactory pfnCreatePool)
{
    ++s_nReferenceCount;
    if (s_pIThreadPool.load() != nullptr)
        return true;
    QmGlobalSettingOnKernelStart();
    IQmThreadPool* pIPool = nullptr;
    if (!pfnCreatePool(nThreadCount, &pIPool)) {
        // A failed start is not counted, so the next Close cannot be spent on it.
        --s_nReferenceCount;
        return false;
    }
    s_pIThreadPool.store(pIPool);
    return true;
}

bool QmKernel::Init(unsigned int nThreadCount)
{
    return QmKernelInit(nThreadCount, &QmCreateThreadPool);
}

void QmKernel::Close()
{
    unsigned int nCount = s_nReferenceCount.load();
    do {
        if (nCount == 0)
            return;
    } while (!s_nReferenceCount.compare_exchange_weak(nCount, nCount - 1));
    if (nCount != 1)
        return;
    // The pool's destruction stops every worker.
    if (IQmThreadPool* pIPool = s_pIThreadPool.exchange(nullptr))
        pIPool->Release();
}

bool QmKernel::QmCreateThread(IQmThread** ppIThread, unsigned int nCore)
{
    IQmThreadPool* pIPool = s_pIThreadPool.load();
    return pIPool != nullptr && pIPool->QueryThread(ppIThread, nCore);
}

unsigned int QmKernel::QmCpuCoreCount()
{
    IQmThreadPool* pIPool = s_pIThreadPool.load();
    return pIPool != nullptr ? pIPool->GetCpuCoreCount() : 0;
}
