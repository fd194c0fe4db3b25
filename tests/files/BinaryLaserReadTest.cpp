// Reading binary laser-line files built by hand: the conversions between
// layouts, and files that are cut short, altered or forged.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BinaryLaserTestData.h"
#include "CQmBinaryLaserFile.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "QmTestFiles.h"
#include "SQmKPImagePositions.h"
#include "SQmKPPointRecords.h"

namespace {

constexpr int c_nPoints = 3;

// The fixture feeds the reader files built in memory. AttachBytes stores the bytes under one fixed
// name and attaches them, and ReadAll then drains the reader into copies that stay comparable
// after it has moved on.
class BinaryLaserReadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(CQmBinaryLaserFile::CreateInstance(&m_pFile)); }
    void TearDown() override { QmSafeRelease(&m_pFile); }

    std::string Store(const std::vector<unsigned char>& aBytes)
    {
        const std::string szPath = m_sDir.Path("read.bin");
        QmWriteBytes(szPath, aBytes);
        return szPath;
    }

    int AttachBytes(const std::vector<unsigned char>& aBytes, int nType)
    {
        // Detach comes first because Store rewrites the file that an earlier round may still have
        // open, and because an attached object refuses another Attach. The result code is returned
        // unchecked, as several tests expect a refusal.
        m_pFile->Detach();
        return m_pFile->Attach(Store(aBytes).c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Read);
    }

    // The lines the reader hands out before its first null.
    std::vector<SQmTestLine> ReadAll(int nType)
    {
        // nType must be the layout requested in Attach, not the stored one: the arrays arrive
        // converted, and their byte lengths follow from the requested record sizes.
        std::vector<SQmTestLine> aLines;
        int nValid = 0;
        while (const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid)) {
            SQmTestLine sLine;
            sLine.nCount = pLine->nPointCount;
            sLine.bPoints = pLine->p3DPoint != nullptr;
            sLine.b2D = pLine->p2DPoint != nullptr;
            sLine.dAttr1 = pLine->dAttr1;
            sLine.dAttr2 = pLine->dAttr2;
            sLine.nAttr3 = pLine->nAttr3;
            sLine.nTimeStamp = pLine->nTimeStamp;
            sLine.nAttr4 = pLine->nAttr4;
            const size_t nCount = pLine->nPointCount > 0 ? static_cast<size_t>(pLine->nPointCount) : 0;
            if (sLine.bPoints)
                sLine.aPoints.assign(pLine->p3DPoint, pLine->p3DPoint + nCount * QmTestPointSize(nType));
            if (sLine.b2D)
                sLine.a2D.assign(pLine->p2DPoint, pLine->p2DPoint + nCount * QmTest2DSize(nType));
            aLines.push_back(sLine);
        }
        // The end stays the end.
        EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
        return aLines;
    }

    CQmTempDir m_sDir;
    IQmLaserFile* m_pFile = nullptr;
};

// Compares a line from ReadAll with the line that was stored. A stored count of 0 means that both
// arrays must be absent, whatever the flags say. An absent array is left out of the byte
// comparison, because the written line may still hold bytes for it after its flag was cleared.
bool SameLine(const SQmTestLine& sRead, const SQmTestLine& sWritten)
{
    const bool bPoints = sWritten.nCount > 0 && sWritten.bPoints;
    const bool b2D = sWritten.nCount > 0 && sWritten.b2D;
    return sRead.nCount == sWritten.nCount && sRead.dAttr1 == sWritten.dAttr1 && sRead.dAttr2 == sWritten.dAttr2 &&
           sRead.nAttr3 == sWritten.nAttr3 && sRead.nTimeStamp == sWritten.nTimeStamp &&
           sRead.nAttr4 == sWritten.nAttr4 && sRead.bPoints == bPoints && sRead.b2D == b2D &&
           (!bPoints || sRead.aPoints == sWritten.aPoints) && (!b2D || sRead.a2D == sWritten.a2D);
}

