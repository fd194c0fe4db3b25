#include <gtest/gtest.h>

#include "QmLogUtils.h"

// Run by ctest with no libQmLog.so on the library path.
TEST(LogBridgeWithoutLibrary, InitFailsAndLoggingStaysOff)
{
    EXPECT_EQ(QmLogUtils::Init(), -1);
    QmLogUtils::PrintLog(keLogLevel_Failure, "dropped %d", 1);
    QmLogUtils::SetLogParam(1, 2);
    QmLogUtils::Destroy();             // nothing was counted
    EXPECT_EQ(QmLogUtils::Init(), -1); // each attempt tries again
}
