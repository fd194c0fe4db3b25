/*
 * Reads or writes one file through a POSIX descriptor, in a single direction per attachment, with
 * a buffer for small transfers and direct system calls for large ones. Attach opens the file and
 * resets the positions, and Detach writes out what is still buffered and closes it. Reads and
 * writes name their file offset explicitly, so the position lives in the members and not in the
 * descriptor. A failed system call during a transfer sets m_bFailed, which stays set until the
 * next successful open. The stream operators pass through _Put and _Get, which choose between raw
 * bytes and text by m_byBinary.
 */
#include "CQmBasicFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "QmErrorCodes.h"

namespace {

constexpr unsigned long long c_nMaxFileSize = 0xFFFFFFFFull;
constexpr int c_nMaxSpaces = 255;

// Text forms of the stream operators. std::to_chars ignores the locale, so a
// comma-decimal locale of the application never reaches the file.
std::to_chars_result _FormatText(char* pFirst, char* pLast, double dValue)
{
    // "%f": fixed notation with six decimals.
    return std::to_chars(pFirst, pLast, dValue, std::chars_format::fixed, 6);
}

// Widening gives a float the same six decimals as a double, so 0.5f becomes 0.500000. Without this
// overload the template below would take floats and print the shortest form, 0.5.
std::to_chars_result _FormatText(char* pFirst, char* pLast, float fValue)
{
    return _FormatText(pFirst, pLast, static_cast<double>(fValue));
}

// The byte is written as a number: 65 gives the two characters 65, not the letter A.
std::to_chars_result _FormatText(char* pFirst, char* pLast, unsigned char byValue)
{
    return std::to_chars(pFirst, pLast, static_cast<int>(byValue));
}

std::to_chars_result _FormatText(char* pFirst, char* pLast, unsigned int nValue)
{
    // Unsigned 32-bit values are followed by one blank.
    std::to_chars_result sResult = std::to_chars(pFirst, pLast - 1, nValue);
    // The conversion was given one character less than the buffer holds, so the blank fits
    // whenever it succeeds: 42 becomes three characters, the last one blank.
    if (sResult.ec == std::errc())
        *sResult.ptr++ = ' ';
    return sResult;
}

// Takes the remaining integer types, int, long, unsigned long and unsigned long long, and adds no
// blank after them.
template <typename T>
std::to_chars_result _FormatText(char* pFirst, char* pLast, T nValue)
{
    return std::to_chars(pFirst, pLast, nValue);
}

} // namespace

CQmBasicFile::CQmBasicFile() = default;

// Closes the descriptor without writing the buffer out. A writer calls Detach first to get its
// last bytes into the file and to learn whether that worked.
CQmBasicFile::~CQmBasicFile()
{
    _Close();
}

