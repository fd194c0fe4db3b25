/*
 * Splits text lines into words and converts words to numbers and back without allocating: the
 * words are views into the caller's line, valid as long as its characters, and formatted text goes
 * into the caller's buffer. The parsers share _ParseWhole; the formatters answer the new end of
 * the text, or null when it does not fit, and write no terminating zero.
 */
#include "files/QmTextNumbers.h"

#include <charconv>

namespace {

bool _IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

template <typename T, typename... TArgs>
bool _ParseWhole(std::string_view sWord, T& value, TArgs... args)
{
    // An empty view may carry a null pointer, which QmSkipPlusSign must not advance.
    if (sWord.empty())
        return false;
    const char* pEnd = sWord.data() + sWord.size();
    const std::from_chars_result sResult = std::from_chars(QmSkipPlusSign(sWord.data(), pEnd), pEnd, value, args...);
    // For "12abc" from_chars stores 12 and stops at the "a", so the answer is false although value
    // has changed: use value after true only.
    return sResult.ec == std::errc() && sResult.ptr == pEnd;
}

} // namespace

unsigned int QmSplitWords(std::string_view sLine, std::string_view* pWords, unsigned int nMax)
{
    unsigned int nCount = 0;
    size_t i = 0;
    while (i < sLine.size()) {
        while (i < sLine.size() && _IsSeparator(sLine[i]))
            ++i;
        const size_t nStart = i;
        while (i < sLine.size() && !_IsSeparator(sLine[i]))
            ++i;
        if (i > nStart) {
            // Words beyond nMax are counted but not stored: "a b c" with nMax 2 stores two and
            // answers 3, so a caller can tell that the line held more.
            if (nCount < nMax)
                pWords[nCount] = sLine.substr(nStart, i - nStart);
            ++nCount;
        }
    }
    return nCount;
}

std::string_view QmTrimLineEnd(std::string_view sLine)
{
    while (!sLine.empty() && _IsSeparator(sLine.back()))
        sLine.remove_suffix(1);
    return sLine;
}

bool QmParseDouble(std::string_view sWord, double& dValue)
{
    return _ParseWhole(sWord, dValue, std::chars_format::general);
}

bool QmParseInteger(std::string_view sWord, long long& nValue)
{
    return _ParseWhole(sWord, nValue, 10);
}

bool QmParseUnsigned(std::string_view sWord, unsigned long long& nValue)
{
    return _ParseWhole(sWord, nValue, 10);
}

char* QmFormatFixed(char* pFirst, char* pLast, double dValue)
{
    const std::to_chars_result sResult = std::to_chars(pFirst, pLast, dValue, std::chars_format::fixed, 6);
    return sResult.ec == std::errc() ? sResult.ptr : nullptr;
}

char* QmFormatUnsigned(char* pFirst, char* pLast, unsigned long long nValue)
{
    const std::to_chars_result sResult = std::to_chars(pFirst, pLast, nValue);
    return sResult.ec == std::errc() ? sResult.ptr : nullptr;
}

char* QmFormatXYZ(char* pFirst, char* pLast, const double (&aCoords)[3])
{
    for (int k = 0; pFirst != nullptr && k < 3; ++k) {
        if (k > 0) {
            // The blank needs room of its own, since QmFormatFixed checks just the digits it
            // writes.
            if (pFirst == pLast)
                return nullptr;
            *pFirst++ = ' ';
        }
        pFirst = QmFormatFixed(pFirst, pLast, aCoords[k]);
    }
    return pFirst;
}
