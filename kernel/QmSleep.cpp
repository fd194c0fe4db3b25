/*
 * Blocks the calling thread for at least the given number of milliseconds.
 */
#include "QmSleep.h"

#include <thread>

#include "kernel/QmSleepDuration.h"

void QmSleep(unsigned int nMilliseconds)
{
    std::this_thread::sleep_for(QmSleepDuration(nMilliseconds));
}