int CQmBasicFile::Attach(const char* szPath, unsigned int nFlags, unsigned char byBinary)
{
    if (IsAttach())
        return keErrFileAttach;
    m_byBinary = byBinary;
    // Every format attaches in exactly one direction; both or neither is refused.
    if (szPath == nullptr || (nFlags != keFileAttach_Read && nFlags != keFileAttach_Write))
        return keErrFileAttach;

    // The buffer of a direction is allocated at its first use and kept after Detach, so attaching
    // again in the same direction allocates nothing.
    std::unique_ptr<unsigned char[]>& pBuffer = nFlags == keFileAttach_Read ? m_pReadBuffer : m_pWriteBuffer;
    if (!pBuffer) {
        pBuffer.reset(
            new (std::nothrow) unsigned char[nFlags == keFileAttach_Read ? c_nReadBufferSize : m_nBufferSize]);
        // Attach answers only success or keErrFileAttach, whatever kept it from attaching.
        if (!pBuffer)
            return keErrFileAttach;
    }

    // Opening for writing creates the file or empties an existing one. An open interrupted by a
    // signal is tried again.
    const int nMode = nFlags == keFileAttach_Read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    do
        m_nFile = ::open(szPath, nMode | O_CLOEXEC, 0666);
    while (m_nFile < 0 && errno == EINTR);
    if (m_nFile < 0)
        return keErrFileAttach;

    m_bFailed = false;
    m_nTotal = 0;
    m_nLeft = 0;
    m_nReadBase = m_nReadFill = m_nReadCursor = 0;
    m_nWriteBase = 0;
    m_pWriteCursor = m_pWriteBuffer.get();
    // From here on m_nBufferSize - m_nRoom is the number of bytes waiting in the write buffer;
    // _WriteOut, Seek and QueryCurPos depend on it.
    m_nRoom = m_pWriteBuffer ? m_nBufferSize : 0;

    if (nFlags == keFileAttach_Read) {
        // A file of 4 GiB or more cannot be addressed by 32-bit positions:
        // refuse it instead of reading it short.
        struct stat sStat = {};
        // A directory can be opened read-only without an error, so it has to be refused here.
        if (::fstat(m_nFile, &sStat) != 0 || S_ISDIR(sStat.st_mode) || sStat.st_size < 0 ||
            static_cast<unsigned long long>(sStat.st_size) > c_nMaxFileSize) {
            _Close();
            return keErrFileAttach;
        }
        // The size is taken once. Bytes appended to the file later lie beyond m_nLeft and are not
        // read.
        m_nTotal = m_nLeft = static_cast<unsigned int>(sStat.st_size);
    }
    // Set last, when nothing can fail any more.
    m_nOpenFlags = nFlags;
    return keErrSuccess;
}

// Does nothing and reports success when no file is attached. When writing, a failed flush or a
// failed close gives an error; a failed close after reading is ignored. The members are cleared in
// either case, so the object can attach again.
int CQmBasicFile::Detach()
{
    if (!IsAttach())
        return keErrSuccess;
    int nResult = CanWrite() ? _Flush() : keErrSuccess;
    if (::close(m_nFile) != 0 && CanWrite())
        nResult = keErrUnknown;
    m_nFile = -1;
    m_nOpenFlags = 0;
    m_nTotal = m_nLeft = 0;
    return nResult;
}

void CQmBasicFile::_Close()
{
    if (m_nFile >= 0)
        ::close(m_nFile);
    m_nFile = -1;
    m_nOpenFlags = 0;
}

// nPos must not exceed m_nTotal, or m_nLeft would wrap around; Seek checks this. With a buffer
// that starts at 1000 and holds 500 bytes, position 1500 keeps it with the cursor at its end,
// while 999 and 1501 drop it.
void CQmBasicFile::_SetReadPos(unsigned int nPos)
{
    // Moves inside the read-ahead buffer keep it; others drop it.
    if (nPos >= m_nReadBase && nPos - m_nReadBase <= m_nReadFill) {
        m_nReadCursor = nPos - m_nReadBase;
    } else {
        m_nReadBase = nPos;
        m_nReadFill = m_nReadCursor = 0;
    }
    m_nLeft = m_nTotal - nPos;
}

bool CQmBasicFile::_FillReadBuffer()
{
    // The buffer restarts at the current position. m_nLeft stays as it is, because bytes count as
    // read when they are handed out, not when they are buffered.
    m_nReadBase = _ReadPos();
    m_nReadFill = m_nReadCursor = 0;
    if (m_nLeft == 0)
        return false;
    const unsigned int nWant = m_nLeft < c_nReadBufferSize ? m_nLeft : c_nReadBufferSize;
    ssize_t nGot;
    do
        nGot = ::pread(m_nFile, m_pReadBuffer.get(), nWant, m_nReadBase);
    while (nGot < 0 && errno == EINTR);
    if (nGot < 0)
        m_bFailed = true;
    // Zero bytes means the file ended before its recorded size; m_bFailed stays clear, so callers
    // can tell this from a read error.
    if (nGot <= 0)
        return false;
    m_nReadFill = static_cast<unsigned int>(nGot);
    return true;
}

