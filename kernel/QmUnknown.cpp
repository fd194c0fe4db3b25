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
    return QmPooledRelease(this, _DecrementRef(), _GetParent());
}

void IQmPoolElement::SetParent(IQmPoolUnknown* pParent)
{
    m_pIParent.store(pParent);
}
