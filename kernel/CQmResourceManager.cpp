/*
 * Maps error codes to their texts. Creation fills the map with the built-in errors through
 * RegisterErrorInfo, the same route later registrations take, and LoadErrorString looks a code up
 * and copies its text out. Loading general strings by id is not supported: LoadString returns
 * false.
 */
#include "CQmResourceManager.h"

#include <cstring>
#include <new>

#include "QmBuiltInErrors.h"
#include "QmText.h"
#include "kernel/QmHandOut.h"

namespace {

constexpr char c_szUnknownError[] = "Unknown Error";
// A record's text field holds 256 bytes; at most 255 of them are text.
constexpr std::size_t c_nMaxTextLength = sizeof(SQmErrorInfo::szErrorText) - 1;

} // namespace

bool CQmResourceManager::CreateInstance(IQmResourceManager** ppManager)
{
    if (ppManager == nullptr)
        return false;
    return QmHandOut(new (std::nothrow) CQmResourceManager(), ppManager, keFailedOut_Keep,
                     [&](CQmResourceManager& sObject) { return sObject._Init(); });
}

bool QmCreateResourceManager(IQmResourceManager** ppManager)
{
    return CQmResourceManager::CreateInstance(ppManager);
}

bool CQmResourceManager::_Init()
{
    int nCount = 0;
    const SQmErrorInfo* pBuiltIn = QmBuiltInErrors(&nCount);
    // The first text registered for a code wins, so filling in the built-in ones during creation
    // keeps later registrations from replacing them.
    return RegisterErrorInfo(pBuiltIn, nCount);
}

bool CQmResourceManager::RegisterErrorInfo(const SQmErrorInfo* pErrorInfo, int nCount)
{
    if (pErrorInfo == nullptr || nCount == 0)
        return false;
    try {
        for (int i = 0; i < nCount; ++i) {
            // The length is bounded in case a field has no terminator: 256 bytes without one give
            // a text of 255.
            const SQmErrorInfo& sInfo = pErrorInfo[i];
            // emplace keeps the text already registered for a repeated code.
            m_mapErrorText.emplace(sInfo.nErrorCode,
                                   std::string(sInfo.szErrorText, strnlen(sInfo.szErrorText, c_nMaxTextLength)));
        }
    } catch (const std::bad_alloc&) {
        // Records added before memory ran out stay in the map.
        return false;
    }
    return true;
}

bool CQmResourceManager::LoadString(int /*nId*/, std::string& /*strText*/)
{
    return false;
}

bool CQmResourceManager::LoadErrorString(int nErrorCode, char* pszText)
{
    const auto it = m_mapErrorText.find(nErrorCode);
    // An unknown code still yields a text, the fallback; only the result tells the two cases
    // apart.
    const bool bFound = it != m_mapErrorText.end();
    const char* pText = bFound ? it->second.c_str() : c_szUnknownError;
    _qmstrcpy(pszText, static_cast<unsigned int>(std::strlen(pText) + 1), pText);
    return bFound;
}