// Call it only with an empty read buffer, since the read-ahead overwrites it, and with nSize no
// larger than m_nLeft, or nAfter wraps around.
unsigned int CQmBasicFile::_ReadDirect(char* pBuffer, unsigned int nSize, unsigned int nReadAhead)
{
    // One call delivers the caller's block straight into its memory and
    // refills a little read-ahead for the small fields that usually follow.
    const unsigned int nStart = _ReadPos();
    const unsigned int nAfter = m_nLeft - nSize;
    const unsigned int nAhead = nAfter < nReadAhead ? nAfter : nReadAhead;
    iovec aParts[2] = {{pBuffer, nSize}, {m_pReadBuffer.get(), nAhead}};
    ssize_t nGot;
    do
        nGot = ::preadv(m_nFile, aParts, nAhead > 0 ? 2 : 1, nStart);
    while (nGot < 0 && errno == EINTR);
    if (nGot < 0) {
        m_bFailed = true;
        return 0;
    }
    // The caller's part fills first, and only the surplus is read-ahead. For nSize 10000 and
    // nAhead 300, a result of 10300 leaves 300 bytes buffered; a short result of 6000 delivers
    // 6000 and leaves none.
    const unsigned int nDelivered = static_cast<unsigned int>(nGot) < nSize ? static_cast<unsigned int>(nGot) : nSize;
    m_nReadBase = nStart + nDelivered;
    m_nReadFill = static_cast<unsigned int>(nGot) - nDelivered;
    m_nReadCursor = 0;
    m_nLeft -= nDelivered;
    return nDelivered;
}

int CQmBasicFile::ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    return _Read(pBuffer, nSize, pnRead, c_nReadAheadAfterBlock);
}

// Asks for no read-ahead behind a directly read block. Small requests still go through the read
// buffer.
int CQmBasicFile::ReadBlock(char* pBuffer, unsigned int nSize, unsigned int* pnRead)
{
    return _Read(pBuffer, nSize, pnRead, 0);
}

// Delivers up to nSize bytes, first from the buffer and then from the file. Fewer bytes are still
// a success: asking for 10 with 4 left sets *pnRead to 4. The early error returns leave *pnRead
// untouched.
int CQmBasicFile::_Read(char* pBuffer, unsigned int nSize, unsigned int* pnRead, unsigned int nReadAhead)
{
    if (!CanRead())
        return keErrFileRead;
    if (m_nLeft == 0)
        return keErrFileEnd;
    if (pBuffer == nullptr && nSize > 0)
        return keErrInvalidParam;

    const unsigned int nWant = nSize < m_nLeft ? nSize : m_nLeft;
    unsigned int nDone = 0;
    while (nDone < nWant) {
        const unsigned int nBuffered = m_nReadFill - m_nReadCursor;
        if (nBuffered == 0) {
            // Blocks bypass the read-ahead buffer: one copy, not two.
            const unsigned int nDirect =
                nWant - nDone >= c_nDirectReadMin ? _ReadDirect(pBuffer + nDone, nWant - nDone, nReadAhead) : 0;
            if (nDirect > 0)
                nDone += nDirect;
            else if (m_bFailed || !_FillReadBuffer())
                break;
            continue;
        }
        const unsigned int nTake = nWant - nDone < nBuffered ? nWant - nDone : nBuffered;
        std::memcpy(pBuffer + nDone, m_pReadBuffer.get() + m_nReadCursor, nTake);
        m_nReadCursor += nTake;
        m_nLeft -= nTake;
        nDone += nTake;
    }
    if (pnRead != nullptr)
        *pnRead = nDone;
    // The file ended early (it shrank since Attach) or could not be read.
    if (nDone == 0 && nWant > 0)
        return m_bFailed ? keErrFileRead : keErrFileEnd;
    return keErrSuccess;
}

