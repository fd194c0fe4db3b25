#pragma once

#include <string>
#include <vector>

#include "QmExport.h"

// File and path helpers. Paths are NUL-terminated; "empty" is a null pointer
// or a text whose first byte is NUL. Codes: 0, keErrInvalidFileParam for a bad
// argument, keErrInvalidFile for a missing or unusable file.
class QM_API QmFilesUtils
{
public:
    QmFilesUtils() = delete;

    // A regular file that passes access(nMode) when nMode is not 0.
    static int IsFileExist(const char* pPath, int nMode);
    // The same for a directory.
    static int DoesDirExist(const char* pPath, int nMode);
    // One level, permissions 0777: 0 or -1.
    static int CreateDir(const char* pPath);
    // 0 when the path cannot be examined or the size does not fit 32 bits.
    static unsigned int GetFileSize(const char* pPath);
    // Two calls: a null buffer learns the size into *pnSize, then the read.
    // With both a buffer and pnSize, *pnSize is the buffer's capacity on entry:
    // a larger file is not read (keErrInvalidFileParam, *pnSize = its size).
    // keErrInvalidFile for an empty, unreadable or too large (above INT_MAX)
    // file. *pnSize receives the size read.
    static int ReadFile(const char* pPath, char* pBuffer, int* pnSize);
    // Creates or truncates the file and writes nSize bytes; bFlag makes no
    // difference. keErrInvalidFile when it cannot be opened or written.
    static int WriteFile(const char* pPath, const char* pData, unsigned int nSize, bool bFlag);
    // An empty directory: 0 or -1; keErrInvalidFile for an empty path.
    static int DeleteDir(const char* pPath);
    // A regular file or an empty directory: 0 or -1; keErrInvalidFile for
    // anything else.
    static int DelFile(const char* pPath);
    // Split at the last '/' or '\': -1 without one. pOut must hold the path.
    static int GetPurePath(const char* pPath, char* pOut);
    // What follows the last separator, at most 255 characters (pOut holds 256);
    // keErrInvalidFileParam when it was cut.
    static int GetPureName(const char* pPath, char* pOut);
    // The last component's extension, dot included, at most 255 characters;
    // -1 without one, keErrInvalidFileParam when it was cut.
    static int GetFileExt(const char* pPath, char* pOut);
    // The working directory into 256 bytes; keErrInvalidFile when it is longer.
    static int GetCurrentPath(char* pOut);
    // "<working directory>/<name>.<ext>", or without ".<ext>" for an empty ext.
    // pOut must hold it all.
    static int MakeCurDirFileName(const char* pName, const char* pExt, char* pOut);
    // Whether the name holds no separator; *pbNull tells a null name.
    static bool IsPureFileName(const char* pName, bool* pbNull);
    // Not available on this platform: 0, nothing changed.
    static int GetSubFile(const char* pDir, const char* pPattern, std::vector<std::string>& vFiles);
    static int MatchWildcard(const char* pText, const char* pPattern);
};