// ---- conversions ----

// Coordinates that a float holds exactly, except where the stored layout has
// doubles: there the narrowing to float is part of what is checked.
double CoordX(int i, bool bDouble)
{
    return bDouble ? 1.1 + i : 1.5 + i;
}
double CoordY(int i, bool bDouble)
{
    return bDouble ? -2.2 * (i + 1) : -2.25 * i;
}
double CoordZ(int i, bool bDouble)
{
    // The double value also tests large numbers: 1e10 / 3 is about 3333333333.33, where
    // neighbouring floats are 256 apart, so narrowing gives 3333333248 for all three points.
    return bDouble ? 1e10 / 3 + i : 100.125 + i;
}
unsigned int Colour(int i)
{
    return 0x11223344u + static_cast<unsigned int>(i);
}
SQmKP2DLRPoint ImagePositions(int i)
{
    // Four different numbers per point, {10, 20} and {30, 40} for the first, so that a swap of the
    // two positions or of their coordinates is noticed.
    return {{10 + i, 20 + i}, {30 + i, 40 + i}};
}

template <typename T>
void Append(std::vector<unsigned char>& aBytes, const T& sRecord)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&sRecord);
    aBytes.insert(aBytes.end(), p, p + sizeof(T));
}

// Serves layouts 2, 3 and 4, which share the shape of three floats and one word. What the word
// means is left to TPoint.
template <typename TPoint>
TPoint FloatPoint(int i, unsigned int nWord)
{
    return {static_cast<float>(CoordX(i, false)), static_cast<float>(CoordY(i, false)),
            static_cast<float>(CoordZ(i, false)), nWord};
}

// Builds a line with known contents in one stored layout. QmTestLine supplies the count and the
// attributes; its arrays are then replaced by records from the Coord, Colour and ImagePositions
// functions, from which ExpectedLine can compute the converted values again.
SQmTestLine StoredLine(int nType)
{
    SQmTestLine sLine = QmTestLine(nType, c_nPoints, 5);
    sLine.aPoints.clear();
    sLine.a2D.clear();
    for (int i = 0; i < c_nPoints; ++i) {
        switch (nType) {
        case 0: {
            SQmKP3DPosition s{};
            // Stored indexes start at 100 and 200, unlike the 0, 1, 2 that a conversion hands out,
            // so a reader that renumbered records already in layout 0 would fail.
            s.nPointIdx = 100 + i;
            s.s3DPoint = {CoordX(i, true), CoordY(i, true), CoordZ(i, true)};
            Append(sLine.aPoints, s);
            Append(sLine.a2D, SQmKP2DPosition{200 + i, ImagePositions(i)});
            // Layout 0 has its own indexed record for image positions, already added, so continue
            // skips the plain one that the other layouts append after the switch.
            continue;
        }
        case 1:
            Append(sLine.aPoints,
                   SQmKP3DPointF{static_cast<float>(CoordX(i, false)), static_cast<float>(CoordY(i, false)),
                                 static_cast<float>(CoordZ(i, false))});
            break;
        case 2:
            Append(sLine.aPoints, FloatPoint<SQmKPPointXYZ>(i, 0x11));
            break;
        case 3:
            Append(sLine.aPoints, FloatPoint<SQmKPPointXYZRGBA>(i, Colour(i)));
            break;
        case 4:
            Append(sLine.aPoints, FloatPoint<SQmKPPointXYZGray>(i, 0x80u + i));
            break;
        case 5: {
            SQmKPPointXYZI s{};
            s.x = static_cast<float>(CoordX(i, false));
            s.y = static_cast<float>(CoordY(i, false));
            s.z = static_cast<float>(CoordZ(i, false));
            s.nRGBA = Colour(i);
            s.fIntensity = 0.5f + i;
            Append(sLine.aPoints, s);
            break;
        }
        case 6: {
            SQmKPPointRGBA_D s{};
            s.x = CoordX(i, true);
            s.y = CoordY(i, true);
            s.z = CoordZ(i, true);
            s.nRGBA = Colour(i);
            Append(sLine.aPoints, s);
            break;
        }
        }
        Append(sLine.a2D, ImagePositions(i));
    }
    return sLine;
}

