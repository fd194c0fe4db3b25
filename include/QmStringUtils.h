#pragma once

#include <string>
#include <vector>

#include "QmExport.h"

// Text helpers over NUL-terminated byte texts.
class QM_API QmStringUtils
{
public:
    QmStringUtils() = delete;

    // Appends every non-empty piece between separators (each cut to 255
    // characters) to vPieces; answers its size, -1 for a null text.
    static int SplitString(const char* pText, char chSeparator, std::vector<std::string>& vPieces);
    // strcmp-like over the first 255 characters, ASCII case ignored.
    static int CompareNoCase(const std::string& strA, const std::string& strB);
    // Each drops the run of ch at its end(s) and copies the rest into pOut of
    // nCapacity bytes; an empty text does nothing. TrimLeft and Trim cut a
    // result that does not fit, TrimRight leaves pOut untouched; both then
    // answer keErrInvalidFileParam.
    static int TrimLeft(const std::string& strText, char ch, char* pOut, unsigned int nCapacity);
    static int TrimRight(const std::string& strText, char ch, char* pOut, unsigned int nCapacity);
    static int Trim(const std::string& strText, char ch, char* pOut, unsigned int nCapacity);
    // A random GUID text, 8-4-4-4-12 lower-case hexadecimal digits with the
    // version digit 4 and the variant 8, 9, a or b; pOut holds 37 bytes.
    static int CreateGUID(char* pOut);
};
