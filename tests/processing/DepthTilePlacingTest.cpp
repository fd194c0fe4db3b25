#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "DepthTileTestKit.h"
#include "QmErrorCodes.h"
#include "logging/QmFailureLog.h"

namespace {

// z is fixed at 1 because the pixels of a grey run come from nGray.
SQmKPPointXYZGray Gray(float x, float y, unsigned int nGray)
{
    return SQmKPPointXYZGray{x, y, 1.0f, nGray};
}

constexpr float c_fNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float c_fInf = std::numeric_limits<float>::infinity();

} // namespace

// Four data rows of step 1; lines are single points in row 0 at run column c
// (x = c + 0.5), valued 10 * (c + 1), in tiles 10 columns wide.
class DepthTileHandOverTest : public DepthTileTest
{
protected:
    void SetUp() override
    {
        // The override replaces the fixture's own SetUp, so that one is called by hand, before
        // Configure works on the fixture.
        DepthTileTest::SetUp();
        Configure(4, 1.0f, 16, 0.0f, 255.0f);
    }

    void GrayAt(int nColumn) { Line<SQmKPPointXYZGray>({Gray(nColumn + 0.5f, 0.5f, 10u * (nColumn + 1))}); }
    void IntensityAt(int nColumn) { Line<SQmKPPointXYZI>({Intensity(nColumn + 0.5f, 0.5f, 10.0f * (nColumn + 1))}); }
};

TEST_F(DepthTileHandOverTest, ALineBeyondTheFirstColumnOfTileOneHandsOverTileZero)
{
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    // Column 10 is the first column of tile 1 and still leaves tile 0 open, so nothing has been
    // delivered after this loop.
    for (int nColumn : {0, 3, 7, 10})
        GrayAt(nColumn);
    EXPECT_TRUE(Tiles().empty());
    // Column 11 is past that first column, so tile 0 goes out during this call.
    GrayAt(11);
    ASSERT_EQ(Tiles().size(), 1u);
    const SRecordedTile& sFirst = Tiles()[0];
    EXPECT_EQ(sFirst.sImage.nWidth, 10u);
    EXPECT_EQ(sFirst.sImage.nHeight, 4u);
    EXPECT_EQ(sFirst.sImage.byBitDepth, 8);
    EXPECT_EQ(sFirst.sImage.byChannels, 1);
    EXPECT_EQ(sFirst.sImage.eImageType, keImageType_Custom);
    EXPECT_EQ(sFirst.sImage.nDataSize, 40u);
    // Columns 0, 3 and 7, with the gap of two between 0 and 3 interpolated
    // (steps of (40 - 10) / 2, so the second missing pixel takes the new
    // value) and the gap of three between 3 and 7 left empty.
    const unsigned int c_aRow0[] = {10, 25, 40, 40, 0, 0, 0, 80, 0, 0};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(sFirst.Pixel(c, 0), c_aRow0[c]) << "column " << c;

    // The former tile 1 became tile 0: run columns 10 and 11 are its 0 and 1,
    // and the scan now starts at run column 10.
    // Run column 9 belongs to the tile handed over: that point is dropped.
    Line<SQmKPPointXYZGray>({Gray(9.5f, 1.5f, 99), Gray(12.5f, 0.5f, 130)});
    // The pair now covers run columns 10 to 29, which moves the hand-over point from 11 to 21.
    GrayAt(21);
    ASSERT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(Tiles()[1].Pixel(0, 0), 110u);
    EXPECT_EQ(Tiles()[1].Pixel(1, 0), 120u);
    EXPECT_EQ(Tiles()[1].Pixel(2, 0), 130u);
    EXPECT_EQ(Tiles()[1].vImage.size(), 40u);
    // Just 110, 120 and 130; the 99 from run column 9 left no trace.
    EXPECT_EQ(Tiles()[1].NonZeroPixels(), 3u);

    m_pGen->EndCloudPointProc();
    // Run column 21 is column 1 of the last tile. The tile beside it holds no pixel and is not
    // delivered.
    ASSERT_EQ(Tiles().size(), 3u);
    EXPECT_EQ(Tiles()[2].Pixel(1, 0), 220u);
}

