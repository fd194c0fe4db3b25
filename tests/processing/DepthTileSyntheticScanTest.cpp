// Whole scans of simple surfaces, compared pixel for pixel and cell for cell
// with tiles built here straight from the formulas: the reference places every
// point on one long strip of run columns and cuts it into tiles, with no pair,
// no offset and no hand-over, so it shares nothing with the generator but the
// arithmetic itself.
#include <cmath>
#include <cstring>
#include <map>

#include "DepthTileTestKit.h"

namespace {

enum class EShape
{
    Plane,
    Ramp,
    Sphere,
};

// The cases at the end of the file initialise this struct by position, so the order of its members
// matters.
struct SScanCase
{
    const char* pszName;
    EShape eShape;
    float fStep;
    EQmResultDataType eType;
    int nBitDepth;
    EQmObjRunDirect eDir;
    bool bBaseLineMode;
    unsigned int nBorder;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// output would show the raw bytes of the struct.
void PrintTo(const SScanCase& sCase, std::ostream* pOut)
{
    *pOut << sCase.pszName;
}

// How the test reads and writes each record it scans with.
template <typename TRecord>
struct SRecordTraits;

// TCoord is the type in which the reference subtracts coordinates. Tiles are compared for exact
// equality, so float records are computed in float and double records in double.
template <>
struct SRecordTraits<SQmKP3DPointF>
{
    using TCoord = float;
    static SQmKP3DPointF Make(double x, double y, double z) { return {float(x), float(y), float(z)}; }
    static const SQmKP3DPointF& Point(const SQmKP3DPointF& s) { return s; }
};

template <>
struct SRecordTraits<SQmKPPointXYZ>
{
    using TCoord = float;
    // The fourth member is non-zero, so a grid cell that lost it would differ from the reference.
    static SQmKPPointXYZ Make(double x, double y, double z) { return {float(x), float(y), float(z), 0x11u}; }
    static const SQmKPPointXYZ& Point(const SQmKPPointXYZ& s) { return s; }
};

template <>
struct SRecordTraits<SQmKPPointRGBA_D>
{
    using TCoord = double;
    static SQmKPPointRGBA_D Make(double x, double y, double z) { return {x, y, z, 0x01020304u}; }
    static const SQmKPPointRGBA_D& Point(const SQmKPPointRGBA_D& s) { return s; }
};

template <>
struct SRecordTraits<SQmKP3DPosition>
{
    using TCoord = double;
    // Point() leaves out the 77 and the reference cell has zeros in its place, so the comparison
    // fails if that value reaches the grid.
    static SQmKP3DPosition Make(double x, double y, double z) { return {77, {x, y, z}}; }
    static const SQmKP3DPoint& Point(const SQmKP3DPosition& s) { return s.s3DPoint; }
};

// The grid cell a record leaves: the point's bytes at the end of the cell.
template <typename TRecord>
std::vector<unsigned char> CellOf(const TRecord& sRecord)
{
    const auto& sPoint = SRecordTraits<TRecord>::Point(sRecord);
    std::vector<unsigned char> vCell(sizeof(TRecord), 0);
    // For SQmKP3DPosition only the trailing s3DPoint is copied; for the other records the point is
    // the whole record and the offset is 0.
    std::memcpy(vCell.data() + sizeof(TRecord) - sizeof(sPoint), &sPoint, sizeof(sPoint));
    return vCell;
}

// Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
float RoundF(float v)
{
    return std::trunc(v > 0 ? v + 0.5f : v - 0.5f);
}

// Height at run distance x, which is negative in the minus direction. The ramp leaves the z range
// at both ends, which exercises the clamp in Build: x 10 gives 3.5 and x -9 gives -2.2.
double Surface(EShape eShape, double x, double y)
{
    switch (eShape) {
    case EShape::Plane:
        return 2.0 + 0.01 * x - 0.02 * y;
    case EShape::Ramp:
        return 0.5 + 0.3 * x;
    case EShape::Sphere: {
        const double dx = x - 5.0, dy = y - 1.0, r2 = 1.6 * 1.6 - dx * dx - dy * dy;
        return r2 > 0 ? 1.0 + std::sqrt(r2) : 0.7;
    }
    }
    return 0;
}

constexpr int c_nRows = 24;
// 75 lines over tiles of 16 columns make five tiles, the last with 11 columns in use.
constexpr int c_nLines = 75;
constexpr int c_nTileWidth = 16;
// Neither start value is exact in binary, so float and double records round it differently.
constexpr double c_dY0 = -1.3;
constexpr double c_dX0 = 3.7;
constexpr float c_fZMin = 0.0f;
constexpr float c_fZMax = 3.0f;

// Points left out, so that rows have gaps of one, three and five columns.
bool Skipped(int nLine, int nRow)
{
    // Rows 2, 7, 12, 17 and 22 miss the first three lines of every nine, rows 4, 9, 14 and 19 the
    // first five of every 13. Gaps that long exceed the two columns that an 8-bit image fills,
    // while a 16-bit image closes them.
    return (nLine * 7 + nRow * 3) % 11 == 0 || (nRow % 5 == 2 && nLine % 9 < 3) || (nRow % 5 == 4 && nLine % 13 < 5);
}

std::vector<SQmKP3DPosition> BaseLine(float fStep)
{
    std::vector<SQmKP3DPosition> vBase;
    // The row count is the y span divided by the step, so 24 rows take 25 points.
    for (int j = 0; j <= c_nRows; ++j) {
        const double dZ = j % 7 == 3 ? 0.0 : 2.5 + 0.05 * std::sin(j); // rows with z 0 are filled in
        vBase.push_back({j, {0.0, c_dY0 + j * double(fStep), dZ}});
    }
    return vBase;
}

// vPixels and vGrid include the border rows, vLast does not: it holds the furthest run column
// written in each data row, or -1 for none.
struct SRefTile
{
    std::vector<unsigned int> vPixels;
    std::vector<unsigned char> vGrid;
    std::vector<int> vLast;
};

class Reference
{
public:
    template <typename TRecord>
    void Build(const SScanCase& sCase, const std::vector<std::vector<TRecord>>& vLines)
    {
        using TCoord = typename SRecordTraits<TRecord>::TCoord;
        const std::vector<SQmKP3DPosition> vBase = BaseLine(sCase.fStep);
        double dYMin = 1e300, dYMax = -1e300;
        for (const auto& s : vBase) {
            dYMin = std::min(dYMin, s.s3DPoint.y);
            dYMax = std::max(dYMax, s.s3DPoint.y);
        }
        const float fYMin = float(dYMin);
        m_nRows = int(RoundF((float(dYMax) - fYMin) / sCase.fStep));
        m_nHeight = m_nRows + 2 * int(sCase.nBorder);
        const int nMax = (1 << sCase.nBitDepth) - 1;
        const float fSpan = c_fZMax - c_fZMin;

        std::vector<double> vRef(m_nRows, 0.0);
        for (const auto& s : vBase) {
            const float fIndex = float(s.s3DPoint.y - double(fYMin)) / sCase.fStep;
            if (fIndex >= 0 && int(fIndex) < m_nRows)
                vRef[int(fIndex)] = s.s3DPoint.z;
        }
        int nPrev = -1;
        for (int r = 0; r < m_nRows - 1; ++r) {
            if (std::fabs(vRef[r]) < 1e-6)
                continue;
            for (int k = 1; nPrev >= 0 && k < r - nPrev; ++k)
                vRef[nPrev + k] = vRef[nPrev] + k * ((vRef[r] - vRef[nPrev]) / (r - nPrev - 1));
            nPrev = r;
        }

        const bool bPlus = sCase.eDir == keObjRunDirect_Plus;
        const TCoord fStartX = TCoord(float(SRecordTraits<TRecord>::Point(vLines[0][0]).x));
        for (const auto& vLine : vLines)
            for (const TRecord& sRecord : vLine) {
                const auto& p = SRecordTraits<TRecord>::Point(sRecord);
                const float fRow = float(p.y - TCoord(fYMin)) / sCase.fStep;
                const float fColumn = float(bPlus ? p.x - fStartX : fStartX - p.x) / sCase.fStep;
                ASSERT_GT(fColumn, -1.0f);
                if (!(fRow > -1.0f && int(fRow) < m_nRows))
                    continue;
                const int nRow = int(fRow), nRunColumn = int(fColumn);
                const float fDepth =
                    sCase.bBaseLineMode ? float(vRef[nRow] - double(p.z)) : float(TCoord(c_fZMax) - p.z);
                const float fLevel = RoundF(fDepth / fSpan * float(nMax));
                const int nValue = fLevel > float(nMax) ? nMax : (fLevel < 0 ? 0 : int(fLevel));

                SRefTile& sTile = TileAt(nRunColumn / c_nTileWidth, sizeof(TRecord));
                const int nColumn = nRunColumn % c_nTileWidth;
                auto fnImageColumn = [&](int c) { return bPlus ? c : c_nTileWidth - 1 - c; };
                const size_t nPixel = size_t(nRow + sCase.nBorder) * c_nTileWidth + fnImageColumn(nColumn);
                sTile.vPixels[nPixel] = nValue;
                const std::vector<unsigned char> vCell = CellOf(sRecord);
                std::copy(vCell.begin(), vCell.end(), sTile.vGrid.begin() + nPixel * sizeof(TRecord));
                int& nLast = sTile.vLast[nRow];
                const int nGap = nColumn - nLast - 1;
                if (nLast >= 0 && nGap > 0 && (sCase.nBitDepth == 16 || nGap <= 2)) {
                    const size_t nRowStart = nPixel - fnImageColumn(nColumn);
                    const int nFrom = int(sTile.vPixels[nRowStart + fnImageColumn(nLast)]);
                    const int nSlope = std::abs(nValue - nFrom) / nGap;
                    for (int k = 1; k <= nGap; ++k)
                        sTile.vPixels[nRowStart + fnImageColumn(nLast + k)] =
                            nValue >= nFrom ? nFrom + k * nSlope : nFrom - k * nSlope;
                }
                nLast = std::max(nLast, nColumn);
            }
    }

