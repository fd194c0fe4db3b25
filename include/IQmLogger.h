#pragma once

#include "QmExport.h"

// The logger object of the kit's logging library "libQmLog.so", made by its
// entry "QmCreateLogger" (int QmCreateLogger(IQmLogger** ppLogger), 0 on
// success). This library only calls it; the slot order is the logging
// library's binary interface.
class QM_API IQmLogger
{
public:
    virtual ~IQmLogger() = default;
    // Two operations of the logging library that this library never calls;
    // the names are placeholders that keep their slots.
    virtual void ReservedSlot1() = 0;
    virtual void ReservedSlot2() = 0;
    virtual void SetLogParam(int nParam1, int nParam2) = 0;
    // The text is finished: the logger must copy what it keeps.
    virtual void PrintLog(int nLevel, const char* pText) = 0;
    virtual bool IsEnableLogLevel(int nLevel) = 0;
};

using QmCreateLoggerFunc = int (*)(IQmLogger** ppLogger);