// Consumes one whole line, even where it does not fit, and stores at most nCapacity - 1 characters
// without the line feed. *pnCount is the number of bytes consumed, not stored: with capacity 4,
// the six letters abcdef and a line feed store abc and count 7. A carriage return is kept as text.
int CQmBasicFile::ReadLine(char* pBuffer, unsigned int nCapacity, unsigned int* pnCount)
{
    if (nCapacity == 0 || pBuffer == nullptr)
        return keErrUnknown;
    if (!CanRead())
        return keErrFileRead;
    if (m_nLeft == 0)
        return keErrFileEnd;

    unsigned int nStored = 0;
    unsigned int nConsumed = 0;
    for (;;) {
        // A line may span several buffer fills. If the file ends without a line feed, the loop
        // stops here and what was gathered is returned as the last line.
        if (m_nReadCursor == m_nReadFill && !_FillReadBuffer())
            break;
        const unsigned char* pStart = m_pReadBuffer.get() + m_nReadCursor;
        const unsigned int nBuffered = m_nReadFill - m_nReadCursor;
        const auto* pFeed = static_cast<const unsigned char*>(std::memchr(pStart, '\n', nBuffered));
        const unsigned int nChunk = pFeed != nullptr ? static_cast<unsigned int>(pFeed - pStart) : nBuffered;
        // One character stays reserved for the terminator. Once the room is 0, the loop copies
        // nothing more but still consumes up to the line feed.
        const unsigned int nRoom = nCapacity - 1 - nStored;
        const unsigned int nCopy = nChunk < nRoom ? nChunk : nRoom;
        std::memcpy(pBuffer + nStored, pStart, nCopy);
        nStored += nCopy;
        const unsigned int nTaken = nChunk + (pFeed != nullptr ? 1 : 0);
        m_nReadCursor += nTaken;
        m_nLeft -= nTaken;
        nConsumed += nTaken;
        if (pFeed != nullptr)
            break;
    }
    // Tests the consumed bytes, not the stored ones, so a blank line succeeds with an empty
    // string.
    if (nConsumed == 0)
        return m_bFailed ? keErrFileRead : keErrFileEnd;
    pBuffer[nStored] = '\0';
    if (pnCount != nullptr)
        *pnCount = nConsumed;
    return keErrSuccess;
}

int CQmBasicFile::WriteSpace(int nCount, unsigned char byNewLine)
{
    if (nCount < 0 || nCount > c_nMaxSpaces)
        return keErrUnknown;
    // The extra character holds the line feed when all 255 blanks are asked for.
    char szSpaces[c_nMaxSpaces + 1];
    std::memset(szSpaces, ' ', static_cast<size_t>(nCount));
    if (byNewLine != 0)
        szSpaces[nCount++] = '\n';
    return WriteFile(szSpaces, static_cast<unsigned int>(nCount));
}

// Writes the text without its terminator. A null or empty text ends in keErrFileWriteEmpty.
int CQmBasicFile::WriteFile(const char* szText)
{
    const size_t nLength = szText != nullptr ? std::strlen(szText) : 0;
    if (nLength > c_nMaxFileSize)
        return keErrUnknown;
    return WriteFile(szText, static_cast<unsigned int>(nLength));
}

