#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "IQmLaserLineProcesser.h"
#include "QmErrorCodes.h"
#include "files/QmPointLayout.h"
#include "kernel/QmUniqueRef.h"

namespace {

constexpr EQmResultDataType c_aCollected[] = {keResultDataType_3DPosition, keResultDataType_3DPointF,
                                              keResultDataType_PointXYZ, keResultDataType_PointXYZRGBA,
                                              keResultDataType_PointRGBA_D};

// Scan lines of one layout built from coordinates; every point's word is its
// number in the scan, so a grid cell tells which point it took.
class Scan
{
public:
    explicit Scan(EQmResultDataType eType) : m_sLayout(*QmPointLayout(eType)) {}

    Scan& Line(const std::vector<SQmKP3DPoint>& vPoints)
    {
        std::vector<unsigned char> vBytes(vPoints.size() * m_sLayout.nRecordSize);
        for (size_t i = 0; i < vPoints.size(); ++i)
            QmWritePoint(m_sLayout, vBytes.data() + i * m_sLayout.nRecordSize, vPoints[i], m_nNext++,
                         static_cast<int>(i));
        m_vBuffers.push_back(std::move(vBytes));
        return *this;
    }
    // The line at x through the given y values, at z 1.
    Scan& LineAt(double dX, const std::vector<double>& vY)
    {
        std::vector<SQmKP3DPoint> vPoints;
        for (double dY : vY)
            vPoints.push_back({dX, dY, 1.0});
        return Line(vPoints);
    }
    void Feed(IQmLaserLineProcesser* pProc)
    {
        std::vector<SQmLaserLineData> vLines;
        for (std::vector<unsigned char>& vBytes : m_vBuffers) {
            SQmLaserLineData sLine{};
            sLine.p3DPoint = vBytes.empty() ? nullptr : vBytes.data();
            sLine.nPointCount = static_cast<int>(vBytes.size() / m_sLayout.nRecordSize);
            vLines.push_back(sLine);
        }
        pProc->CloudPointProc(vLines.data(), static_cast<unsigned int>(vLines.size()));
    }

    const SQmPointLayout& Layout() const { return m_sLayout; }

private:
    SQmPointLayout m_sLayout;
    unsigned int m_nNext = 1;
    std::vector<std::vector<unsigned char>> m_vBuffers;
};

// A grid as the test reads it back.
struct Grid
{
    const SQmPointLayout* pLayout;
    const unsigned char* pData;
    int nRows;
    int nCols;

    const unsigned char* Cell(int nCol, int nRow) const
    {
        return pData + (static_cast<size_t>(nRow) * nCols + nCol) * pLayout->nRecordSize;
    }
    bool IsEmpty(int nCol, int nRow) const
    {
        for (unsigned int n = 0; n < pLayout->nRecordSize; ++n)
            if (Cell(nCol, nRow)[n] != 0)
                return false;
        return true;
    }
    SQmKP3DPoint Point(int nCol, int nRow) const { return QmReadCoordinates(*pLayout, Cell(nCol, nRow)); }
};

class GridResamplerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QmCreateLaserLineProcesser(m_pProc.Put())); }

    Grid End(const Scan& sScan)
    {
        Grid sGrid{&sScan.Layout(), nullptr, -1, -1};
        sGrid.pData = static_cast<const unsigned char*>(m_pProc->EndCloudPointProc(sGrid.nRows, sGrid.nCols));
        return sGrid;
    }

    // A run of the scan's layout at step fGrid (0: the suggested step).
    Grid Resample(Scan& sScan, float fGrid)
    {
        EXPECT_EQ(m_pProc->BeginCloudPointProc(sScan.Layout().eType), keErrSuccess);
        m_pProc->SetGridSize(fGrid);
        sScan.Feed(m_pProc.Get());
        return End(sScan);
    }

    QmUniqueRef<IQmLaserLineProcesser> m_pProc;
};

} // namespace

// Two lines, x = 0.5 and 1.5, with points at y = 1, 1.5 and 2.
TEST_F(GridResamplerTest, TwoLinesOnAHalfStep)
{
    for (EQmResultDataType eType : c_aCollected) {
        SCOPED_TRACE(eType);
        Scan sScan(eType);
        sScan.LineAt(0.5, {1.0, 1.5, 2.0}).LineAt(1.5, {1.0, 1.5, 2.0});
        const Grid sGrid = Resample(sScan, 0.5f);
        ASSERT_NE(sGrid.pData, nullptr);
        ASSERT_EQ(sGrid.nCols, 3);
        ASSERT_EQ(sGrid.nRows, 3);
        for (int nRow = 0; nRow < 3; ++nRow) {
            EXPECT_EQ(sGrid.Point(0, nRow).x, 0.5);
            EXPECT_EQ(sGrid.Point(0, nRow).y, 1.0 + 0.5 * nRow);
            EXPECT_TRUE(sGrid.IsEmpty(1, nRow));
            EXPECT_EQ(sGrid.Point(2, nRow).x, 1.5);
            EXPECT_EQ(QmReadWord(sScan.Layout(), sGrid.Cell(2, nRow)),
                      sScan.Layout().nWordAt == c_nNoField ? 0u : 4u + nRow);
        }
        // A second end without a begin: the lines were used up.
        const Grid sAgain = End(sScan);
        ASSERT_NE(sAgain.pData, nullptr);
        EXPECT_EQ(sAgain.nCols, 3);
        EXPECT_EQ(sAgain.nRows, 3);
        for (int nRow = 0; nRow < 3; ++nRow)
            for (int nCol = 0; nCol < 3; ++nCol)
                EXPECT_TRUE(sAgain.IsEmpty(nCol, nRow));
    }
}