    std::map<int, SRefTile> m_mTiles;
    int m_nRows = 0;
    int m_nHeight = 0;

private:
    SRefTile& TileAt(int nTile, size_t nCellSize)
    {
        SRefTile& sTile = m_mTiles[nTile];
        // An empty pixel vector means that operator[] has just created the tile.
        if (sTile.vPixels.empty()) {
            sTile.vPixels.assign(size_t(c_nTileWidth) * m_nHeight, 0);
            sTile.vGrid.assign(size_t(c_nTileWidth) * m_nHeight * nCellSize, 0);
            sTile.vLast.assign(m_nRows, -1);
        }
        return sTile;
    }
};

class DepthTileSyntheticScanTest : public DepthTileTest, public ::testing::WithParamInterface<SScanCase>
{
protected:
    // Builds one set of lines, computes the expected tiles from it and sends the same lines
    // through the generator. TRecord has to match the eType of the case, since Line passes the
    // points on as raw bytes.
    template <typename TRecord>
    void Scan()
    {
        const SScanCase& sCase = GetParam();
        std::vector<SQmKP3DPosition> vBase = BaseLine(sCase.fStep);
        ASSERT_EQ(m_pGen->SetBaseLine(vBase.data(), static_cast<unsigned int>(vBase.size())), 0);
        ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(sCase.nBitDepth, sCase.fStep, c_fZMin, c_fZMax, sCase.nBorder)), 0);
        ASSERT_EQ(m_pGen->SetImageWidth(c_nTileWidth), 0);
        m_pGen->EnableBaseLineMode(sCase.bBaseLineMode ? 1 : 0);

