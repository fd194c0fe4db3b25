// Stand-in for the kit's logging library: makes a logger that records every
// level and text it is given, so tests can check what the bridge passes on.

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "IQmLogger.h"
#include "QmExport.h"
#include "QmStandInLog.h"

namespace {

// State shared by the factory, its loggers and the exported hooks, all of which take the mutex
// before touching it. It lives at file scope so that hooks can inspect records after the logger
// that wrote them is gone.
struct SStandInState
{
    std::mutex mutex;
    std::deque<SQmStandInLogRecord> dqRecords;
    unsigned int nLevelMask = ~0u;
    int nFactoryResult = 0;
    int nLiveLoggers = 0;
    int nParamCalls = 0;
    int nParam1 = 0;
    int nParam2 = 0;
};

SStandInState g_sState;

// Holds no data of its own: everything it is told goes into the shared state, so records of
// several loggers end up in one list in the order of arrival.
class CQmStandInLogger final : public IQmLogger
{
public:
    CQmStandInLogger()
    {
        std::lock_guard<std::mutex> lock(g_sState.mutex);
        ++g_sState.nLiveLoggers;
    }
    ~CQmStandInLogger() override
    {
        std::lock_guard<std::mutex> lock(g_sState.mutex);
        --g_sState.nLiveLoggers;
    }

    void ReservedSlot1() override {}
    void ReservedSlot2() override {}

    void SetLogParam(int nParam1, int nParam2) override
    {
        std::lock_guard<std::mutex> lock(g_sState.mutex);
        ++g_sState.nParamCalls;
        g_sState.nParam1 = nParam1;
        g_sState.nParam2 = nParam2;
    }

    // The text is data: it is stored as it stands, never formatted again.
    void PrintLog(int nLevel, const char* pText) override
    {
        std::lock_guard<std::mutex> lock(g_sState.mutex);
        // Kept whatever the level mask says, since filtering is left to the caller through
        // IsEnableLogLevel. The text is copied, and a null text becomes an empty record.
        g_sState.dqRecords.push_back({nLevel, pText != nullptr ? pText : ""});
    }

    bool IsEnableLogLevel(int nLevel) override
    {
        std::lock_guard<std::mutex> lock(g_sState.mutex);
        // The range check comes first because shifting a 32-bit value by a negative amount or by
        // 32 and more is undefined. With a mask of 5, levels 0 and 2 are enabled and level 1 is
        // not.
        return nLevel >= 0 && nLevel < 32 && (g_sState.nLevelMask >> nLevel & 1u) != 0;
    }
};

} // namespace

extern "C" {

QM_API int QmCreateLogger(IQmLogger** ppLogger)
{
    if (ppLogger == nullptr)
        return -1;
    {
        // The lock ends with this block because the logger's constructor takes the same mutex,
        // which is not recursive; holding it across the creation would deadlock. On a configured
        // failure the out pointer is left as it was.
        std::lock_guard<std::mutex> lock(g_sState.mutex);
        if (g_sState.nFactoryResult != 0)
            return g_sState.nFactoryResult;
    }
    *ppLogger = new CQmStandInLogger();
    return 0;
}

QM_API void QmStandInLogReset()
{
    // The live logger count is not cleared, since loggers made earlier may still exist and will
    // lower it when they are deleted.
    std::lock_guard<std::mutex> lock(g_sState.mutex);
    g_sState.dqRecords.clear();
    g_sState.nLevelMask = ~0u;
    g_sState.nFactoryResult = 0;
    g_sState.nParamCalls = 0;
    g_sState.nParam1 = 0;
    g_sState.nParam2 = 0;
}

QM_API void QmStandInLogSetEnabledLevels(unsigned int nLevelMask)
{
    std::lock_guard<std::mutex> lock(g_sState.mutex);
    g_sState.nLevelMask = nLevelMask;
}

QM_API void QmStandInLogSetFactoryResult(int nResult)
{
    std::lock_guard<std::mutex> lock(g_sState.mutex);
    g_sState.nFactoryResult = nResult;
}

QM_API unsigned int QmStandInLogGetRecordCount()
{
    std::lock_guard<std::mutex> lock(g_sState.mutex);
    return static_cast<unsigned int>(g_sState.dqRecords.size());
}

QM_API bool QmStandInLogGetRecord(unsigned int nIndex, int* pnLevel, char* pText, unsigned int nSize)
{
    std::lock_guard<std::mutex> lock(g_sState.mutex);
    if (nIndex >= g_sState.dqRecords.size() || pnLevel == nullptr || pText == nullptr || nSize == 0)
        return false;
    const SQmStandInLogRecord& sRecord = g_sState.dqRecords[nIndex];
    *pnLevel = sRecord.nLevel;
    // One byte is kept for the terminator: with a size of 8, a text of 20 characters is cut to 7.
    // The lock is held through the copy so that the record cannot be cleared meanwhile.
    const std::size_t nLength = std::min<std::size_t>(sRecord.strText.size(), nSize - 1);
    std::memcpy(pText, sRecord.strText.data(), nLength);
    pText[nLength] = '\0';
    return true;
}

QM_API int QmStandInLogGetLiveLoggers()
{
    std::lock_guard<std::mutex> lock(g_sState.mutex);
    return g_sState.nLiveLoggers;
}

QM_API int QmStandInLogGetLastParams(int* pnParam1, int* pnParam2)
{
    std::lock_guard<std::mutex> lock(g_sState.mutex);
    // Either out pointer may be null when only the number of calls is wanted; before any call both
    // values read 0.
    if (pnParam1 != nullptr)
        *pnParam1 = g_sState.nParam1;
    if (pnParam2 != nullptr)
        *pnParam2 = g_sState.nParam2;
    return g_sState.nParamCalls;
}

} // extern "C"
