#pragma once

#include <atomic>

#include "QmExport.h"

class IQmLogger;

// The levels of QmLogUtils::PrintLog.
enum EQmLogLevel : int
{
    keLogLevel_Failure = 1, // an operation failed
    keLogLevel_Trace = 3,   // progress and trace
    keLogLevel_Marker = 4,  // start and end markers
};

// Bridge to the kit's logging library, loaded at run time. Without a
// successful Init nothing is logged. Levels: 1 failures, 3 progress and trace,
// 4 start and end markers.
class QM_API QmLogUtils
{
public:
    // Counted: the first call loads "libQmLog.so", later calls only count.
    // 0 on success, -1 or the logging library's own non-zero answer otherwise;
    // a failed call leaves the library unloaded. Init and Destroy are called
    // from one thread, and no PrintLog may run while the last Destroy unloads.
    static int Init();
    // The call that brings the count to 0 deletes the logger and unloads the library.
    static void Destroy();
    static void SetLogParam(int nParam1, int nParam2);
    // Formats into 1024 bytes (longer texts are cut) when the level is enabled.
    static void PrintLog(int nLevel, const char* pFormat, ...) QM_PRINTF_FORMAT(2, 3);

private:
    // Atomic because PrintLog reads it on any thread without a lock.
    static std::atomic<IQmLogger*> s_pLogger;
    static void* s_hLogModel;
    static std::atomic<unsigned int> s_nLogTimes;
};
