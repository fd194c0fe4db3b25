/*
 * Exercises the remap code from single table words up to finished maps. Test tables are built as
 * vectors of 32-bit words, copied into counting memory blocks and handed to a store, which turns
 * two tables into one map; the tests then read that map's planes or ask it for points and
 * rectangles. Selector 1 reads the first table and selector 0 the second. Expected values are
 * worked out by hand from the positions put in, and lock counters and pool counters show whether a
 * request left anything locked or allocated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CountingMemBlock.h"
#include "IQmMapDataStore.h"
#include "PatternMemPool.h"
#include "QmSafeRelease.h"
#include "kernel/QmUniqueRef.h"
#include "processing/QmRemapPlanes.h"

namespace {

constexpr uint32_t c_nNoMapping = 0xFFFFFFFFu; // decodes to -1/1024

// A table word for a position in pixels (10 fraction bits).
uint32_t Word(double dValue)
{
    // The detour through int32_t keeps negative positions defined, because converting a negative
    // double straight to an unsigned type is not. For example, -5 becomes -5120 and then the word
    // 0xFFFFEC00.
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(dValue * 1024.0)));
}

// A table of nCount records, all without a mapping until set.
class Table
{
public:
    // Each record takes two words, x and then y, so the vector holds twice nCount entries.
    explicit Table(size_t nCount) : m_vWords(2 * nCount, c_nNoMapping) {}
    Table& Set(size_t nRecord, double dX, double dY) { return SetWords(nRecord, Word(dX), Word(dY)); }
    // Takes raw words for patterns that Word() is not meant to produce. Returns the table so that
    // calls can be chained; nRecord is not checked and must be below the count given to the
    // constructor.
    Table& SetWords(size_t nRecord, uint32_t nX, uint32_t nY)
    {
        m_vWords[2 * nRecord] = nX;
        m_vWords[2 * nRecord + 1] = nY;
        return *this;
    }
    // A test-owned block holding the records, nShortBy bytes short.
    std::unique_ptr<CountingMemBlock> Block(unsigned int nShortBy = 0) const
    {
        // Shortening the size also shortens the copy below, so the block loses its last bytes and
        // neither buffer is overrun. With nShortBy 1, a 256-record table gives 2047 bytes instead
        // of 2048.
        const auto nSize = static_cast<unsigned int>(m_vWords.size() * sizeof(uint32_t)) - nShortBy;
        auto pBlock = std::make_unique<CountingMemBlock>(nSize);
        std::memcpy(pBlock->Data(), m_vWords.data(), nSize);
        return pBlock;
    }

private:
    std::vector<uint32_t> m_vWords;
};

class RemapTablesTest : public ::testing::Test
{
protected:
    // Runs after the test body, when the body's local maps and stores are already destroyed, so a
    // block still alive here was leaked.
    void TearDown() override { EXPECT_EQ(m_sPool.LiveBlocks(), 0); }

    QmUniqueRef<IQmMapDataStore> Store(unsigned int nWidth, unsigned int nHeight, unsigned int nScaleX = 1,
                                       unsigned int nScaleY = 1)
    {
        QmUniqueRef<IQmMapDataStore> pStore;
        EXPECT_TRUE(QmCreateMapStore(nWidth, nHeight, nScaleX, nScaleY, pStore.Put()));
        return pStore;
    }

    // Both table blocks are freed on return, so what the tests read afterwards must not depend on
    // them. A failed query is reported here, but the caller still needs its own ASSERT_TRUE before
    // using the result.
    QmUniqueRef<IQmMapData> Map(IQmMapDataStore* pStore, const Table& sFirst, const Table& sSecond,
                                IQmMapDataStore::EQmMapType eType)
    {
        auto pFirst = sFirst.Block();
        auto pSecond = sSecond.Block();
        QmUniqueRef<IQmMapData> pMap;
        EXPECT_TRUE(pStore->QueryMapFromMemBlock(pFirst.get(), pSecond.get(), eType, &m_sPool, pMap.Put()));
        EXPECT_EQ(pFirst->m_nLockCalls, pFirst->m_nUnLockCalls);
        EXPECT_EQ(pSecond->m_nLockCalls, pSecond->m_nUnLockCalls);
        return pMap;
    }

    // The first table of a 16 x 16 source at steps 1 x 1 whose cell (0, 0)
    // spans (10, 20) to (13, 20) and (10, 22); nothing else maps.
    static Table OneCell()
    {
        Table sTable(16 * 16);
        // In a grid 16 wide, record 16 is the first of row 1. The cell's fourth corner, record 17,
        // stays without a mapping, so three corners alone define the cell.
        sTable.Set(0, 10, 20).Set(1, 13, 20).Set(16, 10, 22);
        return sTable;
    }

    // Width is checked on the x plane and height on the y plane, for both selectors, because the
    // two tables share one map size.
    static void ExpectResolution(IQmMapData* pMap, unsigned int nWidth, unsigned int nHeight)
    {
        SQmVideoResolution sResolution;
        pMap->QueryMapResolution(sResolution);
        EXPECT_EQ(sResolution.nWidth, nWidth);
        EXPECT_EQ(sResolution.nHeight, nHeight);
        IQmMapData::SQmMapData sX, sY;
        for (unsigned char bySelector : {0, 1}) {
            pMap->QueryMapData(bySelector, sX, sY);
            EXPECT_EQ(sX.nWidth, static_cast<int>(nWidth));
            EXPECT_EQ(sY.nHeight, static_cast<int>(nHeight));
        }
    }

    // Rows follow each other without padding: in a plane 16 wide, (13, 22) is element 22 * 16 + 13
    // = 365. Nothing checks the range, so x and y must lie inside the plane.
    static float At(const IQmMapData::SQmMapData& sPlane, int x, int y) { return sPlane.pData[y * sPlane.nWidth + x]; }

    PatternMemPool m_sPool;
};

} // namespace

TEST(RemapWords, PositionsAreTheLow31BitsInTenFractionBits)
{
    // 1281.5 * 1024 is 1312256, a whole number that a float holds exactly, so plain equality
    // works.
    EXPECT_EQ(QmRemapWordPosition(Word(1281.5)), 1281.5f);
    EXPECT_EQ(QmRemapWordPosition(c_nNoMapping), -1.0f / 1024.0f);
    EXPECT_EQ(QmRemapWordPosition(0x80000400u), 1.0f);        // bit 31 takes no part
    EXPECT_EQ(QmRemapWordPosition(0x40000000u), -1048576.0f); // bit 30 is the sign
}

// A gap is filled only between two accepted values, in equal steps: from 5 to 8 over three places
// the step is 1, giving 6 and 7. Missing values before the first or after the last accepted one
// stay NaN. The two modes differ in whether a 0 counts as a value; a negative number is no end
// point in either case shown.
TEST(RemapGapFill, RowsBridgePositiveValuesAndColumnsNonNegativeOnes)
{
    const float c_fNaN = std::nanf("");
    struct SCase
    {
        std::vector<float> vIn;
        EQmGapValue eValue;
        std::vector<float> vOut;
    } const c_aCases[] = {
        {{c_fNaN, 5, c_fNaN, c_fNaN, 8, c_fNaN}, keGapValue_Positive, {c_fNaN, 5, 6, 7, 8, c_fNaN}},
        {{2, 0, 4}, keGapValue_Positive, {2, 3, 4}},    // a row takes a 0 as missing
        {{2, 0, 4}, keGapValue_NonNegative, {2, 0, 4}}, // a column keeps it
        {{0, c_fNaN, 3}, keGapValue_NonNegative, {0, 1.5f, 3}},
        {{c_fNaN, 4, c_fNaN}, keGapValue_Positive, {c_fNaN, 4, c_fNaN}},
        {{-2, c_fNaN, 3}, keGapValue_NonNegative, {-2, c_fNaN, 3}},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(::testing::PrintToString(sCase.vIn));
        // The fill works in place, so it gets a copy and the case stays intact.
        std::vector<float> vLine = sCase.vIn;
        QmFillGaps(vLine.data(), vLine.size(), 1, sCase.eValue);
        for (size_t n = 0; n < vLine.size(); ++n) {
            // NaN compares unequal even to itself, so expected gaps need their own check.
            if (std::isnan(sCase.vOut[n]))
                EXPECT_TRUE(std::isnan(vLine[n])) << n;
            else
                EXPECT_EQ(vLine[n], sCase.vOut[n]) << n;
        }
    }
    // The steps are added one after another in single precision.
    std::vector<float> vLine = {1.0f, c_fNaN, c_fNaN, c_fNaN, 2.0f};
    // The step is (2 - 1) / 4 = 0.25, so index 3 ends at 1.75.
    QmFillGaps(vLine.data(), vLine.size(), 1, keGapValue_Positive);
    EXPECT_EQ(vLine[3], 1.0f + 0.25f + 0.25f + 0.25f);
}

TEST_F(RemapTablesTest, MapWidthIsRaisedToAMultipleOfFour)
{
    auto pStore = Store(1280, 1024);
    Table sFirst(1280 * 1024);
    Table sSecond(1280 * 1024);
    // The largest x sits in the first table and the largest y in the second, so the expected size
    // is reached only if the extent covers both. 1281.5 needs 1282 columns, raised to 1284; 1023.2
    // needs 1024 rows.
    sFirst.Set(7, 1281.5, 3.0);
    sSecond.Set(900, 4.0, 1023.2);
    auto pMap = Map(pStore.Get(), sFirst, sSecond, IQmMapDataStore::keMapType_Reverse);
    ASSERT_TRUE(pMap);
    ExpectResolution(pMap.Get(), 1284, 1024);
}

TEST_F(RemapTablesTest, OneCellFillsThePixelsItSpans)
{
    auto pStore = Store(16, 16);
    auto pMap = Map(pStore.Get(), OneCell(), Table(16 * 16), IQmMapDataStore::keMapType_Reverse);
    ASSERT_TRUE(pMap);
    // The largest position is (13, 22), which needs 14 columns and 23 rows. Only the width is
    // raised, to 16.
    ExpectResolution(pMap.Get(), 16, 23);

    IQmMapData::SQmMapData sX, sY, sX2, sY2;
    pMap->QueryMapData(1, sX, sY);
    pMap->QueryMapData(0, sX2, sY2);
    ASSERT_NE(sX.pData, sX2.pData);
    for (int l = 0; l < 23; ++l) {
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(::testing::Message() << k << ", " << l);
            if (k >= 10 && k <= 13 && l >= 20 && l <= 22) {
                // Across the cell the source x runs from 0 to 1 over three pixels and the source y
                // from 0 to 1 over two, so pixel (11, 21) holds 1/3 and 1/2.
                EXPECT_EQ(At(sX, k, l), (k - 10) / 3.0f);
                EXPECT_EQ(At(sY, k, l), (l - 20) / 2.0f);
            } else {
                EXPECT_TRUE(std::isnan(At(sX, k, l)));
                EXPECT_TRUE(std::isnan(At(sY, k, l)));
            }
            // The second table maps nothing, so its planes have the shared size but hold NaN
            // throughout.
            EXPECT_TRUE(std::isnan(At(sX2, k, l)));
            EXPECT_TRUE(std::isnan(At(sY2, k, l)));
        }
    }
    // Both planes hold exactly 1 here, from (13 - 10) / 3 and (22 - 20) / 2.
    EXPECT_EQ(pMap->QueryOriPoint(1, {13, 22}).x, 1);
    EXPECT_EQ(pMap->QueryOriPoint(1, {13, 22}).y, 1);
}

// At steps 2 x 2 the samples of source (2j, 2i) map to (2j + 5, 2i + 5); gap
// fill over the full resolution and the cells make the shifted identity.
TEST_F(RemapTablesTest, SampledTablesAreSpreadOverTheSourceFirst)
{
    auto pStore = Store(4, 4, 2, 2);
    // A 4 x 4 source at steps of 2 has 2 x 2 samples, hence four records.
    Table sFirst(4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            sFirst.Set(i * 2 + j, 2 * j + 5, 2 * i + 5);
    auto pMap = Map(pStore.Get(), sFirst, sFirst, IQmMapDataStore::keMapType_Reverse);
    ASSERT_TRUE(pMap);
    IQmMapData::SQmMapData sX, sY;
    pMap->QueryMapData(0, sX, sY);
    // The last sample maps to 2 * 1 + 5 = 7, so the map needs 8 columns and rows although the
    // source has 4.
    ASSERT_EQ(sX.nWidth, 8);
    ASSERT_EQ(sX.nHeight, 8);
    for (int l = 0; l < 8; ++l) {
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(::testing::Message() << k << ", " << l);
            // Pixel (6, 6) must give source (1, 1), which no record samples: it comes from the gap
            // fill between the samples at 5 and 7.
            if (k >= 5 && l >= 5) {
                EXPECT_EQ(At(sX, k, l), k - 5.0f);
                EXPECT_EQ(At(sY, k, l), l - 5.0f);
            } else {
                EXPECT_TRUE(std::isnan(At(sX, k, l)));
            }
        }
    }
}

// A forward map holds the words' integer parts, so look-ups see exact values.
TEST_F(RemapTablesTest, ForwardMapLookUps)
{
    auto pStore = Store(8, 4);
    Table sFirst(8 * 4);
    Table sSecond(8 * 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            sFirst.Set(i * 8 + j, 2 * j + 0.75, i + 2);
    sFirst.SetWords(1, 0x80000400u, Word(-5)); // bit 31 takes part here: a large negative x
    sSecond.Set(0, 3.5, 2.0);
    auto pMap = Map(pStore.Get(), sFirst, sSecond, IQmMapDataStore::keMapType_Forward);
    ASSERT_TRUE(pMap);
    // A forward map takes the size of the source grid, even though its positions reach x = 14.
    ExpectResolution(pMap.Get(), 8, 4);
    IQmMapData::SQmMapData sX, sY;
    pMap->QueryMapData(1, sX, sY);
    // Record (2, 3) was set to x = 2 * 2 + 0.75 = 4.75, and the fraction is dropped.
    EXPECT_EQ(At(sX, 2, 3), 4.0f);
    // As a signed 32-bit word, 0x80000400 is -2147482624, and dividing by 1024 gives -2097151.
    EXPECT_EQ(At(sX, 1, 0), -2097151.0f);
    EXPECT_EQ(At(sY, 1, 0), -5.0f);
    pMap->QueryMapData(0, sX, sY);
    EXPECT_EQ(At(sX, 0, 0), 3.0f);
    EXPECT_EQ(At(sY, 1, 0), -1.0f); // all ones, shifted as a whole word

    struct SPointCase
    {
        SQmKP2DPoint sIn;
        SQmKP2DPoint sOut;
    } const c_aPoints[] = {
        {{0, 0}, {0, 2}},  {{2, 1}, {4, 3}}, {{1, 0}, {0, 0}}, // negative results are raised to 0
        {{7, 3}, {8, 4}},                                      // x 14 and y 5 lowered to the plane's size
        {{-1, 0}, {0, 0}},                                     // outside the planes
        {{8, 0}, {0, 0}},  {{0, 4}, {0, 0}},
    };
    for (const SPointCase& sCase : c_aPoints) {
        SCOPED_TRACE(::testing::Message() << sCase.sIn.x << ", " << sCase.sIn.y);
        const SQmKP2DPoint sOut = pMap->QueryOriPoint(1, sCase.sIn);
        EXPECT_EQ(sOut.x, sCase.sOut.x);
        EXPECT_EQ(sOut.y, sCase.sOut.y);
    }
}

// Right and bottom are exclusive. For {2, 5, 1, 3} the border columns are 2 and 4, with x values 5
// and 9, and the border rows are 1 and 2, with y values 2 and 3. The results are then limited to
// the 8 x 4 source.
TEST_F(RemapTablesTest, OriRectReadsTheBorderInsideThePlanes)
{
    Table sFirst(8 * 4);
    Table sSecond(8 * 4);
    // x = 2j + 1, y = i + 1 over an 8 x 4 forward grid.
    auto pStoreSmall = Store(8, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            sFirst.Set(i * 8 + j, 2 * j + 1, i + 1);
    auto pMap = Map(pStoreSmall.Get(), sFirst, sSecond, IQmMapDataStore::keMapType_Forward);
    ASSERT_TRUE(pMap);
    struct SRectCase
    {
        SQmKPROIRect sIn;
        SQmKPROIRect sOut;
    } const c_aRects[] = {
        {{0, 8, 0, 4}, {0, 8, 0, 4}},     // the whole map answers the source frame
        {{2, 5, 1, 3}, {5, 8, 2, 3}},     // right 9 lowered to the source width
        {{-3, 20, -2, 30}, {1, 8, 1, 4}}, // clipped to the planes
        {{20, 30, 1, 3}, {0, 8, 0, 4}},   // nothing inside: every side at its default
    };
    for (const SRectCase& sCase : c_aRects) {
        SCOPED_TRACE(::testing::Message() << sCase.sIn.nLeft << " " << sCase.sIn.nRight << " " << sCase.sIn.nTop << " "
                                          << sCase.sIn.nBottom);
        const SQmKPROIRect sOut = pMap->QueryOriRect(1, sCase.sIn);
        EXPECT_EQ(sOut.nLeft, sCase.sOut.nLeft);
        EXPECT_EQ(sOut.nRight, sCase.sOut.nRight);
        EXPECT_EQ(sOut.nTop, sCase.sOut.nTop);
        EXPECT_EQ(sOut.nBottom, sCase.sOut.nBottom);
    }
    // The second table has no values at all: the defaults, clamped.
    const SQmKPROIRect sEmpty = pMap->QueryOriRect(0, {1, 3, 1, 3});
    EXPECT_EQ(sEmpty.nLeft, 0);
    EXPECT_EQ(sEmpty.nRight, 8);
}

// CountingMemBlock guards its data with a std::mutex, which one thread must not lock twice, so a
// block passed as both tables has to be locked a single time.
TEST_F(RemapTablesTest, OneBlockAsBothTablesIsLockedOnce)
{
    auto pStore = Store(16, 16);
    auto pBlock = OneCell().Block();
    QmUniqueRef<IQmMapData> pMap;
    ASSERT_TRUE(pStore->QueryMapFromMemBlock(pBlock.get(), pBlock.get(), IQmMapDataStore::keMapType_Reverse, &m_sPool,
                                             pMap.Put()));
    EXPECT_EQ(pBlock->m_nLockCalls, 1);
    EXPECT_EQ(pBlock->m_nUnLockCalls, 1);
    IQmMapData::SQmMapData sX, sY;
    pMap->QueryMapData(0, sX, sY);
    // Selector 0 sees the same cell, which shows that the second table was read from the shared
    // block.
    EXPECT_EQ(At(sX, 13, 22), 1.0f);
}

TEST_F(RemapTablesTest, RefusedRequestsLeaveTheTablesUnlockedAndTheOutPointerAlone)
{
    auto pStore = Store(16, 16);
    Table sGood(16 * 16);
    sGood.Set(0, 10, 20);
    Table sTooWide(16 * 16);
    sTooWide.Set(3, 32.0, 1.0); // width 33 above twice the source width
    Table sNegative(16 * 16);
    // Each record is overwritten because one left unset, at -1/1024, would be larger than -2 and
    // would set the extent.
    for (size_t n = 0; n < 16 * 16; ++n)
        sNegative.Set(n, -2.0, -2.0); // an extent below zero
    auto pGood = sGood.Block();
    auto pShort = sGood.Block(1);
    auto pTooWide = sTooWide.Block();
    auto pNegative = sNegative.Block();
    auto pFailing = sGood.Block();
    pFailing->m_bFailLock = true;
    PatternMemPool sRefusing;
    // PatternMemPool numbers its queries from 1, so this refuses the first one.
    sRefusing.RefuseQuery(1);

    // Never dereferenced. A value other than null also reveals an out pointer that was reset to
    // null on failure.
    IQmMapData* const pSentinel = reinterpret_cast<IQmMapData*>(0x1);
    const auto eReverse = IQmMapDataStore::keMapType_Reverse;
    struct SCase
    {
        const char* szWhat;
        IQmMemBlock* pFirst;
        IQmMemBlock* pSecond;
        // Held as an int so that the cases can carry 0 and 3, which the store has to refuse as map
        // types.
        int nType;
        IQmRandomMemBlockPool* pPool;
    } const c_aCases[] = {
        {"type 3", pGood.get(), pGood.get(), 3, &m_sPool},
        {"type 0", pGood.get(), pGood.get(), 0, &m_sPool},
        {"null first", nullptr, pGood.get(), eReverse, &m_sPool},
        {"null second", pGood.get(), nullptr, eReverse, &m_sPool},
        {"null pool", pGood.get(), pGood.get(), eReverse, nullptr},
        {"short table", pGood.get(), pShort.get(), eReverse, &m_sPool},
        {"failed lock", pGood.get(), pFailing.get(), eReverse, &m_sPool},
        {"too wide", pTooWide.get(), pGood.get(), eReverse, &m_sPool},
        {"too wide forward", pGood.get(), pTooWide.get(), IQmMapDataStore::keMapType_Forward, &m_sPool},
        {"negative extent", pNegative.get(), pNegative.get(), eReverse, &m_sPool},
        {"pool refuses", pGood.get(), pGood.get(), eReverse, &sRefusing},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.szWhat);
        IQmMapData* pOut = pSentinel;
        EXPECT_FALSE(pStore->QueryMapFromMemBlock(
            sCase.pFirst, sCase.pSecond, static_cast<IQmMapDataStore::EQmMapType>(sCase.nType), sCase.pPool, &pOut));
        EXPECT_EQ(pOut, pSentinel);
    }
    EXPECT_FALSE(pStore->QueryMapFromMemBlock(pGood.get(), pGood.get(), eReverse, &m_sPool, nullptr));
    // A refused lock still raises m_nLockCalls but has no matching unlock. The failing block is
    // used in one case, hence the 1 taken off.
    for (CountingMemBlock* pBlock : {pGood.get(), pShort.get(), pTooWide.get(), pNegative.get(), pFailing.get()})
        EXPECT_EQ(pBlock->m_nLockCalls - (pBlock->m_bFailLock ? 1 : 0), pBlock->m_nUnLockCalls.load());
    // None of these refusals may reach the pool; the case that does so uses sRefusing instead.
    EXPECT_EQ(m_sPool.QueryCount(), 0u);

    // A store whose step is 0 samples nothing.
    auto pNoGrid = Store(16, 16, 0, 1);
    IQmMapData* pOut = nullptr;
    EXPECT_FALSE(pNoGrid->QueryMapFromMemBlock(pGood.get(), pGood.get(), eReverse, &m_sPool, &pOut));
}

// Sizes that do not fit a block or a buffer are refused before anything is
// allocated.
TEST_F(RemapTablesTest, MapsTooLargeForABlockAreRefusedUpFront)
{
    struct SCase
    {
        // In the first case 16384 is exactly twice the source width, so the width limit does not
        // refuse it. Its 2^28 pixels take four floats each, 2^32 bytes in all, one more than a
        // 32-bit size can express. In the second case the map is tiny, but 70000 * 70000 is 4.9
        // billion source pixels.
        unsigned int nSource;
        double dExtent;
    } const c_aCases[] = {
        {8192, 16383.5}, // reverse planes of 16384 x 16384: exactly 2^32 bytes
        {70000, 1.0},    // the full-resolution buffers of 70000 x 70000 pairs
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.nSource);
        // Steps as large as the source leave a single sample, so a one-record table is enough.
        auto pStore = Store(sCase.nSource, sCase.nSource, sCase.nSource, sCase.nSource);
        Table sTable(1);
        sTable.Set(0, sCase.dExtent, sCase.dExtent);
        auto pBlock = sTable.Block();
        IQmMapData* pOut = nullptr;
        EXPECT_FALSE(pStore->QueryMapFromMemBlock(pBlock.get(), pBlock.get(), IQmMapDataStore::keMapType_Reverse,
                                                  &m_sPool, &pOut));
        EXPECT_EQ(m_sPool.QueryCount(), 0u);
    }
}