TEST_F(DepthTileHandOverTest, EndHandsOverEveryTileThatHoldsAPixel)
{
    // bWide picks a 16-bit intensity run instead of an 8-bit grey one. nTiles counts the
    // deliveries of the whole run, hand-overs before the end included.
    struct SCase
    {
        const char* pszName;
        bool bWide;
        std::vector<int> vColumns;
        size_t nTiles;
    } const c_aCases[] = {
        {"one line, 8 bits", false, {0}, 1},
        {"one line, 16 bits", true, {0}, 1},
        {"a scan that never moves", false, {0, 0, 0}, 1},
        {"tile 1 holds only its column 0, 8 bits", false, {0, 3, 7, 10}, 2},
        {"tile 1 holds only its column 0, 16 bits", true, {0, 3, 7, 10}, 2},
        {"after a hand-over, the cleared tile stays", false, {0, 11}, 2},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        m_sCallBack.m_vTiles.clear();
        if (sCase.bWide) {
            ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
            for (int nColumn : sCase.vColumns)
                IntensityAt(nColumn);
        } else {
            // Settings are taken over at Begin, so the bit depth has to be set before it.
            ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(8, 1.0f, 0.0f, 255.0f)), 0);
            ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
            for (int nColumn : sCase.vColumns)
                GrayAt(nColumn);
        }
        m_pGen->EndCloudPointProc();
        ASSERT_EQ(Tiles().size(), sCase.nTiles);
        const int nLast = sCase.vColumns.back();
        // The last tile holds the last column: 10 maps to pixel 0 with value 110, 11 to pixel 1
        // with 120.
        EXPECT_EQ(Tiles().back().Pixel(nLast % 10, 0), 10u * (nLast + 1));
        // Puts back 16 bits, since a wide case does not set a depth itself and would otherwise
        // inherit 8.
        ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(16, 1.0f, 0.0f, 255.0f)), 0);
    }
}

TEST_F(DepthTileHandOverTest, EndDeliversEachTileOnceAndLinesAfterEndAreIgnored)
{
    ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
    IntensityAt(0);
    // Column 10 opens tile 1 without handing over tile 0, so the end call has two tiles to
    // deliver.
    IntensityAt(10);
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 2u);
    // Had these counted, column 11 would have written 120 into pixel 1 of the second tile, and
    // column 30 would have landed beyond the pair and forced a delivery.
    IntensityAt(11);
    IntensityAt(30);
    // A second end has nothing new to deliver and hands over no copies.
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(Tiles()[1].Pixel(1, 0), 0u);

    // The next run starts afresh and delivers its own tiles.
    ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
    // As the first line of the run this point defines run column 0, so its 50 appears at pixel 0,
    // not 4.
    IntensityAt(4);
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 3u);
    EXPECT_EQ(Tiles()[2].Pixel(0, 0), 50u);
    EXPECT_EQ(Tiles()[2].NonZeroPixels(), 1u);
}