        const double dDir = sCase.eDir == keObjRunDirect_Plus ? 1.0 : -1.0;
        std::vector<std::vector<TRecord>> vLines(c_nLines);
        for (int i = 0; i < c_nLines; ++i) {
            const double dX = c_dX0 + dDir * i * double(sCase.fStep);
            for (int j = 0; j < c_nRows; ++j)
                if (!Skipped(i, j)) {
                    // Points lie on the row edges, so with a step of 0.1 rounding decides the row.
                    const double dY = c_dY0 + j * double(sCase.fStep);
                    vLines[i].push_back(SRecordTraits<TRecord>::Make(dX, dY, Surface(sCase.eShape, dX - c_dX0, dY)));
                }
        }
        Reference sReference;
        sReference.Build(sCase, vLines);
        // A failed ASSERT in Build returns from Build alone, so it has to be checked for here.
        if (HasFatalFailure())
            return;

        ASSERT_EQ(Begin(kePointAfterProcType_Depth, sCase.eType, sCase.eDir), 0);
        for (auto& vLine : vLines)
            Line(vLine);
        m_pGen->EndCloudPointProc();

        ASSERT_EQ(Tiles().size(), sReference.m_mTiles.size());
        EXPECT_GT(Tiles().size(), 3u);
        // One image block and two grid blocks serve the whole scan, however many tiles it has.
        EXPECT_EQ(m_pPool->QueryCount(), 3u);
        for (size_t t = 0; t < Tiles().size(); ++t) {
            SCOPED_TRACE(t);
            const SRecordedTile& sTile = Tiles()[t];
            const SRefTile& sRef = sReference.m_mTiles.at(static_cast<int>(t));
            ASSERT_EQ(sTile.sImage.nWidth, unsigned(c_nTileWidth));
            ASSERT_EQ(sTile.sImage.nHeight, unsigned(sReference.m_nHeight));
            ASSERT_EQ(sTile.sImage.byBitDepth, sCase.nBitDepth);
            int nDiffer = 0;
            for (int r = 0; r < sReference.m_nHeight; ++r)
                for (int c = 0; c < c_nTileWidth; ++c) {
                    const unsigned int nExpected = sRef.vPixels[size_t(r) * c_nTileWidth + c];
                    // Every differing pixel is counted, but just the first five are printed.
                    if (sTile.Pixel(c, r) != nExpected && ++nDiffer <= 5)
                        ADD_FAILURE() << "pixel (" << c << ", " << r << "): " << sTile.Pixel(c, r) << " instead of "
                                      << nExpected;
                }
            EXPECT_EQ(nDiffer, 0);
            // Compared as one truth value, so a failure does not print all the bytes. Border cells
            // and cells of skipped points are covered too and must be zero.
            EXPECT_TRUE(sTile.vGrid == sRef.vGrid);
        }
    }
};

