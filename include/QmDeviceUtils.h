#pragma once

#include "QmExport.h"
#include "SQmKPROIRect.h"
#include "SQmVideoResolution.h"

// Fields of a sensor's device descriptor block, and the compensation package
// that carries two float arrays of equal length.
//
// The descriptor block is at least 52 bytes of 16-bit words, little-endian,
// at even offsets (GetDescription alone reads its two words the other way
// round). A null block reads as 0 and leaves the outputs as they are.
//
// The package, little-endian: the GUID text (38 bytes, no terminator), the
// u32 body length (bytes from offset 42 up to the trailing GUID), the version
// byte 1, the u32 count n, the first array (n floats), the second array (n
// floats), the GUID text again: 85 + 8n bytes with both arrays, so n is at
// most 245.
class QM_API QmDeviceUtils
{
public:
    QmDeviceUtils() = delete;

    static unsigned int GetDeviceExpose(unsigned char* pDesc);
    static void GetDevROIInfo(unsigned char* pDesc, SQmKPROIRect& sFirst, SQmKPROIRect& sSecond);
    static unsigned int GetDevLaserThreshold(unsigned char* pDesc);
    static void GetResolution(unsigned char* pDesc, SQmVideoResolution& sResolution);
    // Every eye kind but 2 is a large eye.
    static bool IsLargeEye(unsigned char* pDesc);
    // The low 12 bits of the model word.
    static unsigned int GetDeviceVersion(unsigned char* pDesc);
    // From the top 4 bits of the model word: 0 gives 2, 1 gives 3, others 0.
    static int GetDeviceType(unsigned char* pDesc);
    // "version.kind.third" into szOut, which holds 64 bytes.
    static void GetHardwareVersion(unsigned char* pDesc, char* szOut);
    // "kind.third" with both words read most significant byte first; pOut
    // holds 12 bytes.
    static void GetDescription(unsigned char* pDesc, unsigned char* pOut);

    // Builds the package: a null array (or n of 0) leaves its floats out, and
    // with a null first array beside a second one the first is written as n
    // zeros, so the second stays where a reader looks for it. Stores the
    // length in *pOutLen and copies the bytes to pOut, each when non-null: pass
    // a null pOut first to learn the length. The package is built in 2048
    // bytes; with n above 245 what does not fit is left out and the package
    // does not parse.
    static void MakeCompensateData(float* pFirst, float* pSecond, unsigned int nCount, unsigned char* pOut,
                                   unsigned int* pOutLen);
    // 0, or keErrUnknown with every output untouched for a missing buffer, a
    // wrong leading or trailing GUID, a version other than 1, a count outside
    // 0..245, or a body length that is none of 5, 5 + 4n and 5 + 8n. A body
    // of 5 + 4n fills only the first array, a body of 5 neither. The arrays
    // receive n floats each.
    static int ParseCompensateData(unsigned char* pData, unsigned int nSize, float* pFirst, float* pSecond,
                                   unsigned int* pCount);
};
