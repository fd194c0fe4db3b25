#pragma once

#include <utility>

// Move-only owner of one reference on a library object: releases it when it
// goes. Keeps reference handling out of the classes' destructors and error paths.
template <typename T>
class QmUniqueRef
{
public:
    QmUniqueRef() = default;
    // Takes over a reference the caller already holds.
    explicit QmUniqueRef(T* pObject) : m_pObject(pObject) {}
    QmUniqueRef(const QmUniqueRef&) = delete;
    QmUniqueRef& operator=(const QmUniqueRef&) = delete;
    QmUniqueRef(QmUniqueRef&& other) noexcept : m_pObject(other.Detach()) {}
    QmUniqueRef& operator=(QmUniqueRef&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    ~QmUniqueRef() { Reset(); }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

    // For factories that fill an out pointer: drops the current object first.
    T** Put()
    {
        Reset();
        return &m_pObject;
    }
    T* Detach() { return std::exchange(m_pObject, nullptr); }
    void Reset(T* pObject = nullptr)
    {
        T* pOld = std::exchange(m_pObject, pObject);
        if (pOld != nullptr)
            pOld->Release();
    }

private:
    T* m_pObject = nullptr;
};
