// The LAS file: the header bytes as written, checked against the published
// offsets by hand; point records and bounds; coordinates that cannot be
// stored; standard and 16-bit colour files of other writers; files cut short.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmLasFile.h"
#include "PointCloudTestKit.h"

namespace {

// Copies the value in the host's byte order, so the expected bytes are right on a little-endian
// machine. The memcpy is needed because fields lie at odd offsets such as 105, 107 and 131, where
// a direct typed access would be misaligned. Nothing checks the range: nAt plus the size of T must
// stay within the vector. T is often given explicitly, since a plain int literal would write four
// bytes into a two-byte field.
template <typename T>
void PutAt(std::vector<unsigned char>& aBytes, size_t nAt, T value)
{
    std::memcpy(aBytes.data() + nAt, &value, sizeof(value));
}

// The counterpart of PutAt for checking written files, with the same need for nAt plus the size of
// T to lie inside the vector. Tests check the file size first where a short file would make this
// read past the end.
template <typename T>
T TakeAt(const std::vector<unsigned char>& aBytes, size_t nAt)
{
    T value;
    std::memcpy(&value, aBytes.data() + nAt, sizeof(value));
    return value;
}

// A public header at the published offsets, with the values this library writes.
std::vector<unsigned char> GoldenHeader(unsigned char byFormat, unsigned short nLength, unsigned int nPoints)
{
    // Fields not set below stay zero, among them the three coordinate offsets from byte 155 on.
    std::vector<unsigned char> aBytes(227, 0);
    std::memcpy(aBytes.data(), "LASF", 4);
    aBytes[24] = 1; // version 1.2
    aBytes[25] = 2;
    std::memcpy(aBytes.data() + 26, "OTHER", 5);
    std::memcpy(aBytes.data() + 58, "SOFTWARE", 8);
    PutAt<std::uint16_t>(aBytes, 94, 227);
    // Point data starts at 281: the 227 header bytes plus the 54 bytes of one variable-length
    // record header, which the record count of 1 at offset 100 announces.
    PutAt<std::uint32_t>(aBytes, 96, 281);
    PutAt<std::uint32_t>(aBytes, 100, 1);
    aBytes[104] = byFormat;
    PutAt<std::uint16_t>(aBytes, 105, nLength);
    PutAt<std::uint32_t>(aBytes, 107, nPoints);
    // The x, y and z scale factors: a stored integer times 0.01 is the coordinate, so 123 means
    // 1.23.
    for (size_t nAt : {131, 139, 147})
        PutAt(aBytes, nAt, 0.01);
    // The maximum comes before the minimum for each axis. With no points the range is inverted,
    // maximum at -9999999 and minimum at 9999999, so that any ordinary coordinate replaces both.
    for (size_t nAt : {179, 195, 211})
        PutAt(aBytes, nAt, -9999999.0);
    for (size_t nAt : {187, 203, 219})
        PutAt(aBytes, nAt, 9999999.0);
    return aBytes;
}

// A file of another writer: the header, no variable-length records, and records of nLength bytes.
struct SForeignRecord
{
    std::int32_t aXYZ[3];
    std::uint16_t aRGB[3];
};

// Builds a complete file from the golden header by moving the point data to byte 227 and dropping
// the variable-length record. The bounds keep their inverted placeholders, so the tests that read
// these files also show that reading does not depend on them. nColourAt is the offset of the
// colour inside a record, and 0 means none, which is free for that use because x is stored there.
// A colour needs nColourAt + 6 <= nLength.
std::vector<unsigned char> ForeignFile(unsigned char byFormat, unsigned short nLength, unsigned int nColourAt,
                                       const std::vector<SForeignRecord>& aRecords, double dXOffset = 0.0)
{
    std::vector<unsigned char> aBytes = GoldenHeader(byFormat, nLength, static_cast<unsigned int>(aRecords.size()));
    PutAt<std::uint32_t>(aBytes, 96, 227);
    PutAt<std::uint32_t>(aBytes, 100, 0);
    // Just x gets the finer scale; y and z stay at 0.01, so a reader that applied one scale to the
    // three axes would give wrong values.
    PutAt(aBytes, 131, 0.001); // x in thousandths
    PutAt(aBytes, 155, dXOffset);
    for (const SForeignRecord& sRecord : aRecords) {
        // The filler is not zero, so a reader that takes its colour or the next point from the
        // wrong offset gets visible garbage instead of a plausible 0.
        std::vector<unsigned char> aRecord(nLength, 0x5A);
        std::memcpy(aRecord.data(), sRecord.aXYZ, sizeof(sRecord.aXYZ));
        if (nColourAt != 0)
            std::memcpy(aRecord.data() + nColourAt, sRecord.aRGB, sizeof(sRecord.aRGB));
        aBytes.insert(aBytes.end(), aRecord.begin(), aRecord.end());
    }
    return aBytes;
}

// Binds the shared point-cloud fixture to the LAS creator; m_pFile, m_sDir, Write and Fixture used
// below come from that base.
class LasFileTest : public CQmPointCloudFileTest<&CQmLasFile::CreateInstance>
{
};

TEST_F(LasFileTest, AFileWithoutPointsIsTheHeaderAndOneEmptyRecordHeader)
{
    struct SCase
    {
        int nType;
        unsigned char byFormat;
        unsigned short nLength;
    };
    // Format 1 records are written with 20 bytes, and format 2 adds three 16-bit colours: 20 + 6 =
    // 26.
    for (const SCase& sCase :
         {SCase{keResultDataType_3DPointF, 1, 20}, SCase{keResultDataType_PointXYZI, 1, 20},
          SCase{keResultDataType_PointXYZRGBA, 2, 26}, SCase{keResultDataType_PointXYZGray, 2, 26}}) {
        SCOPED_TRACE(sCase.nType);
        const std::string strPath = Write("empty.las", sCase.nType, {});
        std::vector<unsigned char> aExpected = GoldenHeader(sCase.byFormat, sCase.nLength, 0);
        // The 54 bytes after the public header are expected to be zero, and the file ends there.
        aExpected.resize(281, 0);
        EXPECT_EQ(QmReadBytes(strPath), aExpected);
        EXPECT_TRUE(CQmLasFile::IsSupportFile(strPath.c_str()));
        EXPECT_TRUE(QmReadAll(m_pFile, strPath, sCase.nType).aPoints.empty());
    }
}

TEST_F(LasFileTest, RecordsHoldHundredthsAndTheBoundsOfTheStoredValues)
{
    const std::vector<unsigned char> aFile =
        QmReadBytes(Write("one.las", keResultDataType_3DPointF, {{1.234, -5.678, 0.005, {}}, {-0.019, 2.0, 7.5, {}}}));
    // Two 20-byte records after byte 281 give 321 bytes, with the second record starting at 301.
    // This check also keeps the reads below inside the vector.
    ASSERT_EQ(aFile.size(), 281u + 2 * 20);
    EXPECT_EQ(TakeAt<std::uint32_t>(aFile, 107), 2u);
    EXPECT_EQ(TakeAt<std::int32_t>(aFile, 281), 123);
    EXPECT_EQ(TakeAt<std::int32_t>(aFile, 285), -567);
    EXPECT_EQ(TakeAt<std::int32_t>(aFile, 289), 0);
    EXPECT_EQ(TakeAt<std::int32_t>(aFile, 301), -1); // truncated toward zero
    // The first record's bytes 12 to 19, after its three coordinates, are zero.
    EXPECT_EQ(std::vector<unsigned char>(aFile.begin() + 293, aFile.begin() + 301), std::vector<unsigned char>(8, 0));
    // Bounds come from the stored integers and not from the input: 1.234 is stored as 123, so the
    // maximum is 123 * 0.01 and not 1.234. The comparison is exact, so the writer has to form the
    // product the same way; dividing by 100 could differ in the last bit.
    EXPECT_EQ(TakeAt<double>(aFile, 179), 123 * 0.01);  // max x
    EXPECT_EQ(TakeAt<double>(aFile, 187), -1 * 0.01);   // min x
    EXPECT_EQ(TakeAt<double>(aFile, 203), -567 * 0.01); // min y
    EXPECT_EQ(TakeAt<double>(aFile, 211), 750 * 0.01);  // max z

    const SQmReadBack sBack = QmReadAll(m_pFile, m_sDir.Path("one.las"), keResultDataType_3DPointF);
    ASSERT_EQ(sBack.aPoints.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(sBack.aPoints[0].x), 1.23f);
    EXPECT_FLOAT_EQ(static_cast<float>(sBack.aPoints[0].y), -5.67f);
    EXPECT_EQ(sBack.aPoints[0].z, 0.0);
}

TEST_F(LasFileTest, ColourLayoutsAreFormat2AndOthersFormat1)
{
    struct SCase
    {
        int nType;
        unsigned short nLength;
        std::vector<std::uint16_t> aRGB; // as stored
        unsigned int nReadWord;
    };
    // The fourth colour component, 40, has no place in the record and comes back as 0. The grey
    // layout repeats its level 10 in the three channels. For PointXYZI nothing is stored, and the
    // reader fills the word with ones.
    const SQmTestPoint sPoint{1, 2, 3, {10, 20, 30, 40}};
    const SCase aCases[] = {
        {keResultDataType_PointXYZRGBA, 26, {10, 20, 30}, QmRGBA(10, 20, 30, 0)},
        {keResultDataType_PointRGBA_D, 26, {10, 20, 30}, QmRGBA(10, 20, 30, 0)},
        {keResultDataType_PointXYZGray, 26, {10, 10, 10}, QmRGBA(10, 10, 10, 0)},
        {keResultDataType_PointXYZI, 20, {}, 0xFFFFFFFFu},
        {keResultDataType_3DPosition, 20, {}, 0},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.nType);
        const std::string strPath = Write("colour.las", sCase.nType, {sPoint});
        const std::vector<unsigned char> aFile = QmReadBytes(strPath);
        ASSERT_EQ(aFile.size(), 281u + sCase.nLength);
        for (size_t k = 0; k < sCase.aRGB.size(); ++k)
            EXPECT_EQ(TakeAt<std::uint16_t>(aFile, 281 + 20 + 2 * k), sCase.aRGB[k]);
        const SQmReadBack sBack = QmReadAll(m_pFile, strPath, sCase.nType);
        ASSERT_EQ(sBack.aWords.size(), 1u);
        EXPECT_EQ(sBack.aWords[0], sCase.nReadWord);
        EXPECT_EQ(sBack.aPoints[0].z, 3.0);
    }
}