TEST_F(GridResamplerTest, SuggestedStepIsTheLargerSpacing)
{
    Scan sScan(keResultDataType_PointXYZ);
    sScan.LineAt(0.5, {1.0, 1.5, 2.0}).LineAt(1.5, {1.0, 1.5, 2.0});
    ASSERT_EQ(m_pProc->BeginCloudPointProc(keResultDataType_PointXYZ), keErrSuccess);
    m_pProc->SetGridSize(0.25f); // reset by the begin below
    ASSERT_EQ(m_pProc->BeginCloudPointProc(keResultDataType_PointXYZ), keErrSuccess);
    sScan.Feed(m_pProc.Get());
    EXPECT_EQ(m_pProc->GetSuggestGridSize(), 1.0f); // max(1.0 / 2, 1.0 / 1)
    const Grid sGrid = End(sScan);
    EXPECT_EQ(sGrid.nCols, 2);
    EXPECT_EQ(sGrid.nRows, 2);
}

// A scan of one line takes its step from the spacing along the line.
TEST_F(GridResamplerTest, OneLineTakesTheSpacingAlongIt)
{
    Scan sScan(keResultDataType_3DPointF);
    sScan.LineAt(0.5, {1.0, 1.5, 2.0});
    const Grid sGrid = Resample(sScan, 0.0f);
    EXPECT_EQ(m_pProc->GetSuggestGridSize(), 0.5f);
    ASSERT_NE(sGrid.pData, nullptr);
    EXPECT_EQ(sGrid.nCols, 1);
    EXPECT_EQ(sGrid.nRows, 3);
    EXPECT_EQ(sGrid.Point(0, 2).y, 2.0);
}

// Lines 1 + 0.5 k, points 2 + 0.5 m plus a jitter below a quarter step:
// every point has a cell of its own, at the node it lies nearest to.
TEST_F(GridResamplerTest, SyntheticGridKeepsEveryNode)
{
    const int c_nLines = 5;
    const int c_nPoints = 7;
    Scan sScan(keResultDataType_3DPosition);
    for (int k = 0; k < c_nLines; ++k) {
        std::vector<SQmKP3DPoint> vPoints;
        for (int m = 0; m < c_nPoints; ++m)
            vPoints.push_back({1.0 + 0.5 * k + 0.01 * m, 2.0 + 0.5 * m + 0.02 * k, 3.0 + k});
        sScan.Line(vPoints);
    }
    const Grid sGrid = Resample(sScan, 0.5f);
    ASSERT_EQ(sGrid.nCols, c_nLines);
    ASSERT_EQ(sGrid.nRows, c_nPoints);
    for (int k = 0; k < c_nLines; ++k)
        for (int m = 0; m < c_nPoints; ++m) {
            SCOPED_TRACE(::testing::Message() << k << ", " << m);
            EXPECT_EQ(sGrid.Point(k, m).z, 3.0 + k);
            EXPECT_EQ(QmReadPointIndex(sScan.Layout(), sGrid.Cell(k, m)), m);
        }
}

// Nodes at x 1, 2 and y 1, 2 (step 1); the point numbered in the cell of
// node (1, 1) is the one nearest to it, the first of equals.
TEST_F(GridResamplerTest, TheNearestPointOfACellWinsAndTiesKeepTheFirst)
{
    struct SCase
    {
        const char* szWhat;
        std::vector<std::vector<SQmKP3DPoint>> vLines;
        unsigned int nExpected;
    } const c_aCases[] = {
        {"the node itself stays",
         {{{1.0, 1.0, 1.0}, {2.0, 2.0, 1.0}},
          {{1.3, 1.0001, 1.0}, {1.6, 1.0002, 1.0}},
          {{1.5, 1.5, 1.0}, {1.5, 1.6, 1.0}}},
         1},
        {"a nearer point replaces",
         {{{1.5, 1.0, 1.0}, {1.0, 1.5, 1.0}, {1.2, 1.0001, 1.0}, {2.0, 2.0, 1.0}}, {{1.0, 1.5, 1.0}, {1.5, 1.0, 1.0}}},
         3},
        {"a tie keeps the first", {{{1.5, 1.0, 1.0}, {1.0, 1.5, 1.0}, {2.0, 2.0, 1.0}}}, 1},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.szWhat);
        Scan sScan(keResultDataType_PointXYZRGBA);
        for (const auto& vLine : sCase.vLines)
            sScan.Line(vLine);
        const Grid sGrid = Resample(sScan, 1.0f);
        ASSERT_EQ(sGrid.nCols, 2);
        ASSERT_EQ(sGrid.nRows, 2);
        EXPECT_EQ(QmReadWord(sScan.Layout(), sGrid.Cell(0, 0)), sCase.nExpected);
    }
}