TEST_F(DepthTileHandOverTest, ALineThatPlacesNothingDeliversThePairAndStartsANewOne)
{
    struct SCase
    {
        const char* pszName;
        SQmKPPointXYZGray sNothing;
    } const c_aCases[] = {
        {"beyond tile 1", Gray(20.5f, 0.5f, 99)}, {"below the rows", Gray(1.5f, -1.0f, 99)},
        {"above the rows", Gray(1.5f, 4.0f, 99)}, {"before the first column", Gray(-1.0f, 0.5f, 99)},
        {"not finite", Gray(c_fNaN, 0.5f, 99)},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        m_sCallBack.m_vTiles.clear();
        ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
        GrayAt(0);
        GrayAt(10);
        Line<SQmKPPointXYZGray>({sCase.sNothing});
        ASSERT_EQ(Tiles().size(), 2u);
        EXPECT_EQ(Tiles()[0].Pixel(0, 0), 10u);
        EXPECT_EQ(Tiles()[1].Pixel(0, 0), 110u);

        // The next line lays out a new pair from its own position.
        Line<SQmKPPointXYZGray>({Gray(40.5f, 1.5f, 7)});
        Line<SQmKPPointXYZGray>({Gray(41.5f, 1.5f, 8)});
        m_pGen->EndCloudPointProc();
        ASSERT_EQ(Tiles().size(), 3u);
        EXPECT_EQ(Tiles()[2].Pixel(0, 1), 7u);
        EXPECT_EQ(Tiles()[2].Pixel(1, 1), 8u);
    }
}

TEST_F(DepthTileHandOverTest, WithoutACallbackTilesAreStillRecycled)
{
    m_pGen->SetCB(nullptr);
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    // Columns 0 to 34 pass the hand-over points 11, 21 and 31, so four tiles are filled in turn.
    for (int nColumn = 0; nColumn < 35; ++nColumn)
        GrayAt(nColumn);
    m_pGen->EndCloudPointProc();
    // The count stands at 3 although four tiles were filled: handed-over tiles are used again
    // instead of drawing new memory for each.
    EXPECT_EQ(m_pPool->QueryCount(), 3u);

    m_pGen->SetCB(&m_sCallBack);
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    GrayAt(2);
    m_pGen->EndCloudPointProc();
    // One tile, from the second run: those of the run without a callback are not delivered late.
    ASSERT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(Tiles()[0].Pixel(0, 0), 30u);
}

TEST_F(DepthTileHandOverTest, CallsFromInsideTheCallbackAreIgnored)
{
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    // Starts as the success code 0, so the error checked below can come only from the nested
    // Begin.
    int nBeginResult = 0;
    // A line, an end and a begin are tried from within the hand-over; each has to leave the open
    // run as it was.
    m_sCallBack.m_fnDuringCall = [&] {
        GrayAt(5);
        m_pGen->EndCloudPointProc();
        nBeginResult = Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray);
    };
    GrayAt(0);
    // Passing column 10 hands over tile 0 and so triggers the nested calls once.
    GrayAt(11);
    ASSERT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(nBeginResult, keErrUnknown);
    // Cleared before the end call, whose delivery would otherwise run the lambda again.
    m_sCallBack.m_fnDuringCall = nullptr;
    // The run went on untouched: run column 5 was not placed, 11 was.
    GrayAt(12);
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(Tiles()[0].Pixel(5, 0), 0u);
    EXPECT_EQ(Tiles()[1].Pixel(1, 0), 120u);
    EXPECT_EQ(Tiles()[1].Pixel(2, 0), 130u);
}

// A callback that throws has had its tile all the same, at each of the three
// hand-overs (the scan leaving tile 0, a line that places nothing, the end):
// the tile is recycled and the run goes on.
TEST_F(DepthTileHandOverTest, ACallbackThatThrowsHasHadItsTileAndTheRunGoesOn)
{
    CQmFailureLog log;
    ASSERT_TRUE(log.IsOpen());
    m_sCallBack.m_fnDuringCall = [] { throw std::runtime_error("broke"); };
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    GrayAt(0);
    GrayAt(11);
    ASSERT_EQ(Tiles().size(), 1u);
    GrayAt(12);
    GrayAt(20);
    Line<SQmKPPointXYZGray>({Gray(-1.0f, 0.5f, 99)});
    ASSERT_EQ(Tiles().size(), 3u);
    Line<SQmKPPointXYZGray>({Gray(40.5f, 1.5f, 7)});
    Line<SQmKPPointXYZGray>({Gray(41.5f, 1.5f, 8)});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 4u);

    EXPECT_EQ(Tiles()[0].Pixel(0, 0), 10u);
    // The tile handed over was cleared: the former tile 1 took its place.
    EXPECT_EQ(Tiles()[1].NonZeroPixels(), 2u);
    EXPECT_EQ(Tiles()[1].Pixel(1, 0), 120u);
    EXPECT_EQ(Tiles()[1].Pixel(2, 0), 130u);
    EXPECT_EQ(Tiles()[2].Pixel(0, 0), 210u);
    EXPECT_EQ(Tiles()[3].Pixel(0, 1), 7u);
    EXPECT_EQ(Tiles()[3].Pixel(1, 1), 8u);
    EXPECT_EQ(log.Failures(), std::vector<std::string>(4, "OnDepthImage Threw broke"));
}

