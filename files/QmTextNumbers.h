#pragma once

// Numbers in the text formats, written and parsed in the "C" locale whatever
// the application set: std::to_chars and std::from_chars ignore the locale.

#include <string_view>

// The blank-separated words of a text line (blanks, tabs and a trailing CR
// separate); at most nMax are stored, the count of all of them is answered.
unsigned int QmSplitWords(std::string_view sLine, std::string_view* pWords, unsigned int nMax);

// The line without trailing blanks, tabs and CR.
std::string_view QmTrimLineEnd(std::string_view sLine);

// from_chars takes a minus sign but no plus sign, which writers of these
// formats may put: answers where from_chars should start.
inline const char* QmSkipPlusSign(const char* pFirst, const char* pLast)
{
    return pFirst + 1 < pLast && pFirst[0] == '+' && pFirst[1] != '-' ? pFirst + 1 : pFirst;
}

// Whole words only: "1.5x" or an empty word is not a number.
bool QmParseDouble(std::string_view sWord, double& dValue);
bool QmParseInteger(std::string_view sWord, long long& nValue);
bool QmParseUnsigned(std::string_view sWord, unsigned long long& nValue);

// "%f": fixed notation with six decimals. Answers the end of the text, or
// null when it does not fit before pLast.
char* QmFormatFixed(char* pFirst, char* pLast, double dValue);
char* QmFormatUnsigned(char* pFirst, char* pLast, unsigned long long nValue);

// "%f %f %f": the three coordinates of a point.
char* QmFormatXYZ(char* pFirst, char* pLast, const double (&aCoords)[3]);

// Room for one value of QmFormatFixed: the longest double in fixed notation
// with six decimals, its sign and its point.
constexpr unsigned int c_nMaxFixedText = 330;
