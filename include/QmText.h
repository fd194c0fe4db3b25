#pragma once

#include "QmExport.h"

// Formats into a caller buffer of nSize bytes (terminating NUL included); text
// that does not fit is cut. Writes nothing when nSize is 0. Returns the length
// of the complete text, as the C library's bounded formatter does.
QM_API int _qmsprintf(char* pBuffer, unsigned int nSize, const char* pFormat, ...) QM_PRINTF_FORMAT(3, 4);

// Copies at most n - 1 characters of pSource and fills the rest of the n bytes
// with NULs. Does nothing for null pointers or n of 0.
QM_API void _qmstrcpy(char* pDest, unsigned int n, const char* pSource);
