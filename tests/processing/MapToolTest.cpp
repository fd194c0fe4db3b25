/*
 * Runs one set of checks on both map tools, which write the records of pushed points into a map
 * with one cell per image pixel. A run goes through BeginMapProc, PushLineData and EndMapProc,
 * after which GetMapResult hands out the whole image and map or copies clipped to the filled box.
 * Small static adapters hide the differences between the two interfaces, and TestLine makes
 * records whose bytes can be rebuilt from an id. The fixture keeps map blocks in a pool of their
 * own, so its counts of queries, locks and live blocks are not mixed with surfaces. Failures are
 * checked by return code and by exact log text, so the log is reset just before the call under
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "IQmLRImageAndPointCloudMapTool.h"
#include "IQmRGBImageAndPointCloudMapTool.h"
#include "PatternMemPool.h"
#include "QmBlockBytes.h"
#include "files/QmPointLayout.h"
#include "tests/imaging/SurfaceTestKit.h"

namespace {

// The two tools behind one face, so that every test runs on both.
struct LRTool
{
    using TInterface = IQmLRImageAndPointCloudMapTool;
    static constexpr const char* c_szName = "CQmLRImageAndPointCloudMapTool";
    // Lets a shared test body work out the expected pixel for either tool: the flag bUseRight
    // changes the result where this is true.
    static constexpr bool c_bCanUseRight = true;
    static bool Create(IQmRandomMemBlockPool* pMem, IQmSurfacePool* pSurfaces, TInterface** ppOut)
    {
        return QmCreateLRImageAndPointCloudMapTool(pMem, pSurfaces, ppOut);
    }
    // The type comes in as a plain int, so that tests can pass values outside the enum, such as 7
    // or -1, through the cast.
    static int Begin(TInterface* pTool, int nType, bool bUseRight, IQmSurface* pImage)
    {
        return pTool->BeginMapProc(static_cast<EQmResultDataType>(nType), bUseRight, pImage);
    }
};

struct RGBTool
{
    using TInterface = IQmRGBImageAndPointCloudMapTool;
    static constexpr const char* c_szName = "CQmRGBImageAndPointCloudMapTool";
    static constexpr bool c_bCanUseRight = false;
    static bool Create(IQmRandomMemBlockPool* pMem, IQmSurfacePool* pSurfaces, TInterface** ppOut)
    {
        return QmCreateRGBImageAndPointCloudMapTool(pMem, pSurfaces, ppOut);
    }
    // This BeginMapProc takes no choice of side, so the flag is dropped here and callers can pass
    // it to both tools alike.
    static int Begin(TInterface* pTool, int nType, bool /*bUseRight*/, IQmSurface* pImage)
    {
        return pTool->BeginMapProc(static_cast<EQmResultDataType>(nType), pImage);
    }
};

// A scan line of one layout: point n gets values made from its id, so every
// record differs in every field (the index of layout 0 included).
class TestLine
{
public:
    // The pointer from QmPointLayout is dereferenced at once, so nType has to be a layout for
    // which it returns one.
    explicit TestLine(int nType) : m_sLayout(*QmPointLayout(nType)) {}

    // Both buffers grow by one record per call, which keeps point n of the 3D data paired with
    // point n of the 2D data. The resize may move either buffer, and that ends the life of
    // pointers taken earlier through Line().
    void Add(SQmKP2DPoint sLeft, SQmKP2DPoint sRight, int nId)
    {
        m_v3D.resize(m_v3D.size() + m_sLayout.nRecordSize);
        m_v2D.resize(m_v2D.size() + m_sLayout.n2DRecordSize);
        const std::vector<unsigned char> vRecord = Record(nId);
        std::memcpy(m_v3D.data() + m_v3D.size() - m_sLayout.nRecordSize, vRecord.data(), vRecord.size());
        QmWrite2DPosition(m_sLayout, m_v2D.data() + m_v2D.size() - m_sLayout.n2DRecordSize, {sLeft, sRight}, nId);
    }
    // Builds the 3D record for an id from nothing but the id and the layout, so a test can call it
    // again for the bytes it expects in a cell. Id 3 gives the position {3.25, 6, 9}, the word
    // 0xC0DE0003, the index 3 and the intensity 1.5, as far as the layout has room for them. The
    // vector starts zeroed, so bytes that neither writer touches compare equal too.
    std::vector<unsigned char> Record(int nId) const
    {
        std::vector<unsigned char> vRecord(m_sLayout.nRecordSize);
        QmWritePoint(m_sLayout, vRecord.data(), {nId + 0.25, nId * 2.0, nId * 3.0}, 0xC0DE0000u + nId, nId);
        QmWriteIntensity(m_sLayout, vRecord.data(), nId * 0.5f);
        return vRecord;
    }
    // The line over the points added so far; valid until the next Add.
    SQmLaserLineData Line()
    {
        SQmLaserLineData sLine{};
        sLine.p3DPoint = m_v3D.data();
        sLine.p2DPoint = m_v2D.data();
        // The division is exact, because Add appends whole records.
        sLine.nPointCount = static_cast<int>(m_v3D.size() / m_sLayout.nRecordSize);
        return sLine;
    }
    unsigned int CellSize() const { return m_sLayout.nRecordSize; }

private:
    SQmPointLayout m_sLayout;
    std::vector<unsigned char> m_v3D;
    std::vector<unsigned char> m_v2D;
};

