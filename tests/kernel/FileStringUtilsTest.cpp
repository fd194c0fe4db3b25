/*
 * Tests the file, path, string and system helpers, mostly through tables of inputs with the exact
 * result code and output expected for each. The file tests act on real files in a scratch folder
 * that is filled again before each test, so they can delete and overwrite freely. Buffers are
 * often sized exactly or filled with a marker, which makes a write too many, or a missing one,
 * visible. Several helpers use a parameter both as capacity and as result, so the order of the
 * calls within a test matters.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "QmErrorCodes.h"
#include "QmFilesUtils.h"
#include "QmStringUtils.h"
#include "QmSystemUtils.h"
#include "tests/files/QmTestFiles.h"

namespace {

// A scratch folder with a 5-byte file "five", an empty file "empty", an empty
// folder "hollow" and a folder "full" holding one file.
class FilesUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QmWriteBytes(Path("five"), QmBytesOf("12345"));
        QmWriteBytes(Path("empty"), {});
        // This fails if the folder already exists, so the scratch folder must be new for each
        // test.
        ASSERT_EQ(mkdir(Path("hollow").c_str(), 0777), 0);
        ASSERT_EQ(mkdir(Path("full").c_str(), 0777), 0);
        // Written last because its parent folder has to exist first. It is what makes "full"
        // impossible to remove as an empty directory.
        QmWriteBytes(Path("full/inside"), QmBytesOf("x"));
    }

    std::string Path(const std::string& strName) const { return m_dir.Path(strName); }

    CQmTempDir m_dir;
};

// Asks the file system directly, so the helpers under test are not checked with their own answers.
// lstat does not follow links and opens nothing, so a FIFO cannot block it. Any failure counts as
// absent.
bool Exists(const std::string& strPath)
{
    struct stat sStat
    {
    };
    return lstat(strPath.c_str(), &sStat) == 0;
}

} // namespace

TEST_F(FilesUtilsTest, ExistenceTests)
{
    // One row gives the answers of both functions for the same path and mode: a file is no
    // directory and the reverse. Mode 0 asks for existence alone, and R_OK or X_OK add a
    // permission.
    struct SCase
    {
        std::string strPath;
        int nMode;
        int nFile;
        int nDir;
    };
    const SCase aCases[] = {
        {"", 0, keErrInvalidFileParam, keErrInvalidFileParam},
        {Path("five"), 0, keErrSuccess, keErrInvalidFile},
        {Path("five"), R_OK, keErrSuccess, keErrInvalidFile},
        {Path("five"), X_OK, keErrInvalidFile, keErrInvalidFile}, // no execute bit, not even for root
        {Path("hollow"), 0, keErrInvalidFile, keErrSuccess},
        {Path("missing"), 0, keErrInvalidFile, keErrInvalidFile},
        {"0abc", 0, keErrInvalidFile, keErrInvalidFile}, // an ordinary (missing) name
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.strPath);
        EXPECT_EQ(QmFilesUtils::IsFileExist(sCase.strPath.c_str(), sCase.nMode), sCase.nFile);
        EXPECT_EQ(QmFilesUtils::DoesDirExist(sCase.strPath.c_str(), sCase.nMode), sCase.nDir);
    }
    // Null is tested apart from the table, because a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(QmFilesUtils::IsFileExist(nullptr, 0), keErrInvalidFileParam);
    EXPECT_EQ(QmFilesUtils::DoesDirExist(nullptr, 0), keErrInvalidFileParam);
}

TEST_F(FilesUtilsTest, CreateAndDeleteDirectories)
{
    EXPECT_EQ(QmFilesUtils::CreateDir(""), keErrInvalidFileParam);
    EXPECT_EQ(QmFilesUtils::CreateDir(Path("new").c_str()), keErrSuccess);
    EXPECT_EQ(QmFilesUtils::DoesDirExist(Path("new").c_str(), 0), keErrSuccess);
    EXPECT_EQ(QmFilesUtils::CreateDir(Path("new").c_str()), keErrUnknown);       // exists
    EXPECT_EQ(QmFilesUtils::CreateDir(Path("no/parent").c_str()), keErrUnknown); // no parents made

    EXPECT_EQ(QmFilesUtils::DeleteDir(""), keErrInvalidFile);
    // Two different refusals: something that is not a directory gives keErrInvalidFile, and a
    // directory that still has contents gives keErrUnknown.
    EXPECT_EQ(QmFilesUtils::DeleteDir(Path("five").c_str()), keErrInvalidFile);
    EXPECT_EQ(QmFilesUtils::DeleteDir(Path("full").c_str()), keErrUnknown);
    EXPECT_EQ(QmFilesUtils::DeleteDir(Path("new").c_str()), keErrSuccess);
    EXPECT_FALSE(Exists(Path("new")));
    EXPECT_TRUE(Exists(Path("five")));
}

TEST_F(FilesUtilsTest, DelFileRemovesFilesAndEmptyDirectoriesOnly)
{
    // A FIFO exists but is neither a regular file nor a directory, so DelFile must refuse it and
    // leave it in place.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    struct SCase
    {
        const char* pszName;
        int nResult;
        bool bGone;
    };
    const SCase aCases[] = {
        {"five", keErrSuccess, true},      {"hollow", keErrSuccess, true},       {"full", keErrUnknown, false},
        {"fifo", keErrInvalidFile, false}, {"missing", keErrInvalidFile, false},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pszName);
        EXPECT_EQ(QmFilesUtils::DelFile(Path(sCase.pszName).c_str()), sCase.nResult);
        // "missing" needs its own condition: it was not deleted, yet it does not exist either. For
        // "full" the expected value is true, for "five" false because it is gone, and for
        // "missing" false because it was never there.
        EXPECT_EQ(Exists(Path(sCase.pszName)), !sCase.bGone && std::strcmp(sCase.pszName, "missing") != 0);
    }
    EXPECT_EQ(QmFilesUtils::DelFile(""), keErrInvalidFileParam);
}

TEST_F(FilesUtilsTest, FileSize)
{
    EXPECT_EQ(QmFilesUtils::GetFileSize(Path("five").c_str()), 5u);
    // Size 0 has several meanings: an empty file, a missing one, a null path and, further down, a
    // file too large to report. Callers cannot tell these apart from the size alone.
    EXPECT_EQ(QmFilesUtils::GetFileSize(Path("empty").c_str()), 0u);
    EXPECT_EQ(QmFilesUtils::GetFileSize(Path("missing").c_str()), 0u);
    EXPECT_EQ(QmFilesUtils::GetFileSize(nullptr), 0u);
    // A sparse file of 4 GiB + 5 bytes: its size does not wrap to 5.
    const int fd = open(Path("huge").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate extends the file without writing data, so the test stays quick. The size is
    // 4294967301; its low 32 bits are 5, which is what a narrowed size would show. The LL suffix
    // is needed because an int cannot be shifted by 32.
    ASSERT_EQ(ftruncate(fd, (1LL << 32) + 5), 0);
    close(fd);
    EXPECT_EQ(QmFilesUtils::GetFileSize(Path("huge").c_str()), 0u);
    // The odd start value shows that neither refusal writes a size.
    int nSize = -7;
    EXPECT_EQ(QmFilesUtils::ReadFile(Path("huge").c_str(), nullptr, &nSize), keErrInvalidFile);
    char szBuffer[8];
    // Without a size pointer the callee learns no capacity, so it must refuse before reading. A
    // size wrapped to 5 would fit this buffer and pass unnoticed but for the result code.
    EXPECT_EQ(QmFilesUtils::ReadFile(Path("huge").c_str(), szBuffer, nullptr), keErrInvalidFile);
    EXPECT_EQ(nSize, -7);
}

TEST_F(FilesUtilsTest, ReadFileInTwoCallsAndWithinTheCapacity)
{
    int nSize = 0;
    // A null buffer asks for the size alone. In the second call the same variable carries the
    // capacity in and the file's size out, so it has to be set again before each further read.
    ASSERT_EQ(QmFilesUtils::ReadFile(Path("five").c_str(), nullptr, &nSize), keErrSuccess);
    ASSERT_EQ(nSize, 5);
    std::vector<char> vBuffer(static_cast<size_t>(nSize)); // exact: a longer read shows under ASan
    ASSERT_EQ(QmFilesUtils::ReadFile(Path("five").c_str(), vBuffer.data(), &nSize), keErrSuccess);
    EXPECT_EQ(std::string(vBuffer.begin(), vBuffer.end()), "12345");
    EXPECT_EQ(nSize, 5);

    // The file grew after its size was learnt: nothing is read, the new size is told.
    QmWriteBytes(Path("five"), QmBytesOf("1234567"));
    // Five bytes were right for the old content, but the file now has seven. The filler proves
    // that no partial read took place.
    std::vector<char> vSmall(5, 'z');
    nSize = 5;
    EXPECT_EQ(QmFilesUtils::ReadFile(Path("five").c_str(), vSmall.data(), &nSize), keErrInvalidFileParam);
    EXPECT_EQ(nSize, 7);
    EXPECT_EQ(std::string(vSmall.begin(), vSmall.end()), "zzzzz");

    // A larger capacity reads the file and tells its size; no size pointer reads all.
    char szRoom[16] = {};
    // Capacity 16 goes in and size 7 comes out. The array was zeroed beforehand, so the string
    // comparison does not depend on ReadFile adding a terminator.
    nSize = sizeof(szRoom);
    EXPECT_EQ(QmFilesUtils::ReadFile(Path("five").c_str(), szRoom, &nSize), keErrSuccess);
    EXPECT_EQ(nSize, 7);
    EXPECT_STREQ(szRoom, "1234567");
    // With a null size pointer the whole file is read and the caller alone answers for the room: 7
    // bytes, plus one that stays zero for the comparison.
    char szAll[8] = {};
    EXPECT_EQ(QmFilesUtils::ReadFile(Path("five").c_str(), szAll, nullptr), keErrSuccess);
    EXPECT_STREQ(szAll, "1234567");
}

TEST_F(FilesUtilsTest, ReadFileRefusals)
{
    char szBuffer[64];
    int nSize = sizeof(szBuffer);
    // An empty path, a missing file and an empty file are refused alike, both when reading and
    // when only asking for the size.
    for (const std::string& strPath : {std::string(), Path("missing"), Path("empty")}) {
        SCOPED_TRACE(strPath);
        EXPECT_EQ(QmFilesUtils::ReadFile(strPath.c_str(), szBuffer, &nSize), keErrInvalidFile);
        EXPECT_EQ(QmFilesUtils::ReadFile(strPath.c_str(), nullptr, &nSize), keErrInvalidFile);
    }
    EXPECT_EQ(nSize, static_cast<int>(sizeof(szBuffer)));
    // One MiB is far more than a directory's own reported size, so the refusal below comes from
    // its being a directory and not from a lack of room.
    nSize = 1 << 20;
    std::vector<char> vBig(static_cast<size_t>(nSize));
    EXPECT_EQ(QmFilesUtils::ReadFile(Path("hollow").c_str(), vBig.data(), &nSize), keErrInvalidFile); // a directory
    const std::string strLocked = Path("locked");
    QmWriteBytes(strLocked, QmBytesOf("abc"));
    chmod(strLocked.c_str(), 0);
    // The check is made only where the mode bits really deny reading; for root the file stays
    // readable and the call would succeed.
    if (access(strLocked.c_str(), R_OK) != 0) { // root reads everything
        EXPECT_EQ(QmFilesUtils::ReadFile(strLocked.c_str(), szBuffer, &nSize), keErrInvalidFile);
    }
}

TEST_F(FilesUtilsTest, WriteFile)
{
    const char szData[] = "payload";
    EXPECT_EQ(QmFilesUtils::WriteFile(nullptr, szData, 7, false), keErrInvalidFileParam);
    EXPECT_EQ(QmFilesUtils::WriteFile(Path("w").c_str(), nullptr, 7, false), keErrInvalidFileParam);
    EXPECT_EQ(QmFilesUtils::WriteFile(Path("w").c_str(), szData, 0, false), keErrInvalidFileParam);
    // Arguments have to be checked before the file is opened, or a refused call would leave an
    // empty file behind.
    EXPECT_FALSE(Exists(Path("w")));

    for (bool bFlag : {false, true}) { // both create or truncate
        // The old content is 18 bytes and the new one 7, so a write without truncation would leave
        // a visible tail.
        QmWriteBytes(Path("five"), QmBytesOf("a much longer text"));
        EXPECT_EQ(QmFilesUtils::WriteFile(Path("five").c_str(), szData, 7, bFlag), keErrSuccess);
        EXPECT_EQ(QmReadBytes(Path("five")), QmBytesOf("payload"));
    }
    EXPECT_EQ(QmFilesUtils::WriteFile(Path("no/such/dir").c_str(), szData, 7, false), keErrInvalidFile);
    EXPECT_EQ(QmFilesUtils::WriteFile(Path("hollow").c_str(), szData, 7, false), keErrInvalidFile);
    // Writes to this device fail for lack of space although opening it works. Buffered output may
    // report that only when it is flushed or closed, so the result of that step has to count as
    // well.
    if (Exists("/dev/full")) {
        EXPECT_EQ(QmFilesUtils::WriteFile("/dev/full", szData, 7, false), keErrInvalidFile);
    }
}

TEST(PathSplitTest, PurePathNameAndExtension)
{
    // Longer than the 255 characters that a name or extension may have in the output.
    const std::string strLong(300, 'n');
    struct SCase
    {
        std::string strPath;
        int nPath;
        const char* pszPath;
        int nName;
        std::string strName;
        int nExt;
        std::string strExt;
    };
    // Both slash and backslash separate components. -1 means there is no such part, as for the
    // path and name of "file", while "/top" does have a path, an empty one. Overlong parts give
    // keErrInvalidFileParam together with the first 255 characters: for "x." plus 300 letters the
    // name keeps 253 of them, the extension 254.
    const SCase aCases[] = {
        {"a/b/c.txt", 0, "a/b", 0, "c.txt", 0, ".txt"},
        {"a\\b.d/c", 0, "a\\b.d", 0, "c", -1, ""},
        {"dir.d/file", 0, "dir.d", 0, "file", -1, ""}, // only the last component has an extension
        {"x/arc.tar.gz", 0, "x", 0, "arc.tar.gz", 0, ".gz"},
        {"file", -1, "", -1, "", -1, ""},
        {"", -1, "", -1, "", -1, ""},
        {"/top", 0, "", 0, "top", -1, ""},
        {"d/" + strLong, 0, "d", keErrInvalidFileParam, strLong.substr(0, 255), -1, ""},
        {"d/x." + strLong, 0, "d", keErrInvalidFileParam, ("x." + strLong).substr(0, 255), keErrInvalidFileParam,
         ("." + strLong).substr(0, 255)},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.strPath.substr(0, 20));
        // The folder part is never longer than the input, so its length plus a terminator is
        // enough room.
        std::vector<char> vOut(sCase.strPath.size() + 1, '#');
        EXPECT_EQ(QmFilesUtils::GetPurePath(sCase.strPath.c_str(), vOut.data()), sCase.nPath);
        if (sCase.nPath == 0) {
            EXPECT_STREQ(vOut.data(), sCase.pszPath);
        }
        char szName[256];
        EXPECT_EQ(QmFilesUtils::GetPureName(sCase.strPath.c_str(), szName), sCase.nName);
        // The text is compared for the cut case too, since keErrInvalidFileParam still delivers a
        // shortened name. Only -1 promises nothing about the buffer.
        if (sCase.nName != -1) {
            EXPECT_EQ(szName, sCase.strName);
        }
        char szExt[256];
        EXPECT_EQ(QmFilesUtils::GetFileExt(sCase.strPath.c_str(), szExt), sCase.nExt);
        if (sCase.nExt != -1) {
            EXPECT_EQ(szExt, sCase.strExt);
        }
    }
}

TEST(PathSplitTest, WorkingDirectoryNames)
{
    char szCwd[PATH_MAX];
    ASSERT_NE(getcwd(szCwd, sizeof(szCwd)), nullptr);
    // The extra 64 bytes leave room for the separator, name and extension appended to a working
    // directory of the longest length.
    char szOut[PATH_MAX + 64];
    ASSERT_EQ(QmFilesUtils::GetCurrentPath(szOut), keErrSuccess);
    EXPECT_STREQ(szOut, szCwd);
    EXPECT_EQ(QmFilesUtils::MakeCurDirFileName("name", "txt", szOut), keErrSuccess);
    EXPECT_EQ(std::string(szOut), std::string(szCwd) + "/name.txt");
    // An empty extension also drops the dot.
    EXPECT_EQ(QmFilesUtils::MakeCurDirFileName("name", "", szOut), keErrSuccess);
    EXPECT_EQ(std::string(szOut), std::string(szCwd) + "/name");
    EXPECT_EQ(QmFilesUtils::MakeCurDirFileName(nullptr, "txt", szOut), keErrInvalidFileParam);

    // The flag separates the two reasons for false: a null name sets it, a name with a separator
    // does not. It is written in both directions, as the next calls show, and may be null if the
    // caller does not care.
    bool bNull = false;
    EXPECT_FALSE(QmFilesUtils::IsPureFileName(nullptr, &bNull));
    EXPECT_TRUE(bNull);
    EXPECT_TRUE(QmFilesUtils::IsPureFileName("plain.txt", &bNull));
    EXPECT_FALSE(bNull);
    EXPECT_FALSE(QmFilesUtils::IsPureFileName("a\\b", nullptr));
    EXPECT_FALSE(QmFilesUtils::IsPureFileName("a/b", nullptr));

    std::vector<std::string> vFiles{"kept"};
    // The call reports 0 files and leaves existing entries in the vector alone.
    EXPECT_EQ(QmFilesUtils::GetSubFile(".", "*", vFiles), 0);
    EXPECT_EQ(vFiles, std::vector<std::string>{"kept"});
    EXPECT_EQ(QmFilesUtils::MatchWildcard("a", "*"), 0);
}

TEST(StringUtilsTest, SplitString)
{
    std::vector<std::string> vPieces;
    // Empty pieces between, before or after separators are dropped. The result is the vector's
    // size after the call, not the number of pieces added, so ",c" below gives 3 although it adds
    // one.
    EXPECT_EQ(QmStringUtils::SplitString("a,,b,", ',', vPieces), 2);
    EXPECT_EQ(vPieces, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(QmStringUtils::SplitString(",c", ',', vPieces), 3); // appended, not cleared
    EXPECT_EQ(vPieces.back(), "c");
    EXPECT_EQ(QmStringUtils::SplitString(nullptr, ',', vPieces), -1);
    // An empty string adds nothing and reports the current size, whereas null is an error with -1.
    EXPECT_EQ(QmStringUtils::SplitString("", ',', vPieces), 3);
    std::vector<std::string> vLong;
    const std::string strLong(300, 'q');
    EXPECT_EQ(QmStringUtils::SplitString((strLong + ";r").c_str(), ';', vLong), 2);
    // Each piece is cut to 255 characters on its own; the 45 surplus ones are lost and do not
    // spill into the next piece.
    EXPECT_EQ(vLong[0], strLong.substr(0, 255));
    EXPECT_EQ(vLong[1], "r");
}

TEST(StringUtilsTest, CompareNoCase)
{
    const std::string strLong(255, 'k');
    struct SCase
    {
        std::string strA, strB;
        int nSign;
    };
    // '[' and '{' differ by 0x20, just as 'A' and 'a' do, so folding case by flipping that bit
    // would wrongly make them equal. In the last row the difference is the 256th character, beyond
    // the part compared.
    const SCase aCases[] = {
        {"abc", "ABC", 0},
        {"Hello", "hELLO", 0},
        {"abc", "abd", -1},
        {"b", "A", 1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"[", "{", -1},                    // '[' and '{' are no letters
        {strLong + "x", strLong + "Y", 0}, // only the first 255 count
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.strA.substr(0, 10) + " / " + sCase.strB.substr(0, 10));
        const int nResult = QmStringUtils::CompareNoCase(sCase.strA, sCase.strB);
        // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ((nResult > 0) - (nResult < 0), sCase.nSign);
    }
}

TEST(StringUtilsTest, Trimming)
{
    enum EKind
    {
        Left,
        Right,
        Both
    };
    struct SCase
    {
        EKind eKind;
        const char* pszText;
        // Counts the terminator too: capacity 4 holds three characters.
        unsigned int nCapacity;
        int nResult;
        const char* pszOut; // what the buffer holds afterwards ("#" untouched)
    };
    // The functions differ when room is short: TrimLeft delivers a cut text, TrimRight writes
    // nothing. Trim may cut on the way: "  ab   " with capacity 3 becomes "ab" and nothing is
    // lost. With "  ab  c" and 5 the left step keeps "ab  " and loses the c, so the shorter "ab"
    // comes with an error.
    const SCase aCases[] = {
        {Right, "abc  ", 16, 0, "abc"},
        {Right, "   ", 16, 0, ""},
        {Both, "  a  ", 16, 0, "a"},
        {Left, "  abc", 16, 0, "abc"},
        {Left, "    ", 16, 0, ""},
        {Left, "", 16, 0, "#"},
        {Right, "", 16, 0, "#"},
        {Both, "", 16, 0, "#"},
        {Left, "  abcdef", 4, keErrInvalidFileParam, "abc"}, // cut
        {Right, "abcdef  ", 6, keErrInvalidFileParam, "#"},  // does not fit: untouched
        {Right, "abcde  ", 6, 0, "abcde"},
        {Both, "  abcdef  ", 4, keErrInvalidFileParam, "abc"},
        {Both, "  ab   ", 3, 0, "ab"}, // TrimLeft's step is cut, the result is not
        {Both, "  ab  c", 5, keErrInvalidFileParam, "ab"},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(std::string("[") + sCase.pszText + "] kind " + std::to_string(sCase.eKind));
        // The buffer has exactly the stated capacity, so a write beyond it shows under ASan. The
        // marker followed by zeros reads as "#" if the function leaves the buffer alone.
        std::vector<char> vOut(sCase.nCapacity, '\0');
        vOut[0] = '#';
        const int nResult =
            sCase.eKind == Left    ? QmStringUtils::TrimLeft(sCase.pszText, ' ', vOut.data(), sCase.nCapacity)
            : sCase.eKind == Right ? QmStringUtils::TrimRight(sCase.pszText, ' ', vOut.data(), sCase.nCapacity)
                                   : QmStringUtils::Trim(sCase.pszText, ' ', vOut.data(), sCase.nCapacity);
        EXPECT_EQ(nResult, sCase.nResult);
        EXPECT_STREQ(vOut.data(), sCase.pszOut);
    }
    EXPECT_EQ(QmStringUtils::TrimLeft("xxab", 'x', nullptr, 8), keErrInvalidFileParam);
}

TEST(StringUtilsTest, GuidLayoutAndRandomness)
{
    std::set<std::string> setSeen;
    for (int i = 0; i < 1000; ++i) {
        // 36 characters and the terminator need 37 bytes; the last three keep the marker, and the
        // first of them is checked for an overrun.
        char szGuid[40];
        std::memset(szGuid, '#', sizeof(szGuid));
        ASSERT_EQ(QmStringUtils::CreateGUID(szGuid), 0);
        ASSERT_EQ(szGuid[36], '\0');
        ASSERT_EQ(szGuid[37], '#');
        const std::string strGuid = szGuid;
        for (size_t n = 0; n < strGuid.size(); ++n) {
            if (n == 8 || n == 13 || n == 18 || n == 23)
                ASSERT_EQ(strGuid[n], '-') << strGuid;
            else
                ASSERT_NE(std::strchr("0123456789abcdef", strGuid[n]), nullptr) << strGuid;
        }
        // A random GUID carries its version, 4, at index 14 and its variant at index 19. The
        // variant fixes the top two bits of that digit to 10, which leaves 8, 9, a or b.
        ASSERT_EQ(strGuid[14], '4') << strGuid;
        ASSERT_NE(std::strchr("89ab", strGuid[19]), nullptr) << strGuid;
        setSeen.insert(strGuid);
    }
    EXPECT_EQ(setSeen.size(), 1000u);
    // Not the C library's generator: the same seed does not give the same GUID.
    char szFirst[37], szSecond[37];
    // Seeding alike before both calls would repeat the GUID if it were drawn from rand().
    std::srand(1);
    QmStringUtils::CreateGUID(szFirst);
    std::srand(1);
    QmStringUtils::CreateGUID(szSecond);
    EXPECT_STRNE(szFirst, szSecond);
    EXPECT_EQ(QmStringUtils::CreateGUID(nullptr), keErrInvalidFileParam);
}

TEST(SystemUtilsTest, FixedAnswers)
{
    char szName[32];
    EXPECT_EQ(QmSystemUtils::GetOSName(szName, sizeof(szName)), 0);
    EXPECT_STREQ(szName, "Unknown OS");
    // The size includes the terminator, so 4 leaves three letters. A shortened name still returns
    // 0, as does the negative size below, which writes nothing.
    EXPECT_EQ(QmSystemUtils::GetOSName(szName, 4), 0);
    EXPECT_STREQ(szName, "Unk");
    std::strcpy(szName, "kept");
    EXPECT_EQ(QmSystemUtils::GetOSName(szName, -1), 0);
    EXPECT_STREQ(szName, "kept");
    // These expectations do not depend on the machine running the test, so callers get constants
    // here and not the result of a probe.
    EXPECT_FALSE(QmSystemUtils::Is64Platform());
    EXPECT_TRUE(QmSystemUtils::HasFirewallToken());
    EXPECT_TRUE(QmSystemUtils::HasAdministratorToken());
    EXPECT_FALSE(QmSystemUtils::IsOpenJumboFrame(0));
}
