/*
 * Gives a test its own directory for as long as a CQmTempDir lives, with helpers that move whole
 * files to and from byte vectors.
 */
#pragma once

// Scratch files for the file tests: a fresh directory under the test
// framework's temporary directory, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class CQmTempDir
{
public:
    CQmTempDir()
    {
        // mkdtemp replaces the six X characters in place, so szTemplate holds the real path
        // afterwards.
        std::string szTemplate = ::testing::TempDir() + "qm_files_XXXXXX";
        if (::mkdtemp(szTemplate.data()) != nullptr)
            m_sPath = szTemplate;
    }
    ~CQmTempDir()
    {
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code sError;
        std::filesystem::remove_all(m_sPath, sError);
    }
    // A copy would remove the directory while the other object still uses it.
    CQmTempDir(const CQmTempDir&) = delete;
    CQmTempDir& operator=(const CQmTempDir&) = delete;

    std::string Path(const std::string& szName) const { return (m_sPath / szName).string(); }

private:
    std::filesystem::path m_sPath;
};

inline std::vector<unsigned char> QmReadBytes(const std::string& szPath)
{
    std::ifstream sFile(szPath, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just like an empty file.
    return {std::istreambuf_iterator<char>(sFile), std::istreambuf_iterator<char>()};
}

inline void QmWriteBytes(const std::string& szPath, const std::vector<unsigned char>& aBytes)
{
    std::ofstream sFile(szPath, std::ios::binary | std::ios::trunc);
    sFile.write(reinterpret_cast<const char*>(aBytes.data()), static_cast<std::streamsize>(aBytes.size()));
}

inline std::vector<unsigned char> QmBytesOf(const std::string& szText)
{
    return {szText.begin(), szText.end()};
}