// Fixture for one tool type, instantiated once for each adapter in Tools. A test ends with
// TearDown checking that the tool gave back its map blocks unlocked.
template <typename TTool>
class MapToolTest : public testing::Test
{
protected:
    using TInterface = typename TTool::TInterface;

    // The surface pool has to exist first, since the tool is created with a pointer to it.
    void SetUp() override
    {
        ASSERT_TRUE(QmCreateSurfacePool(&m_sSurfaceBlocks, m_pSurfacePool.Put()));
        ASSERT_TRUE(TTool::Create(&m_sMapBlocks, m_pSurfacePool.Get(), m_pTool.Put()));
    }
    // The tool is released before the counts are read, so a map it still holds is back in the pool
    // by then. References held in a test's local variables are gone already, because the test body
    // has ended.
    void TearDown() override
    {
        m_pTool.Reset();
        EXPECT_EQ(m_sMapBlocks.LiveBlocks(), 0);
        EXPECT_EQ(m_sMapBlocks.ReleasedLocked(), 0);
        EXPECT_EQ(m_sMapBlocks.RepeatedLocks(), 0);
    }

    // A picture from the surface pool whose bytes tell their place.
    QmUniqueRef<IQmSurface> Image(EQmKPImageType eFormat, int nWidth, int nHeight)
    {
        QmUniqueRef<IQmSurface> pImage;
        IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(eFormat, nWidth, nHeight);
        // A fatal ASSERT needs a function that returns void, so a failed query is recorded here
        // and the null test below keeps the code from using the missing picture.
        EXPECT_EQ(m_pSurfacePool->QuerySurface(sDesc, pImage.Put()), keErrSuccess);
        IQmSurface::SQmLockSurface sLock;
        if (pImage && pImage->LockSurface(sLock)) {
            // The value is cut to a byte: byte 100 holds 700 + 1 = 701, which is 189 modulo 256.
            // The term i * 7 alone would repeat every 256 bytes; i / 97 shifts the pattern, which
            // makes a copy from the wrong place show up.
            for (unsigned int i = 0; i < sLock.nDataSize; ++i)
                sLock.pData[i] = static_cast<unsigned char>(i * 7 + i / 97);
            pImage->UnLockSurface();
        }
        return pImage;
    }
    int Begin(int nType, IQmSurface* pImage, bool bUseRight = false)
    {
        return TTool::Begin(m_pTool.Get(), nType, bUseRight, pImage);
    }
    void Push(TestLine& sLine)
    {
        // The line is taken afresh for each push, so its pointers match the buffers after the last
        // Add.
        SQmLaserLineData sData = sLine.Line();
        m_pTool->PushLineData(1, &sData);
    }
    // One whole run over pImage: a line of points of layout nType at these
    // left positions, with ids counted from 1.
    bool MapPixels(IQmSurface* pImage, const std::vector<SQmKP2DPoint>& vPixels, int nType = keResultDataType_PointXYZ)
    {
        // A refused begin pushes nothing and is reported as false, which callers turn into a fatal
        // failure with ASSERT_TRUE.
        if (Begin(nType, pImage) != keErrSuccess)
            return false;
        TestLine sLine(nType);
        int nId = 0;
        // The id is raised before use, so the pixel at index 0 of the list carries record 1. Begin
        // was called without bUseRight, so the right position {0, 0} plays no part.
        for (const SQmKP2DPoint& sPixel : vPixels)
            sLine.Add(sPixel, {0, 0}, ++nId);
        Push(sLine);
        m_pTool->EndMapProc();
        return true;
    }
    std::string Text(const char* szRest) const { return std::string(TTool::c_szName) + "::" + szRest; }
    // Expects the log to hold exactly one failure line, so a second message fails the test as well
    // as a wrong one. Callers reset the log first, or failures from earlier steps would be
    // counted. The ASSERT leaves this helper before vLines[0] is read from an empty list.
    void ExpectFailureLog(const std::string& strText)
    {
        const std::vector<std::string> vLines = m_sLog.Failures();
        ASSERT_EQ(vLines.size(), 1u) << (vLines.empty() ? "" : vLines[0]);
        EXPECT_EQ(vLines[0], strText);
    }

