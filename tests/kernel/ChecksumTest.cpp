/*
 * Checks MD5 digests, an XOR checksum and CRC-16 values against known answers. MD5 is reached by
 * two routes: OneShot hands a whole message to an MD5 object, while Chunked feeds pieces through a
 * QmVerifyUtils handle. The handle has a fixed order of calls: begin with the total length, pass
 * the chunks in message order, then end, which writes the text. The tests compare the two routes
 * with the RFC digests, with each other and with the md5sum command.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "MD5.h"
#include "QmVerifyUtils.h"

namespace {

struct SMD5Case
{
    // The message is measured up to its NUL when it becomes a std::string, so binary data cannot
    // go in this table. Digests are lower-case hex, and the comparisons with them are
    // case-sensitive.
    const char* pszMessage;
    const char* pszDigest;
};

// RFC 1321, appendix A.5.
constexpr SMD5Case c_rfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string OneShot(const std::string& strData)
{
    MD5 md5(strData.data(), strData.size());
    int nLength = 0;
    std::string strText = md5.toStr(nLength);
    EXPECT_EQ(nLength, 32);
    return strText;
}

// The chunked digest of strData cut before each offset in vCuts. Every chunk
// sits in a buffer of its own exact size, so a read beyond it shows under ASan.
std::string Chunked(const std::string& strData, const std::vector<size_t>& vCuts)
{
    // The total is declared before any data arrives, and it must be the sum of the chunk lengths
    // sent below.
    void* hMD5 = QmVerifyUtils::BeginCalcMD5(static_cast<unsigned int>(strData.size()));
    size_t nFrom = 0;
    std::vector<size_t> vEnds = vCuts;
    // The end of the data closes the last chunk, so an empty vCuts means one chunk. For "abc" with
    // {1} the ends are 1 and 3, giving "a" and "bc".
    vEnds.push_back(strData.size());
    for (size_t nTo : vEnds) {
        // The cuts must be ascending and no larger than the data, or this iterator range would be
        // invalid. Equal neighbours are fine and give an empty chunk.
        std::vector<unsigned char> vChunk(strData.begin() + static_cast<long>(nFrom),
                                          strData.begin() + static_cast<long>(nTo));
        // An empty chunk goes in as a null pointer with length 0, so the callee must accept that
        // pair without changing the digest.
        QmVerifyUtils::CalcMD5(hMD5, vChunk.empty() ? nullptr : vChunk.data(),
                               static_cast<unsigned int>(vChunk.size()));
        nFrom = nTo;
    }
    char szText[33];
    // The marker makes a missing terminator visible: the check of szText[32] fails, and strnlen
    // still stops at the end of the array.
    std::memset(szText, 'x', sizeof(szText));
    QmVerifyUtils::EndCalcMD5(hMD5, szText);
    EXPECT_EQ(szText[32], '\0');
    return std::string(szText, strnlen(szText, sizeof(szText)));
}

std::string PseudoRandomBytes(size_t nLength, unsigned int nSeed)
{
    // A fixed seed gives the same bytes on each run, so a failing length and seed can be replayed.
    std::mt19937 rng(nSeed);
    std::string strData(nLength, '\0');
    for (char& ch : strData)
        ch = static_cast<char>(rng());
    return strData;
}

} // namespace

TEST(MD5Test, RfcSuiteOneShotAndAsOneChunk)
{
    for (const SMD5Case& sCase : c_rfcSuite) {
        SCOPED_TRACE(sCase.pszMessage);
        EXPECT_EQ(OneShot(sCase.pszMessage), sCase.pszDigest);
        EXPECT_EQ(Chunked(sCase.pszMessage, {}), sCase.pszDigest);
    }
}

TEST(MD5Test, RfcSuiteCutIntoTwoChunksAnywhere)
{
    for (const SMD5Case& sCase : c_rfcSuite) {
        const std::string strMessage = sCase.pszMessage;
        // Both ends are included: cut 0 makes the first chunk empty and cut size() the last one.
        // The 80-byte message is therefore tried with 81 cuts.
        for (size_t nCut = 0; nCut <= strMessage.size(); ++nCut) {
            SCOPED_TRACE(strMessage + " cut at " + std::to_string(nCut));
            EXPECT_EQ(Chunked(strMessage, {nCut}), sCase.pszDigest);
        }
    }
}

TEST(MD5Test, EveryFixedChunkLengthGivesTheOneShotDigest)
{
    // The long RFC message followed by bytes of every value: 80 + 256 bytes,
    // so that lengths up to 130 leave several chunks and a ragged tail.
    std::string strData = c_rfcSuite[6].pszMessage;
    for (int n = 0; n < 256; ++n)
        strData.push_back(static_cast<char>(n));
    const std::string strExpected = OneShot(strData);
    for (size_t nChunk = 1; nChunk <= 130; ++nChunk) {
        SCOPED_TRACE(nChunk);
        std::vector<size_t> vCuts;
        // The bound is strict because Chunked adds the final end itself. With 336 bytes and nChunk
        // 130 the cuts are 130 and 260, leaving a tail of 76 bytes.
        for (size_t nAt = nChunk; nAt < strData.size(); nAt += nChunk)
            vCuts.push_back(nAt);
        EXPECT_EQ(Chunked(strData, vCuts), strExpected);
    }
    EXPECT_EQ(Chunked(c_rfcSuite[6].pszMessage, {64}), c_rfcSuite[6].pszDigest); // the kit's own way
}

TEST(MD5Test, RandomCuttingsGiveTheOneShotDigest)
{
    std::mt19937 rng(1321);
    for (int nRun = 0; nRun < 1000; ++nRun) {
        const std::string strData = PseudoRandomBytes(rng() % 700, static_cast<unsigned int>(nRun));
        std::vector<size_t> vCuts;
        // Cuts start at 0, so non-empty data begins with an empty chunk. Later steps are 1 to 150
        // bytes, on both sides of the 64-byte MD5 block.
        for (size_t nAt = 0; nAt < strData.size(); nAt += 1 + rng() % 150)
            vCuts.push_back(nAt);
        SCOPED_TRACE(nRun);
        ASSERT_EQ(Chunked(strData, vCuts), OneShot(strData));
    }
}

TEST(MD5Test, AChunkBeyondTheTotalIsIgnored)
{
    const std::string strMessage = c_rfcSuite[2].pszMessage; // "abc"
    void* hMD5 = QmVerifyUtils::BeginCalcMD5(3);
    unsigned char byAb[] = {'a', 'b'};
    unsigned char byBcd[] = {'b', 'c', 'd'};
    unsigned char byC[] = {'c'};
    QmVerifyUtils::CalcMD5(hMD5, byAb, sizeof(byAb));
    // The refused chunk must leave no trace: neither its bytes nor its length may count. Two bytes
    // are taken, three are dropped whole, and the single 'c' then completes "abc".
    QmVerifyUtils::CalcMD5(hMD5, byBcd, sizeof(byBcd)); // 5 > 3
    QmVerifyUtils::CalcMD5(hMD5, byC, sizeof(byC));
    char szText[33];
    QmVerifyUtils::EndCalcMD5(hMD5, szText);
    EXPECT_STREQ(szText, c_rfcSuite[2].pszDigest);
}

TEST(MD5Test, TheDigestLeavesTheMessageOpen)
{
    const std::string strLong = c_rfcSuite[6].pszMessage;
    // 60 bytes leave the padding no room in their block; 56 fill it exactly.
    for (size_t nFirst : {size_t{0}, size_t{3}, size_t{56}, size_t{60}, size_t{64}, size_t{75}}) {
        SCOPED_TRACE(nFirst);
        MD5 md5(strLong.data(), nFirst);
        const std::string strFirst = OneShot(strLong.substr(0, nFirst));
        int nLength = 0;
        EXPECT_EQ(md5.toStr(nLength), strFirst);
        EXPECT_EQ(md5.toStr(nLength), strFirst); // twice: the same digest
        // A further init appends to the message and does not restart it, even after toStr has
        // produced a digest. The padding added for that digest must therefore not reach the
        // running state.
        md5.init(strLong.data() + nFirst, 4);
        EXPECT_EQ(md5.toStr(nLength), OneShot(strLong.substr(0, nFirst + 4)));
        // Sends whatever is left of the 80 bytes. Starting lengths may not exceed 76, or this
        // subtraction would wrap; the largest used, 75, leaves one byte.
        md5.init(strLong.data() + nFirst + 4, strLong.size() - nFirst - 4);
        EXPECT_STREQ(md5.toStr(nLength), c_rfcSuite[6].pszDigest);
    }
}

TEST(MD5Test, AChunkedStreamContinuesEarlierData)
{
    // The stream starts 10 bytes into a block: chunks fill that block first.
    const std::string strLong = c_rfcSuite[6].pszMessage;
    MD5 md5(strLong.data(), 10);
    // The total counts the streamed bytes alone, not the 10 already hashed: 30 + 40 = 70. The
    // first chunk brings the block to 40 bytes, the second fills its last 24 and leaves 16 over.
    md5.beginTrans(70);
    std::vector<unsigned char> vFirst(strLong.begin() + 10, strLong.begin() + 40);
    std::vector<unsigned char> vSecond(strLong.begin() + 40, strLong.end());
    md5.transData(vFirst.data(), static_cast<unsigned int>(vFirst.size()));
    md5.transData(vSecond.data(), static_cast<unsigned int>(vSecond.size()));
    md5.endTrans();
    int nLength = 0;
    EXPECT_STREQ(md5.toStr(nLength), c_rfcSuite[6].pszDigest);
}

TEST(MD5Test, AgreesWithMd5sumOnAFile)
{
    const std::string strData = PseudoRandomBytes(100000, 7);
    // mkstemp writes the chosen name over the X characters, so the path has to be a writable
    // array.
    char szPath[] = "/tmp/qm_md5_XXXXXX";
    const int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, strData.data(), strData.size()), static_cast<ssize_t>(strData.size()));
    close(fd);
    const std::string strCommand = std::string("md5sum ") + szPath;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    char szLine[128] = {};
    const bool bRead = fgets(szLine, sizeof(szLine), pPipe) != nullptr;
    pclose(pPipe);
    // The file is removed before the result is asserted, so a failed read does not leave it
    // behind.
    unlink(szPath);
    ASSERT_TRUE(bRead);
    // md5sum prints the digest first and the file name after it, so the first 32 characters are
    // the part to compare.
    EXPECT_EQ(std::string(szLine, 32), OneShot(strData));
    // The cuts at 6400 and 64000 fall on block boundaries; the last 36000 bytes end in half a
    // block of 32.
    EXPECT_EQ(Chunked(strData, {64 * 100, 64 * 1000}), std::string(szLine, 32));
}

TEST(ChecksumTest, XorOfBytes)
{
    unsigned char byData[] = {0x01, 0x02, 0x03, 0x80};
    // 0x01 ^ 0x02 ^ 0x03 cancels to 0, so the fourth byte alone decides the next result. Length 0
    // gives the neutral value 0.
    EXPECT_EQ(QmVerifyUtils::XORDataCheck(byData, 3), 0x00);
    EXPECT_EQ(QmVerifyUtils::XORDataCheck(byData, 4), 0x80);
    EXPECT_EQ(QmVerifyUtils::XORDataCheck(byData, 0), 0x00);
}

TEST(ChecksumTest, Crc16KnownAnswers)
{
    unsigned char byCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(QmVerifyUtils::CalcCRC16(byCheck, sizeof(byCheck), 0xFFFF), 0x4B37); // CRC-16/MODBUS
    EXPECT_EQ(QmVerifyUtils::CalcCRC16(byCheck, sizeof(byCheck), 0), 0xBB3D);      // CRC-16/ARC
    // With no bytes the start value comes back unchanged, which is what lets a CRC be carried from
    // one piece to the next.
    EXPECT_EQ(QmVerifyUtils::CalcCRC16(byCheck, 0, 0x1234), 0x1234);
    // Continuing from the CRC of a prefix is the CRC of the whole.
    const unsigned short nPrefix = QmVerifyUtils::CalcCRC16(byCheck, 4, 0xFFFF);
    EXPECT_EQ(QmVerifyUtils::CalcCRC16(byCheck + 4, 5, nPrefix), 0x4B37);
}
