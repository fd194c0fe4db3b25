#pragma once

#include <atomic>

#include "QmExport.h"

// Reference-counted base of every object the library hands out. A new object
// carries exactly the one reference its factory hands to the caller.
class QM_API IQmUnknown
{
public:
    IQmUnknown() = default;
    IQmUnknown(const IQmUnknown&) = delete;
    IQmUnknown& operator=(const IQmUnknown&) = delete;
    virtual ~IQmUnknown() = default;

    virtual void AddRef();
    // Returns the new count; at 0 the object has been deleted.
    virtual unsigned int Release();

protected:
    // Subtracts one and returns the value the count held before.
    unsigned int _DecrementRef() { return m_nRefCount.fetch_sub(1); }
    unsigned int _GetRefCount() const { return m_nRefCount.load(); }

private:
    std::atomic<unsigned int> m_nRefCount{1};
};

class IQmPoolElement;

// A pool that takes its elements back when their last outside reference goes.
class QM_API IQmPoolUnknown : public IQmUnknown
{
public:
    // Called by the element inside its Release, with the element at count 1;
    // that reference now belongs to the pool.
    virtual bool RecoveryResource(IQmPoolElement* pElement) = 0;
};

// Pooled object: when its count falls from 2 to 1 it hands itself back to its
// parent pool instead of staying with no user. It holds no reference on the pool.
class QM_API IQmPoolElement : public IQmUnknown
{
public:
    unsigned int Release() override;

    // Returns the element to its reusable state.
    virtual void ClearResource() = 0;
    virtual void SetParent(IQmPoolUnknown* pParent);

protected:
    IQmPoolUnknown* _GetParent() const { return m_pIParent.load(); }

private:
    // Atomic so that a pool detaching its elements never races a user's Release.
    std::atomic<IQmPoolUnknown*> m_pIParent{nullptr};
};

// The hand-back rule shared by pooled elements and memory blocks: an object
// whose count falls from 2 to 1 goes back to its pool (when it has one), one
// whose count falls to 0 is deleted. Returns the new count.
template <typename TObject, typename TPool>
unsigned int QmPooledRelease(TObject* pObject, unsigned int nOldCount, TPool* pPool)
{
    if (nOldCount == 2 && pPool != nullptr)
        pPool->RecoveryResource(pObject);
    else if (nOldCount == 1)
        delete pObject;
    return nOldCount - 1;
}
