#pragma once

// Holds an object's lock for one scope, so that every way out of an operation
// (an early return or an exception from OpenCV) unlocks it. Lock fills the
// lock record and answers whether the object is now locked. A null object or
// a failed lock leaves it unlocked, with an empty lock record.
template <typename TObject, typename TLock, bool (TObject::*Lock)(TLock&), void (TObject::*UnLock)()>
class CQmScopedLock
{
public:
    explicit CQmScopedLock(TObject* pObject) : m_pObject(pObject)
    {
        if (m_pObject != nullptr && !(m_pObject->*Lock)(m_sLock)) {
            m_pObject = nullptr;
            m_sLock = {};
        }
    }
    ~CQmScopedLock()
    {
        if (m_pObject != nullptr)
            (m_pObject->*UnLock)();
    }
    CQmScopedLock(const CQmScopedLock&) = delete;
    CQmScopedLock& operator=(const CQmScopedLock&) = delete;

    bool IsLocked() const { return m_pObject != nullptr; }
    const TLock& Get() const { return m_sLock; }

private:
    TObject* m_pObject;
    TLock m_sLock{};
};