TEST_F(DepthTileTest, GapsAlongARowAreInterpolatedInWholeLevels)
{
    struct SCase
    {
        const char* pszName;
        bool bWide;
        EQmObjRunDirect eDir;
        int nFrom;
        unsigned int nFromValue;
        int nTo;
        unsigned int nToValue;
        std::vector<unsigned int> vGap; // expected pixels between, in run order
    } const c_aCases[] = {
        {"8 bits, rising", false, keObjRunDirect_Plus, 4, 100, 7, 130, {115, 130}},
        {"8 bits, rising by less than a level per pixel", false, keObjRunDirect_Plus, 4, 100, 7, 105, {102, 104}},
        {"8 bits, falling", false, keObjRunDirect_Plus, 4, 130, 7, 100, {115, 100}},
        {"8 bits, three missing stay empty", false, keObjRunDirect_Plus, 4, 100, 8, 130, {0, 0, 0}},
        {"8 bits, mirrored", false, keObjRunDirect_Minus, 4, 100, 7, 130, {115, 130}},
        {"16 bits, rising", true, keObjRunDirect_Plus, 4, 1000, 8, 1300, {1100, 1200, 1300}},
        {"16 bits, falling and long", true, keObjRunDirect_Plus, 1, 1300, 8, 700, {1200, 1100, 1000, 900, 800, 700}},
        {"16 bits, uneven steps truncate",
         true,
         keObjRunDirect_Plus,
         1,
         1300,
         8,
         600,
         {1184, 1068, 952, 836, 720, 604}},
        {"16 bits, mirrored", true, keObjRunDirect_Minus, 4, 1000, 8, 1300, {1100, 1200, 1300}},
    };
    Configure(4, 1.0f, 8, 0.0f, 255.0f);
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        m_sCallBack.m_vTiles.clear();
        ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(sCase.bWide ? 16 : 8, 1.0f, 0.0f, 255.0f)), 0);
        ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI, sCase.eDir), 0);
        // Run column c lies at x = 100 + c + 0.5 (Plus) or 100 - c - 0.5 (Minus);
        // the first line fixes run column 0 and is not in row 2.
        const float fSign = sCase.eDir == keObjRunDirect_Plus ? 1.0f : -1.0f;
        auto fnX = [&](int c) { return 100.0f + fSign * (c + 0.5f); };
        Line<SQmKPPointXYZI>({Intensity(fnX(0), 0.5f, 1.0f)});
        Line<SQmKPPointXYZI>({Intensity(fnX(sCase.nFrom), 2.5f, static_cast<float>(sCase.nFromValue))});
        Line<SQmKPPointXYZI>({Intensity(fnX(sCase.nTo), 2.5f, static_cast<float>(sCase.nToValue))});
        // A column not beyond the last one fills nothing.
        Line<SQmKPPointXYZI>({Intensity(fnX(0), 2.5f, 9.0f)});
        m_pGen->EndCloudPointProc();
        ASSERT_EQ(Tiles().size(), 1u);
        const SRecordedTile& sTile = Tiles()[0];
        auto fnImageColumn = [&](int c) { return sCase.eDir == keObjRunDirect_Plus ? c : 9 - c; };
        EXPECT_EQ(sTile.Pixel(fnImageColumn(sCase.nFrom), 2), sCase.nFromValue);
        EXPECT_EQ(sTile.Pixel(fnImageColumn(sCase.nTo), 2), sCase.nToValue);
        for (size_t k = 0; k < sCase.vGap.size(); ++k)
            EXPECT_EQ(sTile.Pixel(fnImageColumn(sCase.nFrom + 1 + static_cast<int>(k)), 2), sCase.vGap[k]) << k;
        EXPECT_EQ(sTile.Pixel(fnImageColumn(0), 2), 9u);
        for (int c = 1; c < sCase.nFrom; ++c)
            EXPECT_EQ(sTile.Pixel(fnImageColumn(c), 2), 0u) << c;
    }
}

