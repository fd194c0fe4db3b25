#pragma once

// What a failed factory leaves in the caller's out pointer. Each factory keeps
// its own documented rule, so callers that pass cleared pointers see no change.
enum EQmFailedOut
{
    keFailedOut_Keep,  // the out pointer keeps what the caller put there
    keFailedOut_Clear, // the out pointer is set to null
};

// The end of every CreateInstance. The caller has checked the out pointer and
// passes the result of new (std::nothrow), null when the allocation failed;
// fnInit is the class's own initialisation. An object that was not allocated
// or did not initialise is released and the out pointer treated by
// eFailedOut; otherwise the out pointer takes the object's one reference.
template <typename TObject, typename TInterface, typename TInit>
bool QmHandOut(TObject* pObject, TInterface** ppOut, EQmFailedOut eFailedOut, TInit&& fnInit)
{
    if (pObject == nullptr || !fnInit(*pObject)) {
        if (pObject != nullptr)
            pObject->Release();
        if (eFailedOut == keFailedOut_Clear)
            *ppOut = nullptr;
        return false;
    }
    *ppOut = pObject;
    return true;
}

// For classes with nothing to initialise beyond their constructor.
template <typename TObject, typename TInterface>
bool QmHandOut(TObject* pObject, TInterface** ppOut, EQmFailedOut eFailedOut)
{
    return QmHandOut(pObject, ppOut, eFailedOut, [](TObject&) { return true; });
}