    // Both block pools are declared before the surface pool and the tool, which receive pointers
    // to them. Members are destroyed in reverse order, so the block pools outlive their users.
    PatternMemPool m_sSurfaceBlocks;
    PatternMemPool m_sMapBlocks;
    QmUniqueRef<IQmSurfacePool> m_pSurfacePool;
    QmUniqueRef<TInterface> m_pTool;
    CQmFailureLog m_sLog;
};

using Tools = testing::Types<LRTool, RGBTool>;
// Each TYPED_TEST below is compiled once per adapter. The fixture is a template, so the test
// bodies have to reach its members through this->.
TYPED_TEST_SUITE(MapToolTest, Tools);

TYPED_TEST(MapToolTest, BeginRefusesUnknownLayoutsAndAMissingImage)
{
    // The checks of failure texts below depend on the log being captured, so the test stops here
    // if it is not.
    ASSERT_TRUE(this->m_sLog.IsOpen());
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 16, 8);
    // The values lie just past the last layout, just below the first and far outside the range.
    for (const int nType : {7, -1, 1000}) {
        SCOPED_TRACE(nType);
        CQmStandInLog().Reset();
        EXPECT_EQ(this->Begin(nType, pImage.Get()), keErrDeviceNotSupport);
        this->ExpectFailureLog(this->Text("BeginMapProc: eDataType: ") + std::to_string(nType) + " is not support!");
    }
    CQmStandInLog().Reset();
    EXPECT_EQ(this->Begin(keResultDataType_PointXYZ, nullptr), keErrParamEmpty);
    this->ExpectFailureLog(this->Text("BeginMapProc: input pISurface is nullptr!"));
    // Both kinds of refusal come before the tool asks for a map block, so the pool has seen no
    // query at all.
    EXPECT_EQ(this->m_sMapBlocks.QueryCount(), 0u);
}

// Every cell holds the whole record of the last point on its pixel, and only
// points inside the image, from lines that have points and both arrays, count.
TYPED_TEST(MapToolTest, EveryLayoutCopiesWholeRecordsIntoItsCells)
{
    constexpr int c_nWidth = 40;
    constexpr int c_nHeight = 30;
    // Counting through the layouts relies on their enum values being consecutive. The same tool
    // serves all passes, so each begin also replaces the map of the pass before.
    for (int nType = keResultDataType_3DPosition; nType <= keResultDataType_PointRGBA_D; ++nType) {
        SCOPED_TRACE(nType);
        QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, c_nWidth, c_nHeight);
        ASSERT_EQ(this->Begin(nType, pImage.Get()), keErrSuccess);

        TestLine sLine(nType);
        sLine.Add({3, 4}, {9, 9}, 1);
        // The last pixel of the image is cell 29 * 40 + 39 = 1199 of 1200, the highest index a
        // point can have.
        sLine.Add({c_nWidth - 1, c_nHeight - 1}, {0, 0}, 2);
        sLine.Add({3, 4}, {8, 8}, 3); // replaces point 1
        // One point beyond each edge. Testing the computed index alone would not be enough: (40,
        // 0) gives index 40, which is the cell of (0, 1), and (-1, 5) gives 199, the cell of (39,
        // 4). Both coordinates have to be checked on their own.
        for (const SQmKP2DPoint sOutside : {SQmKP2DPoint{c_nWidth, 0}, {0, -1}, {-1, 5}, {5, c_nHeight}})
            sLine.Add(sOutside, {1, 1}, 4);
        // Point 5 lies inside the image, so it would appear in cell 41 if one of the four lines
        // below were taken. Each of them breaks a single condition: a zero count, a negative
        // count, no 2D array or no 3D array.
        TestLine sSkipped(nType);
        sSkipped.Add({1, 1}, {1, 1}, 5);
        SQmLaserLineData aLines[5] = {sLine.Line(), sSkipped.Line(), sSkipped.Line(), sSkipped.Line(), sSkipped.Line()};
        aLines[1].nPointCount = 0;
        aLines[2].nPointCount = -5;
        aLines[3].p2DPoint = nullptr;
        aLines[4].p3DPoint = nullptr;
        this->m_pTool->PushLineData(5, aLines);
        this->m_pTool->EndMapProc();

        QmUniqueRef<IQmSurface> pSurface;
        QmUniqueRef<IQmMemBlock> pMap;
        ASSERT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), false), keErrSuccess);
        // Without clipping the caller gets the very image passed to begin, not a copy.
        EXPECT_EQ(pSurface.Get(), pImage.Get());
        // Cells that received no point are expected to be zero, so the tool has to hand out a
        // cleared map whatever the block held before.
        std::vector<unsigned char> vExpected(static_cast<size_t>(c_nWidth) * c_nHeight * sLine.CellSize(), 0);
        // Cells lie row after row without padding: pixel (3, 4) is cell 4 * 40 + 3 = 163, and its
        // byte offset is that number times the record size.
        auto fnPut = [&](int x, int y, int nId) {
            const std::vector<unsigned char> vRecord = sLine.Record(nId);
            std::copy(vRecord.begin(), vRecord.end(), vExpected.begin() + (y * c_nWidth + x) * vRecord.size());
        };
        fnPut(3, 4, 3);
        fnPut(c_nWidth - 1, c_nHeight - 1, 2);
        EXPECT_EQ(QmBlockBytes(pMap.Get()), vExpected);
    }
}