TEST_F(DepthTileTest, GapsAreNeverFilledAcrossTheTwoTiles)
{
    // 16 bits matter here: an 8-bit tile would leave these gaps empty because of their length
    // alone.
    Configure(4, 1.0f, 16, 0.0f, 255.0f);
    ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
    Line<SQmKPPointXYZI>({Intensity(0.5f, 0.5f, 100.0f)});
    Line<SQmKPPointXYZI>({Intensity(8.5f, 0.5f, 200.0f)});
    // Run column 12 is column 2 of tile 1. Three columns are missing after column 8, a gap that a
    // 16-bit tile fills when both ends lie inside it.
    Line<SQmKPPointXYZI>({Intensity(12.5f, 0.5f, 400.0f)});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(Tiles()[0].Pixel(7, 0), 198u); // within tile 0 the gap is filled, in steps of 100 / 7
    EXPECT_EQ(Tiles()[0].Pixel(9, 0), 0u);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(Tiles()[1].Pixel(c, 0), 0u);
    EXPECT_EQ(Tiles()[1].Pixel(2, 0), 400u);
}

TEST_F(DepthTileTest, MinusRunsMirrorTheColumnsSoXGrowsToTheRight)
{
    Configure(4, 1.0f, 8, 0.0f, 255.0f);
    // The raw direction value 5 has to behave as a mirrored run.
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray, static_cast<EQmObjRunDirect>(5)), 0);
    // The first line's largest x is run column 0.
    Line<SQmKPPointXYZGray>({Gray(18.0f, 3.5f, 1), Gray(20.0f, 0.5f, 50)});
    // 1.5 steps from x 20 truncate to run column 1, which a width of 10 mirrors to image column 8.
    Line<SQmKPPointXYZGray>({Gray(18.5f, 0.5f, 60)});
    Line<SQmKPPointXYZGray>({Gray(9.5f, 0.5f, 70)});  // run column 10, tile 1 column 0
    Line<SQmKPPointXYZGray>({Gray(20.5f, 1.5f, 80)}); // x less than a step beyond the start: run column 0
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(Tiles()[0].Pixel(9, 0), 50u);
    EXPECT_EQ(Tiles()[0].Pixel(8, 0), 60u);
    // x 18 is two steps from the start, so it shows at image column 9 - 2 = 7.
    EXPECT_EQ(Tiles()[0].Pixel(7, 3), 1u);
    EXPECT_EQ(Tiles()[0].Pixel(9, 1), 80u);
    // The second tile is mirrored on its own, so its column 0 is again at the right edge.
    EXPECT_EQ(Tiles()[1].Pixel(9, 0), 70u);
}

