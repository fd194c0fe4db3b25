#include <climits>

#include "DepthTileTestKit.h"

namespace {

bool AllZero(const std::vector<unsigned char>& vBytes)
{
    for (unsigned char by : vBytes)
        if (by != 0)
            return false;
    return true;
}

} // namespace

// Four rows, one border row, 16-bit intensity over 32-byte records in tiles
// 10 columns wide: 10 x 6 x 2 image bytes and 10 x 6 x 32 grid bytes a tile.
class DepthTileStorageTest : public DepthTileTest
{
protected:
    static constexpr unsigned int c_nImageBlock = 2 * (10 * 6 * 2 + 4 * 4);
    static constexpr unsigned int c_nGridBlock = 10 * 6 * 32;

    void SetUp() override
    {
        DepthTileTest::SetUp();
        Configure(4, 1.0f, 16, 0.0f, 1.0f, 1);
    }

    void Run(const std::vector<int>& vColumns)
    {
        ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
        for (int nColumn : vColumns)
            Line<SQmKPPointXYZI>({Intensity(nColumn + 0.5f, 1.5f, 1000.0f + nColumn)});
        m_pGen->EndCloudPointProc();
    }
};

TEST_F(DepthTileStorageTest, ThreeBlocksAtTheFirstLineServeTheWholeRun)
{
    std::vector<int> vColumns;
    for (int c = 0; c < 95; ++c)
        vColumns.push_back(c);
    Run(vColumns);
    const std::vector<unsigned int> vExpected = {c_nImageBlock, c_nGridBlock, c_nGridBlock};
    EXPECT_EQ(m_pPool->QueriedSizes(), vExpected);
    ASSERT_EQ(Tiles().size(), 10u);
    // Every tile, recycled ones included, was cleared of the pool's pattern:
    // only the pixel and the cell of each line are set.
    for (size_t t = 0; t < Tiles().size(); ++t) {
        SCOPED_TRACE(t);
        const SRecordedTile& sTile = Tiles()[t];
        const int nColumns = t == 9 ? 5 : 10;
        EXPECT_EQ(sTile.NonZeroPixels(), static_cast<size_t>(nColumns));
        for (int c = 0; c < nColumns; ++c) {
            EXPECT_EQ(sTile.Pixel(c, 1 + 1), 1000u + 10 * t + c);
            EXPECT_EQ(sTile.CellAs<SQmKPPointXYZI>(c, 1 + 1).fIntensity, 1000.0f + 10 * t + c);
        }
        size_t nCells = 0;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 10; ++c)
                nCells += !AllZero(sTile.Cell(c, r));
        EXPECT_EQ(nCells, static_cast<size_t>(nColumns));
    }

    // A new run lays out anew and gives the old blocks back.
    Run({0});
    EXPECT_EQ(m_pPool->QueryCount(), 6u);
    EXPECT_EQ(m_pPool->LiveBlocks(), 3);
}

TEST_F(DepthTileStorageTest, ARefusedImageBlockDropsTheLineAndTheNextOneTriesAgain)
{
    Run({0, 1});
    ASSERT_EQ(Tiles().size(), 1u);
    m_pPool->RefuseQuery(4);
    Run({5, 6, 7});
    // The first line of the second run found no block; the second laid out
    // the pair, with run column 0 at x 6.
    EXPECT_EQ(m_pPool->QueryCount(), 7u);
    ASSERT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(Tiles()[1].NonZeroPixels(), 2u);
    EXPECT_EQ(Tiles()[1].Pixel(0, 2), 1006u);
    EXPECT_EQ(Tiles()[1].Pixel(1, 2), 1007u);

    // A run whose only line found no block hands nothing over: no tile points
    // into the blocks that went back to the pool.
    m_pPool->RefuseQuery(8);
    Run({3});
    EXPECT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(m_pPool->LiveBlocks(), 2); // the grids of the last pair
}

TEST_F(DepthTileStorageTest, ABlockSmallerThanAskedCountsAsRefused)
{
    m_pPool->ShortChangeFrom(1);
    Run({0, 1, 2});
    EXPECT_TRUE(Tiles().empty());
    EXPECT_EQ(m_pPool->QueryCount(), 3u);
    EXPECT_EQ(m_pPool->LiveBlocks(), 0);
}

