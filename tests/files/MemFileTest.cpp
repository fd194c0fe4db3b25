#include <cstring>

#include <gtest/gtest.h>

#include "files/CQmMemFile.h"

namespace {

constexpr unsigned int c_nLoad = CQmMemFile::keMemFileMode_Load;
constexpr unsigned int c_nStore = CQmMemFile::keMemFileMode_Store;
constexpr unsigned int c_nOwner = CQmMemFile::keMemFileMode_Owner;

TEST(MemFile, LoadingSeesTheWholeCallerBuffer)
{
    unsigned char aBuffer[16];
    for (unsigned char i = 0; i < 16; ++i)
        aBuffer[i] = i;
    CQmMemFile sFile(aBuffer, sizeof(aBuffer));
    ASSERT_TRUE(sFile.Open(c_nLoad));
    EXPECT_FALSE(sFile.Open(c_nLoad));
    EXPECT_TRUE(sFile.IsLoadding());
    EXPECT_FALSE(sFile.IsStoring());
    EXPECT_EQ(sFile.GetFileSize(), 16u);
    EXPECT_FALSE(sFile.Write(aBuffer, 1));

    unsigned char aRead[32] = {};
    unsigned int nSize = 16;
    // The read that takes the last bytes delivers them and answers false.
    EXPECT_FALSE(sFile.Read(aRead, nSize));
    EXPECT_EQ(nSize, 16u);
    EXPECT_EQ(0, std::memcmp(aRead, aBuffer, 16));
    nSize = 4;
    EXPECT_FALSE(sFile.Read(aRead, nSize));
    EXPECT_EQ(nSize, 0u);

    ASSERT_TRUE(sFile.Seek(3));
    nSize = 2;
    EXPECT_TRUE(sFile.Read(nullptr, nSize));
    EXPECT_EQ(nSize, 2u);
    EXPECT_EQ(sFile.GetPos(), 5u);
    unsigned int nWord = 0;
    sFile >> nWord;
    EXPECT_EQ(nWord, 0x08070605u);
    unsigned char by = 0;
    int n = 0;
    sFile >> by;
    sFile >> n;
    EXPECT_EQ(by, 9);
    EXPECT_EQ(n, 0x0D0C0B0A);
    EXPECT_FALSE(sFile.Seek(16));
    EXPECT_EQ(sFile.GetBuffer(15), aBuffer + 15);
    EXPECT_EQ(sFile.GetBuffer(16), nullptr);

    // Closing drops the caller's buffer: the stream cannot be opened again.
    sFile.Close();
    EXPECT_FALSE(sFile.Open(c_nLoad));
    EXPECT_EQ(sFile.GetBuffer(0), nullptr);
}

TEST(MemFile, StoringNeverPassesTheCapacity)
{
    unsigned char aBuffer[8] = {};
    const unsigned char aData[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    CQmMemFile sFile(aBuffer, sizeof(aBuffer));
    ASSERT_TRUE(sFile.Open(c_nStore));
    EXPECT_EQ(sFile.GetFileSize(), 0u);
    EXPECT_FALSE(sFile.Write(aData, 9));
    EXPECT_EQ(aBuffer[0], 0);
    EXPECT_TRUE(sFile.Write(aData, 8));
    EXPECT_EQ(0, std::memcmp(aBuffer, aData, 8));
    EXPECT_FALSE(sFile.Seek(8));
    EXPECT_FALSE(sFile.Write(aData, 1));

    // A write after a Seek back ends the data there.
    ASSERT_TRUE(sFile.Seek(2));
    sFile << static_cast<unsigned char>(0xAB);
    EXPECT_EQ(sFile.GetFileSize(), 3u);
    sFile << 0x44332211u;
    EXPECT_EQ(sFile.GetFileSize(), 7u);
    EXPECT_EQ(aBuffer[2], 0xAB);
    EXPECT_EQ(aBuffer[3], 0x11);
    EXPECT_EQ(aBuffer[6], 0x44);
    sFile << 0x55u; // 4 bytes do not fit in the 1 left
    EXPECT_EQ(sFile.GetFileSize(), 7u);
    sFile.Clear();
    EXPECT_EQ(sFile.GetPos(), 0u);
    EXPECT_EQ(sFile.GetFileSize(), 0u);
    EXPECT_TRUE(sFile.Write(aData, 1));
}

TEST(MemFile, OwnedBufferIsMadeByOpenAndFreedByClose)
{
    CQmMemFile sFile(12);
    EXPECT_FALSE(sFile.Open(c_nLoad));
    EXPECT_FALSE(sFile.Open(c_nStore));
    ASSERT_TRUE(sFile.Open(c_nStore | c_nOwner));
    EXPECT_TRUE(sFile._HasFlag(c_nStore | c_nOwner));
    sFile << 7u;
    sFile << 9u;
    EXPECT_EQ(sFile.GetFileSize(), 8u);
    unsigned int nWord = 0;
    std::memcpy(&nWord, sFile.GetBuffer(4), 4);
    EXPECT_EQ(nWord, 9u);
    sFile.Close();
    // The owned capacity stays: the stream can store again.
    ASSERT_TRUE(sFile.Open(c_nStore | c_nOwner | c_nLoad));
    sFile << 5u;
    ASSERT_TRUE(sFile.Seek(0));
    unsigned int nRead = 0;
    sFile >> nRead;
    EXPECT_EQ(nRead, 5u);
    // The destructor closes and frees the second buffer.

    CQmMemFile sEmpty(0u);
    EXPECT_FALSE(sEmpty.Open(c_nStore | c_nOwner));
}

TEST(MemFile, OwnerBitAloneNeverFreesACallerBuffer)
{
    // Only a buffer that Open allocated is freed: freeing this one would be
    // caught by the address sanitizer.
    unsigned char aBuffer[4] = {1, 2, 3, 4};
    CQmMemFile sFile(aBuffer, sizeof(aBuffer));
    ASSERT_TRUE(sFile.Open(c_nLoad | c_nOwner));
    EXPECT_EQ(sFile.GetFileSize(), 0u);
    sFile.Close();
    EXPECT_EQ(aBuffer[3], 4);

    CQmMemFile sNoBuffer(nullptr, 8);
    EXPECT_FALSE(sNoBuffer.Open(c_nLoad));
}

} // namespace