TEST_F(DepthTileTest, PointsJustOutsideTheStartLandInTheFirstRowAndColumn)
{
    Configure(4, 1.0f, 8, 0.0f, 255.0f);
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    // Truncation toward zero maps y -0.5 to row 0, while y -1.0 is row -1 and dropped. Clamped to
    // row 0 instead, its 99 would have replaced the 11.
    Line<SQmKPPointXYZGray>({Gray(5.0f, -0.5f, 11), Gray(5.0f, -1.0f, 99)});
    // Half a step before the start in x likewise truncates to column 0.
    Line<SQmKPPointXYZGray>({Gray(4.5f, 1.5f, 22)});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(Tiles()[0].Pixel(0, 0), 11u);
    EXPECT_EQ(Tiles()[0].Pixel(0, 1), 22u);
    EXPECT_EQ(Tiles()[0].NonZeroPixels(), 2u);
}

TEST_F(DepthTileTest, GridCellsHoldTheLastPointAtEachPixelBelowTheBorder)
{
    Configure(4, 1.0f, 16, 0.0f, 10.0f, 1);
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPosition), 0);
    // Points 7 and 8 share a pixel at z 4 and 5. The indices are nonzero so that a copied one
    // would show in the cell.
    std::vector<SQmKP3DPosition> vLine = {{7, {0.5, 1.5, 4.0}}, {8, {0.5, 1.5, 5.0}}, {9, {1.5, 3.5, 6.0}}};
    Line(vLine);
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    const SRecordedTile& sTile = Tiles()[0];
    EXPECT_EQ(sTile.sImage.nHeight, 6u);
    EXPECT_EQ(sTile.sGrid.eDataType, keResultDataType_3DPosition);
    EXPECT_EQ(sTile.sGrid.nWidth, 10);
    EXPECT_EQ(sTile.sGrid.nHeight, 6);
    // The later of two points at one pixel wins, in the image and in the grid.
    EXPECT_EQ(sTile.Pixel(0, 1 + 1), 32768u); // (10 - 5) / 10 * 65535 = 32767.5
    const SQmKP3DPosition sCell = sTile.CellAs<SQmKP3DPosition>(0, 1 + 1);
    EXPECT_EQ(sCell.nPointIdx, 0); // the index part is not copied
    EXPECT_EQ(sCell.s3DPoint.z, 5.0);
    // The border of 1 moves data row 3 to image row 4.
    EXPECT_EQ(sTile.CellAs<SQmKP3DPosition>(1, 1 + 3).s3DPoint.z, 6.0);
    // Every other cell and pixel is zero, the border rows included.
    size_t nNonZeroCells = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) {
            // Cells are compared as raw bytes, so a stray write to any field of a record shows up.
            const std::vector<unsigned char> vCell = sTile.Cell(c, r);
            bool bZero = true;
            for (unsigned char by : vCell)
                bZero = bZero && by == 0;
            nNonZeroCells += !bZero;
            // The two pixels that hold points, with the border row added to their data rows 1 and
            // 3.
            if (!((c == 0 && r == 2) || (c == 1 && r == 4))) {
                EXPECT_EQ(sTile.Pixel(c, r), 0u);
            }
        }
    EXPECT_EQ(nNonZeroCells, 2u);
}

TEST_F(DepthTileTest, PointsWithoutAPlaceAreSkippedBeforeAnyConversion)
{
    Configure(4, 1.0f, 8, 0.0f, 10.0f);
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_PointXYZ), 0);
    // Non-finite points do not widen the first line's x range either.
    Line<SQmKPPointXYZ>({{c_fInf, 0.5f, 5.0f, 0}, {0.5f, 0.5f, 5.0f, 0}, {-c_fInf, 1.5f, 5.0f, 0}});
    // 1e30 does not fit an int, and converting it is undefined in C++, so the range has to be
    // tested on the floating-point value first. Of these eight points the last one has a place:
    // (10 - 2) / 10 * 255 = 204.
    Line<SQmKPPointXYZ>({{1.5f, c_fNaN, 5.0f, 0},
                         {1.5f, 1.5f, c_fNaN, 0},
                         {1.5f, 2.5f, c_fInf, 0},
                         {1e30f, 0.5f, 5.0f, 0},
                         {1.5f, 1e30f, 5.0f, 0},
                         {1.5f, -1e30f, 5.0f, 0},
                         {-1e30f, 0.5f, 5.0f, 0},
                         {1.5f, 3.5f, 2.0f, 0}});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    // With the infinite x values left out, the first line has an extent of 0 and the tile gets the
    // smallest width, 10.
    EXPECT_EQ(Tiles()[0].sImage.nWidth, 10u);
    EXPECT_EQ(Tiles()[0].NonZeroPixels(), 2u);
    EXPECT_EQ(Tiles()[0].Pixel(0, 0), 128u);
    EXPECT_EQ(Tiles()[0].Pixel(1, 3), 204u);
}

