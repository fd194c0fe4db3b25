/*
 * Declares the store of error texts, which is built through CreateInstance and then used through
 * IQmResourceManager.
 */
#pragma once

#include <map>
#include <string>

#include "IQmResourceManager.h"

class CQmResourceManager final : public IQmResourceManager
{
public:
    static bool CreateInstance(IQmResourceManager** ppManager);

    bool RegisterErrorInfo(const SQmErrorInfo* pErrorInfo, int nCount) override;
    bool LoadString(int nId, std::string& strText) override;
    bool LoadErrorString(int nErrorCode, char* pszText) override;

private:
    CQmResourceManager() = default;
    bool _Init();

    /* Each text has at most 255 characters, which bounds what LoadErrorString writes. */
    std::map<int, std::string> m_mapErrorText;
};