// Points with a coordinate within 1e-6 of 0 take part nowhere.
TEST_F(GridResamplerTest, MissingPointsAreIgnored)
{
    Scan sScan(keResultDataType_PointXYZ);
    sScan.Line({{0.5, 1.0, 0.0}, {0.5, 1.0, 1.0}, {0.5, 2.0, 1.0}, {0.5, 9.0, 0.0}})
        .Line({{5e-7, 1.0, 1.0}, {1.5, 1.0, 1.0}, {1.5, 2.0, 1.0}, {1.5, 9.0, 5e-7}})
        .Line({{9.0, 1.0, 1.0}, {9.0, 1.0, 0.0}}); // a single valid point: counted, not stored
    const Grid sGrid = Resample(sScan, 0.5f);
    ASSERT_NE(sGrid.pData, nullptr);
    EXPECT_EQ(sGrid.nRows, 3);  // y from 1 to 2
    EXPECT_EQ(sGrid.nCols, 18); // x from 0.5 to 9
    EXPECT_EQ(QmReadWord(sScan.Layout(), sGrid.Cell(0, 0)), 2u);
    EXPECT_EQ(QmReadWord(sScan.Layout(), sGrid.Cell(2, 0)), 6u);
    EXPECT_TRUE(sGrid.IsEmpty(17, 0));
}

TEST_F(GridResamplerTest, BeginRefusesOtherLayoutsAndLeavesTheRunAlone)
{
    Scan sScan(keResultDataType_PointXYZ);
    sScan.LineAt(0.5, {1.0, 1.5, 2.0}).LineAt(1.5, {1.0, 1.5, 2.0});
    ASSERT_EQ(m_pProc->BeginCloudPointProc(keResultDataType_PointXYZ), keErrSuccess);
    m_pProc->SetGridSize(0.5f);
    sScan.Feed(m_pProc.Get());
    for (int nType : {4, 5, 7, -1})
        EXPECT_EQ(m_pProc->BeginCloudPointProc(static_cast<EQmResultDataType>(nType)), keErrUnsupportedPointType);
    const Grid sGrid = End(sScan);
    EXPECT_EQ(sGrid.nCols, 3);
    EXPECT_EQ(sGrid.nRows, 3);
}

TEST_F(GridResamplerTest, NoGridWithoutAFiniteStepOrWithinBlockSizes)
{
    const double c_dInf = std::numeric_limits<double>::infinity();
    struct SCase
    {
        const char* szWhat;
        std::vector<std::vector<SQmKP3DPoint>> vLines;
        float fGrid;
    } const c_aCases[] = {
        {"nothing collected", {}, 0.5f},
        {"negative step", {{{0.5, 1.0, 1.0}, {0.5, 2.0, 1.0}}}, -0.5f},
        {"NaN step", {{{0.5, 1.0, 1.0}, {0.5, 2.0, 1.0}}}, std::nanf("")},
        {"infinite step", {{{0.5, 1.0, 1.0}, {0.5, 2.0, 1.0}}}, std::numeric_limits<float>::infinity()},
        {"suggested step of 0: one line at one y", {{{0.5, 1.0, 1.0}, {0.6, 1.0, 1.0}}}, 0.0f},
        {"infinite coordinate", {{{0.5, 1.0, 1.0}, {c_dInf, 2.0, 1.0}}}, 0.5f},
        {"columns beyond int", {{{1.0, 1.0, 1.0}, {1e9, 2.0, 1.0}}}, 1e-3f},
        {"cells beyond 32-bit blocks", {{{1.0, 1.0, 1.0}, {1000.0, 1000.0, 1.0}}}, 0.01f},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.szWhat);
        Scan sScan(keResultDataType_PointXYZ);
        for (const auto& vLine : sCase.vLines)
            sScan.Line(vLine);
        const Grid sGrid = Resample(sScan, sCase.fGrid);
        EXPECT_EQ(sGrid.pData, nullptr);
        EXPECT_EQ(sGrid.nRows, 0);
        EXPECT_EQ(sGrid.nCols, 0);
    }
    // Right after a begin: the default suggestion, and no grid.
    ASSERT_EQ(m_pProc->BeginCloudPointProc(keResultDataType_PointXYZ), keErrSuccess);
    EXPECT_EQ(m_pProc->GetSuggestGridSize(), 1.0f);
    int nRows = -1;
    int nCols = -1;
    EXPECT_EQ(m_pProc->EndCloudPointProc(nRows, nCols), nullptr);
    EXPECT_EQ(nRows + nCols, 0);
}