TEST_F(DepthTileTest, ChangesDuringARunTakeEffectAtTheNextBegin)
{
    Configure(4, 1.0f, 8, 0.0f, 10.0f);
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), 0);
    Line<SQmKP3DPointF>({PtF(0.5f, 0.5f, 5.0f)});

    // A taller base line at other depths, a finer step, a border and base-line
    // mode, all while the run is open.
    SetFlatBaseLine(40, 0.25f, 2.0);
    // In force at once, the step of 0.25 would put x 1.5 at column 4 instead of 1, and base-line
    // mode would measure from depth 2 instead of 10.
    ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(16, 0.25f, 0.0f, 20.0f, 3)), 0);
    m_pGen->EnableBaseLineMode(1);
    // The height query reads the stored settings, so it already reports the new 40 rows plus twice
    // the border of 3.
    EXPECT_EQ(m_pGen->GetImageHeight(), 40 + 6);

    Line<SQmKP3DPointF>({PtF(1.5f, 3.5f, 5.0f)});
    Line<SQmKP3DPointF>({PtF(50.0f, 0.5f, 5.0f)}); // places nothing: the pair is delivered
    Line<SQmKP3DPointF>({PtF(60.5f, 1.5f, 0.0f)}); // laid out again, with the run's geometry
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 2u);
    for (const SRecordedTile& sTile : Tiles()) {
        EXPECT_EQ(sTile.sImage.nWidth, 10u);
        EXPECT_EQ(sTile.sImage.nHeight, 4u);
        EXPECT_EQ(sTile.sImage.byBitDepth, 8);
    }
    EXPECT_EQ(Tiles()[0].Pixel(0, 0), 128u);
    EXPECT_EQ(Tiles()[0].Pixel(1, 3), 128u);
    // z 0 lies the full span below the top: (10 - 0) / 10 * 255 = 255.
    EXPECT_EQ(Tiles()[1].Pixel(0, 1), 255u);

    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), 0);
    // 0.6 / 0.25 truncates to row 2, which the border of 3 moves to image row 5.
    Line<SQmKP3DPointF>({PtF(0.5f, 0.6f, 1.0f)});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 3u);
    EXPECT_EQ(Tiles()[2].sImage.nHeight, 46u);
    EXPECT_EQ(Tiles()[2].sImage.byBitDepth, 16);
    // Reference depth 2 in every row, span 20: (2 - 1) / 20 * 65535 = 3276.75.
    EXPECT_EQ(Tiles()[2].Pixel(0, 3 + 2), 3277u);
}