// What the reader must hand out for a line stored in one layout and
// requested in another.
SQmTestLine ExpectedLine(int nStored, int nRequested)
{
    // Equal layouts, and pairs within 2, 3 and 4, pass through as stored bytes; a stored layout 2
    // read as 3 therefore shows its word 0x11 as the colour. Other pairs are rebuilt as layout 0
    // with indexes from 0, or as layout 3. The test calls this function just for pairs that can be
    // delivered, so the last branch needs no layout but 3.
    const SQmTestLine sStored = StoredLine(nStored);
    const bool bSameShape = nStored >= 2 && nStored <= 4 && nRequested >= 2 && nRequested <= 4;
    if (nStored == nRequested || bSameShape)
        return sStored;
    const bool bDouble = nStored == 0 || nStored == 6;
    SQmTestLine sLine = sStored;
    sLine.aPoints.clear();
    sLine.a2D.clear();
    for (int i = 0; i < c_nPoints; ++i) {
        // Both branches end as double, but a coordinate stored as float has been rounded already,
        // so x, y and z equal what the reader finds in the file.
        const double x = bDouble ? CoordX(i, true) : static_cast<float>(CoordX(i, false));
        const double y = bDouble ? CoordY(i, true) : static_cast<float>(CoordY(i, false));
        const double z = bDouble ? CoordZ(i, true) : static_cast<float>(CoordZ(i, false));
        if (nRequested == 0) {
            SQmKP3DPosition s{};
            s.nPointIdx = i;
            s.s3DPoint = {x, y, z};
            Append(sLine.aPoints, s);
            Append(sLine.a2D, SQmKP2DPosition{i, ImagePositions(i)});
        } else {
            // Colour survives from layout 6 alone. Layout 5 stores one too, but its converted
            // points carry 0.
            Append(sLine.aPoints, SQmKPPointXYZRGBA{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                                                    nStored == 6 ? Colour(i) : 0u});
            Append(sLine.a2D, ImagePositions(i));
        }
    }
    return sLine;
}

// Converted position records have padding that carries no meaning: compare
// them field by field.
void ExpectSamePoints(const std::vector<unsigned char>& aRead, const std::vector<unsigned char>& aExpected,
                      bool bFieldWise)
{
    ASSERT_EQ(aRead.size(), aExpected.size());
    if (!bFieldWise) {
        EXPECT_EQ(aRead, aExpected);
        return;
    }
    for (size_t i = 0; i < aRead.size() / sizeof(SQmKP3DPosition); ++i) {
        SQmKP3DPosition sRead;
        SQmKP3DPosition sExpected;
        std::memcpy(&sRead, aRead.data() + i * sizeof(sRead), sizeof(sRead));
        std::memcpy(&sExpected, aExpected.data() + i * sizeof(sExpected), sizeof(sExpected));
        EXPECT_EQ(sRead.nPointIdx, sExpected.nPointIdx);
        EXPECT_EQ(sRead.s3DPoint.x, sExpected.s3DPoint.x);
        EXPECT_EQ(sRead.s3DPoint.y, sExpected.s3DPoint.y);
        EXPECT_EQ(sRead.s3DPoint.z, sExpected.s3DPoint.z);
    }
}

// Runs over all 7 * 7 pairs of stored and requested layout. Of these 49 pairs 23 can be delivered:
// layouts 0 and 3 from any stored one, the stored layout itself, and the pairs within 2 to 4.
class BinaryLaserConversionTest : public BinaryLaserReadTest, public ::testing::WithParamInterface<std::tuple<int, int>>
{
};

