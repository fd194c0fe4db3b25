#pragma once

// The stand-in for the kit's logging library: what it exports besides
// "QmCreateLogger", and a test-side view that reaches those hooks through the
// copy of libQmLog.so loaded in the process.

#include <dlfcn.h>

#include <string>
#include <vector>

extern "C" {
// Forgets every record and restores the defaults: all levels enabled, the
// factory succeeds.
void QmStandInLogReset();
// Bit n enables level n.
void QmStandInLogSetEnabledLevels(unsigned int nLevelMask);
// What "QmCreateLogger" answers from now on; non-zero makes no logger.
void QmStandInLogSetFactoryResult(int nResult);
unsigned int QmStandInLogGetRecordCount();
// Copies record nIndex (cut to nSize bytes with its NUL); false past the end.
bool QmStandInLogGetRecord(unsigned int nIndex, int* pnLevel, char* pText, unsigned int nSize);
// Loggers made by the factory and not yet deleted.
int QmStandInLogGetLiveLoggers();
// Number of SetLogParam calls; the last pair goes to the out values.
int QmStandInLogGetLastParams(int* pnParam1, int* pnParam2);
}

struct SQmStandInLogRecord
{
    int nLevel;
    std::string strText;
};

class CQmStandInLog
{
public:
    // Whether libQmLog.so is in the process right now.
    static bool IsLoaded()
    {
        void* hModule = dlopen("libQmLog.so", RTLD_LAZY | RTLD_NOLOAD);
        if (hModule != nullptr)
            dlclose(hModule);
        return hModule != nullptr;
    }

    // Loads (or shares) libQmLog.so; the hooks act on the same copy that the
    // bridge loads.
    CQmStandInLog() : m_hModule(dlopen("libQmLog.so", RTLD_NOW)) {}
    ~CQmStandInLog()
    {
        if (m_hModule != nullptr)
            dlclose(m_hModule);
    }
    CQmStandInLog(const CQmStandInLog&) = delete;
    CQmStandInLog& operator=(const CQmStandInLog&) = delete;

    bool IsOpen() const { return m_hModule != nullptr; }
    void Reset() { _Hook<decltype(&QmStandInLogReset)>("QmStandInLogReset")(); }
    void SetEnabledLevels(unsigned int nMask)
    {
        _Hook<decltype(&QmStandInLogSetEnabledLevels)>("QmStandInLogSetEnabledLevels")(nMask);
    }
    void SetFactoryResult(int nResult)
    {
        _Hook<decltype(&QmStandInLogSetFactoryResult)>("QmStandInLogSetFactoryResult")(nResult);
    }
    int LiveLoggers() { return _Hook<decltype(&QmStandInLogGetLiveLoggers)>("QmStandInLogGetLiveLoggers")(); }
    int LastParams(int* pnParam1, int* pnParam2)
    {
        return _Hook<decltype(&QmStandInLogGetLastParams)>("QmStandInLogGetLastParams")(pnParam1, pnParam2);
    }

    std::vector<SQmStandInLogRecord> Records()
    {
        auto pfnCount = _Hook<decltype(&QmStandInLogGetRecordCount)>("QmStandInLogGetRecordCount");
        auto pfnGet = _Hook<decltype(&QmStandInLogGetRecord)>("QmStandInLogGetRecord");
        std::vector<SQmStandInLogRecord> vRecords;
        const unsigned int nCount = pfnCount();
        for (unsigned int i = 0; i < nCount; ++i) {
            char szText[4096];
            int nLevel = 0;
            if (pfnGet(i, &nLevel, szText, sizeof(szText)))
                vRecords.push_back({nLevel, szText});
        }
        return vRecords;
    }

private:
    template <typename TFunc>
    TFunc _Hook(const char* pszName)
    {
        return reinterpret_cast<TFunc>(dlsym(m_hModule, pszName));
    }

    void* m_hModule;
};
