/*
 * Exercises a read-only file object that works over a caller's byte array and is obtained from a
 * factory function. The fixture hands ten known bytes to the factory before each test and releases
 * the object afterwards, while the array outlives it as a member. The tests then move one read
 * cursor by reading and by seeking, and compare what comes back with the array. The last test
 * calls the factory directly with null and empty input.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "IQmFile.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"

namespace {

class BuffFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (unsigned char i = 0; i < sizeof(m_aBytes); ++i)
            m_aBytes[i] = static_cast<unsigned char>(100 + i);
        ASSERT_TRUE(QmCreateBuffFile(m_aBytes, sizeof(m_aBytes), &m_pFile));
    }
    void TearDown() override { QmSafeRelease(&m_pFile); }

    unsigned char m_aBytes[10];
    IQmFile* m_pFile = nullptr;
};

TEST_F(BuffFileTest, ReadsTheCallersBytesUpToTheirEnd)
{
    EXPECT_EQ(m_pFile->Attach("ignored", keFileAttach_Write), keErrSuccess);
    EXPECT_EQ(m_pFile->GetFileSize(), 10);
    char aBuffer[16];
    unsigned int nRead = 0;
    ASSERT_EQ(m_pFile->ReadFile(aBuffer, 4, &nRead), keErrSuccess);
    EXPECT_EQ(nRead, 4u);
    EXPECT_EQ(0, std::memcmp(aBuffer, m_aBytes, 4));
    EXPECT_EQ(m_pFile->GetReadPos(), 4);
    // Detach neither closes the object nor rewinds it: the next read goes on at byte 4 and, asked
    // for 16 bytes, succeeds with the 6 that remain.
    m_pFile->Detach();
    ASSERT_EQ(m_pFile->ReadFile(aBuffer, sizeof(aBuffer), nullptr), keErrSuccess);
    EXPECT_EQ(0, std::memcmp(aBuffer, m_aBytes + 4, 6));
    EXPECT_EQ(m_pFile->ReadFile(aBuffer, sizeof(aBuffer), &nRead), keErrFileEnd);
    EXPECT_EQ(m_pFile->WriteFile("x"), keErrDeviceNotSupport);
    EXPECT_EQ(m_aBytes[0], 100);
}

TEST_F(BuffFileTest, SetReadPosStaysInsideTheBytes)
{
    // Position 10, just past the last byte, is refused, and a refused seek leaves the cursor where
    // it was. The offset 0xFFFFFFFF added to 4 would wrap to 3 in 32 bits, so it must be refused
    // too. An unknown origin succeeds without moving.
    struct
    {
        const char* szName;
        unsigned int nStart;
        unsigned int nOffset;
        IQmFile::EQmFileOffset eOrigin;
        int nExpected;
        int nPosAfter;
    } const aCases[] = {
        {"end from the start", 0, 10, IQmFile::keFileOffset_Begin, keErrFilePosOutOfRange, 0},
        {"last byte from the start", 3, 9, IQmFile::keFileOffset_Begin, keErrSuccess, 9},
        {"first byte", 6, 0, IQmFile::keFileOffset_Begin, keErrSuccess, 0},
        {"end from the cursor", 4, 6, IQmFile::keFileOffset_Current, keErrFilePosOutOfRange, 4},
        {"last byte from the cursor", 4, 5, IQmFile::keFileOffset_Current, keErrSuccess, 9},
        {"far beyond", 4, 0xFFFFFFFFu, IQmFile::keFileOffset_Current, keErrFilePosOutOfRange, 4},
        {"unknown origin", 4, 2, static_cast<IQmFile::EQmFileOffset>(3), keErrSuccess, 4},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        ASSERT_EQ(m_pFile->SetReadPos(sCase.nStart, IQmFile::keFileOffset_Begin), keErrSuccess);
        EXPECT_EQ(m_pFile->SetReadPos(sCase.nOffset, sCase.eOrigin), sCase.nExpected);
        EXPECT_EQ(m_pFile->GetReadPos(), sCase.nPosAfter);
    }

    ASSERT_EQ(m_pFile->SetReadPos(9, IQmFile::keFileOffset_Begin), keErrSuccess);
    char aBuffer[5];
    unsigned int nRead = 0;
    ASSERT_EQ(m_pFile->ReadFile(aBuffer, 5, &nRead), keErrSuccess);
    EXPECT_EQ(nRead, 1u);
    EXPECT_EQ(static_cast<unsigned char>(aBuffer[0]), m_aBytes[9]);
    EXPECT_EQ(m_pFile->ReadFile(aBuffer, 5, &nRead), keErrFileEnd);
}

TEST(BuffFileFactory, RefusesMissingBytesAndAMissingOutPointer)
{
    unsigned char aByte[1] = {7};
    IQmFile* pFile = nullptr;
    EXPECT_FALSE(QmCreateBuffFile(aByte, 1, nullptr));
    EXPECT_FALSE(QmCreateBuffFile(nullptr, 1, &pFile));
    EXPECT_EQ(pFile, nullptr);

    // Null bytes are accepted with a size of 0; such a file has no valid position, not even 0.
    ASSERT_TRUE(QmCreateBuffFile(nullptr, 0, &pFile));
    char aBuffer[4];
    EXPECT_EQ(pFile->ReadFile(aBuffer, sizeof(aBuffer), nullptr), keErrFileEnd);
    EXPECT_EQ(pFile->GetFileSize(), 0);
    EXPECT_EQ(pFile->SetReadPos(0, IQmFile::keFileOffset_Begin), keErrFilePosOutOfRange);
    QmSafeRelease(&pFile);

    ASSERT_TRUE(QmCreateBuffFile(aByte, 1, &pFile));
    // Asking for 0 bytes reports the end although one byte is still unread.
    EXPECT_EQ(pFile->ReadFile(aBuffer, 0, nullptr), keErrFileEnd);
    EXPECT_EQ(pFile->ReadFile(nullptr, 1, nullptr), keErrInvalidParam);
    EXPECT_EQ(pFile->Release(), 0u);
}

} // namespace