TEST_F(DepthTileTest, LineBuffersNeedNotBeAlignedAndHugeDoublesAreSkipped)
{
    Configure(4, 1.0f, 8, 0.0f, 10.0f);
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_PointRGBA_D), 0);
    const SQmKPPointRGBA_D aPoints[] = {{0.5, 0.5, 5.0, 0},   {1e300, 1.5, 5.0, 0},  {0.5, -1e300, 5.0, 0},
                                        {0.5, 1e300, 5.0, 0}, {-1e300, 2.5, 5.0, 0}, {0.5, 3.5, 1e300, 0},
                                        {0.5, 2.5, 2.5, 0}};
    std::vector<unsigned char> vBytes(1 + sizeof(aPoints));
    std::memcpy(vBytes.data() + 1, aPoints, sizeof(aPoints));
    SQmLaserLineData sLine{};
    sLine.p3DPoint = vBytes.data() + 1;
    sLine.nPointCount = static_cast<int>(std::size(aPoints));
    // The huge x widens the first line's range beyond any tile: that line is
    // dropped and the same line, once more, lays the pair out.
    m_pGen->CloudPointProc(&sLine);
    EXPECT_EQ(m_pPool->QueryCount(), 0u);
    sLine.nPointCount = 1;
    m_pGen->CloudPointProc(&sLine);
    sLine.nPointCount = static_cast<int>(std::size(aPoints));
    m_pGen->CloudPointProc(&sLine);
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(Tiles()[0].NonZeroPixels(), 2u);
    EXPECT_EQ(Tiles()[0].Pixel(0, 0), 128u);
    EXPECT_EQ(Tiles()[0].Pixel(0, 2), 191u); // (10 - 2.5) / 10 * 255 = 191.25
    EXPECT_EQ(Tiles()[0].CellAs<SQmKPPointRGBA_D>(0, 2).z, 2.5);
}

TEST_F(DepthTileTest, TheFirstLineSetsTheTileWidthToTwiceItsExtent)
{
    // The extent in steps is rounded to a whole number, doubled and then raised to the smallest
    // width: 7.3 gives 7 and 14, 2.5 gives 3 and 6, and an extent of 0 ends up at 1.
    struct SCase
    {
        const char* pszName;
        float fMinX;
        float fMaxX;
        EQmObjRunDirect eDir;
        unsigned int nWidth;
    } const c_aCases[] = {
        {"7.3 steps round to 7", 2.0f, 9.3f, keObjRunDirect_Plus, 14},
        {"2.5 steps round up to 3", -1.0f, 1.5f, keObjRunDirect_Plus, 6},
        {"2.25 steps round down to 2", 0.0f, 2.25f, keObjRunDirect_Plus, 4},
        {"the same, mirrored", 0.0f, 2.25f, keObjRunDirect_Minus, 4},
        {"one point: the smallest width", 3.0f, 3.0f, keObjRunDirect_Plus, 1},
    };
    Configure(4, 1.0f, 8, 0.0f, 255.0f);
    // A smallest width of 10 would hide the expected 6, 4 and 1.
    ASSERT_EQ(m_pGen->SetImageWidth(1), 0);
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        m_sCallBack.m_vTiles.clear();
        ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray, sCase.eDir), 0);
        // The larger x comes first, so a plus run has to search the line for its start instead of
        // taking the first point.
        Line<SQmKPPointXYZGray>({{sCase.fMaxX, 0.5f, 1.0f, 20}, {sCase.fMinX, 1.5f, 1.0f, 10}});
        m_pGen->EndCloudPointProc();
        ASSERT_EQ(Tiles().size(), 1u);
        const SRecordedTile& sTile = Tiles()[0];
        EXPECT_EQ(sTile.sImage.nWidth, sCase.nWidth);
        // Both ends of the line lie in the tile: the run's first point at run
        // column 0, the other at its extent truncated, x growing to the right.
        const int nExtent = static_cast<int>((sCase.fMaxX - sCase.fMinX) / 1.0f);
        const bool bPlus = sCase.eDir == keObjRunDirect_Plus;
        // Mirrored with extent 2 and width 4, the smaller x is at 4 - 1 - 2 = 1 and the larger at
        // 3.
        EXPECT_EQ(sTile.Pixel(bPlus ? 0 : static_cast<int>(sCase.nWidth) - 1 - nExtent, 1), 10u);
        EXPECT_EQ(sTile.Pixel(bPlus ? nExtent : static_cast<int>(sCase.nWidth) - 1, 0), 20u);
    }
}
