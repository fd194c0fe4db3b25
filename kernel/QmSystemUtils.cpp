/*
 * Answers questions about the system with constants, without asking the platform.
 */
#include "QmSystemUtils.h"

#include "QmErrorCodes.h"
#include "QmText.h"

int QmSystemUtils::GetOSName(char* pOut, int nCapacity)
{
    // A negative capacity becomes 0, for which nothing is written, instead of a huge unsigned
    // size.
    _qmstrcpy(pOut, nCapacity > 0 ? static_cast<unsigned int>(nCapacity) : 0, "Unknown OS");
    return keErrSuccess;
}

// The answers callers have always had on this platform.
bool QmSystemUtils::Is64Platform()
{
    return false;
}

bool QmSystemUtils::HasFirewallToken()
{
    return true;
}

bool QmSystemUtils::HasAdministratorToken()
{
    return true;
}

bool QmSystemUtils::IsOpenJumboFrame(int /*nAdapterIndex*/)
{
    return false;
}
