#pragma once

// Marks what libQmKernel.so exports; everything else is built hidden.
// Interfaces are exported as well so that their type information is shared
// with the applications and libraries that implement or cast them.
#define QM_API __attribute__((visibility("default")))

// Lets the compiler check printf-style formats at every call site.
#define QM_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