TEST_P(BinaryLaserConversionTest, RequestedLayoutIsDeliveredOrRefused)
{
    const int nStored = std::get<0>(GetParam());
    const int nRequested = std::get<1>(GetParam());
    SQmTestLine sPointsOnly = StoredLine(nStored);
    sPointsOnly.b2D = false;
    SQmTestLine s2DOnly = StoredLine(nStored);
    s2DOnly.bPoints = false;
    const std::vector<SQmTestLine> aStored = {StoredLine(nStored), QmTestLine(nStored, 0, 1), sPointsOnly, s2DOnly};
    CQmByteBuilder sLineData;
    for (const SQmTestLine& sLine : aStored)
        sLineData.Raw(QmTestRecord(sLine));

    const bool bDeliverable = nStored == nRequested || nRequested == 0 || nRequested == 3 ||
                              (nStored >= 2 && nStored <= 4 && nRequested >= 2 && nRequested <= 4);
    const int nResult = AttachBytes(QmTestFile(nStored, 0.0, 4, sLineData.Bytes()), nRequested);
    if (!bDeliverable) {
        EXPECT_EQ(nResult, keErrUnknown);
        int nValid = 0;
        EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
        return;
    }
    ASSERT_EQ(nResult, keErrSuccess);
    const std::vector<SQmTestLine> aRead = ReadAll(nRequested);
    ASSERT_EQ(aRead.size(), 4u);

    const SQmTestLine sExpected = ExpectedLine(nStored, nRequested);
    // Layout 0 read as layout 0 passes through with its padding, so its bytes can be compared;
    // layout 0 built by conversion needs the comparison by field.
    const bool bFieldWise = nRequested == 0 && nStored != 0;
    ExpectSamePoints(aRead[0].aPoints, sExpected.aPoints, bFieldWise);
    EXPECT_EQ(aRead[0].a2D, sExpected.a2D);
    EXPECT_TRUE(aRead[0].bPoints && aRead[0].b2D);
    EXPECT_EQ(aRead[0].nAttr3, aStored[0].nAttr3);
    EXPECT_TRUE(SameLine(aRead[1], aStored[1]));
    // Only an array that is present is converted; an absent one stays null.
    EXPECT_TRUE(aRead[2].bPoints);
    EXPECT_FALSE(aRead[2].b2D);
    ExpectSamePoints(aRead[2].aPoints, sExpected.aPoints, bFieldWise);
    EXPECT_FALSE(aRead[3].bPoints);
    EXPECT_TRUE(aRead[3].b2D);
    EXPECT_EQ(aRead[3].a2D, sExpected.a2D);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, BinaryLaserConversionTest,
                         ::testing::Combine(::testing::Range(0, 7), ::testing::Range(0, 7)));

// ---- damaged files ----

std::vector<SQmTestLine> ThreeLines()
{
    // In layout 1 the two-point record takes 102 bytes. The empty line takes 44, as it ends after
    // its header, and the last takes 44 + 1 + 1 + 3 * 16 = 94, its points flag being 0. The
    // records therefore end at 102, 146 and 240.
    std::vector<SQmTestLine> aLines = {QmTestLine(1, 2, 1), QmTestLine(1, 0, 2), QmTestLine(1, 3, 3)};
    aLines[2].bPoints = false;
    return aLines;
}

std::vector<unsigned char> LineData(const std::vector<SQmTestLine>& aLines)
{
    CQmByteBuilder sLineData;
    for (const SQmTestLine& sLine : aLines)
        sLineData.Raw(QmTestRecord(sLine));
    return sLineData.Bytes();
}