int CQmBasicFile::WriteFile(const void* pData, unsigned int nSize)
{
    if (!CanWrite())
        return keErrFileRead;
    if (pData == nullptr || nSize == 0)
        return keErrFileWriteEmpty;
    if (m_bFailed)
        return keErrUnknown;
    // Refused whole rather than cut: a 32-bit position cannot pass 4 GiB - 1.
    const unsigned long long nEnd = static_cast<unsigned long long>(m_nWriteBase) + (m_nBufferSize - m_nRoom) + nSize;
    // At position 4294967280, 15 more bytes are accepted and 16 are refused.
    if (nEnd > c_nMaxFileSize)
        return keErrUnknown;

    const auto* pBytes = static_cast<const unsigned char*>(pData);
    // Blocks go to the disk behind the buffered bytes in one call, without a
    // copy through the buffer; the bytes and their order stay the same.
    if (nSize >= c_nDirectWriteMin || nSize > m_nRoom) {
        // A block that is large, or could never fit the buffer, is written directly. A small one
        // that merely lacks room only empties the buffer: 100 bytes with 40 free flush what is
        // waiting and are then copied below, where they now fit.
        const bool bDirect = nSize >= c_nDirectWriteMin || nSize >= m_nBufferSize;
        if (!_WriteOut(bDirect ? pBytes : nullptr, bDirect ? nSize : 0))
            return keErrUnknown;
        if (bDirect)
            return keErrSuccess;
    }
    std::memcpy(m_pWriteCursor, pBytes, nSize);
    m_pWriteCursor += nSize;
    m_nRoom -= nSize;
    return keErrSuccess;
}

// Writes the buffered bytes and then pData at m_nWriteBase. The buffer counts as empty even if the
// write fails, so nUsed must be taken before the reset; after a failure the flag makes later
// writes fail too.
bool CQmBasicFile::_WriteOut(const unsigned char* pData, unsigned int nSize)
{
    const unsigned int nUsed = m_nBufferSize - m_nRoom;
    m_pWriteCursor = m_pWriteBuffer.get();
    m_nRoom = m_nBufferSize;
    if (m_bFailed)
        return false;
    iovec aParts[2] = {{m_pWriteBuffer.get(), nUsed}, {const_cast<unsigned char*>(pData), nSize}};
    // Empty parts are left out. With nothing buffered and no data the range is empty, and the call
    // succeeds without touching the file.
    int nFirst = nUsed > 0 ? 0 : 1;
    const int nEnd = nSize > 0 ? 2 : 1;
    while (nFirst < nEnd) {
        const ssize_t nPut = ::pwritev(m_nFile, aParts + nFirst, nEnd - nFirst, m_nWriteBase);
        if (nPut < 0 && errno == EINTR)
            continue;
        if (nPut <= 0) {
            m_bFailed = true;
            return false;
        }
        m_nWriteBase += static_cast<unsigned int>(nPut);
        // A short write leaves the rest for the next call.
        for (size_t nLeft = static_cast<size_t>(nPut); nFirst < nEnd && nLeft > 0;) {
            // Moves the parts past what was written. With 100 buffered bytes and a block of 5000,
            // a short write of 3000 finishes the first part and advances the second by 2900,
            // leaving 2100.
            const size_t nTaken = nLeft < aParts[nFirst].iov_len ? nLeft : aParts[nFirst].iov_len;
            aParts[nFirst].iov_base = static_cast<unsigned char*>(aParts[nFirst].iov_base) + nTaken;
            aParts[nFirst].iov_len -= nTaken;
            nLeft -= nTaken;
            if (aParts[nFirst].iov_len == 0)
                ++nFirst;
        }
        while (nFirst < nEnd && aParts[nFirst].iov_len == 0)
            ++nFirst;
    }
    return true;
}

int CQmBasicFile::_Flush()
{
    if (!CanWrite())
        return keErrSuccess;
    return _WriteOut(nullptr, 0) ? keErrSuccess : keErrUnknown;
}

// A relative offset is unsigned and so moves forward only; going back takes an absolute one. When
// reading, the end of the file itself is a valid target.
bool CQmBasicFile::Seek(unsigned int nOffset, unsigned char byAbsolute)
{
    if (CanRead()) {
        if (byAbsolute != 0 ? nOffset > m_nTotal : nOffset > m_nLeft)
            return false;
        _SetReadPos(byAbsolute != 0 ? nOffset : _ReadPos() + nOffset);
    } else if (CanWrite()) {
        // Buffered bytes belong to the old position and must go out before it changes. The flush
        // also brings m_nWriteBase up to the logical position: base 100 with 20 bytes buffered and
        // a relative offset of 10 gives 130.
        if (_Flush() != keErrSuccess)
            return false;
        const unsigned long long nTarget =
            byAbsolute != 0 ? nOffset : static_cast<unsigned long long>(m_nWriteBase) + nOffset;
        if (nTarget > c_nMaxFileSize)
            return false;
        m_nWriteBase = static_cast<unsigned int>(nTarget);
    }
    return IsAttach() && !m_bFailed;
}

