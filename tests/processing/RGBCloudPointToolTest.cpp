/*
 * Checks a tool that keeps a map with one 3D point per colour pixel and answers look-ups in both
 * directions. Lines go in between BeginCloudPointProc and EndCloudPointProc, and Find3DPoint then
 * reads the map by pixel, while Find2DPoint is passed on to the device. The test pool keeps
 * ownership of its blocks, so their lock, unlock and reference counts can still be read after the
 * tool has released them. The fixture builds the same points as float or double records, because
 * the tool accepts one coloured layout of each kind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CountingMemBlock.h"
#include "FakeDevice.h"
#include "IQmRGBCloudPointTool.h"
#include "PatternMemPool.h"
#include "QmErrorCodes.h"
#include "SQmKPImagePositions.h"
#include "SQmKPPointRecords.h"
#include "kernel/QmUniqueRef.h"

namespace {

// Serves test-owned blocks, which outlive their holders, so that a test can
// read what was done to each block after the tool gave it back.
class OwnedBlockPool : public IQmRandomMemBlockPool
{
public:
    // Reference counting does nothing here, because the pool is a local variable or a fixture
    // member and its scope decides how long it lives.
    void AddRef() override {}
    unsigned int Release() override { return 1; }
    // The query is counted before it may be refused, so m_nQueries includes failed requests. The
    // caller gets a plain pointer whose object stays owned by m_vBlocks, even once its reference
    // count has dropped to 0.
    bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) override
    {
        ++m_nQueries;
        if (m_bRefuse)
            return false;
        m_vBlocks.push_back(std::make_unique<CountingMemBlock>(nSize));
        // The flag is copied into the block when it is handed out, so a later change of the pool's
        // flag does not affect blocks already served.
        m_vBlocks.back()->m_bFailLock = m_bFailLock;
        *ppBlock = m_vBlocks.back().get();
        return true;
    }
    bool RecoveryResource(IQmMemBlock*) override { return false; }
    void FreeUnuseMemory() override {}
    unsigned int GetMemorySize() override { return 0; }

    bool m_bRefuse = false;
    bool m_bFailLock = false;
    int m_nQueries = 0;
    // Holding the blocks through pointers keeps their addresses stable while the vector grows,
    // which the tool relies on.
    std::vector<std::unique_ptr<CountingMemBlock>> m_vBlocks;
};

// One coloured point at a colour pixel.
struct SPlaced
{
    // Coordinates are kept as doubles, so that one list can feed both layouts; the float layout
    // rounds them.
    double x, y, z;
    int nPixelX, nPixelY;
};

class RGBCloudPointToolTest : public ::testing::Test
{
protected:
    // The default resolution of 4 x 3 makes columns 0 to 3 and rows 0 to 2 valid, so the edges are
    // easy to reach.
    QmUniqueRef<IQmRGBCloudPointTool> Tool(IQmDevice* pDevice, IQmRandomMemBlockPool* pPool,
                                           SQmVideoResolution sResolution = {4, 3})
    {
        QmUniqueRef<IQmRGBCloudPointTool> pTool;
        EXPECT_TRUE(QmCreateRGBCloudPointTool(pDevice, pPool, sResolution, pTool.Put()));
        return pTool;
    }

    // A line of layout 3 (float coordinates) or 6 (doubles).
    static void Line(IQmRGBCloudPointTool* pTool, EQmResultDataType eType, const std::vector<SPlaced>& vPoints)
    {
        std::vector<SQmKPPointXYZRGBA> vFloats;
        std::vector<SQmKPPointRGBA_D> vDoubles;
        std::vector<SQmKP2DLRPoint> v2D;
        for (const SPlaced& s : vPoints) {
            vFloats.push_back({static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z), 0xFF0000FFu});
            vDoubles.push_back({s.x, s.y, s.z, 0xFF0000FFu});
            // The second position lies outside the image, so a tool that read it in place of the
            // first would store no point at all.
            v2D.push_back({{s.nPixelX, s.nPixelY}, {-7, -7}});
        }
        SQmLaserLineData sLine{};
        // Both arrays are filled, and the type selects the one whose record size matches what the
        // tool was told at begin.
        sLine.p3DPoint = eType == keResultDataType_PointXYZRGBA ? reinterpret_cast<unsigned char*>(vFloats.data())
                                                                : reinterpret_cast<unsigned char*>(vDoubles.data());
        sLine.p2DPoint = reinterpret_cast<unsigned char*>(v2D.data());
        sLine.nPointCount = static_cast<int>(vPoints.size());
        // The arrays die when this helper returns, so the tool has to copy what it needs during
        // the call.
        pTool->CloudPointProc(&sLine);
    }

    static void ExpectPoint(IQmRGBCloudPointTool* pTool, SQmKP2DPoint sPixel, SQmKP3DPoint sExpected)
    {
        // Starting from -1 tells an output that was not written from an empty cell, which reads as
        // {0, 0, 0}.
        SQmKP3DPoint sPoint{-1, -1, -1};
        ASSERT_EQ(pTool->Find3DPoint(sPixel, sPoint), keErrSuccess);
        // The comparison is exact. Values such as 1.5, 2.25 and 3.125 have an exact float form, so
        // they survive the float layout unchanged.
        EXPECT_EQ(sPoint.x, sExpected.x);
        EXPECT_EQ(sPoint.y, sExpected.y);
        EXPECT_EQ(sPoint.z, sExpected.z);
    }

    OwnedBlockPool m_sPool;
};

} // namespace

TEST_F(RGBCloudPointToolTest, OnlyColouredLayoutsBegin)
{
    auto pTool = Tool(nullptr, &m_sPool);
    // These are the known layouts other than 3 and 6, with one value beyond each end of the range.
    for (int nType : {0, 1, 2, 4, 5, 7, -1})
        EXPECT_EQ(pTool->BeginCloudPointProc(static_cast<EQmResultDataType>(nType)), keErrDeviceNotSupport) << nType;
    // The layout is checked before a block is requested.
    EXPECT_EQ(m_sPool.m_nQueries, 0);
    // A refused layout leaves an open run alone.
    ASSERT_EQ(pTool->BeginCloudPointProc(keResultDataType_PointXYZRGBA), keErrSuccess);
    EXPECT_EQ(pTool->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrDeviceNotSupport);
    Line(pTool.Get(), keResultDataType_PointXYZRGBA, {{1.5, 2.25, 3.125, 0, 0}});
    pTool->EndCloudPointProc();
    ExpectPoint(pTool.Get(), {0, 0}, {1.5, 2.25, 3.125});
}

TEST_F(RGBCloudPointToolTest, PointsLandOnTheirColourPixels)
{
    for (EQmResultDataType eType : {keResultDataType_PointXYZRGBA, keResultDataType_PointRGBA_D}) {
        SCOPED_TRACE(eType);
        // A pool for each pass keeps the block and lock counts below free of the other layout's
        // run.
        OwnedBlockPool sPool;
        auto pTool = Tool(nullptr, &sPool);
        ASSERT_EQ(pTool->BeginCloudPointProc(eType), keErrSuccess);
        // The pool's block is handed over cleared, whatever it held.
        Line(pTool.Get(), eType,
             {{1.5, 2.25, 3.125, 0, 0},
              {9.0, 9.0, 9.0, 4, 0},  // x = w: skipped
              {9.0, 9.0, 9.0, 0, 3},  // y = h: skipped
              {9.0, 9.0, 9.0, -1, 1}, // negative: skipped
              {1.0, 1.0, 1.0, 3, 2},
              {2.0, 0.1, 4.0, 3, 2}}); // a later point on a pixel wins
        // A line without points has to leave the map as it is.
        Line(pTool.Get(), eType, {});
        pTool->EndCloudPointProc();
        ExpectPoint(pTool.Get(), {0, 0}, {1.5, 2.25, 3.125});
        // 0.1 has no exact binary form, so the float layout returns 0.1f widened to double, while
        // the double layout returns 0.1 itself.
        ExpectPoint(pTool.Get(), {3, 2},
                    eType == keResultDataType_PointRGBA_D ? SQmKP3DPoint{2.0, 0.1, 4.0} : SQmKP3DPoint{2.0, 0.1f, 4.0});
        // A pixel that got no point is no error: the look-up succeeds and gives zeros.
        ExpectPoint(pTool.Get(), {1, 1}, {0, 0, 0});
        SQmKP3DPoint sPoint{};
        // One pixel beyond each edge. (4, 0) would give index 4, the cell of (0, 1), so the
        // look-up has to test the coordinates and not just the index.
        for (SQmKP2DPoint sPixel : {SQmKP2DPoint{4, 0}, SQmKP2DPoint{0, 3}, SQmKP2DPoint{-1, 0}, SQmKP2DPoint{0, -1}})
            EXPECT_EQ(pTool->Find3DPoint(sPixel, sPoint), keErrInvalidParam);
        // Lines after the end are ignored.
        Line(pTool.Get(), eType, {{5.0, 5.0, 5.0, 1, 1}});
        ExpectPoint(pTool.Get(), {1, 1}, {0, 0, 0});
        ASSERT_EQ(sPool.m_vBlocks.size(), 1u);
        // One lock serves the whole run, and the look-ups after the end do not lock the block
        // again.
        EXPECT_EQ(sPool.m_vBlocks[0]->m_nLockCalls, 1);
        EXPECT_EQ(sPool.m_vBlocks[0]->m_nUnLockCalls, 1);
    }
}

TEST_F(RGBCloudPointToolTest, Find2DPointGoesThroughALaserRobotEyeDeviceOnly)
{
    FakeDevice sDevice;
    // An unusual code shows that the device's own result is returned unchanged.
    sDevice.m_nFind2DResult = -12345;
    sDevice.m_sFind2DPixel = {17, 23};
    FakeDevice sOtherKind("Other", keDeviceTypeLaserEye);
    {
        auto pTool = Tool(&sDevice, &m_sPool);
        // The tool holds a reference of its own beside the test's. The inner scope destroys the
        // tools, so the count can be checked to be back at 1 afterwards.
        EXPECT_EQ(sDevice.RefCount(), 2u);
        SQmKP2DPoint sPixel{0, 0};
        EXPECT_EQ(pTool->Find2DPoint({1.0, 2.0, 3.0}, sPixel), -12345);
        EXPECT_EQ(sPixel.x, 17);
        EXPECT_EQ(sPixel.y, 23);
        EXPECT_EQ(sDevice.m_sLastFind2DPoint.z, 3.0);

        auto pOther = Tool(&sOtherKind, &m_sPool);
        EXPECT_EQ(pOther->Find2DPoint({1.0, 2.0, 3.0}, sPixel), keErrDeviceNotSupport);
        // A device of another type is turned away before it is called.
        EXPECT_EQ(sOtherKind.m_nFind2DPointCalls, 0);

        auto pNone = Tool(nullptr, &m_sPool);
        EXPECT_EQ(pNone->Find2DPoint({1.0, 2.0, 3.0}, sPixel), keErrDeviceNotSupport);
        // The map does not depend on a device, so a tool without one still stores and finds
        // points.
        ASSERT_EQ(pNone->BeginCloudPointProc(keResultDataType_PointXYZRGBA), keErrSuccess);
        Line(pNone.Get(), keResultDataType_PointXYZRGBA, {{1.0, 2.0, 3.0, 1, 1}});
        pNone->EndCloudPointProc();
        ExpectPoint(pNone.Get(), {1, 1}, {1.0, 2.0, 3.0});
    }
    EXPECT_EQ(sDevice.RefCount(), 1u);
}

// A second begin while a run is open unlocks the first map before giving it back.
TEST_F(RGBCloudPointToolTest, BeginDuringARunUnlocksTheOldMap)
{
    auto pTool = Tool(nullptr, &m_sPool);
    ASSERT_EQ(pTool->BeginCloudPointProc(keResultDataType_PointXYZRGBA), keErrSuccess);
    Line(pTool.Get(), keResultDataType_PointXYZRGBA, {{1.0, 2.0, 3.0, 1, 1}});
    ASSERT_EQ(pTool->BeginCloudPointProc(keResultDataType_PointRGBA_D), keErrSuccess);
    ASSERT_EQ(m_sPool.m_vBlocks.size(), 2u);
    EXPECT_EQ(m_sPool.m_vBlocks[0]->m_nUnLockCalls, 1);
    // The old block has been released completely; the count can still be read because the pool
    // owns the object.
    EXPECT_EQ(m_sPool.m_vBlocks[0]->RefCount(), 0u);
    // The new map starts empty, so the point stored in the first run is gone. The look-up works
    // although the run is still open.
    ExpectPoint(pTool.Get(), {1, 1}, {0, 0, 0});
    pTool.Reset(); // destroyed during a run: the second map is unlocked and given back too
    EXPECT_EQ(m_sPool.m_vBlocks[1]->m_nUnLockCalls, 1);
    EXPECT_EQ(m_sPool.m_vBlocks[1]->RefCount(), 0u);
}

// Without a map, before any begin or after a failed one, look-ups are refused
// instead of reading memory the tool no longer holds.
TEST_F(RGBCloudPointToolTest, FailedBeginsLeaveNoMap)
{
    PatternMemPool sShortPool;
    // The first begin gets a full block and the second a short one, so this case also has a valid
    // map to lose.
    sShortPool.ShortChangeFrom(2);
    // Each case names one reason for a begin to fail. The flags are applied to the shared pool
    // after a first good run, where such a run is possible.
    struct SCase
    {
        const char* szWhat;
        bool bRefuse;
        bool bFailLock;
        SQmVideoResolution sResolution;
        IQmRandomMemBlockPool* pPool;
        int nExpected;
    } const c_aCases[] = {
        {"pool refuses", true, false, {4, 3}, &m_sPool, keErrNoMemory},
        {"lock fails", false, true, {4, 3}, &m_sPool, keErrLockFailed},
        {"short block", false, false, {4, 3}, &sShortPool, keErrNoMemory},
        {"map beyond 32 bits", false, false, {65536, 65536}, &m_sPool, keErrNoMemory},
        {"null pool", false, false, {4, 3}, nullptr, keErrNoMemory},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.szWhat);
        // The pool is shared between the cases, so flags left by the previous one would spoil the
        // first begin.
        m_sPool.m_bRefuse = false;
        m_sPool.m_bFailLock = false;
        auto pTool = Tool(nullptr, sCase.pPool, sCase.sResolution);
        SQmKP3DPoint sPoint{};
        EXPECT_EQ(pTool->Find3DPoint({0, 0}, sPoint), keErrInvalidParam);
        // A good run first gives the tool a map, so that the failing begin can be seen to discard
        // it. Without a pool, or with 65536 x 65536 pixels, no begin can succeed, so those cases
        // skip this step.
        if (sCase.pPool != nullptr && sCase.sResolution.nWidth < 65536) {
            ASSERT_EQ(pTool->BeginCloudPointProc(keResultDataType_PointXYZRGBA), keErrSuccess);
            pTool->EndCloudPointProc();
            EXPECT_EQ(pTool->Find3DPoint({0, 0}, sPoint), keErrSuccess);
        }
        m_sPool.m_bRefuse = sCase.bRefuse;
        m_sPool.m_bFailLock = sCase.bFailLock;
        const int nQueries = m_sPool.m_nQueries;
        EXPECT_EQ(pTool->BeginCloudPointProc(keResultDataType_PointXYZRGBA), sCase.nExpected);
        // The same look-up succeeded after the good run, so the failed begin must have dropped the
        // old map.
        EXPECT_EQ(pTool->Find3DPoint({0, 0}, sPoint), keErrInvalidParam);
        Line(pTool.Get(), keResultDataType_PointXYZRGBA, {{1.0, 2.0, 3.0, 0, 0}}); // no run: ignored
        pTool->EndCloudPointProc();
        if (sCase.sResolution.nWidth == 65536) {
            EXPECT_EQ(m_sPool.m_nQueries, nQueries); // refused before asking for a wrapped size
        }
    }
    for (const auto& pBlock : m_sPool.m_vBlocks) {
        EXPECT_EQ(pBlock->RefCount(), 0u);
        // A failed lock is counted as a call but needs no unlock, so it is subtracted: a block
        // whose single lock failed gives 1 - 1 = 0 expected unlocks.
        EXPECT_EQ(pBlock->m_nLockCalls - (pBlock->m_bFailLock ? 1 : 0), pBlock->m_nUnLockCalls.load());
    }
    EXPECT_EQ(sShortPool.LiveBlocks(), 0);
}
