/*
 * Splits, compares and trims byte strings and makes random identifiers. No method keeps state
 * between calls; results go to buffers or vectors that the caller owns. Trim runs TrimLeft and
 * then TrimRight over the same output buffer. CreateGUID takes its bytes from a helper that either
 * fills the whole array or fails, so no identifier is built from partly filled data.
 */
#include "QmStringUtils.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "QmErrorCodes.h"
#include "QmText.h"

namespace {

// Pieces and compared texts pass through buffers of this size.
constexpr size_t c_nPieceCapacity = 256;
constexpr size_t c_nGUIDBytes = 16;

// Independent of the locale: bytes above 127, as in UTF-8 sequences, pass through unchanged.
char _FoldAscii(unsigned char ch)
{
    return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
}

// Fills pBuffer from the kernel's random source.
bool _RandomBytes(unsigned char* pBuffer, size_t nLength)
{
    while (nLength > 0) {
        // A call may deliver fewer bytes than asked for, so the loop moves on by what came; an
        // interruption by a signal is retried.
        const ssize_t nGot = getrandom(pBuffer, nLength, 0);
        if (nGot < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pBuffer += nGot;
        nLength -= static_cast<size_t>(nGot);
    }
    return true;
}

} // namespace

// Appends to vPieces without clearing it, so the returned count includes whatever was there
// before. Empty pieces are dropped: "a,,b" split at ',' adds "a" and "b".
int QmStringUtils::SplitString(const char* pText, char chSeparator, std::vector<std::string>& vPieces)
{
    if (pText == nullptr)
        return keErrUnknown;
    const char* pPiece = pText;
    while (true) {
        const char* pEnd = std::strchr(pPiece, chSeparator);
        const size_t nLength = pEnd == nullptr ? std::strlen(pPiece) : static_cast<size_t>(pEnd - pPiece);
        // A piece over 255 characters keeps its first 255; the rest is dropped, not carried into a
        // further piece.
        if (nLength > 0)
            vPieces.emplace_back(pPiece, std::min(nLength, c_nPieceCapacity - 1));
        // With '\0' as separator strchr finds the terminator itself, and stepping past it would
        // read beyond the text.
        if (pEnd == nullptr || chSeparator == '\0')
            break;
        pPiece = pEnd + 1;
    }
    return static_cast<int>(vPieces.size());
}

int QmStringUtils::CompareNoCase(const std::string& strA, const std::string& strB)
{
    // Up to the first NUL, as the texts would stand in C buffers.
    const char* pA = strA.c_str();
    const char* pB = strB.c_str();
    // Texts that agree in their first 255 characters count as equal, whatever follows.
    for (size_t i = 0; i < c_nPieceCapacity - 1; ++i) {
        const unsigned char chA = static_cast<unsigned char>(_FoldAscii(static_cast<unsigned char>(pA[i])));
        const unsigned char chB = static_cast<unsigned char>(_FoldAscii(static_cast<unsigned char>(pB[i])));
        if (chA != chB || chA == '\0')
            return chA - chB;
    }
    return 0;
}

int QmStringUtils::TrimLeft(const std::string& strText, char ch, char* pOut, unsigned int nCapacity)
{
    if (strText.empty())
        return keErrSuccess;
    const size_t nFirst = strText.find_first_not_of(ch);
    const char* pRest = nFirst == std::string::npos ? "" : strText.c_str() + nFirst;
    _qmstrcpy(pOut, nCapacity, pRest);
    // A text too long for the buffer is still written, cut to fit, and reported as an error.
    return pOut != nullptr && std::strlen(pRest) < nCapacity ? keErrSuccess : keErrInvalidFileParam;
}

int QmStringUtils::TrimRight(const std::string& strText, char ch, char* pOut, unsigned int nCapacity)
{
    if (strText.empty())
        return keErrSuccess;
    const size_t nLast = strText.find_last_not_of(ch);
    const size_t nLength = nLast == std::string::npos ? 0 : nLast + 1;
    // Unlike TrimLeft, a text that does not fit leaves the buffer untouched.
    if (pOut == nullptr || nLength >= nCapacity)
        return keErrInvalidFileParam;
    std::memcpy(pOut, strText.data(), nLength);
    pOut[nLength] = '\0';
    return keErrSuccess;
}

int QmStringUtils::Trim(const std::string& strText, char ch, char* pOut, unsigned int nCapacity)
{
    if (strText.empty())
        return keErrSuccess;
    // The result is ignored because the part cut off may be only trailing characters. With "  ab
    // ", ' ' and capacity 4, this step writes "ab " and the next one "ab", which is a full
    // success.
    TrimLeft(strText, ch, pOut, nCapacity);
    if (pOut == nullptr)
        return keErrInvalidFileParam;
    // What TrimLeft left fits, so this step always writes.
    TrimRight(std::string(pOut), ch, pOut, nCapacity);
    // Cut only when the text trimmed at both ends would not have fitted.
    const size_t nFirst = strText.find_first_not_of(ch);
    const size_t nLength = nFirst == std::string::npos ? 0 : strText.find_last_not_of(ch) + 1 - nFirst;
    return nLength < nCapacity ? keErrSuccess : keErrInvalidFileParam;
}

// pOut needs room for 37 characters: 32 hex digits, 4 hyphens and the terminator that the last
// sprintf writes.
int QmStringUtils::CreateGUID(char* pOut)
{
    if (pOut == nullptr)
        return keErrInvalidFileParam;
    // One byte per position and one for the variant digit.
    unsigned char byRandom[c_nGUIDBytes + 1];
    if (!_RandomBytes(byRandom, sizeof(byRandom)))
        return keErrUnknown;
    char* pAt = pOut;
    for (size_t i = 0; i < c_nGUIDBytes; ++i) {
        const unsigned int r = byRandom[i] % 255u;
        if (i == 6)
            pAt += std::sprintf(pAt, "4%x", r % 15);
        else if (i == 8)
            pAt += std::sprintf(pAt, "%c%x", "89ab"[byRandom[c_nGUIDBytes] % 4], r % 15);
        else
            pAt += std::sprintf(pAt, "%02x", r);
        if (i == 3 || i == 5 || i == 7 || i == 9)
            *pAt++ = '-';
    }
    return keErrSuccess;
}