TYPED_TEST(MapToolTest, OnlyTheLRToolPlacesByTheRightPosition)
{
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 32, 16);
    for (const bool bUseRight : {false, true}) {
        SCOPED_TRACE(bUseRight);
        ASSERT_EQ(this->Begin(keResultDataType_3DPointF, pImage.Get(), bUseRight), keErrSuccess);
        TestLine sLine(keResultDataType_3DPointF);
        // The two positions lead to different cells, 10 * 32 + 10 = 330 for the left and 12 * 32 +
        // 20 = 404 for the right, so a mix-up of sides cannot pass.
        sLine.Add({10, 10}, {20, 12}, 1);
        this->Push(sLine);
        this->m_pTool->EndMapProc();
        QmUniqueRef<IQmSurface> pSurface;
        QmUniqueRef<IQmMemBlock> pMap;
        ASSERT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), false), keErrSuccess);
        // The RGB tool is expected to use the left position in both passes, since its adapter
        // drops the flag.
        const bool bRight = bUseRight && TypeParam::c_bCanUseRight;
        const std::vector<unsigned char> vRecord = sLine.Record(1);
        std::vector<unsigned char> vExpected(32 * 16 * vRecord.size(), 0);
        std::copy(vRecord.begin(), vRecord.end(),
                  vExpected.begin() + (bRight ? 12 * 32 + 20 : 10 * 32 + 10) * vRecord.size());
        EXPECT_EQ(QmBlockBytes(pMap.Get()), vExpected);
    }
}

