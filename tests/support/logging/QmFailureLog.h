#pragma once

// Opens the log bridge onto a freshly reset stand-in for the length of one
// test and lists what was logged, at the failure level or at any other. Declare it before the objects
// whose workers log, so that it closes the bridge after they are gone.

#include <string>
#include <vector>

#include "QmLogUtils.h"
#include "logging/QmStandInLog.h"

class CQmFailureLog
{
public:
    CQmFailureLog()
    {
        if (m_log.IsOpen()) {
            m_log.Reset();
            m_bOpen = QmLogUtils::Init() == 0;
        }
    }
    ~CQmFailureLog()
    {
        if (m_bOpen)
            QmLogUtils::Destroy();
    }
    CQmFailureLog(const CQmFailureLog&) = delete;
    CQmFailureLog& operator=(const CQmFailureLog&) = delete;

    bool IsOpen() const { return m_bOpen; }
    // The texts logged at nLevel, in order.
    std::vector<std::string> LinesAt(int nLevel)
    {
        std::vector<std::string> vTexts;
        for (const SQmStandInLogRecord& sRecord : m_log.Records()) {
            if (sRecord.nLevel == nLevel)
                vTexts.push_back(sRecord.strText);
        }
        return vTexts;
    }
    std::vector<std::string> Failures() { return LinesAt(keLogLevel_Failure); }

private:
    CQmStandInLog m_log;
    bool m_bOpen = false;
};
