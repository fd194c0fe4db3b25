#pragma once

#include "QmExport.h"

// Platform queries; on this platform their answers are fixed.
class QM_API QmSystemUtils
{
public:
    QmSystemUtils() = delete;

    // "Unknown OS" into nCapacity bytes (cut to fit).
    static int GetOSName(char* pOut, int nCapacity);
    static bool Is64Platform();
    static bool HasFirewallToken();
    static bool HasAdministratorToken();
    static bool IsOpenJumboFrame(int nAdapterIndex);
};