TEST_F(LasFileTest, PointsComeInBatchesOf2048)
{
    const std::string strPath = Write("many.las", keResultDataType_PointXYZ, QmTestGrid(3000));
    // A batch holds at most 2048 points, so 3000 arrive as 2048 and then the remaining 952.
    EXPECT_EQ(QmReadAll(m_pFile, strPath, keResultDataType_PointXYZ).aBatches, (std::vector<int>{2048, 952}));
}

TEST_F(LasFileTest, ALineWithACoordinateThatCannotBeStoredIsNotWrittenAtAll)
{
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    const double dInf = std::numeric_limits<double>::infinity();
    struct SCase
    {
        int nType;
        SQmTestPoint sBad;
    };
    // Besides NaN and infinities, the limit is what a signed 32-bit integer holds after scaling.
    // For example 21474836.49 becomes 2147483649, two above the maximum 2147483647, and
    // -21474836.5 becomes -2147483650, two below the minimum.
    const SCase aCases[] = {
        {keResultDataType_3DPointF, {dNaN, 0, 0, {}}},
        {keResultDataType_3DPointF, {0, dInf, 0, {}}},
        {keResultDataType_3DPointF, {0, 0, 3.0e7, {}}},
        {keResultDataType_PointRGBA_D, {-21474836.5, 0, 0, {}}},
        {keResultDataType_PointRGBA_D, {21474836.49, 0, 0, {}}},
        {keResultDataType_3DPosition, {0, -dInf, 0, {}}},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.nType);
        const std::string strPath = m_sDir.Path("bad.las");
        ASSERT_EQ(m_pFile->Attach(strPath.c_str(), static_cast<EQmResultDataType>(sCase.nType), keFileAttach_Write),
                  keErrSuccess);
        const CQmTestCloud sGood(sCase.nType, {{1, 2, 3, {}}});
        // The bad point comes second on purpose: a writer that checked while writing would already
        // have stored 4, 5, 6 before it met the bad one.
        const CQmTestCloud sBad(sCase.nType, {{4, 5, 6, {}}, sCase.sBad});
        EXPECT_EQ(m_pFile->WriteLaserLine(sGood.Line()), keErrSuccess);
        EXPECT_EQ(m_pFile->WriteLaserLine(sBad.Line()), keErrInvalidParam);
        m_pFile->Detach();
        const std::vector<unsigned char> aFile = QmReadBytes(strPath);
        const unsigned int nLength = TakeAt<std::uint16_t>(aFile, 105);
        // One record in the file, a count of 1 and a maximum x of 1 instead of 4 show that the
        // refused line changed neither the data, nor the count, nor the bounds.
        EXPECT_EQ(aFile.size(), 281u + nLength);
        EXPECT_EQ(TakeAt<std::uint32_t>(aFile, 107), 1u);
        EXPECT_EQ(TakeAt<double>(aFile, 179), 1.0); // max x of the good line alone
        EXPECT_EQ(TakeAt<double>(aFile, 219), 3.0); // min z
    }
    // The largest hundredths that fit are stored.
    const std::string strEdge = Write("edge.las", keResultDataType_PointRGBA_D, {{21474836.475, -21474836.485, 0, {}}});
    // Truncation happens before the range matters: 21474836.475 scales to 2147483647.5, which
    // still becomes the largest integer. At the other end -2147483648.5 becomes the smallest,
    // written as -2147483647 - 1 because 2147483648 does not fit an int.
    EXPECT_EQ(TakeAt<std::int32_t>(QmReadBytes(strEdge), 281), 2147483647);
    EXPECT_EQ(TakeAt<std::int32_t>(QmReadBytes(strEdge), 285), -2147483647 - 1);
}