int CQmBasicFile::QueryCurPos() const
{
    // The position is known without writing the buffer out.
    if (CanRead())
        return static_cast<int>(_ReadPos());
    if (CanWrite())
        return static_cast<int>(m_nWriteBase + (m_nBufferSize - m_nRoom));
    return -1;
}

template <typename T>
void CQmBasicFile::_Put(T value)
{
    // Binary mode stores the value's bytes in the machine's own order and width. The operators
    // return nothing, but a failed disk write shows up later, when Detach returns keErrUnknown.
    if (m_byBinary != 0) {
        WriteFile(&value, sizeof(value));
        return;
    }
    // Large enough for the fixed form of the largest double.
    char szText[400];
    const std::to_chars_result sResult = _FormatText(szText, szText + sizeof(szText), value);
    if (sResult.ec == std::errc())
        WriteFile(szText, static_cast<unsigned int>(sResult.ptr - szText));
}

template <typename T>
void CQmBasicFile::_Get(T& value)
{
    if (m_byBinary == 0)
        return;
    // Reading into a temporary leaves the caller's value unchanged if too few bytes remain,
    // although those bytes are consumed. In text mode nothing is read at all.
    T readValue;
    unsigned int nRead = 0;
    if (ReadFile(reinterpret_cast<char*>(&readValue), sizeof(readValue), &nRead) == keErrSuccess &&
        nRead == sizeof(readValue))
        value = readValue;
}

// Text is written as it stands in both modes, with no length or terminator.
void CQmBasicFile::operator<<(const char* szText)
{
    WriteFile(szText);
}
void CQmBasicFile::operator<<(float fValue)
{
    _Put(fValue);
}
void CQmBasicFile::operator<<(double dValue)
{
    _Put(dValue);
}
void CQmBasicFile::operator<<(unsigned char byValue)
{
    _Put(byValue);
}
void CQmBasicFile::operator<<(int nValue)
{
    _Put(nValue);
}
// In text mode a blank follows the digits; in binary mode the value is just its raw bytes.
void CQmBasicFile::operator<<(unsigned int nValue)
{
    _Put(nValue);
}
void CQmBasicFile::operator<<(long nValue)
{
    _Put(nValue);
}
void CQmBasicFile::operator<<(unsigned long nValue)
{
    _Put(nValue);
}
void CQmBasicFile::operator<<(unsigned long long nValue)
{
    _Put(nValue);
}

// Reading text back is left to the formats, which parse their own lines.
void CQmBasicFile::operator>>(const char*) {}
void CQmBasicFile::operator>>(float& fValue)
{
    _Get(fValue);
}
void CQmBasicFile::operator>>(double& dValue)
{
    _Get(dValue);
}
void CQmBasicFile::operator>>(unsigned char& byValue)
{
    _Get(byValue);
}
void CQmBasicFile::operator>>(int& nValue)
{
    _Get(nValue);
}
void CQmBasicFile::operator>>(unsigned int& nValue)
{
    _Get(nValue);
}
// In binary mode this takes sizeof(long) bytes, so the field must have been written with a long of
// the same width.
void CQmBasicFile::operator>>(long& nValue)
{
    _Get(nValue);
}
void CQmBasicFile::operator>>(unsigned long& nValue)
{
    _Get(nValue);
}
void CQmBasicFile::operator>>(unsigned long long& nValue)
{
    _Get(nValue);
}
