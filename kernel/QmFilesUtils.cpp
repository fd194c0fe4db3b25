#include "QmFilesUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "QmErrorCodes.h"
#include "QmText.h"

namespace {

// Room of the name and extension outputs, terminator included.
constexpr unsigned int c_nNameCapacity = 256;
constexpr unsigned int c_nPathCapacity = 256;

bool _IsEmpty(const char* pText)
{
    return pText == nullptr || pText[0] == '\0';
}

// Whether the path names an object of the kind that passes fnKind and, for a
// mode other than 0, the access test.
template <typename TKind>
int _CheckPath(const char* pPath, int nMode, TKind&& fnKind)
{
    if (_IsEmpty(pPath))
        return keErrInvalidFileParam;
    struct stat sStat
    {
    };
    if (stat(pPath, &sStat) != 0 || !fnKind(sStat.st_mode))
        return keErrInvalidFile;
    if (nMode != 0 && access(pPath, nMode) != 0)
        return keErrInvalidFile;
    return keErrSuccess;
}

int _RemovePath(const char* pPath)
{
    const int nResult = remove(pPath) == 0 ? keErrSuccess : keErrUnknown;
    sync();
    return nResult;
}

// The last '/' or '\', or null.
const char* _LastSeparator(const char* pPath)
{
    const char* pSlash = std::strrchr(pPath, '/');
    const char* pBackslash = std::strrchr(pPath, '\\');
    return pSlash > pBackslash ? pSlash : pBackslash;
}

// Copies a name part into the 256 bytes of pOut; keErrInvalidFileParam when cut.
int _CopyNamePart(const char* pPart, char* pOut)
{
    _qmstrcpy(pOut, c_nNameCapacity, pPart);
    return std::strlen(pPart) < c_nNameCapacity ? keErrSuccess : keErrInvalidFileParam;
}

// Sizes that the int results and 32-bit sizes of this class can carry.
bool _IsUsableSize(long long nSize)
{
    return nSize > 0 && nSize <= INT_MAX;
}

using _FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

} // namespace

int QmFilesUtils::IsFileExist(const char* pPath, int nMode)
{
    return _CheckPath(pPath, nMode, [](mode_t nType) { return S_ISREG(nType); });
}

int QmFilesUtils::DoesDirExist(const char* pPath, int nMode)
{
    return _CheckPath(pPath, nMode, [](mode_t nType) { return S_ISDIR(nType); });
}

int QmFilesUtils::CreateDir(const char* pPath)
{
    if (_IsEmpty(pPath))
        return keErrInvalidFileParam;
    return mkdir(pPath, 0777) == 0 ? keErrSuccess : keErrUnknown;
}

unsigned int QmFilesUtils::GetFileSize(const char* pPath)
{
    struct stat sStat
    {
    };
    if (_IsEmpty(pPath) || stat(pPath, &sStat) != 0 || sStat.st_size < 0 || sStat.st_size > UINT_MAX)
        return 0;
    return static_cast<unsigned int>(sStat.st_size);
}

int QmFilesUtils::ReadFile(const char* pPath, char* pBuffer, int* pnSize)
{
    if (pBuffer == nullptr) {
        const unsigned int nSize = GetFileSize(pPath);
        if (!_IsUsableSize(nSize))
            return keErrInvalidFile;
        if (pnSize != nullptr)
            *pnSize = static_cast<int>(nSize);
        return keErrSuccess;
    }
    if (_IsEmpty(pPath))
        return keErrInvalidFile;
    _FilePtr pFile(std::fopen(pPath, "rb"), &std::fclose);
    struct stat sStat
    {
    };
    // The size of the file that is open: one that changes meanwhile is read
    // no further than what was measured here.
    if (pFile == nullptr || fstat(fileno(pFile.get()), &sStat) != 0 || !S_ISREG(sStat.st_mode) ||
        !_IsUsableSize(sStat.st_size))
        return keErrInvalidFile;
    const int nSize = static_cast<int>(sStat.st_size);
    if (pnSize != nullptr && nSize > *pnSize) {
        *pnSize = nSize;
        return keErrInvalidFileParam;
    }
    if (std::fread(pBuffer, 1, static_cast<size_t>(nSize), pFile.get()) != static_cast<size_t>(nSize))
        return keErrInvalidFile;
    if (pnSize != nullptr)
        *pnSize = nSize;
    return keErrSuccess;
}