TEST_F(LasFileTest, FilesOfOtherWritersReadByTheirRecordLength)
{
    struct SCase
    {
        const char* szName;
        std::vector<unsigned char> aBytes;
        std::vector<unsigned int> aWords; // read as layout 3
    };
    // The first colour has channels above 255, so its high bytes are taken and 0x0080 turns into
    // 0. The second stays within 255 and is used as it is. In the third one large channel, 0x0300,
    // is enough to reduce the other two, 1 and 2, to 0.
    const std::vector<SForeignRecord> aRecords = {{{1500, 2000, -3000}, {0x1234, 0xFF00, 0x0080}},
                                                  {{-250, 0, 1}, {12, 34, 255}},
                                                  {{0, 0, 0}, {0x0001, 0x0002, 0x0300}}};
    const SCase aCases[] = {
        // The published 28-byte format 1, with the GPS time after the 20 bytes.
        {"standard1.las", ForeignFile(1, 28, 0, aRecords), {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        // 16-bit colours: a point with a channel above 255 takes the high bytes of all three.
        {"colour16.las",
         ForeignFile(2, 26, 20, aRecords),
         {QmRGBA(0x12, 0xFF, 0x00, 0), QmRGBA(12, 34, 255, 0), QmRGBA(0, 0, 3, 0)}},
        {"format3.las",
         ForeignFile(3, 34, 28, aRecords),
         {QmRGBA(0x12, 0xFF, 0x00, 0), QmRGBA(12, 34, 255, 0), QmRGBA(0, 0, 3, 0)}},
        // Records with extra bytes at their end are stepped over whole.
        {"longer2.las",
         ForeignFile(2, 40, 20, aRecords),
         {QmRGBA(0x12, 0xFF, 0x00, 0), QmRGBA(12, 34, 255, 0), QmRGBA(0, 0, 3, 0)}},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        const std::string strPath = Fixture(sCase.szName, sCase.aBytes);
        EXPECT_TRUE(CQmLasFile::IsSupportFile(strPath.c_str()));
        const SQmReadBack sBack = QmReadAll(m_pFile, strPath, keResultDataType_PointXYZRGBA);
        ASSERT_EQ(sBack.aPoints.size(), 3u);
        EXPECT_FLOAT_EQ(static_cast<float>(sBack.aPoints[0].x), 1.5f);
        EXPECT_FLOAT_EQ(static_cast<float>(sBack.aPoints[0].z), -30.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(sBack.aPoints[1].x), -0.25f);
        EXPECT_EQ(sBack.aWords, sCase.aWords);
    }
    // Offsets are added; layout 4 takes the red level as its grey.
    const std::string strOffset = Fixture("offset.las", ForeignFile(2, 26, 20, aRecords, 1000.0));
    // The second point's x is -250 * 0.001 + 1000 = 999.75, which shows that the offset is added
    // after scaling.
    EXPECT_EQ(QmReadAll(m_pFile, strOffset, keResultDataType_PointRGBA_D).aPoints[1].x, 999.75);
    EXPECT_EQ(QmReadAll(m_pFile, strOffset, keResultDataType_PointXYZGray).aWords[1] & 0xFFu, 12u);
}

TEST_F(LasFileTest, FormatsOtherThan1To3ReadNoPoints)
{
    // The body stays a valid format 2 file and just the format byte changes, so the refusal can
    // come from nothing else. Attach still succeeds; a caller learns of the format from the
    // missing points or from IsSupportFile.
    for (unsigned char byFormat : {0, 4, 6}) {
        // The cast makes the trace print a number instead of a character.
        SCOPED_TRACE(static_cast<int>(byFormat));
        std::vector<unsigned char> aBytes = ForeignFile(2, 26, 20, {{{1, 2, 3}, {}}});
        aBytes[104] = byFormat;
        const std::string strPath = Fixture("format.las", aBytes);
        EXPECT_FALSE(CQmLasFile::IsSupportFile(strPath.c_str()));
        const SQmReadBack sBack = QmReadAll(m_pFile, strPath, keResultDataType_3DPointF);
        EXPECT_EQ(sBack.nAttach, keErrSuccess);
        EXPECT_TRUE(sBack.aPoints.empty());
    }
    EXPECT_FALSE(CQmLasFile::IsSupportFile(Fixture("short.las", std::vector<unsigned char>(226, 0)).c_str()));
}

TEST_F(LasFileTest, WritingAnUnknownLayoutIsRefusedBeforeTheFileIsMade)
{
    const std::string strPath = m_sDir.Path("unknown.las");
    EXPECT_EQ(m_pFile->Attach(strPath.c_str(), static_cast<EQmResultDataType>(7), keFileAttach_Write),
              keErrUnsupportedPointType);
    // Opening for writing would create the file or empty an existing one, so the layout has to be
    // checked before the path is touched.
    EXPECT_FALSE(std::filesystem::exists(strPath));
    const unsigned char byOne = 1;
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_BinaryData, &byOne, 1), keErrFileParamNotSupport);
}

TEST_F(LasFileTest, AFileCutAnywhereGivesFewerPoints)
{
    // Four 26-byte records give a whole file of 281 + 104 = 385 bytes to cut.
    const std::string strPath = Write("whole.las", keResultDataType_PointXYZRGBA, QmTestGrid(4));
    QmExpectEveryCutReadsFewer(CQmLasFile::CreateInstance, strPath, m_sDir.Path("cut.las"),
                               keResultDataType_PointXYZRGBA, false);
}

} // namespace