TEST_F(DepthTileStorageTest, ATileWhoseGridIsRefusedHasNoGrid)
{
    struct SCase
    {
        const char* pszName;
        size_t nRefused;
        bool bGrid0;
        bool bGrid1;
    } const c_aCases[] = {
        {"tile 0", 2, false, true},
        {"tile 1", 3, true, false},
    };
    size_t nQueries = 0;
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        m_sCallBack.m_vTiles.clear();
        m_pPool->RefuseQuery(nQueries + sCase.nRefused);
        // Tiles 0 and 1, then 0 is handed over and recycled as the new tile 1.
        Run({0, 10, 11, 21});
        nQueries += 3;
        ASSERT_EQ(Tiles().size(), 3u);
        const bool abGrid[] = {sCase.bGrid0, sCase.bGrid1, sCase.bGrid0};
        for (size_t t = 0; t < 3; ++t) {
            SCOPED_TRACE(t);
            const SRecordedTile& sTile = Tiles()[t];
            EXPECT_EQ(sTile.sGrid.pData != nullptr, abGrid[t]);
            EXPECT_EQ(sTile.sGrid.eDataType, keResultDataType_PointXYZI);
            EXPECT_EQ(sTile.sGrid.nWidth, abGrid[t] ? 10 : 0);
            EXPECT_EQ(sTile.NonZeroPixels(), t == 1 ? 2u : 1u);
        }
        EXPECT_EQ(Tiles()[2].Pixel(1, 2), 1021u);
    }
}

TEST_F(DepthTileTest, GeometriesWhoseSizesDoNotFitDropEveryLineWithoutTouchingThePool)
{
    struct SCase
    {
        const char* pszName;
        double dBaseLineY; // the base line runs from y 0 to this
        float fXYStep;
        unsigned int nBorder;
        unsigned int nImageWidth;
        float fLineX; // the first line has points at x 0 and at this
        int nBitDepth;
    } const c_aCases[] = {
        {"no rows", 0.0, 1.0f, 2, 10, 0.0f, 8},
        {"negative step", 4.0, -1.0f, 0, 10, 0.0f, 8},
        {"height beyond int", 4.0, 1.0f, 0x40000000u, 10, 0.0f, 8},
        {"border beyond int", 4.0, 1.0f, 0xFFFFFFFFu, 10, 0.0f, 8},
        {"width beyond int", 4.0, 1.0f, 0, 10, 1.5e9f, 8},
        {"tile beyond int", 100000.0, 1.0f, 0, 30000, 0.0f, 8},
        {"block beyond int", 100000.0, 1.0f, 0, 11000, 0.0f, 8},
        {"16-bit tile beyond int", 100000.0, 1.0f, 0, 11000, 0.0f, 16},
        {"grid beyond int", 4.0, 1.0f, 3400000, 10, 0.0f, 8},
        {"rows beyond int", 1e12, 1.0f, 0, 10, 0.0f, 8},
        // Width and height each just fit an int; their products do not even fit 64 bits.
        {"width and height at the int limit", 4.0, 1.0f, 0x3FFFFFFDu, 0x7FFFFFFFu, 0.0f, 16},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        SQmKP3DPosition aBase[] = {{0, {0.0, 0.0, 5.0}}, {1, {0.0, sCase.dBaseLineY, 5.0}}};
        ASSERT_EQ(m_pGen->SetBaseLine(aBase, 2), 0);
        ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(sCase.nBitDepth, sCase.fXYStep, 0.0f, 5.0f, sCase.nBorder)), 0);
        ASSERT_EQ(m_pGen->SetImageWidth(sCase.nImageWidth), 0);
        ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
        for (int nLine = 0; nLine < 2; ++nLine)
            Line<SQmKPPointXYZI>({Intensity(0.0f, 0.5f, 7.0f), Intensity(sCase.fLineX, 0.5f, 7.0f)});
        m_pGen->EndCloudPointProc();
        EXPECT_TRUE(Tiles().empty());
        EXPECT_EQ(m_pPool->QueryCount(), 0u);
    }
    // A height that is no int is reported as none.
    SQmKP3DPosition aBase[] = {{0, {0.0, 0.0, 5.0}}, {1, {0.0, 4.0, 5.0}}};
    ASSERT_EQ(m_pGen->SetBaseLine(aBase, 2), 0);
    ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(8, 1.0f, 0.0f, 5.0f, 0x7FFFFFFFu)), 0);
    EXPECT_EQ(m_pGen->GetImageHeight(), 0);
}
