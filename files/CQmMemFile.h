#pragma once

#include <type_traits>

// A fixed-capacity memory stream for storing values into a byte buffer or
// loading them from one, in the machine's byte order. It never writes past its
// capacity nor reads past its data; every refusal answers false.
class CQmMemFile
{
public:
    // Mode bits of Open.
    static constexpr unsigned int keMemFileMode_Owner = 1; // the stream allocates and frees the buffer
    static constexpr unsigned int keMemFileMode_Load = 2;
    static constexpr unsigned int keMemFileMode_Store = 4;

    // No buffer yet: Open with storing and owning allocates nCapacity bytes.
    explicit CQmMemFile(unsigned int nCapacity);
    // Works on the caller's buffer, which must outlive the stream.
    CQmMemFile(unsigned char* pBuffer, unsigned int nCapacity);
    ~CQmMemFile();
    CQmMemFile(const CQmMemFile&) = delete;
    CQmMemFile& operator=(const CQmMemFile&) = delete;

    bool Open(unsigned int nMode);
    // Frees an owned buffer and drops a caller's, so the stream cannot be opened again.
    void Close();
    bool Write(const unsigned char* pData, unsigned int nSize);
    // Copies (or, with a null destination, skips) up to nSize bytes; nSize
    // receives the count. Answers whether data remains after them.
    bool Read(unsigned char* pDestination, unsigned int& nSize);
    // Absolute; the bound is the capacity, not the data size.
    bool Seek(unsigned int nOffset);
    unsigned int GetPos() const { return static_cast<unsigned int>(m_pCursor - m_pBuffer); }
    unsigned int GetFileSize() const { return m_nDataSize; }
    // The buffer at nOffset, or null when nOffset is not below the capacity.
    unsigned char* GetBuffer(unsigned int nOffset) const;
    // Empties the data; the stream stays open.
    void Clear();
    void Flush() {}
    bool IsStoring() const { return _HasFlag(keMemFileMode_Store); }
    bool IsLoadding() const { return _HasFlag(keMemFileMode_Load); }
    bool _HasFlag(unsigned int nBits) const { return (m_nMode & nBits) == nBits; }

    // Raw values; the result of the write or read is not reported.
    template <typename T>
    void operator<<(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        Write(reinterpret_cast<const unsigned char*>(&value), sizeof(T));
    }
    template <typename T>
    void operator>>(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned int nSize = sizeof(T);
        Read(reinterpret_cast<unsigned char*>(&value), nSize);
    }

private:
    unsigned int _Room() const { return m_nCapacity - GetPos(); }

    unsigned char* m_pBuffer = nullptr;
    unsigned int m_nCapacity = 0;
    unsigned char* m_pCursor = nullptr;
    unsigned int m_nDataSize = 0;
    unsigned int m_nMode = 0;
    unsigned char m_byOpen = 0;
    unsigned int m_nOwnedCapacity = 0;
};