// Filled pixels over columns 10 to 19 and rows 5 to 8 give the box
// {10, 20, 5, 9}: an image of 8 x 4 pixels (the width rounded down to a
// multiple of 4) at (10, 5), with as many bytes per pixel as its format has.
TYPED_TEST(MapToolTest, ClippedResultsAreCopiesOfTheFilledBox)
{
    struct SCase
    {
        EQmKPImageType eFormat;
        int nBytesPerPixel;
    };
    const SCase aCases[] = {{keImageType_Gray, 1},
                            {keImageType_BayerRG, 1},
                            {keImageType_BGR, 3},
                            {keImageType_RGB, 3},
                            {keImageType_BGRA, 4}};
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.eFormat);
        QmUniqueRef<IQmSurface> pImage = this->Image(sCase.eFormat, 64, 32);
        // The first two points set opposite corners of the box, and the third lies inside it. The
        // upper ends are exclusive, so the columns reach 19 + 1 = 20 and the rows 8 + 1 = 9.
        ASSERT_TRUE(this->MapPixels(pImage.Get(), {{10, 5}, {19, 8}, {12, 6}}, keResultDataType_PointXYZRGBA));

        // The reset comes after the run, so the two trace lines read below belong to GetMapResult.
        CQmStandInLog().Reset();
        QmUniqueRef<IQmSurface> pSurface;
        QmUniqueRef<IQmMemBlock> pMap;
        ASSERT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrSuccess);
        const int nBpp = sCase.nBytesPerPixel;
        const std::vector<std::string> vTrace = this->m_sLog.LinesAt(keLogLevel_Trace);
        ASSERT_EQ(vTrace.size(), 2u);
        EXPECT_EQ(vTrace[0], this->Text("GetMapResult: Enter: bEnableClip: 1, m_sClipImage: {10, 20, 5, 9}"));
        // The pitch formula rounds the bits of a row up to whole 32-bit words and gives bytes.
        // With 3 bytes per pixel, 8 * 8 * 3 + 31 = 223, shifted right by 5 is 6 words, or 24
        // bytes. As the width is a multiple of 4, the pitch equals the copied size in all five
        // cases.
        EXPECT_EQ(vTrace[1], this->Text("GetMapResult: sClipDesc: nFrameWidth: 8, nFrameHeight: 4, eSurfaceFormat: ") +
                                 std::to_string(sCase.eFormat) +
                                 ", nPitch: " + std::to_string(((8 * 8 * nBpp + 31) >> 5) << 2) +
                                 ", nCopySize: " + std::to_string(8 * nBpp));

        // The clipped image carries its place in the source, so that its pixels can be traced back
        // to the full picture.
        ExpectDesc(pSurface.Get(), sCase.eFormat, 8, 4, {10, 5});
        const cv::Mat mSource = PixelsOf(pImage.Get());
        const cv::Mat mClip = PixelsOf(pSurface.Get());
        ASSERT_FALSE(mClip.empty());
        // The infinity norm is the greatest difference between two values, so 0 means that all
        // pixels agree.
        EXPECT_EQ(cv::norm(mClip, mSource(cv::Rect(10, 5, 8, 4)), cv::NORM_INF), 0.0);

        const TestLine sLine(keResultDataType_PointXYZRGBA);
        const unsigned int nCell = sLine.CellSize();
        // The clipped map has rows of 8 cells instead of 64, so cell numbers are counted from the
        // corner of the box: (12, 6) becomes column 2 of row 1, cell 10.
        std::vector<unsigned char> vExpected(8 * 4 * nCell, 0);
        const std::vector<unsigned char> vFirst = sLine.Record(1);
        const std::vector<unsigned char> vThird = sLine.Record(3);
        std::copy(vFirst.begin(), vFirst.end(), vExpected.begin());                   // (10, 5)
        std::copy(vThird.begin(), vThird.end(), vExpected.begin() + (8 + 2) * nCell); // (12, 6)
        EXPECT_EQ(QmBlockBytes(pMap.Get()), vExpected); // (19, 8) lies beyond the 8 columns

        // Each clipped call makes new copies.
        QmUniqueRef<IQmSurface> pSurface2;
        QmUniqueRef<IQmMemBlock> pMap2;
        ASSERT_EQ(this->m_pTool->GetMapResult(pSurface2.Put(), pMap2.Put(), true), keErrSuccess);
        // The first pair is still referenced here, so a different address shows a separate object
        // and not reused memory.
        EXPECT_NE(pSurface2.Get(), pSurface.Get());
        EXPECT_NE(pMap2.Get(), pMap.Get());
    }
}

TYPED_TEST(MapToolTest, ClippingRefusesFormatsWithoutWholeBytesPerPixel)
{
    for (const EQmKPImageType eFormat : {keImageType_YUV420, keImageType_YUYV, keImageType_Custom}) {
        SCOPED_TRACE(eFormat);
        // This surface lives on the stack with room for 2 bytes per pixel; it does not come from
        // the surface pool.
        BlockSurface sImage(MakeDesc(eFormat, 32, 16), 32 * 16 * 2);
        // Mapping accepts these formats; it is the clipped result that is refused.
        ASSERT_TRUE(this->MapPixels(sImage.Get(), {{4, 4}, {12, 6}}));
        CQmStandInLog().Reset();
        QmUniqueRef<IQmSurface> pSurface;
        QmUniqueRef<IQmMemBlock> pMap;
        EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrDeviceNotSupport);
        this->ExpectFailureLog(this->Text("GetMapResult: eSurfaceFormat: ") + std::to_string(eFormat) +
                               " is not support!");
        EXPECT_FALSE(pSurface);
        EXPECT_FALSE(pMap);
        // The refusal must not leave the source image locked, or a later user could not lock it.
        EXPECT_TRUE(sImage.Unlocked());
        // The whole results need no copy.
        EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), false), keErrSuccess);
        EXPECT_EQ(pSurface.Get(), sImage.Get());
        // The test gives up its own references, so that the next begin can drop the hold the tool
        // has on sImage before this pass destroys it.
        pSurface.Reset();
        pMap.Reset();
        // The tool lets the image go at the next begin, not before.
        ASSERT_EQ(this->Begin(keResultDataType_PointXYZ, this->Image(keImageType_Gray, 4, 4).Get()), keErrSuccess);
        this->m_pTool->EndMapProc();
    }
}