int QmFilesUtils::WriteFile(const char* pPath, const char* pData, unsigned int nSize, bool /*bFlag*/)
{
    if (pPath == nullptr || pData == nullptr || nSize == 0)
        return keErrInvalidFileParam;
    FILE* pFile = std::fopen(pPath, "wb");
    if (pFile == nullptr)
        return keErrInvalidFile;
    const bool bWritten = std::fwrite(pData, 1, nSize, pFile) == nSize && std::fflush(pFile) == 0;
    // A failed close can mean the data never reached the file.
    const bool bClosed = std::fclose(pFile) == 0;
    return bWritten && bClosed ? keErrSuccess : keErrInvalidFile;
}

int QmFilesUtils::DeleteDir(const char* pPath)
{
    if (_IsEmpty(pPath))
        return keErrInvalidFile;
    const int nResult = DoesDirExist(pPath, 0);
    return nResult != keErrSuccess ? nResult : _RemovePath(pPath);
}

int QmFilesUtils::DelFile(const char* pPath)
{
    if (_IsEmpty(pPath))
        return keErrInvalidFileParam;
    if (IsFileExist(pPath, 0) != keErrSuccess && DoesDirExist(pPath, 0) != keErrSuccess)
        return keErrInvalidFile;
    return _RemovePath(pPath);
}

int QmFilesUtils::GetPurePath(const char* pPath, char* pOut)
{
    if (pPath == nullptr || pOut == nullptr)
        return keErrInvalidFileParam;
    const char* pSeparator = _LastSeparator(pPath);
    if (pSeparator == nullptr)
        return keErrUnknown;
    const size_t nLength = static_cast<size_t>(pSeparator - pPath);
    std::memmove(pOut, pPath, nLength);
    pOut[nLength] = '\0';
    return keErrSuccess;
}

int QmFilesUtils::GetPureName(const char* pPath, char* pOut)
{
    if (pPath == nullptr || pOut == nullptr)
        return keErrInvalidFileParam;
    const char* pSeparator = _LastSeparator(pPath);
    if (pSeparator == nullptr)
        return keErrUnknown;
    return _CopyNamePart(pSeparator + 1, pOut);
}

int QmFilesUtils::GetFileExt(const char* pPath, char* pOut)
{
    if (pPath == nullptr || pOut == nullptr)
        return keErrInvalidFileParam;
    const char* pSeparator = _LastSeparator(pPath);
    const char* pDot = std::strrchr(pSeparator == nullptr ? pPath : pSeparator + 1, '.');
    if (pDot == nullptr)
        return keErrUnknown;
    return _CopyNamePart(pDot, pOut);
}

int QmFilesUtils::GetCurrentPath(char* pOut)
{
    if (pOut == nullptr)
        return keErrInvalidFileParam;
    return getcwd(pOut, c_nPathCapacity) != nullptr ? keErrSuccess : keErrInvalidFile;
}

int QmFilesUtils::MakeCurDirFileName(const char* pName, const char* pExt, char* pOut)
{
    if (pName == nullptr || pOut == nullptr)
        return keErrInvalidFileParam;
    char szDir[c_nPathCapacity];
    const int nResult = GetCurrentPath(szDir);
    if (nResult != keErrSuccess)
        return nResult;
    if (_IsEmpty(pExt))
        std::sprintf(pOut, "%s/%s", szDir, pName);
    else
        std::sprintf(pOut, "%s/%s.%s", szDir, pName, pExt);
    return keErrSuccess;
}

bool QmFilesUtils::IsPureFileName(const char* pName, bool* pbNull)
{
    if (pbNull != nullptr)
        *pbNull = pName == nullptr;
    return pName != nullptr && _LastSeparator(pName) == nullptr;
}

int QmFilesUtils::GetSubFile(const char* /*pDir*/, const char* /*pPattern*/, std::vector<std::string>& /*vFiles*/)
{
    return keErrSuccess;
}

int QmFilesUtils::MatchWildcard(const char* /*pText*/, const char* /*pPattern*/)
{
    return keErrSuccess;
}
