/*
 * Loads the logger library on the first successful Init and forwards messages to its logger until
 * the last Destroy. Successful Inits are counted, so three of them need three Destroys. The count
 * is read and changed in separate steps, so Init and Destroy calls must not overlap; without a
 * logger, messages are dropped.
 */
#include "QmLogUtils.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include "IQmLogger.h"

std::atomic<IQmLogger*> QmLogUtils::s_pLogger{nullptr};
void* QmLogUtils::s_hLogModel = nullptr;
std::atomic<unsigned int> QmLogUtils::s_nLogTimes{0};

namespace {

constexpr char c_szLogLibrary[] = "libQmLog.so";
constexpr char c_szCreateLogger[] = "QmCreateLogger";
constexpr int c_nLoadFailed = -1;
constexpr std::size_t c_nMessageSize = 1024;

} // namespace

int QmLogUtils::Init()
{
    if (s_pLogger.load() != nullptr) {
        s_nLogTimes.fetch_add(1);
        return 0;
    }
    void* hModule = dlopen(c_szLogLibrary, RTLD_LAZY);
    if (hModule == nullptr)
        return c_nLoadFailed;
    // Every failure below closes the handle again, so a failed Init leaves
    // nothing loaded and the next Init starts afresh.
    auto pfnCreate = reinterpret_cast<QmCreateLoggerFunc>(dlsym(hModule, c_szCreateLogger));
    if (pfnCreate == nullptr) {
        dlclose(hModule);
        return c_nLoadFailed;
    }
    IQmLogger* pLogger = nullptr;
    // A nonzero result from the library is passed on to the caller of Init unchanged.
    int nResult = pfnCreate(&pLogger);
    if (nResult == 0 && pLogger == nullptr)
        nResult = c_nLoadFailed; // a success without a logger would count a use that logs nothing
    if (nResult != 0) {
        dlclose(hModule);
        return nResult;
    }
    s_hLogModel = hModule;
    s_pLogger.store(pLogger);
    s_nLogTimes.fetch_add(1);
    return 0;
}

void QmLogUtils::Destroy()
{
    const unsigned int nTimes = s_nLogTimes.load();
    if (nTimes == 0)
        return;
    if (nTimes == 1) {
        // The logger goes before the library is closed, because the code of its destructor lives
        // there. Swapping in null first makes later PrintLog calls return early.
        delete s_pLogger.exchange(nullptr);
        dlclose(s_hLogModel);
        s_hLogModel = nullptr;
    }
    s_nLogTimes.fetch_sub(1);
}

void QmLogUtils::SetLogParam(int nParam1, int nParam2)
{
    if (IQmLogger* pLogger = s_pLogger.load())
        pLogger->SetLogParam(nParam1, nParam2);
}

void QmLogUtils::PrintLog(int nLevel, const char* pFormat, ...)
{
    IQmLogger* pLogger = s_pLogger.load();
    // The level is tested before formatting, so a disabled message costs no vsnprintf.
    if (pLogger == nullptr || pFormat == nullptr || !pLogger->IsEnableLogLevel(nLevel))
        return;
    char szMessage[c_nMessageSize] = {};
    va_list args;
    va_start(args, pFormat);
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(szMessage, sizeof(szMessage), pFormat, args);
    va_end(args);
    pLogger->PrintLog(nLevel, szMessage);
}