TYPED_TEST(MapToolTest, NarrowAndEmptyBoxes)
{
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 64, 32);
    // The box becomes {10, 13, 5, 8}: it holds points, but its 3 columns round down to 0.
    ASSERT_TRUE(this->MapPixels(pImage.Get(), {{10, 5}, {12, 7}}));
    // Three columns clip to a width of 0, which the surface pool refuses.
    CQmStandInLog().Reset();
    QmUniqueRef<IQmSurface> pSurface;
    QmUniqueRef<IQmMemBlock> pMap;
    EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrGetImage);
    this->ExpectFailureLog(this->Text("GetMapResult: QuerySurface: Failed!"));

    // Column 64 is one past the right edge, so this run writes no point and the box never becomes
    // valid. That is a different failure from a box that is merely too narrow.
    ASSERT_TRUE(this->MapPixels(pImage.Get(), {{64, 0}}));
    CQmStandInLog().Reset();
    EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrUnknown);
    this->ExpectFailureLog(this->Text("GetMapResult: m_sClipImage is not Correct"));
    ASSERT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), false), keErrSuccess);
    EXPECT_EQ(pSurface.Get(), pImage.Get());
    // The whole map needs no box. Its 64 * 32 cells of 16 bytes are all zero, which also shows
    // that nothing is left from the run before.
    EXPECT_EQ(QmBlockBytes(pMap.Get()), std::vector<unsigned char>(64 * 32 * 16, 0));
}

TYPED_TEST(MapToolTest, NoResultWithoutAMap)
{
    // Raw pointers are enough, because each GetMapResult call in this test is refused and hands
    // out no reference. The null checks further down confirm that the outputs were not written.
    IQmSurface* pSurface = nullptr;
    IQmMemBlock* pMap = nullptr;
    for (const bool bClip : {false, true}) {
        CQmStandInLog().Reset();
        EXPECT_EQ(this->m_pTool->GetMapResult(&pSurface, &pMap, bClip), keErrUnknown);
        this->ExpectFailureLog(this->Text("GetMapResult: m_pIMapBlock is nullptr!"));
    }
    // A begin that gets no block gives up the previous map as well.
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 16, 8);
    ASSERT_EQ(this->Begin(keResultDataType_PointXYZ, pImage.Get()), keErrSuccess);
    this->m_pTool->EndMapProc();
    // The pool counts its queries from 1 over the whole test. The successful begin above made
    // query 1, so this refuses the next one.
    this->m_sMapBlocks.RefuseQuery(2);
    EXPECT_EQ(this->Begin(keResultDataType_PointXYZ, pImage.Get()), keErrNoMemory);
    EXPECT_EQ(this->m_pTool->GetMapResult(&pSurface, &pMap, false), keErrUnknown);
    EXPECT_EQ(pSurface, nullptr);
    EXPECT_EQ(pMap, nullptr);
    // Without a map, a null output pointer gives the same error as valid ones.
    EXPECT_EQ(this->m_pTool->GetMapResult(nullptr, &pMap, false), keErrUnknown);
}

TYPED_TEST(MapToolTest, ClippedResultWhileARunIsOpenIsRefused)
{
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 32, 16);
    ASSERT_EQ(this->Begin(keResultDataType_PointXYZ, pImage.Get()), keErrSuccess);
    TestLine sLine(keResultDataType_PointXYZ);
    sLine.Add({4, 4}, {0, 0}, 1);
    this->Push(sLine);
    CQmStandInLog().Reset();
    QmUniqueRef<IQmSurface> pSurface;
    QmUniqueRef<IQmMemBlock> pMap;
    // The box of one column would be too narrow as well, but the answer is the one for an open
    // run, so that check comes before the clipped surface is requested.
    EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrUnknown);
    this->ExpectFailureLog(this->Text("GetMapResult: map proc is running!"));
    EXPECT_FALSE(pSurface);
    // The whole map can be had during the run; it is still being filled.
    EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), false), keErrSuccess);
    // The map is locked once from begin to end, and handing it out in between changes nothing
    // about that lock.
    EXPECT_EQ(this->m_sMapBlocks.LockedBlocks(), 1);
    this->m_pTool->EndMapProc();
    EXPECT_EQ(this->m_sMapBlocks.LockedBlocks(), 0);
}

