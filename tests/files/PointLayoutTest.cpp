// The point-layout table read against the records of include/, and the
// conversions between layouts.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "files/QmPointLayout.h"

namespace {

// One record per layout, filled through its own struct.
struct SLayoutCase
{
    EQmResultDataType eType;
    // The expected bytes of the whole record, padding included, as written records are compared
    // with it byte for byte.
    std::vector<unsigned char> aRecord;
    SQmKP3DPoint sPoint;
    unsigned int nWord; // 0 where the layout has none
    float fIntensity;   // 0 where the layout has none
    // Follows the layout, not just the word: grey repeats its level three times, and PointXYZ
    // gives black although its word is 5.
    SQmPointColour sColour;
    int nIndex; // -1 where the layout has none
};

// TRecord must be trivially copyable, since its memory is copied as it stands.
template <typename TRecord>
std::vector<unsigned char> _Bytes(const TRecord& sRecord)
{
    std::vector<unsigned char> aBytes(sizeof(TRecord));
    std::memcpy(aBytes.data(), &sRecord, sizeof(TRecord));
    return aBytes;
}

std::vector<SLayoutCase> _Cases()
{
    // Words whose bytes are told apart: red 0x11, green 0x22, blue 0x33 in memory order.
    const unsigned int nRGBA = 0x44332211u;
    SQmKP3DPosition sPosition{};
    sPosition.nPointIdx = 7;
    // 1e300 lies outside the range of float, so it is lost if this layout's coordinates ever pass
    // through one.
    sPosition.s3DPoint = {1.25, -2.5, 1e300};
    const SQmKPPointXYZI sXYZI{1.5f, 2.5f, 3.5f, nRGBA, 99.75f, {}};
    SQmKPPointRGBA_D sRGBAD{};
    // 0.1, 0.2 and -0.3 have no exact float form, which shows up any narrowing of this layout's
    // doubles.
    sRGBAD.x = 0.1;
    sRGBAD.y = 0.2;
    sRGBAD.z = -0.3;
    sRGBAD.nRGBA = nRGBA;
    return {
        {keResultDataType_3DPosition, _Bytes(sPosition), {1.25, -2.5, 1e300}, 0, 0.0f, {0, 0, 0}, 7},
        {keResultDataType_3DPointF, _Bytes(SQmKP3DPointF{1.5f, 2.5f, 3.5f}), {1.5, 2.5, 3.5}, 0, 0.0f, {0, 0, 0}, -1},
        {keResultDataType_PointXYZ,
         _Bytes(SQmKPPointXYZ{1.5f, 2.5f, 3.5f, 5u}),
         {1.5, 2.5, 3.5},
         5u,
         0.0f,
         {0, 0, 0},
         -1},
        {keResultDataType_PointXYZRGBA,
         _Bytes(SQmKPPointXYZRGBA{1.5f, 2.5f, 3.5f, nRGBA}),
         {1.5, 2.5, 3.5},
         nRGBA,
         0.0f,
         {0x11, 0x22, 0x33},
         -1},
        {keResultDataType_PointXYZGray,
         _Bytes(SQmKPPointXYZGray{1.5f, 2.5f, 3.5f, 0xA0u}),
         {1.5, 2.5, 3.5},
         0xA0u,
         0.0f,
         {0xA0, 0xA0, 0xA0},
         -1},
        {keResultDataType_PointXYZI, _Bytes(sXYZI), {1.5, 2.5, 3.5}, nRGBA, 99.75f, {0x11, 0x22, 0x33}, -1},
        {keResultDataType_PointRGBA_D, _Bytes(sRGBAD), {0.1, 0.2, -0.3}, nRGBA, 0.0f, {0x11, 0x22, 0x33}, -1},
    };
}

bool _SameCoordinates(const SQmKP3DPoint& sA, const SQmKP3DPoint& sB)
{
    // Exact on purpose: 0.1 taken through a float comes back as about 0.1000000015 and has to
    // fail.
    return sA.x == sB.x && sA.y == sB.y && sA.z == sB.z;
}

TEST(PointLayoutTest, AccessorsReadAndWriteEachLayoutAsItsRecord)
{
    for (const SLayoutCase& sCase : _Cases()) {
        SCOPED_TRACE(sCase.eType);
        const SQmPointLayout* pLayout = QmPointLayout(sCase.eType);
        ASSERT_NE(pLayout, nullptr);
        // The record size is the step from one point to the next in a line, so it must equal the
        // size of the struct.
        ASSERT_EQ(pLayout->nRecordSize, sCase.aRecord.size());
        // An odd address: line buffers need not be aligned.
        std::vector<unsigned char> aBuffer(sCase.aRecord.size() + 1);
        unsigned char* pRecord = aBuffer.data() + 1;
        std::memcpy(pRecord, sCase.aRecord.data(), sCase.aRecord.size());

        EXPECT_TRUE(_SameCoordinates(QmReadCoordinates(*pLayout, pRecord), sCase.sPoint));
        EXPECT_EQ(QmReadWord(*pLayout, pRecord), sCase.nWord);
        EXPECT_EQ(QmReadIntensity(*pLayout, pRecord), sCase.fIntensity);
        const SQmPointColour sColour = QmReadColour(*pLayout, pRecord);
        EXPECT_EQ(sColour.byRed, sCase.sColour.byRed);
        EXPECT_EQ(sColour.byGreen, sCase.sColour.byGreen);
        EXPECT_EQ(sColour.byBlue, sCase.sColour.byBlue);
        EXPECT_EQ(QmReadPointIndex(*pLayout, pRecord), sCase.nIndex);

        // The compile-time facts agree with the run-time ones.
        EXPECT_TRUE(QmVisitLayout(sCase.eType, [&](auto sTraits) {
            using TTraits = decltype(sTraits);
            EXPECT_EQ(TTraits::c_eType, sCase.eType);
            // Reads the coordinates in the layout's own number type, from the same odd address;
            // they are widened to double only for the comparison.
            const SQmNativeCoordinates<TTraits> sNative(pRecord);
            EXPECT_TRUE(_SameCoordinates({double(sNative.x), double(sNative.y), double(sNative.z)}, sCase.sPoint));
        }));

        // Writing the same values gives the record, padding zeroed.
        std::vector<unsigned char> aWritten(pLayout->nRecordSize, 0xEE);
        // The buffer starts as 0xEE, so a byte left unwritten shows up. Values a layout has no
        // place for, such as index -1 or intensity 0, must leave no trace in its record.
        QmWritePoint(*pLayout, aWritten.data(), sCase.sPoint, sCase.nWord, sCase.nIndex);
        QmWriteIntensity(*pLayout, aWritten.data(), sCase.fIntensity);
        EXPECT_EQ(aWritten, sCase.aRecord);
    }
    // One step outside the range at either end gives null, and the visitor returns false, so
    // callers can test an unknown layout number.
    EXPECT_EQ(QmPointLayout(-1), nullptr);
    EXPECT_EQ(QmPointLayout(keResultDataType_PointRGBA_D + 1), nullptr);
    EXPECT_FALSE(QmVisitLayout(keResultDataType_PointRGBA_D + 1, [](auto) {}));
}

TEST(PointLayoutTest, OnlyLayoutsTwoToFourShareARecordShape)
{
    // These three records are three floats followed by one 4-byte word, and differ only in what
    // the word means.
    const auto fnInShape = [](int nType) {
        return nType >= keResultDataType_PointXYZ && nType <= keResultDataType_PointXYZGray;
    };
    // Pairs are tried in both orders, so the answer must be symmetric, and a layout must match
    // itself.
    for (int nA = keResultDataType_3DPosition; nA <= keResultDataType_PointRGBA_D; ++nA)
        for (int nB = keResultDataType_3DPosition; nB <= keResultDataType_PointRGBA_D; ++nB) {
            SCOPED_TRACE(testing::Message() << nA << " " << nB);
            EXPECT_EQ(QmIsSameRecordShape(*QmPointLayout(nA), *QmPointLayout(nB)),
                      nA == nB || (fnInShape(nA) && fnInShape(nB)));
        }
}

// Every layout through the double-precision coloured one and back: the
// coordinates (all exact in float), the word and the index survive.
TEST(PointLayoutTest, ConversionThroughTheWidestLayoutRoundTrips)
{
    const SQmPointLayout& sWide = *QmPointLayout(keResultDataType_PointRGBA_D);
    for (const SLayoutCase& sCase : _Cases()) {
        SCOPED_TRACE(sCase.eType);
        const SQmPointLayout& sLayout = *QmPointLayout(sCase.eType);
        constexpr int c_nCount = 3;
        std::vector<unsigned char> aLine(c_nCount * sLayout.nRecordSize);
        // Point 1 is (1.5, -1.25, 2.0) with word 0x01020305. The index equals the position in the
        // line: the wide layout holds none, so it can return only by counting. No intensity is
        // set, as the wide layout could not carry it either.
        for (int i = 0; i < c_nCount; ++i)
            QmWritePoint(sLayout, aLine.data() + i * sLayout.nRecordSize, {i + 0.5, -i - 0.25, 1.0 + i},
                         0x01020304u + i, i);
        std::vector<unsigned char> aWide(c_nCount * sWide.nRecordSize);
        std::vector<unsigned char> aBack(aLine.size(), 0xEE);
        QmConvertPoints(sLayout, aLine.data(), sWide, aWide.data(), c_nCount, true);
        QmConvertPoints(sWide, aWide.data(), sLayout, aBack.data(), c_nCount, true);
        // The word must pass through whole, even for grey: spreading its low byte over three
        // colours would lose the middle bytes of 0x01020304.
        EXPECT_EQ(aBack, aLine);

        // Without the word, the target's word is zero.
        QmConvertPoints(sLayout, aLine.data(), sWide, aWide.data(), c_nCount, false);
        // The second record still held a word from the conversion above if the source layout has
        // one, so zero shows that it was overwritten and not merely skipped.
        EXPECT_EQ(QmReadWord(sWide, aWide.data() + sWide.nRecordSize), 0u);
    }
}

TEST(PointLayoutTest, TwoDimensionalRecordsConvertWithTheirIndex)
{
    const std::vector<SQmKP2DLRPoint> aLR = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{-9, 10}, {11, -12}}};
    // For 2D data the layout decides only whether an index goes with each pair of points:
    // 3DPosition has one, while PointXYZI and 3DPointF use the bare pair.
    const SQmPointLayout& sPosition = *QmPointLayout(keResultDataType_3DPosition);
    const SQmPointLayout& sPlain = *QmPointLayout(keResultDataType_PointXYZI);
    const int nCount = static_cast<int>(aLR.size());
    const auto* pLR = reinterpret_cast<const unsigned char*>(aLR.data());

    std::vector<SQmKP2DPosition> aPositions(aLR.size());
    QmConvert2DPositions(sPlain, pLR, sPosition, reinterpret_cast<unsigned char*>(aPositions.data()), nCount);
    for (int i = 0; i < nCount; ++i) {
        // The source has no index, so the conversion numbers the records 0, 1, 2 by position.
        EXPECT_EQ(aPositions[i].nPointIdx, i);
        EXPECT_EQ(std::memcmp(&aPositions[i].sLRPoint, &aLR[i], sizeof(SQmKP2DLRPoint)), 0);
        const SQmKP2DLRPoint sRead = QmRead2DPosition(sPosition, reinterpret_cast<unsigned char*>(&aPositions[i]));
        EXPECT_EQ(std::memcmp(&sRead, &aLR[i], sizeof(SQmKP2DLRPoint)), 0);
    }
    // Going back drops the index and must leave the pairs closely packed, as the whole array is
    // compared at once.
    for (const SQmPointLayout* pTarget : {&sPlain, QmPointLayout(keResultDataType_3DPointF)}) {
        std::vector<SQmKP2DLRPoint> aBack(aLR.size());
        QmConvert2DPositions(sPosition, reinterpret_cast<const unsigned char*>(aPositions.data()), *pTarget,
                             reinterpret_cast<unsigned char*>(aBack.data()), nCount);
        EXPECT_EQ(std::memcmp(aBack.data(), aLR.data(), aLR.size() * sizeof(SQmKP2DLRPoint)), 0);
    }
}

} // namespace