TEST_F(BinaryLaserReadTest, FileCutAnywhereIsRefused)
{
    // nCut goes from an empty file to one byte short. The trailer closes the file, so each cut
    // damages it at least, and which of the two codes comes back depends on where the cut falls.
    const std::vector<unsigned char> aWhole = QmTestFile(1, 0.0, 3, LineData(ThreeLines()));
    for (size_t nCut = 0; nCut < aWhole.size(); ++nCut) {
        SCOPED_TRACE(nCut);
        const std::vector<unsigned char> aCut(aWhole.begin(), aWhole.begin() + static_cast<long>(nCut));
        const int nResult = AttachBytes(aCut, 1);
        EXPECT_TRUE(nResult == keErrFileGUIDShort || nResult == keErrFileGUIDMismatch) << nResult;
        EXPECT_FALSE(CQmBinaryLaserFile::IsSupportFile(m_sDir.Path("read.bin").c_str()));
        int nValid = 0;
        EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    }
    // The refusals left the object unattached.
    ASSERT_EQ(AttachBytes(aWhole, 1), keErrSuccess);
    EXPECT_EQ(ReadAll(1).size(), 3u);
}

TEST_F(BinaryLaserReadTest, LineDataCutAnywhereEndsWithTheLastWholeLine)
{
    const std::vector<SQmTestLine> aLines = ThreeLines();
    const std::vector<unsigned char> aLineData = LineData(aLines);
    std::vector<size_t> aRecordEnds;
    size_t nEnd = 0;
    for (const SQmTestLine& sLine : aLines)
        aRecordEnds.push_back(nEnd += QmTestRecord(sLine).size());

    for (size_t nCut = 0; nCut <= aLineData.size(); ++nCut) {
        SCOPED_TRACE(nCut);
        // A sound frame around cut line data that still claims three lines.
        const std::vector<unsigned char> aCut(aLineData.begin(), aLineData.begin() + static_cast<long>(nCut));
        // QmTestFile builds head and trailer to suit the cut data, so Attach succeeds and
        // ReadLaserLine itself must notice that a record is incomplete.
        ASSERT_EQ(AttachBytes(QmTestFile(1, 0.0, 3, aCut), 1), keErrSuccess);
        const std::vector<SQmTestLine> aRead = ReadAll(1);
        size_t nWhole = 0;
        // Counts the records that lie fully inside the cut. With ends at 102, 146 and 240, a cut
        // at 145 leaves one line and a cut at 146 leaves two.
        while (nWhole < aRecordEnds.size() && aRecordEnds[nWhole] <= nCut)
            ++nWhole;
        ASSERT_EQ(aRead.size(), nWhole);
        for (size_t i = 0; i < nWhole; ++i)
            EXPECT_TRUE(SameLine(aRead[i], aLines[i])) << i;
    }
}

TEST_F(BinaryLaserReadTest, CountsBeyondTheRecordsNeverReachTheTrailer)
{
    const std::vector<unsigned char> aLineData = LineData(ThreeLines());
    struct
    {
        const char* szName;
        unsigned int nLineCount;
        unsigned int nLineDataLength; // 0: the true length
    } const aCases[] = {
        {"line count above the records", 5, 0},
        {"largest line count", 0xFFFFFFFFu, 0},
        {"line data running into the trailer", 4, static_cast<unsigned int>(aLineData.size() + 38)},
        {"line data running past the file", 4, 0xFFFFFF00u},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        std::vector<unsigned char> aFile = QmTestFile(1, 0.0, sCase.nLineCount, aLineData);
        // 55 is the offset of the line data length in the head. The false length reaches over the
        // 38 bytes of the trailer or past the file, yet the reader must stop after three lines.
        if (sCase.nLineDataLength != 0)
            QmTestPatch(aFile, 55, sCase.nLineDataLength);
        ASSERT_EQ(AttachBytes(aFile, 1), keErrSuccess);
        EXPECT_EQ(ReadAll(1).size(), 3u);
    }
}

