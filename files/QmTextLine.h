#pragma once

// Text lines of the scan-line text formats, built and parsed in the "C"
// locale whatever locale the application set: std::to_chars and
// std::from_chars never look at it, so a comma-decimal locale cannot change a
// byte of a file or a number read from one.

#include <charconv>
#include <cstring>
#include <system_error>

#include "CQmBasicFile.h"
#include "EQmResultDataType.h"
#include "QmErrorCodes.h"
#include "files/QmTextNumbers.h"

// The text formats read lines of up to 255 characters.
constexpr unsigned int c_nTextLineCapacity = 256;

// The layouts whose word the text formats write and read as a colour; the
// intensity layout's colour word is not written by them.
constexpr bool QmTextHasColour(int nType)
{
    return nType == keResultDataType_PointXYZRGBA || nType == keResultDataType_PointXYZGray ||
           nType == keResultDataType_PointRGBA_D;
}

// One text line under construction. The buffer holds any line the formats
// build, even of the widest numbers ("%f" of the largest double has 317
// characters), so a line is never cut and never loses its line feed.
class CQmTextLine
{
public:
    static constexpr unsigned int c_nCapacity = 2048;

    // The bounds below are never reached by the formats' lines; they keep
    // any other use inside the buffer.
    CQmTextLine& Text(const char* szText)
    {
        const size_t nLength = std::strlen(szText);
        const size_t nCopy = nLength < c_nCapacity - m_nSize ? nLength : c_nCapacity - m_nSize;
        std::memcpy(m_aText + m_nSize, szText, nCopy);
        m_nSize += nCopy;
        return *this;
    }
    CQmTextLine& Char(char cValue)
    {
        if (m_nSize < c_nCapacity)
            m_aText[m_nSize++] = cValue;
        return *this;
    }
    // "%f": fixed notation with six decimals. A number that does not fit
    // is left out whole rather than cut.
    CQmTextLine& Fixed(double dValue)
    {
        return Append(QmFormatFixed(m_aText + m_nSize, m_aText + c_nCapacity, dValue));
    }
    template <typename TInteger>
    CQmTextLine& Integer(TInteger nValue)
    {
        const std::to_chars_result sResult = std::to_chars(m_aText + m_nSize, m_aText + c_nCapacity, nValue);
        return Append(sResult.ec == std::errc() ? sResult.ptr : nullptr);
    }
    // Blanks up to nWidth characters: a field of fixed width.
    CQmTextLine& PadTo(unsigned int nWidth)
    {
        while (m_nSize < nWidth && m_nSize < c_nCapacity)
            m_aText[m_nSize++] = ' ';
        return *this;
    }

    const char* Data() const { return m_aText; }
    unsigned int Size() const { return static_cast<unsigned int>(m_nSize); }
    void Clear() { m_nSize = 0; }

private:
    // Takes the end of what was just formatted, or null when it did not fit.
    CQmTextLine& Append(const char* pEnd)
    {
        if (pEnd != nullptr)
            m_nSize = static_cast<size_t>(pEnd - m_aText);
        return *this;
    }

    char m_aText[c_nCapacity];
    size_t m_nSize = 0;
};

// Reads a text line from left to right the way the C library's scanner reads
// its conversions: a number skips the white space before it and takes a sign;
// a blank in an expected literal matches any run of white space, every other
// character itself. Each call answers false once the text does not match, and
// the caller stops there, so the fields it did not reach keep their values.
class CQmTextScanner
{
public:
    explicit CQmTextScanner(const char* szText) : m_pCursor(szText), m_pEnd(szText + std::strlen(szText)) {}

    bool Literal(const char* szLiteral)
    {
        for (; *szLiteral != '\0'; ++szLiteral) {
            if (*szLiteral == ' ') {
                SkipSpace();
            } else if (m_pCursor < m_pEnd && *m_pCursor == *szLiteral) {
                ++m_pCursor;
            } else {
                return false;
            }
        }
        return true;
    }

    template <typename TNumber>
    bool Number(TNumber& value)
    {
        SkipSpace();
        const char* pNumber = QmSkipPlusSign(m_pCursor, m_pEnd);
        TNumber parsed{};
        const std::from_chars_result sResult = std::from_chars(pNumber, m_pEnd, parsed);
        if (sResult.ec != std::errc())
            return false;
        m_pCursor = sResult.ptr;
        value = parsed;
        return true;
    }

    // Skips every character of szSet at the cursor.
    void Skip(const char* szSet)
    {
        while (m_pCursor < m_pEnd && std::strchr(szSet, *m_pCursor) != nullptr)
            ++m_pCursor;
    }
    void SkipSpace() { Skip(" \t\n\v\f\r"); }
    bool AtEnd() const { return m_pCursor == m_pEnd; }

private:
    const char* m_pCursor;
    const char* m_pEnd;
};

// Whether the text starts with szPrefix.
inline bool QmStartsWith(const char* szText, const char* szPrefix)
{
    return std::strncmp(szText, szPrefix, std::strlen(szPrefix)) == 0;
}

// The first line of the file at szPath, for the format probes: false when the
// file does not open or holds no line.
inline bool QmReadFirstLine(const char* szPath, char (&szLine)[c_nTextLineCapacity])
{
    CQmBasicFile sFile;
    if (sFile.Attach(szPath, keFileAttach_Read, keBasicFileMode_Text) != keErrSuccess)
        return false;
    const bool bRead = sFile.ReadLine(szLine, sizeof(szLine), nullptr) == keErrSuccess;
    sFile.Detach();
    return bRead;
}
