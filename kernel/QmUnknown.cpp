#include "IQmUnknown.h"

void IQmUnknown::AddRef()
{
    m_nRefCount.fetch_add(1);
}

unsigned int IQmUnknown::Release()
{
    const unsigned int nOld = _DecrementRef();
    if (nOld == 1)
        delete this;
    return nOld - 1;
}

unsigned int IQmPoolElement::Release()
{
    // The parent is read before the decrement: once another holder can see the
    // new count, its own release may hand the element back and the pool free it.
    IQmPoolUnknown* pIParent = _GetParent();
    const unsigned int nOld = _DecrementRef();
    return QmPooledRelease(this, nOld, pIParent);
}

void IQmPoolElement::SetParent(IQmPoolUnknown* pParent)
{
    m_pIParent.store(pParent);
}