TYPED_TEST(MapToolTest, BeginDuringARunUnlocksTheMapItGivesUp)
{
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 32, 16);
    ASSERT_EQ(this->Begin(keResultDataType_PointXYZ, pImage.Get()), keErrSuccess);
    // There is no EndMapProc before this begin, so the tool itself has to unlock the first map
    // before releasing it. The counts below show a single block, live and locked, which is the new
    // one.
    ASSERT_EQ(this->Begin(keResultDataType_PointXYZGray, pImage.Get()), keErrSuccess);
    EXPECT_EQ(this->m_sMapBlocks.ReleasedLocked(), 0);
    EXPECT_EQ(this->m_sMapBlocks.LockedBlocks(), 1);
    EXPECT_EQ(this->m_sMapBlocks.LiveBlocks(), 1);

    // A begin that fails during a run leaves nothing locked and no map to write to.
    this->m_sMapBlocks.RefuseQuery(3);
    EXPECT_EQ(this->Begin(keResultDataType_PointXYZ, pImage.Get()), keErrNoMemory);
    EXPECT_EQ(this->m_sMapBlocks.LockedBlocks(), 0);
    EXPECT_EQ(this->m_sMapBlocks.LiveBlocks(), 0);
    TestLine sLine(keResultDataType_PointXYZ);
    sLine.Add({4, 4}, {0, 0}, 1);
    // After the failed begin there is no map, so the line has to be ignored, and EndMapProc must
    // not unlock anything.
    this->Push(sLine);
    this->m_pTool->EndMapProc();
    EXPECT_EQ(this->m_sMapBlocks.LockedBlocks(), 0);
}

TYPED_TEST(MapToolTest, BeginFailsWhenTheMapBlockDoesNotServe)
{
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 32, 16);
    // The pool delivers the block but its lock fails. The tool then has to give the block back, or
    // it would still count as live.
    this->m_sMapBlocks.FailLockOf(1);
    CQmStandInLog().Reset();
    EXPECT_EQ(this->Begin(keResultDataType_PointXYZ, pImage.Get()), keErrLockFailed);
    this->ExpectFailureLog(this->Text("BeginMapProc: m_pIMemPool->LockMemory() Failed"));
    EXPECT_EQ(this->m_sMapBlocks.LiveBlocks(), 0);

    // A block smaller than asked for counts as none.
    this->m_sMapBlocks.ShortChangeFrom(2);
    CQmStandInLog().Reset();
    EXPECT_EQ(this->Begin(keResultDataType_PointXYZ, pImage.Get()), keErrNoMemory);
    // The size is 32 * 16 cells of 16 bytes, which makes 8192.
    this->ExpectFailureLog(this->Text("BeginMapProc: m_pIMemPool->QueryBlock() Failed: BlockSize: 8192"));
    EXPECT_EQ(this->m_sMapBlocks.LiveBlocks(), 0);

    // 65536 x 65536 cells of 32 bytes: far beyond any block; nothing is asked for.
    IQmSurface::SQmSurfaceDesc sHuge = MakeDesc(keImageType_Gray, 65536, 65536);
    // The wrapper reports the huge size while the picture behind it stays small, so the case needs
    // no memory of that size.
    MisdescribedSurface sHugeImage(pImage.Get(), sHuge);
    CQmStandInLog().Reset();
    EXPECT_EQ(this->Begin(keResultDataType_PointXYZI, &sHugeImage), keErrNoMemory);
    // The full product is 65536 * 65536 * 32 = 2^37. In 32 bits it would wrap to 0, so the size
    // has to be computed and logged in a wider type.
    this->ExpectFailureLog(this->Text("BeginMapProc: m_pIMemPool->QueryBlock() Failed: BlockSize: 137438953472"));
    // The two queries are those of the failed lock and the short block.
    EXPECT_EQ(this->m_sMapBlocks.QueryCount(), 2u);
    this->m_pTool.Reset(); // before the image on the stack goes
}

TYPED_TEST(MapToolTest, MissingPoolsFailWhereTheyAreNeeded)
{
    using TInterface = typename TypeParam::TInterface;
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 32, 16);
    QmUniqueRef<TInterface> pBare;
    // Creation accepts null pools; an error appears at the first step that needs the pool.
    ASSERT_TRUE(TypeParam::Create(nullptr, nullptr, pBare.Put()));
    CQmStandInLog().Reset();
    EXPECT_EQ(TypeParam::Begin(pBare.Get(), keResultDataType_PointXYZ, false, pImage.Get()), keErrNoMemory);
    // A null pool is reported just like a pool that refuses the query.
    this->ExpectFailureLog(this->Text("BeginMapProc: m_pIMemPool->QueryBlock() Failed: BlockSize: 8192"));

    QmUniqueRef<TInterface> pNoSurfaces;
    ASSERT_TRUE(TypeParam::Create(&this->m_sMapBlocks, nullptr, pNoSurfaces.Put()));
    ASSERT_EQ(TypeParam::Begin(pNoSurfaces.Get(), keResultDataType_PointXYZ, false, pImage.Get()), keErrSuccess);
    TestLine sLine(keResultDataType_PointXYZ);
    sLine.Add({4, 4}, {0, 0}, 1);
    // The second point widens the box to 9 columns, which clip to 8. The failure below therefore
    // comes from the absent surface pool and not from a width of 0.
    sLine.Add({12, 6}, {0, 0}, 2);
    SQmLaserLineData sData = sLine.Line();
    // Pushed directly, because the fixture's Push goes to m_pTool and not to this tool.
    pNoSurfaces->PushLineData(1, &sData);
    pNoSurfaces->EndMapProc();
    CQmStandInLog().Reset();
    QmUniqueRef<IQmSurface> pSurface;
    QmUniqueRef<IQmMemBlock> pMap;
    EXPECT_EQ(pNoSurfaces->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrGetImage);
    this->ExpectFailureLog(this->Text("GetMapResult: QuerySurface: Failed!"));
    EXPECT_EQ(pNoSurfaces->GetMapResult(pSurface.Put(), pMap.Put(), false), keErrSuccess);
}

