#pragma once

#include "IQmUnknown.h"

// Attach flags: each file is attached with exactly one of them.
constexpr unsigned int keFileAttach_Read = 1;
constexpr unsigned int keFileAttach_Write = 2;

// A file of bytes. The slot order of the operations is binary interface.
class QM_API IQmFile : public IQmUnknown
{
public:
    // The origin of SetReadPos.
    enum EQmFileOffset : int
    {
        keFileOffset_Begin = 1,
        keFileOffset_Current = 2,
    };

    // 0 or a negative code. On a laser file this attaches with data type 0.
    virtual int Attach(const char* szPath, unsigned int nFlags) = 0;
    // Finishes and closes the file; nothing happens when nothing is attached.
    virtual void Detach() = 0;
    // Raw read of up to nSize bytes at the current position.
    virtual int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead) = 0;
    // The read offset, or a negative code.
    virtual int GetReadPos() = 0;
    virtual int SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin) = 0;
    // The size in bytes, or a negative code.
    virtual int GetFileSize() = 0;
    // Raw write of a NUL-terminated text, without its NUL.
    virtual int WriteFile(const char* szText) = 0;
};

// A read-only file over nSize bytes the caller holds, which are neither copied
// nor freed and must outlive the object. False for a null out pointer, or for
// null data with a size above 0.
QM_API bool QmCreateBuffFile(unsigned char* pData, unsigned int nSize, IQmFile** ppFile);