TEST_F(BinaryLaserReadTest, AlteredSignatureIsAMismatch)
{
    const std::vector<unsigned char> aWhole = QmTestFile(1, 0.0, 3, LineData(ThreeLines()));
    // First, inner and last byte of the 38-byte head signature, then first and last byte of the
    // trailer's: the comparison has to cover the full length at both ends.
    for (size_t nAt : {size_t{0}, size_t{17}, size_t{37}, aWhole.size() - 38, aWhole.size() - 1}) {
        SCOPED_TRACE(nAt);
        std::vector<unsigned char> aAltered = aWhole;
        aAltered[nAt] ^= 0x20;
        EXPECT_EQ(AttachBytes(aAltered, 1), keErrFileGUIDMismatch);
        EXPECT_FALSE(CQmBinaryLaserFile::IsSupportFile(m_sDir.Path("read.bin").c_str()));
    }
}

TEST_F(BinaryLaserReadTest, ForgedTrailerDistanceFindsNoTrailer)
{
    const std::vector<unsigned char> aWhole = QmTestFile(1, 0.0, 3, LineData(ThreeLines()));
    // The reader looks for the trailer at 43 + distance. Fewer than 38 bytes left from there give
    // the short code, as with nSize - 43 - 37, where 37 remain. Distances 0 and 10 lead to offsets
    // 43 and 53, where enough bytes follow but form no signature.
    const unsigned int nSize = static_cast<unsigned int>(aWhole.size());
    struct
    {
        const char* szName;
        unsigned int nDistance;
        int nExpected;
    } const aCases[] = {
        // 43 + distance wraps to 0 in 32 bits, where the head signature stands.
        {"wraps onto the head", 0xFFFFFFFFu - 42, keErrFileGUIDShort},
        {"largest", 0xFFFFFFFFu, keErrFileGUIDShort},
        {"past the end", nSize, keErrFileGUIDShort},
        {"trailer cut by one byte", nSize - 43 - 37, keErrFileGUIDShort},
        {"into the head fields", 0, keErrFileGUIDMismatch},
        {"into the line data", 10, keErrFileGUIDMismatch},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        std::vector<unsigned char> aForged = aWhole;
        QmTestPatch(aForged, 39, sCase.nDistance);
        EXPECT_EQ(AttachBytes(aForged, 1), sCase.nExpected);
        EXPECT_FALSE(CQmBinaryLaserFile::IsSupportFile(m_sDir.Path("read.bin").c_str()));
    }
}

TEST_F(BinaryLaserReadTest, StoredLayoutWithoutRecordSizesIsRefused)
{
    for (int nStored : {-1, 7, 0x7FFFFFFF}) {
        // Each known stored layout can be read as 0 and as 3, so the refusal must come from the
        // stored value.
        for (int nRequested : {0, 3}) {
            SCOPED_TRACE(testing::Message() << nStored << " as " << nRequested);
            EXPECT_EQ(AttachBytes(QmTestFile(nStored, 0.0, 1, QmTestRecord(QmTestLine(1, 2, 1))), nRequested),
                      keErrUnknown);
            int nValid = 0;
            EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
        }
    }
}

TEST_F(BinaryLaserReadTest, BrokenRecordsEndTheData)
{
    const SQmTestLine sFirst = QmTestLine(1, 2, 1);
    const SQmTestLine sSecond = QmTestLine(1, 2, 2);
    const std::vector<unsigned char> aFirst = QmTestRecord(sFirst);
    // The patched fields open the record: the header length at 0 and the point count at 4. With a
    // count of 3 the points take 36 bytes instead of 24, the next flag is read at 81 among the
    // image positions, and 20 bytes remain where three records need 48.
    struct
    {
        const char* szName;
        size_t nAt;          // offset in the second record
        unsigned int nValue; // written there
    } const aCases[] = {
        {"header length below 40", 0, 39},
        {"header length past the line data", 0, 0xFFFFFFF0u},
        {"point count beyond the bytes present", 4, 0x7FFFFFFFu},
        {"point count just one above", 4, 3},
        // 2^30 records of 12 and of 16 bytes: sizes that wrap to 0 in 32 bits.
        {"point count whose array sizes wrap to zero", 4, 0x40000000u},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        std::vector<unsigned char> aSecond = QmTestRecord(sSecond);
        QmTestPatch(aSecond, sCase.nAt, sCase.nValue);
        std::vector<unsigned char> aLineData = aFirst;
        aLineData.insert(aLineData.end(), aSecond.begin(), aSecond.end());
        ASSERT_EQ(AttachBytes(QmTestFile(1, 0.0, 2, aLineData), 1), keErrSuccess);
        // The first line, then null: never the first line's arrays again.
        const std::vector<SQmTestLine> aRead = ReadAll(1);
        ASSERT_EQ(aRead.size(), 1u);
        EXPECT_TRUE(SameLine(aRead[0], sFirst));
    }
}

