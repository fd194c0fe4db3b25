#include "QmText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int _qmsprintf(char* pBuffer, unsigned int nSize, const char* pFormat, ...)
{
    if (pFormat == nullptr)
        return -1;
    va_list args;
    va_start(args, pFormat);
    // A null buffer is taken as one of size 0: nothing is written.
    const unsigned int nCapacity = pBuffer == nullptr ? 0 : nSize;
    const int nLength = std::vsnprintf(nCapacity == 0 ? nullptr : pBuffer, nCapacity, pFormat, args);
    va_end(args);
    return nLength;
}

void _qmstrcpy(char* pDest, unsigned int n, const char* pSource)
{
    if (pDest == nullptr || pSource == nullptr || n == 0)
        return;
    // strncpy pads with NULs up to n - 1; the last byte is always the terminator.
    std::strncpy(pDest, pSource, n - 1);
    pDest[n - 1] = '\0';
}