TEST_P(DepthTileSyntheticScanTest, TilesMatchTheFormulas)
{
    switch (GetParam().eType) {
    case keResultDataType_3DPosition:
        Scan<SQmKP3DPosition>();
        break;
    case keResultDataType_3DPointF:
        Scan<SQmKP3DPointF>();
        break;
    case keResultDataType_PointXYZ:
        Scan<SQmKPPointXYZ>();
        break;
    case keResultDataType_PointRGBA_D:
        Scan<SQmKPPointRGBA_D>();
        break;
    default:
        FAIL() << "no scan for this layout";
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, DepthTileSyntheticScanTest,
                         ::testing::Values(SScanCase{"PlaneQuarterFloat8", EShape::Plane, 0.25f,
                                                     keResultDataType_3DPointF, 8, keObjRunDirect_Plus, false, 0},
                                           SScanCase{"RampEighthDouble16Minus", EShape::Ramp, 0.125f,
                                                     keResultDataType_PointRGBA_D, 16, keObjRunDirect_Minus, true, 0},
                                           SScanCase{"SphereTenthFloat16", EShape::Sphere, 0.1f,
                                                     keResultDataType_3DPointF, 16, keObjRunDirect_Plus, true, 2},
                                           SScanCase{"SphereTenthPosition8Minus", EShape::Sphere, 0.1f,
                                                     keResultDataType_3DPosition, 8, keObjRunDirect_Minus, false, 1},
                                           SScanCase{"PlaneTenthDouble8", EShape::Plane, 0.1f,
                                                     keResultDataType_PointRGBA_D, 8, keObjRunDirect_Plus, true, 0},
                                           SScanCase{"RampQuarterXYZ16", EShape::Ramp, 0.25f, keResultDataType_PointXYZ,
                                                     16, keObjRunDirect_Plus, false, 3},
                                           SScanCase{"SphereEighthFloat8Minus", EShape::Sphere, 0.125f,
                                                     keResultDataType_3DPointF, 8, keObjRunDirect_Minus, true, 0}),
                         [](const ::testing::TestParamInfo<SScanCase>& sInfo) {
                             return std::string(sInfo.param.pszName);
                         });

} // namespace
