/*
 * Drives one CQmBasicFile through real files in a temporary folder and compares return codes,
 * positions and the bytes on disk. Each test follows the same cycle: Attach in one direction, then
 * writes, reads or seeks, then Detach before the file is attached again, because an attached
 * object refuses a second Attach. Content written by the class is compared after Detach, since
 * small writes wait in a buffer until then. Input for the read tests is prepared by separate
 * helpers, so those tests do not depend on the class's own write path. Many sizes are built from
 * the class's buffer and threshold constants, which keeps the edge cases on the edges when those
 * constants change.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmBasicFile.h"
#include "IQmFile.h"
#include "QmErrorCodes.h"
#include "QmTestFiles.h"

namespace {

// The tests need writes just below, at and above the write buffer size, so the value is taken from
// the class and not repeated as a number.
constexpr unsigned int c_nMiB2 = CQmBasicFile::c_nWriteBufferSize;

// GoogleTest builds a new fixture for each test, so m_sFile starts detached and m_sDir is that
// test's own. Members are destroyed in reverse order, so m_sFile goes before the folder; keep that
// order, because some tests end while still attached.
class BasicFileTest : public ::testing::Test
{
protected:
    // Creates an input file without going through CQmBasicFile and returns its full path. The line
    // reading test calls it repeatedly with one name, so new content has to replace the old.
    std::string WriteThrough(const std::string& szName, const std::vector<unsigned char>& aBytes)
    {
        const std::string szPath = m_sDir.Path(szName);
        QmWriteBytes(szPath, aBytes);
        return szPath;
    }

    CQmTempDir m_sDir;
    CQmBasicFile m_sFile;
};

// Builds repeatable test bytes in which lost, doubled or moved pieces show up. The product runs
// through all 256 byte values, and the shifted index changes the run every 512 bytes: with seed 1,
// byte 0 is 1 but byte 512 is 0. Different seeds tell neighbouring pieces of one file apart.
std::vector<unsigned char> Pattern(size_t nSize, unsigned int nSeed)
{
    std::vector<unsigned char> aBytes(nSize);
    for (size_t i = 0; i < nSize; ++i)
        aBytes[i] = static_cast<unsigned char>((i * 131 + nSeed) ^ (i >> 9));
    return aBytes;
}

TEST_F(BasicFileTest, AttachRefusesASecondAttachmentAndFilesThatDoNotOpen)
{
    const std::string szPath = m_sDir.Path("first.bin");
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    EXPECT_TRUE(m_sFile.IsAttach());
    // The refused call must leave no trace: opening for writing would create second.bin, so its
    // absence shows that the refusal comes before the open. The write that follows shows that the
    // first attachment survived.
    EXPECT_EQ(m_sFile.Attach(m_sDir.Path("second.bin").c_str(), keFileAttach_Write, keBasicFileMode_Binary),
              keErrFileAttach);
    EXPECT_FALSE(std::filesystem::exists(m_sDir.Path("second.bin")));
    EXPECT_EQ(m_sFile.WriteFile("kept"), keErrSuccess);
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    EXPECT_FALSE(m_sFile.IsAttach());
    EXPECT_EQ(QmReadBytes(szPath), QmBytesOf("kept"));

    // On Linux a directory can be opened for reading, so a successful open alone is not enough to
    // accept a path. The last two cases use a path that exists, which leaves the flags as the
    // reason for refusal: exactly one direction must be given.
    std::filesystem::create_directory(m_sDir.Path("dir"));
    struct
    {
        const char* szName;
        std::string szPath;
        unsigned int nFlags;
    } const aCases[] = {
        {"missing file", m_sDir.Path("missing.bin"), keFileAttach_Read},
        {"directory", m_sDir.Path("dir"), keFileAttach_Read},
        {"no such folder", m_sDir.Path("none/x.bin"), keFileAttach_Write},
        {"both directions", szPath, keFileAttach_Read | keFileAttach_Write},
        {"no direction", szPath, 0},
    };
    // One object serves all cases, so a failed Attach must leave it detached and ready for another
    // try. A detached file reports position -1, which cannot be confused with the start of a file.
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        EXPECT_EQ(m_sFile.Attach(sCase.szPath.c_str(), sCase.nFlags, keBasicFileMode_Binary), keErrFileAttach);
        EXPECT_FALSE(m_sFile.IsAttach());
        EXPECT_EQ(m_sFile.QueryCurPos(), -1);
    }
    EXPECT_EQ(m_sFile.Attach(nullptr, keFileAttach_Read, keBasicFileMode_Binary), keErrFileAttach);
}

TEST_F(BasicFileTest, LargeWriteFollowsTheBufferedBytes)
{
    const std::string szPath = m_sDir.Path("large.bin");
    const std::vector<unsigned char> aHead = Pattern(10, 1);
    const std::vector<unsigned char> aLarge = Pattern(c_nMiB2, 2);
    const std::vector<unsigned char> aTail = Pattern(100, 3);
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteFile(aHead.data(), 10), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteFile(aLarge.data(), c_nMiB2), keErrSuccess);
    // The position counts what the caller has written, whether or not it has reached the disk.
    EXPECT_EQ(m_sFile.QueryCurPos(), static_cast<int>(10 + c_nMiB2));
    // A small write stays in the buffer until Detach.
    EXPECT_EQ(m_sFile.WriteFile(aTail.data(), static_cast<unsigned int>(aTail.size())), keErrSuccess);
    // Measured while still attached. The 10 head bytes are on disk although they were a small
    // write, because the large block had to push them out first to keep the order; the 100 tail
    // bytes are not there yet.
    EXPECT_EQ(std::filesystem::file_size(szPath), 10u + c_nMiB2);
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);

    std::vector<unsigned char> aExpected = aHead;
    aExpected.insert(aExpected.end(), aLarge.begin(), aLarge.end());
    aExpected.insert(aExpected.end(), aTail.begin(), aTail.end());
    EXPECT_EQ(QmReadBytes(szPath), aExpected);
}

TEST_F(BasicFileTest, WriteRefusesEmptyDataAndFilesNotOpenForWriting)
{
    // Nothing is attached here. Writing to a detached file gives the same code as writing to one
    // attached for reading.
    EXPECT_EQ(m_sFile.WriteFile("x"), keErrFileRead);
    const std::string szPath = WriteThrough("read.bin", QmBytesOf("abc"));
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Binary), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteFile("xyz"), keErrFileRead);
    EXPECT_EQ(m_sFile.WriteFile("xyz", 3), keErrFileRead);
    EXPECT_EQ(m_sFile.WriteSpace(3, 1), keErrFileRead);
    // The stream operator's outcome is not checked here, so the unchanged content after Detach is
    // what proves that it wrote nothing.
    m_sFile << 5;
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    EXPECT_EQ(QmReadBytes(szPath), QmBytesOf("abc"));

    // Attaching for writing empties an existing file. That is why the final check finds no bytes,
    // although "abc" was there and each write below is refused.
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Text), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteFile(static_cast<const char*>(nullptr)), keErrFileWriteEmpty);
    EXPECT_EQ(m_sFile.WriteFile(""), keErrFileWriteEmpty);
    EXPECT_EQ(m_sFile.WriteFile(nullptr, 4), keErrFileWriteEmpty);
    EXPECT_EQ(m_sFile.WriteFile("abc", 0), keErrFileWriteEmpty);
    // Refused empty writes are not remembered as failures, unlike failed disk writes, so Detach
    // still succeeds.
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    EXPECT_TRUE(QmReadBytes(szPath).empty());
}

TEST_F(BasicFileTest, WriteSpaceWritesUpTo255BlanksAsOneWrite)
{
    const std::string szPath = m_sDir.Path("spaces.txt");
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Text), keErrSuccess);
    // The first argument is the number of blanks; a second argument of 1 adds a line feed after
    // them.
    EXPECT_EQ(m_sFile.WriteSpace(255, 1), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteSpace(256, 0), keErrUnknown);
    EXPECT_EQ(m_sFile.WriteSpace(-1, 1), keErrUnknown);
    // With no blanks and no line feed there is nothing to write, which counts as an empty write.
    // With the line feed requested, zero blanks are valid.
    EXPECT_EQ(m_sFile.WriteSpace(0, 0), keErrFileWriteEmpty);
    EXPECT_EQ(m_sFile.WriteSpace(0, 1), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteSpace(2, 0), keErrSuccess);
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    // The bytes add up to 255 blanks with a line feed, one line feed alone, then two blanks. The
    // three refused calls in between contributed nothing.
    EXPECT_EQ(QmReadBytes(szPath), QmBytesOf(std::string(255, ' ') + "\n\n  "));
}

TEST_F(BasicFileTest, ReadLineSplitsAtLineFeedsAndThenReportsTheEnd)
{
    // The count is the number of bytes consumed, line feed included. For "a\nb" it is 2 and then
    // 1, because the last line has no feed. A final line feed does not open another, empty line.
    struct
    {
        const char* szName;
        std::string szContent;
        std::vector<std::string> aLines;
        std::vector<unsigned int> aCounts;
    } const aCases[] = {
        {"no final line feed", "a\nb", {"a", "b"}, {2, 1}},
        {"final line feed", "a\nb\n", {"a", "b"}, {2, 2}},
        {"empty lines", "\n\nc", {"", "", "c"}, {1, 1, 1}},
        {"carriage return kept", "x\r\n", {"x\r"}, {3}},
        {"empty file", "", {}, {}},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        const std::string szPath = WriteThrough("lines.txt", QmBytesOf(sCase.szContent));
        ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Text), keErrSuccess);
        for (size_t i = 0; i < sCase.aLines.size(); ++i) {
            char szLine[16];
            unsigned int nCount = 0;
            ASSERT_EQ(m_sFile.ReadLine(szLine, sizeof(szLine), &nCount), keErrSuccess);
            EXPECT_EQ(std::string(szLine), sCase.aLines[i]);
            EXPECT_EQ(nCount, sCase.aCounts[i]);
        }
        // Eof is already true once the last line has been read, without a failing read first.
        EXPECT_TRUE(m_sFile.Eof());
        char szLine[16];
        // The count pointer may be null. The call is repeated to show that the end is reported
        // again and not just once.
        EXPECT_EQ(m_sFile.ReadLine(szLine, sizeof(szLine), nullptr), keErrFileEnd);
        EXPECT_EQ(m_sFile.ReadLine(szLine, sizeof(szLine), nullptr), keErrFileEnd);
        m_sFile.Detach();
    }
}

TEST_F(BasicFileTest, ReadLineDropsWhatDoesNotFitAndKeepsTheLineStructure)
{
    // The long line crosses several refills of the read-ahead buffer.
    const std::string szLong(3 * CQmBasicFile::c_nReadBufferSize + 17, 'q');
    const std::string szPath = WriteThrough("long.txt", QmBytesOf("abcdef\n" + szLong + "\nend\n"));
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Text), keErrSuccess);

    char szLine[8];
    std::memset(szLine, '#', sizeof(szLine));
    unsigned int nCount = 99;
    // A size of 0 leaves no room even for the terminator. The call changes neither the buffer nor
    // the count and consumes nothing, as the next read still starts at "abcdef".
    EXPECT_EQ(m_sFile.ReadLine(szLine, 0, &nCount), keErrUnknown);
    EXPECT_EQ(szLine[0], '#');
    EXPECT_EQ(nCount, 99u);

    // Size 4 holds three characters and the terminator. The rest of the line is dropped, yet the
    // count is 7, the six letters plus the line feed, so a caller can detect the cut. The '#' at
    // index 4 shows that nothing was stored past the given size.
    ASSERT_EQ(m_sFile.ReadLine(szLine, 4, &nCount), keErrSuccess);
    EXPECT_STREQ(szLine, "abc");
    EXPECT_EQ(nCount, 7u);
    EXPECT_EQ(szLine[4], '#');
    // Room for the terminator alone makes this a way to skip a line: the text comes back empty,
    // the count still covers the whole long line, and the next read starts at "end".
    ASSERT_EQ(m_sFile.ReadLine(szLine, 1, &nCount), keErrSuccess);
    EXPECT_STREQ(szLine, "");
    EXPECT_EQ(nCount, szLong.size() + 1);
    ASSERT_EQ(m_sFile.ReadLine(szLine, sizeof(szLine), &nCount), keErrSuccess);
    EXPECT_STREQ(szLine, "end");
    EXPECT_EQ(m_sFile.ReadLine(szLine, sizeof(szLine), &nCount), keErrFileEnd);

    // A detached file gives keErrFileRead and not keErrFileEnd, so a loop that runs until the end
    // can tell the two apart.
    CQmBasicFile sDetached;
    EXPECT_EQ(sDetached.ReadLine(szLine, sizeof(szLine), &nCount), keErrFileRead);
    EXPECT_EQ(sDetached.ReadFile(szLine, sizeof(szLine), &nCount), keErrFileRead);
}

// ReadBlock alternates with ReadFile: a block read without read-ahead must
// leave the buffer right for the reads that follow it.
TEST_F(BasicFileTest, ReadFileDeliversEveryByteWhateverTheChunkSize)
{
    // Two and a half read buffers plus 3 bytes, so the data ends in the middle of a buffer.
    const std::vector<unsigned char> aBytes = Pattern(5 * CQmBasicFile::c_nReadBufferSize / 2 + 3, 7);
    const std::string szPath = WriteThrough("chunks.bin", aBytes);
    // The chunk sizes sit on both sides of the direct read threshold and reach past two whole
    // buffers, so reads are served from the buffer, around it and across its edges.
    for (bool bAlternate : {false, true})
        for (unsigned int nChunk : {1u, 7u, CQmBasicFile::c_nDirectReadMin - 1, CQmBasicFile::c_nDirectReadMin, 24577u,
                                    CQmBasicFile::c_nReadBufferSize, CQmBasicFile::c_nReadBufferSize * 2 + 1}) {
            SCOPED_TRACE(std::to_string(nChunk) + (bAlternate ? " with ReadBlock" : ""));
            ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Binary), keErrSuccess);
            std::vector<unsigned char> aRead;
            std::vector<char> aChunk(nChunk);
            unsigned int nRead = 0;
            int nResult;
            bool bBlock = false;
            // With bAlternate set, the calls go ReadBlock, ReadFile, ReadBlock and so on; without
            // it, bBlock stays false and each call is ReadFile.
            auto Read = [&] {
                bBlock = bAlternate && !bBlock;
                return bBlock ? m_sFile.ReadBlock(aChunk.data(), nChunk, &nRead)
                              : m_sFile.ReadFile(aChunk.data(), nChunk, &nRead);
            };
            // A final chunk that is only partly filled must still return success with its real
            // length; keErrFileEnd comes from the call after it. Success with zero bytes would
            // make this loop endless, hence the assertion on nRead.
            while ((nResult = Read()) == keErrSuccess) {
                ASSERT_GT(nRead, 0u);
                aRead.insert(aRead.end(), aChunk.begin(), aChunk.begin() + nRead);
                // The position follows the bytes delivered, not the further bytes that read-ahead
                // has already taken from the disk.
                EXPECT_EQ(m_sFile.QueryCurPos(), static_cast<int>(aRead.size()));
            }
            EXPECT_EQ(nResult, keErrFileEnd);
            EXPECT_EQ(aRead, aBytes);
            m_sFile.Detach();
        }
}

TEST_F(BasicFileTest, WriteFileKeepsEveryByteInOrderWhateverTheChunkSize)
{
    const std::vector<unsigned char> aBytes = Pattern(3 * c_nMiB2 + 11, 5);
    const std::string szPath = m_sDir.Path("written.bin");
    // These sizes straddle both the direct write threshold and the buffer size, where the handling
    // of a piece can change.
    for (unsigned int nChunk : {1u, 7u, CQmBasicFile::c_nDirectWriteMin - 1, CQmBasicFile::c_nDirectWriteMin,
                                c_nMiB2 - 1, c_nMiB2, c_nMiB2 + 1}) {
        SCOPED_TRACE(nChunk);
        ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
        // Small and large pieces alternate, so buffered bytes precede blocks.
        size_t nAt = 0;
        for (unsigned int nPiece = 0; nAt < aBytes.size(); ++nPiece) {
            // For a chunk of 7 the pieces are 7, 3, 7, 3, giving positions 7, 10, 17 and 20.
            const size_t nWant = nPiece % 2 == 0 ? nChunk : 3;
            // The last piece is cut to what remains. The loop condition keeps that at 1 or more,
            // so no call is refused as an empty write.
            const unsigned int nSize = static_cast<unsigned int>(std::min(nWant, aBytes.size() - nAt));
            ASSERT_EQ(m_sFile.WriteFile(aBytes.data() + nAt, nSize), keErrSuccess);
            nAt += nSize;
            ASSERT_EQ(m_sFile.QueryCurPos(), static_cast<int>(nAt));
        }
        EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
        EXPECT_EQ(QmReadBytes(szPath), aBytes);
    }
}

TEST_F(BasicFileTest, SeekWhileReadingStaysInsideTheFile)
{
    const std::vector<unsigned char> aBytes = Pattern(100, 3);
    const std::string szPath = WriteThrough("seek.bin", aBytes);
    EXPECT_FALSE(m_sFile.Seek(0, keSeekOrigin_Begin));
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Binary), keErrSuccess);

    char aBuffer[128];
    unsigned int nRead = 0;
    EXPECT_TRUE(m_sFile.Seek(10, keSeekOrigin_Current));
    EXPECT_EQ(m_sFile.QueryCurPos(), 10);
    // Asking for 128 bytes with 90 left is a success with a short count, not an error.
    ASSERT_EQ(m_sFile.ReadFile(aBuffer, sizeof(aBuffer), &nRead), keErrSuccess);
    EXPECT_EQ(nRead, 90u);
    EXPECT_EQ(0, std::memcmp(aBuffer, aBytes.data() + 10, 90));

    // The file has 100 bytes. Position 100, just behind the last byte, is allowed and counts as
    // the end; 101 is refused and leaves the position where it was.
    EXPECT_FALSE(m_sFile.Seek(101, keSeekOrigin_Begin));
    EXPECT_EQ(m_sFile.QueryCurPos(), 100);
    EXPECT_TRUE(m_sFile.Seek(100, keSeekOrigin_Begin));
    EXPECT_TRUE(m_sFile.Eof());
    EXPECT_TRUE(m_sFile.Seek(4, keSeekOrigin_Begin));
    // From position 4, a move by 97 would reach 101 and is refused. The move by 95 then lands on
    // 99, the last byte, which also shows that the refused move did not shift the position.
    EXPECT_FALSE(m_sFile.Seek(97, keSeekOrigin_Current));
    EXPECT_TRUE(m_sFile.Seek(95, keSeekOrigin_Current));
    ASSERT_EQ(m_sFile.ReadFile(aBuffer, 1, &nRead), keErrSuccess);
    EXPECT_EQ(static_cast<unsigned char>(aBuffer[0]), aBytes[4 + 95]);
    EXPECT_EQ(m_sFile.ReadFile(aBuffer, 1, &nRead), keErrFileEnd);
}

TEST_F(BasicFileTest, LinesAreReadFromWhereverSeekLeftTheReadPosition)
{
    // More text than the read-ahead buffer holds, so that some moves stay
    // inside the buffered bytes and others leave them.
    std::string szText;
    for (int i = 0; szText.size() < 3 * CQmBasicFile::c_nReadBufferSize; ++i)
        szText += "line " + std::to_string(i) + "\n";
    const std::string szPath = WriteThrough("seek.txt", QmBytesOf(szText));
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Text), keErrSuccess);

    // Each step moves (absolute or relative) and then reads one line.
    const unsigned int nFar = 2 * CQmBasicFile::c_nReadBufferSize + 3;
    struct
    {
        unsigned int nOffset;
        unsigned char byAbsolute;
    } const aSteps[] = {
        {0, keSeekOrigin_Begin},         {7, keSeekOrigin_Current},
        {2, keSeekOrigin_Begin},         {nFar, keSeekOrigin_Begin},
        {5, keSeekOrigin_Current},       {100, keSeekOrigin_Begin},
        {nFar - 10, keSeekOrigin_Begin}, {static_cast<unsigned int>(szText.size()) - 4, keSeekOrigin_Begin},
        {0, keSeekOrigin_Begin}};
    size_t nAt = 0;
    for (const auto& sStep : aSteps) {
        // nAt is the test's own idea of the position. After each step it stands behind the line
        // just read, which is where a relative move must start.
        nAt = sStep.byAbsolute == keSeekOrigin_Begin ? sStep.nOffset : nAt + sStep.nOffset;
        SCOPED_TRACE(nAt);
        ASSERT_TRUE(m_sFile.Seek(sStep.nOffset, sStep.byAbsolute));
        ASSERT_EQ(m_sFile.QueryCurPos(), static_cast<int>(nAt));
        // The text ends with a line feed and each step starts before it, so a feed is found each
        // time.
        const size_t nFeed = szText.find('\n', nAt);
        char szLine[32];
        unsigned int nCount = 0;
        ASSERT_EQ(m_sFile.ReadLine(szLine, sizeof(szLine), &nCount), keErrSuccess);
        EXPECT_EQ(std::string(szLine), szText.substr(nAt, nFeed - nAt));
        EXPECT_EQ(nCount, nFeed + 1 - nAt);
        nAt = nFeed + 1;
        EXPECT_EQ(m_sFile.QueryCurPos(), static_cast<int>(nAt));
        EXPECT_EQ(m_sFile.Eof(), nAt == szText.size());
    }
}

TEST_F(BasicFileTest, SeekWhileWritingOverwritesAPlaceholder)
{
    const std::string szPath = m_sDir.Path("patch.txt");
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Text), keErrSuccess);
    m_sFile << "count=";
    // Remembered so that the count can be filled in once it is known. The bytes may still be in
    // the buffer, but the position includes them.
    const int nPlaceholder = m_sFile.QueryCurPos();
    EXPECT_EQ(nPlaceholder, 6);
    EXPECT_EQ(m_sFile.WriteSpace(8, 1), keErrSuccess);
    m_sFile << "data\n";
    const int nEnd = m_sFile.QueryCurPos();
    EXPECT_TRUE(m_sFile.Seek(static_cast<unsigned int>(nPlaceholder), keSeekOrigin_Begin));
    // An unsigned int is written in text mode with a blank behind it, so three of the eight
    // reserved characters are replaced. The other five stay, which leaves six blanks after 42 in
    // the expected text.
    m_sFile << 42u;
    // Going back to the old end is needed before appending; otherwise the next write would land
    // inside the text that follows the count.
    EXPECT_TRUE(m_sFile.Seek(static_cast<unsigned int>(nEnd), keSeekOrigin_Begin));
    // Unlike reading, writing may seek past the end. The file ends at 20, "x" goes to 22, and the
    // two bytes skipped read back as zeros.
    EXPECT_TRUE(m_sFile.Seek(2, keSeekOrigin_Current));
    m_sFile << "x";
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    EXPECT_EQ(QmReadBytes(szPath), QmBytesOf(std::string("count=42      \ndata\n") + std::string(2, '\0') + "x"));
}

TEST_F(BasicFileTest, TextOperatorsWriteThePrintfForms)
{
    // The C library's printf, in the "C" locale the test runs in, is the oracle.
    auto Printf = [](const char* szFormat, auto value) {
        // Large enough for 1e300, which "%lf" prints as 301 digits, a point and six decimals, 308
        // characters in all.
        char szText[512];
        std::snprintf(szText, sizeof(szText), szFormat, value);
        return std::string(szText);
    };
    // Each case carries a function because the type of the value selects the operator. Among the
    // integers, unsigned int alone gets a trailing blank, and an unsigned char is written as a
    // number, not as a character.
    struct
    {
        std::function<void(CQmBasicFile&)> fnWrite;
        std::string szExpected;
    } const aCases[] = {
        {[](CQmBasicFile& f) { f << "t;"; }, "t;"},
        {[](CQmBasicFile& f) { f << 1.5f; }, Printf("%f", 1.5)},
        {[](CQmBasicFile& f) { f << 3.4028235e38f; }, Printf("%f", static_cast<double>(3.4028235e38f))},
        {[](CQmBasicFile& f) { f << 1e-7f; }, Printf("%f", static_cast<double>(1e-7f))},
        {[](CQmBasicFile& f) { f << -2.25; }, Printf("%lf", -2.25)},
        {[](CQmBasicFile& f) { f << 0.0000005; }, Printf("%lf", 0.0000005)},
        {[](CQmBasicFile& f) { f << -0.0; }, Printf("%lf", -0.0)},
        // The whole number, not one cut at some buffer size.
        {[](CQmBasicFile& f) { f << 1e300; }, Printf("%lf", 1e300)},
        {[](CQmBasicFile& f) { f << std::numeric_limits<double>::infinity(); }, Printf("%lf", HUGE_VAL)},
        {[](CQmBasicFile& f) { f << static_cast<unsigned char>(200); }, "200"},
        {[](CQmBasicFile& f) { f << -7; }, "-7"},
        {[](CQmBasicFile& f) { f << 7u; }, "7 "},
        {[](CQmBasicFile& f) { f << 4294967295u; }, "4294967295 "},
        {[](CQmBasicFile& f) { f << -9000000000L; }, "-9000000000"},
        {[](CQmBasicFile& f) { f << 18000000000000000000UL; }, "18000000000000000000"},
        {[](CQmBasicFile& f) { f << 18446744073709551615ULL; }, "18446744073709551615"},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szExpected);
        const std::string szPath = m_sDir.Path("text.txt");
        // The same path is used for each case, so Attach has to empty it: a short text that
        // follows the 308 characters of 1e300 would otherwise keep their tail.
        ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Text), keErrSuccess);
        sCase.fnWrite(m_sFile);
        EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
        EXPECT_EQ(QmReadBytes(szPath), QmBytesOf(sCase.szExpected));
    }
}

TEST_F(BasicFileTest, BinaryOperatorsRoundTripRawValues)
{
    const std::string szPath = m_sDir.Path("raw.bin");
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    m_sFile << "ab";
    m_sFile << 1.5f;
    m_sFile << -2.25;
    m_sFile << static_cast<unsigned char>(200);
    m_sFile << -7;
    m_sFile << 7u;
    m_sFile << -9000000000L;
    m_sFile << 18000000000000000000UL;
    m_sFile << 18446744073709551615ULL;
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    // The string is stored without a terminator or length, and the numbers have their size in
    // memory, 47 bytes in all. The sum counts 8 bytes for long, so it holds on platforms where
    // long has 64 bits.
    EXPECT_EQ(std::filesystem::file_size(szPath), 2u + 4 + 8 + 1 + 4 + 4 + 8 + 8 + 8);

    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Binary), keErrSuccess);
    char szAb[2];
    unsigned int nRead = 0;
    ASSERT_EQ(m_sFile.ReadFile(szAb, 2, &nRead), keErrSuccess);
    float f = 0;
    double d = 0;
    unsigned char by = 0;
    int n = 0;
    unsigned int u = 0;
    long l = 0;
    unsigned long ul = 0;
    unsigned long long ull = 0;
    // Reading into a string literal consumes nothing. If it moved the position, all the values
    // after it would come out wrong, which is why "ab" was read with ReadFile first.
    m_sFile >> "ignored";
    m_sFile >> f;
    m_sFile >> d;
    m_sFile >> by;
    m_sFile >> n;
    m_sFile >> u;
    m_sFile >> l;
    m_sFile >> ul;
    m_sFile >> ull;
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(by, 200);
    EXPECT_EQ(n, -7);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(l, -9000000000L);
    EXPECT_EQ(ul, 18000000000000000000UL);
    EXPECT_EQ(ull, 18446744073709551615ULL);
    // Nothing left: the variable keeps its value.
    m_sFile >> n;
    EXPECT_EQ(n, -7);
    m_sFile.Detach();

    // A value cut short is not delivered either, and text mode reads nothing.
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Text), keErrSuccess);
    m_sFile >> n;
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(m_sFile.Seek(static_cast<unsigned int>(std::filesystem::file_size(szPath) - 3), keSeekOrigin_Begin));
    m_sFile.Detach();
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Binary), keErrSuccess);
    // Position 44 of 47 leaves three bytes, too few for the eight that the value needs. The 5 must
    // survive untouched, not be partly overwritten.
    EXPECT_TRUE(m_sFile.Seek(static_cast<unsigned int>(std::filesystem::file_size(szPath) - 3), keSeekOrigin_Begin));
    ull = 5;
    m_sFile >> ull;
    EXPECT_EQ(ull, 5u);
}

TEST_F(BasicFileTest, FailedWritesAreReportedUntilDetach)
{
    // /dev/full accepts the open and refuses every byte, like a full disk.
    ASSERT_EQ(m_sFile.Attach("/dev/full", keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    // Success here means that the bytes were accepted into the buffer. The device has not been
    // asked yet, so the failure first shows in _Flush.
    EXPECT_EQ(m_sFile.WriteFile("buffered"), keErrSuccess);
    EXPECT_EQ(m_sFile._Flush(), keErrUnknown);
    // The failure sticks: even a write small enough for the buffer is refused, and so is a seek.
    // Detach reports it once more but still releases the file, since the next Attach succeeds.
    EXPECT_EQ(m_sFile.WriteFile("more"), keErrUnknown);
    EXPECT_FALSE(m_sFile.Seek(0, keSeekOrigin_Begin));
    EXPECT_EQ(m_sFile.Detach(), keErrUnknown);

    // A write larger than the buffer goes to the disk at once and fails at once.
    const std::vector<unsigned char> aLarge(c_nMiB2 + 1, 1);
    ASSERT_EQ(m_sFile.Attach("/dev/full", keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteFile(aLarge.data(), c_nMiB2 + 1), keErrUnknown);
    EXPECT_EQ(m_sFile.Detach(), keErrUnknown);

    // Bytes buffered for the failed file never reach the next one.
    ASSERT_EQ(m_sFile.Attach("/dev/full", keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    // No flush in between this time, so Detach is the first call that meets the device and the one
    // that must report the loss. Callers therefore need to check its result.
    EXPECT_EQ(m_sFile.WriteFile("stale"), keErrSuccess);
    EXPECT_EQ(m_sFile.Detach(), keErrUnknown);
    const std::string szPath = m_sDir.Path("after.bin");
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    // A new attachment starts clean: position 0, an empty buffer and no remembered failure.
    EXPECT_EQ(m_sFile.QueryCurPos(), 0);
    EXPECT_EQ(m_sFile.WriteFile("xy"), keErrSuccess);
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    EXPECT_EQ(QmReadBytes(szPath), QmBytesOf("xy"));
}

TEST_F(BasicFileTest, PositionsStayBelowFourGiB)
{
    // Sparse files: the sizes cost no disk space.
    const std::string szPath = m_sDir.Path("big.bin");
    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Write, keBasicFileMode_Binary), keErrSuccess);
    EXPECT_TRUE(m_sFile.Seek(0xFFFFFFF0u, keSeekOrigin_Begin));
    char aBytes[32] = {};
    // 0xFFFFFFF0 plus 16 is 0x100000000, one more than 32 bits can hold, so the whole write is
    // refused. This refusal does not stick as a disk failure does: 15 bytes still fit afterwards,
    // ending at 0xFFFFFFFF, and Detach succeeds.
    EXPECT_EQ(m_sFile.WriteFile(aBytes, 16), keErrUnknown);
    EXPECT_FALSE(m_sFile.Seek(16, keSeekOrigin_Current));
    EXPECT_EQ(m_sFile.WriteFile(aBytes, 15), keErrSuccess);
    EXPECT_EQ(m_sFile.WriteFile(aBytes, 1), keErrUnknown);
    EXPECT_EQ(m_sFile.Detach(), keErrSuccess);
    EXPECT_EQ(std::filesystem::file_size(szPath), 0xFFFFFFFFull);

    ASSERT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Binary), keErrSuccess);
    // The largest accepted file can be addressed up to its very end with the unsigned offset.
    EXPECT_TRUE(m_sFile.Seek(0xFFFFFFFFu, keSeekOrigin_Begin));
    EXPECT_TRUE(m_sFile.Eof());
    m_sFile.Detach();

    // One byte more puts the end of the file out of reach of a 32-bit position, so Attach refuses
    // the file as a whole.
    std::filesystem::resize_file(szPath, 0x100000000ull);
    EXPECT_EQ(m_sFile.Attach(szPath.c_str(), keFileAttach_Read, keBasicFileMode_Binary), keErrFileAttach);
    EXPECT_FALSE(m_sFile.IsAttach());
}

} // namespace
