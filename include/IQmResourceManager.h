#pragma once

#include <string>

#include "IQmUnknown.h"
#include "SQmErrorInfo.h"

// Turns error codes into their texts. Each registry is independent; one thread
// registers, then any number may look texts up.
class QM_API IQmResourceManager : public IQmUnknown
{
public:
    // Adds the first nCount records in order; a code already registered keeps
    // its first text. False for null records or a count of 0.
    virtual bool RegisterErrorInfo(const SQmErrorInfo* pErrorInfo, int nCount) = 0;
    // Not supported: answers false.
    virtual bool LoadString(int nId, std::string& strText) = 0;
    // Copies the code's text (at most 256 bytes with its NUL) into pszText and
    // answers true; an unregistered code gives "Unknown Error" and false.
    virtual bool LoadErrorString(int nErrorCode, char* pszText) = 0;
};

// A new registry loaded with the built-in table.
QM_API bool QmCreateResourceManager(IQmResourceManager** ppManager);