// Keeps the reads of the arrays from being optimised away.
volatile unsigned int g_nSink = 0;

TEST_F(BinaryLaserReadTest, AnySingleByteAlteredIsReadSafely)
{
    // Every byte of a small file set to a few values: whatever the reader
    // makes of it, each array it hands out must hold its whole count of
    // records inside memory it owns (the address sanitizer checks each byte),
    // and it never hands out more lines than the head claims.
    std::vector<SQmTestLine> aLines = ThreeLines();
    aLines.push_back(QmTestLine(1, 1, 4));
    const std::vector<unsigned char> aWhole = QmTestFile(1, 0.0, 4, LineData(aLines));
    for (size_t nAt = 0; nAt < aWhole.size(); ++nAt) {
        // 0x00 and 0xFF may equal the byte already there; flipping the top bit gives a value that
        // surely differs. The file has 440 bytes, so 1320 versions of it are tried.
        for (const unsigned char byValue : {0x00, 0xFF, aWhole[nAt] ^ 0x80}) {
            SCOPED_TRACE(testing::Message() << "byte " << nAt << " = " << int{byValue});
            std::vector<unsigned char> aAltered = aWhole;
            aAltered[nAt] = byValue;
            QmWriteBytes(m_sDir.Path("read.bin"), aAltered);
            unsigned int nClaimed = 0;
            // The claim is taken from the altered bytes, since the altered byte may be part of the
            // line count at 72.
            std::memcpy(&nClaimed, aAltered.data() + 72, sizeof(nClaimed));
            // Layout 1 is delivered as stored, while 0 and 3 send the same damage through the
            // conversions, whose output records have other sizes.
            for (int nRequested : {1, 0, 3}) {
                m_pFile->Detach();
                if (m_pFile->Attach(m_sDir.Path("read.bin").c_str(), static_cast<EQmResultDataType>(nRequested),
                                    keFileAttach_Read) != keErrSuccess)
                    continue;
                unsigned int nLines = 0;
                unsigned int nSum = 0;
                int nValid = 0;
                while (const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid)) {
                    // The index before the increment must stay below the claim: with 4 claimed, 0
                    // to 3 pass and a fifth line fails.
                    ASSERT_LT(nLines++, nClaimed);
                    const size_t nCount = pLine->nPointCount > 0 ? static_cast<size_t>(pLine->nPointCount) : 0;
                    // Reads the whole length that the count promises, in the requested record
                    // size, so an array that is too short is touched past its end.
                    for (size_t i = 0; pLine->p3DPoint != nullptr && i < nCount * QmTestPointSize(nRequested); ++i)
                        nSum += pLine->p3DPoint[i];
                    for (size_t i = 0; pLine->p2DPoint != nullptr && i < nCount * QmTest2DSize(nRequested); ++i)
                        nSum += pLine->p2DPoint[i];
                }
                EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
                g_nSink = nSum;
            }
        }
    }
}

