#pragma once

#include "IQmFile.h"

// A read-only IQmFile over bytes the caller holds; they are bound at creation,
// so Attach and Detach do nothing.
class CQmBuffFile : public IQmFile
{
public:
    static bool CreateInstance(unsigned char* pData, unsigned int nSize, IQmFile** ppFile);

    int Attach(const char* szPath, unsigned int nFlags) override;
    void Detach() override;
    int ReadFile(char* pBuffer, unsigned int nSize, unsigned int* pnRead) override;
    int GetReadPos() override;
    int SetReadPos(unsigned int nOffset, EQmFileOffset eOrigin) override;
    int GetFileSize() override;
    int WriteFile(const char* szText) override;

private:
    CQmBuffFile() = default;
    bool _Init(unsigned char* pData, unsigned int nSize);
    unsigned int _Left() const { return m_nSize - static_cast<unsigned int>(m_pCursor - m_pData); }

    unsigned char* m_pData = nullptr;
    unsigned char* m_pCursor = nullptr;
    unsigned int m_nSize = 0;
};
