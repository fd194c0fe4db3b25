/*
 * Releases and adds references on counted objects and deletes heap arrays and objects. The
 * argument type picks the overload: every container form of QmSafeRelease passes its elements one
 * by one to the pointer form, which skips nulls.
 */
#pragma once

#include <deque>
#include <list>
#include <map>
#include <queue>
#include <set>
#include <vector>

// Null-tolerant reference and ownership helpers. The pointer forms null the
// caller's pointer after giving it back; the container forms release every
// element (mapped value for maps) in iteration order and then clear.

template <typename T>
void QmSafeRelease(T** ppObject)
{
    if (ppObject != nullptr && *ppObject != nullptr) {
        (*ppObject)->Release();
        *ppObject = nullptr;
    }
}

template <typename T>
void QmSafeAddRef(T* pObject)
{
    if (pObject != nullptr)
        pObject->AddRef();
}

template <typename T>
void QmSafeDeleteArray(T** ppArray)
{
    if (ppArray != nullptr && *ppArray != nullptr) {
        // The caller's pointer is nulled before delete[] runs, so an element destructor that reads
        // it finds null, not an array being destroyed.
        T* pArray = *ppArray;
        *ppArray = nullptr;
        delete[] pArray;
    }
}

template <typename T>
void QmSafeDeleteObject(T** ppObject)
{
    if (ppObject != nullptr && *ppObject != nullptr) {
        delete *ppObject;
        *ppObject = nullptr;
    }
}

namespace QmSafeReleaseDetail {
template <typename TContainer>
void ReleaseEach(TContainer& container)
{
    // The loop works on a copy because set elements are const; only the copy is nulled, so the
    // container holds stale addresses until clear.
    for (auto pObject : container)
        QmSafeRelease(&pObject);
    container.clear();
}
} // namespace QmSafeReleaseDetail

template <typename T, typename TAlloc>
void QmSafeRelease(std::vector<T*, TAlloc>& container)
{
    QmSafeReleaseDetail::ReleaseEach(container);
}

template <typename T, typename TAlloc>
void QmSafeRelease(std::list<T*, TAlloc>& container)
{
    QmSafeReleaseDetail::ReleaseEach(container);
}

template <typename T, typename TCompare, typename TAlloc>
void QmSafeRelease(std::set<T*, TCompare, TAlloc>& container)
{
    QmSafeReleaseDetail::ReleaseEach(container);
}

template <typename TKey, typename T, typename TCompare, typename TAlloc>
void QmSafeRelease(std::map<TKey, T*, TCompare, TAlloc>& container)
{
    // Only mapped values are released; keys that are pointers are just dropped.
    for (auto& entry : container) {
        T* pObject = entry.second;
        QmSafeRelease(&pObject);
    }
    container.clear();
}

template <typename T, typename TContainer>
void QmSafeRelease(std::queue<T*, TContainer>& container)
{
    // A queue has no iterators or clear, so it is drained from the front, each element leaving
    // before its release.
    while (!container.empty()) {
        T* pObject = container.front();
        container.pop();
        QmSafeRelease(&pObject);
    }
}

// Counts per element, matching the vector release: {p, p, null} adds two references to p.
template <typename T, typename TAlloc>
void QmSafeAddRef(const std::vector<T*, TAlloc>& container)
{
    for (T* pObject : container)
        QmSafeAddRef(pObject);
}
