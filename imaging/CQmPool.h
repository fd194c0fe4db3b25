#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "IQmPool.h"
#include "QmSafeRelease.h"
#include "kernel/QmHandOut.h"

// Generic element pool: keeps every element it made (with the reference its
// creation gave) and a first-in first-out queue of the free ones. Elements
// are made on demand by the allocator and destroyed only with the pool.
// T is the element interface; the allocator makes elements of that type.
template <typename T>
class CQmPool : public IQmPool<T>
{
public:
    static bool CreateInstance(IQmElementAlloc* pAlloc, unsigned int nMaxCount, IQmPool<T>** ppPool)
    {
        if (ppPool == nullptr)
            return false;
        return QmHandOut(new (std::nothrow) CQmPool(), ppPool, keFailedOut_Clear,
                         [&](CQmPool& sObject) { return sObject._Init(pAlloc, nMaxCount); });
    }

    bool RecoveryResource(IQmPoolElement* pElement) override
    {
        if (pElement == nullptr)
            return false;
        // Dropping the element's resources may enter the block pool's lock;
        // doing it outside this pool's lock keeps the order pool, then blocks.
        pElement->ClearResource();
        pElement->SetParent(nullptr);
        std::lock_guard<std::mutex> lock(m_mtxPool);
        m_vFree[(m_nFreeHead + m_nFreeCount) % m_vFree.size()] = pElement;
        ++m_nFreeCount;
        return true;
    }

    bool QueryPoolElement(unsigned int /*nReserved*/, void* pParam, T** ppElement) override
    {
        if (ppElement == nullptr || m_pIAlloc == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(m_mtxPool);
        IQmPoolElement* pElement = nullptr;
        if (m_nFreeCount == 0) {
            if (m_vElements.size() >= m_nMaxCount || !_AllocElement(pParam, &pElement))
                return false;
        } else {
            pElement = m_vFree[m_nFreeHead];
            m_nFreeHead = (m_nFreeHead + 1) % m_vFree.size();
            --m_nFreeCount;
            if (!m_pIAlloc->SetElementParam(pElement, pParam)) {
                // It stays free and is offered to the next request.
                m_vFree[(m_nFreeHead + m_nFreeCount) % m_vFree.size()] = pElement;
                ++m_nFreeCount;
                return false;
            }
        }
        pElement->SetParent(this);
        T* pTyped = static_cast<T*>(pElement);
        pTyped->AddRef();
        *ppElement = pTyped;
        return true;
    }

private:
    CQmPool() = default;

    // Every element is detached before the pool's reference goes, so that one
    // still lent is freed by its last user's release instead of coming back
    // to a pool that no longer exists.
    ~CQmPool() override
    {
        for (IQmPoolElement* pElement : m_vElements) {
            pElement->SetParent(nullptr);
            pElement->Release();
        }
        QmSafeRelease(&m_pIAlloc);
    }

    bool _Init(IQmElementAlloc* pAlloc, unsigned int nMaxCount)
    {
        if (pAlloc == nullptr || nMaxCount == 0)
            return false;
        pAlloc->AddRef();
        m_pIAlloc = pAlloc;
        m_nMaxCount = nMaxCount;
        return true;
    }

    // Called with the free queue empty, so the queue's ring can grow to one
    // slot per element without moving any entry.
    bool _AllocElement(void* pParam, IQmPoolElement** ppElement)
    {
        try {
            if (m_vElements.size() == m_vElements.capacity())
                m_vElements.reserve(m_vElements.size() * 2 + 8);
            m_vFree.resize(m_vElements.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_nFreeHead = 0;
        if (!m_pIAlloc->AllocElement(pParam, ppElement))
            return false;
        m_vElements.push_back(*ppElement);
        return true;
    }

    std::mutex m_mtxPool;
    std::vector<IQmPoolElement*> m_vElements; // oldest first, one reference each
    // The free queue: a ring over one slot per element, holding no references.
    std::vector<IQmPoolElement*> m_vFree;
    size_t m_nFreeHead = 0;
    size_t m_nFreeCount = 0;
    unsigned int m_nMaxCount = 0;
    IQmElementAlloc* m_pIAlloc = nullptr;
};