TYPED_TEST(MapToolTest, ClippedMapWithoutABlockLeavesTheClippedImage)
{
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 32, 16);
    ASSERT_TRUE(this->MapPixels(pImage.Get(), {{4, 4}, {12, 6}}));
    // The run took query 1, so query 2 is the one for the clipped map.
    this->m_sMapBlocks.RefuseQuery(2);
    CQmStandInLog().Reset();
    QmUniqueRef<IQmSurface> pSurface;
    QmUniqueRef<IQmMemBlock> pMap;
    EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrNoMemory);
    // The box {4, 13, 4, 7} clips to 8 x 3 cells of 16 bytes, which is 384.
    this->ExpectFailureLog(this->Text("GetMapResult: m_pIMemPool->QueryBlock Failed: nMemBlockSize: 384"));
    // The clipped image is made before its map, so the caller receives it even though the call
    // returns an error, and has to release it.
    ExpectDesc(pSurface.Get(), keImageType_Gray, 8, 3, {4, 4});
    EXPECT_FALSE(pMap);
}

TYPED_TEST(MapToolTest, ClippingFailsWhenTheImageDoesNotLock)
{
    BlockSurface sImage(MakeDesc(keImageType_Gray, 32, 16), 32 * 16);
    ASSERT_TRUE(this->MapPixels(sImage.Get(), {{4, 4}, {12, 6}}));
    // Set after the run, so that the lock which fails is the one taken for clipping.
    sImage.Block().m_bFailLock = true;
    CQmStandInLog().Reset();
    QmUniqueRef<IQmSurface> pSurface;
    QmUniqueRef<IQmMemBlock> pMap;
    EXPECT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), true), keErrLockFailed);
    this->ExpectFailureLog(this->Text("GetMapResult: LockSurface() Failed"));
    EXPECT_FALSE(pSurface);
    this->m_pTool.Reset(); // before the image on the stack goes
}

// The map, the ranges and every index keep the size the image had at begin.
TYPED_TEST(MapToolTest, ImageSizeIsFixedAtBegin)
{
    QmUniqueRef<IQmSurface> pImage = this->Image(keImageType_Gray, 40, 30);
    // The wrapper's description can be changed later, while the tool holds on to the same surface.
    MisdescribedSurface sImage(pImage.Get(), MakeDesc(keImageType_Gray, 40, 30));
    ASSERT_EQ(this->Begin(keResultDataType_PointXYZ, &sImage), keErrSuccess);
    sImage.SetDesc(MakeDesc(keImageType_Gray, 400, 300));
    TestLine sLine(keResultDataType_PointXYZ);
    // This point fits the enlarged description but not the 40 x 30 pixels seen at begin. With the
    // old width its index would be 100 * 40 + 100 = 4100, far past the 1200 cells of the map.
    sLine.Add({100, 100}, {0, 0}, 1);
    sLine.Add({39, 29}, {0, 0}, 2);
    this->Push(sLine);
    this->m_pTool->EndMapProc();
    CQmStandInLog().Reset();
    QmUniqueRef<IQmSurface> pSurface;
    QmUniqueRef<IQmMemBlock> pMap;
    ASSERT_EQ(this->m_pTool->GetMapResult(pSurface.Put(), pMap.Put(), false), keErrSuccess);
    // The box covers the single pixel (39, 29), so the point at (100, 100) did not widen it.
    EXPECT_EQ(this->m_sLog.LinesAt(keLogLevel_Trace)[0],
              this->Text("GetMapResult: Enter: bEnableClip: 0, m_sClipImage: {39, 40, 29, 30}"));
    EXPECT_EQ(QmBlockBytes(pMap.Get()).size(), 40u * 30u * 16u);
    pSurface.Reset();
    this->m_pTool.Reset(); // before the image on the stack goes
}

} // namespace