TEST_F(BinaryLaserReadTest, RecordsThatAreOddButWholeAreRead)
{
    // A longer header: the reader skips the fields it does not know.
    const SQmTestLine sLine = QmTestLine(1, 2, 1);
    std::vector<unsigned char> aLonger = QmTestRecord(sLine);
    QmTestPatch(aLonger, 0, 48u);
    // The length at 0 does not count its own 4 bytes: the known fields end at 4 + 40 = 44, so the
    // 8 added bytes go in there, match the new length of 48 and push the first array flag to 52.
    aLonger.insert(aLonger.begin() + 44, 8, 0xEE);
    // A count without arrays: nothing to read or convert.
    SQmTestLine sHuge = QmTestLine(1, 0, 2);
    std::vector<unsigned char> aHuge = QmTestRecord(sHuge);
    // A record with a count of 0 ends after its header. With the count raised the reader expects
    // the two has-array flags, which are added as 0; the count itself needs no memory and is
    // handed out as it is.
    QmTestPatch(aHuge, 4, 0x7FFFFFFF);
    aHuge.push_back(0);
    aHuge.push_back(0);
    // Any non-zero has-array byte means present.
    std::vector<unsigned char> aFlag2 = QmTestRecord(sLine);
    aFlag2[44] = 2;
    std::vector<unsigned char> aLineData = aLonger;
    aLineData.insert(aLineData.end(), aHuge.begin(), aHuge.end());
    aLineData.insert(aLineData.end(), aFlag2.begin(), aFlag2.end());

    for (int nRequested : {1, 0, 3}) {
        SCOPED_TRACE(nRequested);
        ASSERT_EQ(AttachBytes(QmTestFile(1, 0.0, 3, aLineData), nRequested), keErrSuccess);
        int nValid = 0;
        const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->nPointCount, 2);
        EXPECT_EQ(pLine->nTimeStamp, sLine.nTimeStamp);
        ASSERT_NE(pLine->p3DPoint, nullptr);
        if (nRequested == 1) {
            EXPECT_EQ(0, std::memcmp(pLine->p3DPoint, sLine.aPoints.data(), sLine.aPoints.size()));
        }
        pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->nPointCount, 0x7FFFFFFF);
        EXPECT_EQ(pLine->p3DPoint, nullptr);
        EXPECT_EQ(pLine->p2DPoint, nullptr);
        pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        EXPECT_NE(pLine->p3DPoint, nullptr);
        EXPECT_NE(pLine->p2DPoint, nullptr);
        EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    }
}

TEST_F(BinaryLaserReadTest, LargeLinesGrowTheBuffersAndSmallOnesReuseThem)
{
    // The middle line needs far larger buffers than the first, and the last fits in what is then
    // there. ReadAll copies the lines, so they can be compared after the reader has moved on.
    const std::vector<SQmTestLine> aLines = {QmTestLine(6, 5, 1), QmTestLine(6, 5000, 2), QmTestLine(6, 7, 3)};
    ASSERT_EQ(AttachBytes(QmTestFile(6, 0.0, 3, LineData(aLines)), 6), keErrSuccess);
    const std::vector<SQmTestLine> aRead = ReadAll(6);
    ASSERT_EQ(aRead.size(), 3u);
    for (size_t i = 0; i < aRead.size(); ++i)
        EXPECT_TRUE(SameLine(aRead[i], aLines[i])) << i;

    ASSERT_EQ(AttachBytes(QmTestFile(6, 0.0, 3, LineData(aLines)), 0), keErrSuccess);
    int nValid = 0;
    for (const SQmTestLine& sLine : aLines) {
        const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        ASSERT_EQ(pLine->nPointCount, sLine.nCount);
        const auto* pPositions = reinterpret_cast<const SQmKP3DPosition*>(pLine->p3DPoint);
        const auto* p2D = reinterpret_cast<const SQmKP2DPosition*>(pLine->p2DPoint);
        // The conversion numbers points from 0 in each line, so the last indexes are 4, 4999 and
        // 6. Checking the last record shows that the conversion ran to the end of the line.
        EXPECT_EQ(pPositions[sLine.nCount - 1].nPointIdx, sLine.nCount - 1);
        EXPECT_EQ(p2D[sLine.nCount - 1].nPointIdx, sLine.nCount - 1);
    }
}

} // namespace
