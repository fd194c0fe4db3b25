#pragma once

#include "IQmUnknown.h"

// A unit of work (a job and its data) that runs at most once. Its flags may
// be read from any thread while it runs. The job is client code, and so is a
// task the client implements itself. Client code may throw: the library
// catches at the call, logs at level 1 and goes on as if it had returned; a
// job or an Execute that throws has failed, an IsCancel that throws counts as
// not cancelled.
class QM_API IQmCPUTask : public IQmPoolElement
{
public:
    // Runs the job (with a null exit event) and answers whether it returned
    // 0. A task without data answers false; a finished one answers true
    // without running again.
    virtual bool Execute() = 0;
    // Answers whether the task finished; *pbSuccess receives whether it succeeded.
    virtual bool IsFinish(bool* pbSuccess) = 0;
    // A cancelled task is reported as cancelled instead of being run when
    // its executor comes to it; a running task is not interrupted.
    virtual void Cancel(bool bCancel) = 0;
    virtual bool IsCancel() = 0;
};
