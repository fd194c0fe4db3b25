#pragma once

// The end of every factory of the image objects: a new object whose
// initialisation succeeded goes to the caller with its one reference; one that
// failed is released and the out pointer cleared.
template <typename TObject, typename TInterface>
bool QmHandOut(TObject* pObject, bool bInitialised, TInterface** ppOut)
{
    if (!bInitialised) {
        pObject->Release();
        *ppOut = nullptr;
        return false;
    }
    *ppOut = pObject;
    return true;
}
