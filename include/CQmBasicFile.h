#pragma once

#include <memory>

#include "IQmFile.h"
#include "QmExport.h"

// Modes of CQmBasicFile::Attach (its byBinary) and origins of
// CQmBasicFile::Seek (its byAbsolute).
constexpr unsigned char keBasicFileMode_Text = 0;
constexpr unsigned char keBasicFileMode_Binary = 1;
constexpr unsigned char keSeekOrigin_Current = 0;
constexpr unsigned char keSeekOrigin_Begin = 1;

// A disk file attached for reading or for writing: the byte layer under every
// scan-line format. Small writes collect in a 2 MiB buffer and reach the disk
// in large blocks, blocks go out behind them without a copy; reads go through
// a read-ahead buffer, so that reading lines or small fields costs no system
// call each. Positions are tracked here rather than asked of the system.
// Positions, sizes and counts are 32-bit: a file holds at most 4 GiB - 1 bytes.
//
// In binary mode the stream operators move raw little-endian bytes; in text
// mode operator<< writes the value as text in the "C" locale and operator>>
// does nothing.
//
// A failed write to the disk is remembered: from then on every write, flush
// and Detach of the attachment answers -1.
class QM_API CQmBasicFile
{
public:
    CQmBasicFile();
    // Closes the file without writing what is still buffered: owners Detach first.
    virtual ~CQmBasicFile();
    CQmBasicFile(const CQmBasicFile&) = delete;
    CQmBasicFile& operator=(const CQmBasicFile&) = delete;

    // nFlags is keFileAttach_Read or keFileAttach_Write; writing creates or
    // truncates the file. 0, or keErrFileAttach when already attached or when
    // the file does not open (or, for reading, is a directory or 4 GiB or more).
    int Attach(const char* szPath, unsigned int nFlags, unsigned char byBinary);
    bool IsAttach() const { return m_nOpenFlags != 0; }
    // Writes what is buffered and closes; 0, or -1 when bytes did not reach the file.
    int Detach();

    // Up to nSize bytes at the read position; a short read answers 0 with a smaller count.
    int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead);
    // As ReadFile, for callers that read block after block (the point-cloud
    // batches): a block goes to pBuffer without the read-ahead behind it,
    // which the next block would only copy out again.
    int ReadBlock(char* pBuffer, unsigned int nSize, unsigned int* pnRead);
    // One line, without its line feed, NUL-terminated; the count is the bytes
    // consumed, line feed included. What does not fit in nCapacity - 1
    // characters is skipped, so each call consumes exactly one line.
    int ReadLine(char* pBuffer, unsigned int nCapacity, unsigned int* pnCount);

    // nCount blanks (at most 255), then a line feed when byNewLine is non-zero:
    // room for a number that is known only at the end.
    int WriteSpace(int nCount, unsigned char byNewLine);
    // The text without its NUL.
    int WriteFile(const char* szText);
    int WriteFile(const void* pData, unsigned int nSize);

    bool CanRead() const { return (m_nOpenFlags & keFileAttach_Read) != 0; }
    bool CanWrite() const { return (m_nOpenFlags & keFileAttach_Write) != 0; }
    // Moves the read or write position to nOffset (byAbsolute non-zero) or by
    // nOffset; false when the move leaves the file (or 4 GiB) or the file failed.
    bool Seek(unsigned int nOffset, unsigned char byAbsolute);
    // The read or write position, buffered bytes included; -1 while detached.
    int QueryCurPos() const;
    // No bytes are left to read.
    bool Eof() const { return m_nLeft == 0; }
    // Reading: the bytes after the read position.
    unsigned int BytesLeft() const { return m_nLeft; }
    // Writes the buffered bytes to the file; 0, or -1 when they did not reach it.
    int _Flush();

    virtual void operator<<(const char* szText);
    virtual void operator<<(float fValue);
    virtual void operator<<(double dValue);
    virtual void operator<<(unsigned char byValue);
    virtual void operator<<(int nValue);
    virtual void operator<<(unsigned int nValue);
    virtual void operator<<(long nValue);
    virtual void operator<<(unsigned long nValue);
    virtual void operator<<(unsigned long long nValue);
    virtual void operator>>(const char* szText);
    virtual void operator>>(float& fValue);
    virtual void operator>>(double& dValue);
    virtual void operator>>(unsigned char& byValue);
    virtual void operator>>(int& nValue);
    virtual void operator>>(unsigned int& nValue);
    virtual void operator>>(long& nValue);
    virtual void operator>>(unsigned long& nValue);
    virtual void operator>>(unsigned long long& nValue);

    static constexpr unsigned int c_nWriteBufferSize = 2u * 1024 * 1024;
    static constexpr unsigned int c_nReadBufferSize = 64u * 1024;
    // Reads of at least this size go straight into the caller's memory,
    // together with this much read-ahead.
    static constexpr unsigned int c_nDirectReadMin = 4096;
    static constexpr unsigned int c_nReadAheadAfterBlock = 4096;
    // Writes of at least this size skip the copy into the write buffer.
    static constexpr unsigned int c_nDirectWriteMin = 16u * 1024;

private:
    template <typename T>
    void _Put(T value);
    template <typename T>
    void _Get(T& value);

    unsigned int _ReadPos() const { return m_nReadBase + m_nReadCursor; }
    void _SetReadPos(unsigned int nPos);
    // Refills the read-ahead buffer at the read position; false at the end of the data.
    bool _FillReadBuffer();
    // ReadFile, with at most nReadAhead bytes read ahead behind a block.
    int _Read(char* pBuffer, unsigned int nSize, unsigned int* pnRead, unsigned int nReadAhead);
    // Reads straight into the caller's memory, and up to nReadAhead bytes
    // behind it into the read-ahead buffer; the bytes delivered, 0 at the end
    // of the data or on failure.
    unsigned int _ReadDirect(char* pBuffer, unsigned int nSize, unsigned int nReadAhead);
    // Writes the buffered bytes, then nSize bytes of pData, at the write base
    // and empties the buffer; false on failure.
    bool _WriteOut(const unsigned char* pData, unsigned int nSize);
    void _Close();

    unsigned char m_byBinary = 0;
    unsigned int m_nOpenFlags = 0;
    int m_nFile = -1;
    bool m_bFailed = false;    // a read or write of this attachment failed
    unsigned int m_nTotal = 0; // reading: the file size measured at Attach
    unsigned int m_nLeft = 0;  // reading: the bytes after the read position

    // Writing: the buffered bytes belong at m_nWriteBase and following.
    std::unique_ptr<unsigned char[]> m_pWriteBuffer;
    unsigned int m_nBufferSize = c_nWriteBufferSize;
    unsigned char* m_pWriteCursor = nullptr;
    unsigned int m_nRoom = 0;
    unsigned int m_nWriteBase = 0;

    // Reading: the buffer holds m_nReadFill bytes of the file from m_nReadBase.
    std::unique_ptr<unsigned char[]> m_pReadBuffer;
    unsigned int m_nReadBase = 0;
    unsigned int m_nReadFill = 0;
    unsigned int m_nReadCursor = 0;
};
