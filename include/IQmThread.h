#pragma once

#include <pthread.h>

#include <functional>

#include "IQmUnknown.h"

class IQmEvent;

// A job run on a pooled thread: it receives its data and the thread's exit
// event, which it tests (WaitEvent(0)) and returns when it is signalled. The
// library never interrupts a job; the value it returns is not used.
// Client code may throw: the library catches at the call, logs at level 1
// and goes on as if it had returned; a job that throws has ended, and its
// thread returns to the pool.
using QmThreadProc = std::function<unsigned int(void* pData, IQmEvent* pIExitEvent)>;

// A thread object from a thread pool: a client gives it one job, runs it and
// releases it. When the job returns, the worker hands the object back to the
// pool's idle set, from which it may be handed out again.
class QM_API IQmThread : public IQmUnknown
{
public:
    enum EQmThreadStatus : int
    {
        keThreadStatus_Init = 0,     // constructed, not yet handed out
        keThreadStatus_Ready = 1,    // handed out, job not started
        keThreadStatus_Running = 2,  // the worker runs the job
        keThreadStatus_Exited = 3,   // the exit event came before the job started; idle
        keThreadStatus_Finished = 4, // the job returned; idle
        keThreadStatus_Quit = 5,     // the pool shut down; the worker ended
        keThreadStatus_Killed = 6,   // Exit stopped waiting for the job
    };

    // Values 0 to 3 are accepted as well and select nothing.
    enum EQmThreadPriority : int
    {
        keThreadPriority_RealTime = 4, // round-robin scheduling
    };

    // The worker's Linux thread id, which core pinning uses.
    virtual unsigned int GetThreadKernelID() = 0;
    virtual pthread_t GetThreadID() = 0;
    // Keeps a copy of the job, the name (cut to 254 characters; logged when
    // the job starts) and the data pointer.
    virtual void SetJob(const QmThreadProc& fnJob, const char* pJobName, void* pData) = 0;
    // Releases the job to the worker; false when no job is set. *pnResult,
    // when given, receives 0xFFFFFFFF: the job's own result is never reported.
    virtual bool Run(unsigned int* pnResult) = 0;
    // When the job runs: signals the exit event and waits, without a time
    // limit, until it has returned.
    virtual void Stop() = 0;
    // Signals the exit event and waits until the worker gave the thread up,
    // at most nMilliseconds for a running job, after which the thread is
    // marked killed (the job goes on until it returns by itself).
    virtual void Exit(unsigned int nMilliseconds) = 0;
    // Changes nothing in the running worker: answers -1.
    virtual int SetPriority(EQmThreadPriority ePriority) = 0;
    virtual EQmThreadStatus GetThreadStatus() = 0;
};
