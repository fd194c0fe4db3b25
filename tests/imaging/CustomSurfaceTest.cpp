/*
 * Checks the three ways QmCreateCustomSurface makes a surface: with its own buffer from a
 * descriptor, over pixels the caller holds, and over a memory block shared by reference count.
 * Tables of sizes and formats pin down which requests are refused, among them those whose byte
 * count would wrap in 32 bits. Accepted surfaces are locked to see which memory and size they
 * report, then unlocked and released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "CountingMemBlock.h"
#include "IQmSurface.h"
#include "QmSafeRelease.h"

namespace {

IQmSurface::SQmSurfaceDesc MakeDesc(int nWidth, int nHeight, int nFormat)
{
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = nWidth;
    sDesc.nFrameHeight = nHeight;
    sDesc.eSurfaceFormat = static_cast<EQmKPImageType>(nFormat);
    return sDesc;
}

// The origin is fixed at -3, 9 so that a test can look for it on the surface. Channels and bit
// depth are not set here; the depth case fills them in itself.
SQmKPImageData MakeRecord(unsigned char* pData, unsigned int nSize, unsigned int nWidth, unsigned int nHeight,
                          int nFormat)
{
    SQmKPImageData sData;
    sData.pData = pData;
    sData.nDataSize = nSize;
    sData.nOriX = -3;
    sData.nOriY = 9;
    sData.nWidth = nWidth;
    sData.nHeight = nHeight;
    sData.eImageType = static_cast<EQmKPImageType>(nFormat);
    return sData;
}

TEST(CustomSurface, OwnBufferSizedByFormat)
{
    // 5 x 3 is 15 pixels: formats 1 and 2 take three bytes each, 9 takes four, and 3 to 7 take
    // one. Formats 0, 8 and 0xFFFF get no buffer of their own, yet are accepted over the caller's
    // pixels below.
    const struct
    {
        int nFormat;
        unsigned int nSize; // for 5 x 3, 0 when refused
    } cases[] = {{1, 45}, {2, 45}, {9, 60}, {3, 15}, {4, 15},     {5, 15}, {6, 15},
                 {7, 15}, {0, 0},  {8, 0},  {10, 0}, {0xFFFF, 0}, {11, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.nFormat);
        IQmSurface::SQmSurfaceDesc sDesc = MakeDesc(5, 3, c.nFormat);
        sDesc.sOriPos = {4, 6};
        IQmSurface* pSurface = nullptr;
        ASSERT_EQ(QmCreateCustomSurface(sDesc, &pSurface), c.nSize != 0);
        if (pSurface == nullptr)
            continue;
        IQmSurface::SQmLockSurface sLock;
        ASSERT_TRUE(pSurface->LockSurface(sLock));
        EXPECT_EQ(sLock.nDataSize, c.nSize);
        EXPECT_EQ(sLock.nPitch, 0);                                  // not computed
        std::fill(sLock.pData, sLock.pData + sLock.nDataSize, 0xAB); // the whole buffer is there
        pSurface->UnLockSurface();
        EXPECT_EQ(pSurface->GetOriPos().x, 4);
        EXPECT_EQ(pSurface->Release(), 0u); // the buffer goes with the surface
    }
}

TEST(CustomSurface, OwnBufferRefusesBadSizes)
{
    // 4 x 65537 x 16384 is 2^32 + 65536, which leaves 65536 in 32 bits. The last row, 3 x INT_MAX
    // x INT_MAX, exceeds even a signed 64-bit value.
    const struct
    {
        const char* szWhy;
        int nWidth;
        int nHeight;
        int nFormat;
    } cases[] = {
        {"width 0", 0, 3, 2},
        {"height 0", 3, 0, 2},
        {"negative width", -3, 3, 7},
        {"negative height", 3, -3, 7},
        // 4 x 65536 x 16384 is 2^32, which a 32-bit product wraps to 0; a
        // larger one would wrap to a small buffer.
        {"2^32 bytes", 65536, 16384, 9},
        {"wraps to 64 KiB", 65537, 16384, 9},
        {"beyond 32 bits", INT_MAX, INT_MAX, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhy);
        IQmSurface* pSurface = nullptr;
        EXPECT_FALSE(QmCreateCustomSurface(MakeDesc(c.nWidth, c.nHeight, c.nFormat), &pSurface));
        EXPECT_EQ(pSurface, nullptr);
    }
    EXPECT_FALSE(QmCreateCustomSurface(MakeDesc(2, 2, 2), nullptr));
}

TEST(CustomSurface, OverTheCallersPixels)
{
    std::vector<unsigned char> vPixels(48);
    IQmSurface* pSurface = nullptr;
    // 4 x 4 BGR pixels of three bytes fill the 48 exactly. The lock returns the vector's own
    // address, so no copy is made and the vector has to outlive the surface.
    ASSERT_TRUE(QmCreateCustomSurface(MakeRecord(vPixels.data(), 48, 4, 4, 2), &pSurface));
    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pSurface->LockSurface(sLock));
    EXPECT_EQ(sLock.pData, vPixels.data());
    EXPECT_EQ(sLock.nDataSize, 48u);
    EXPECT_EQ(sLock.nPitch, 0);
    EXPECT_EQ(sLock.nFrameWidth, 4);
    EXPECT_EQ(sLock.eSurfaceFormat, keImageType_BGR);
    pSurface->UnLockSurface();
    EXPECT_EQ(pSurface->GetOriPos().x, -3);
    EXPECT_EQ(pSurface->GetOriPos().y, 9);
    EXPECT_EQ(pSurface->Release(), 0u);
}

// A record shorter than its pixels is refused: every later reader would
// run past it.
TEST(CustomSurface, OverTheCallersPixelsChecksTheSize)
{
    std::vector<unsigned char> vPixels(64);
    // For 4 x 4 pixels the limits are 48 bytes for BGR, 64 for BGRA, 24 for YUV 4:2:0 (16 + 8) and
    // 32 for YUYV. For format 0 a single byte is enough, but none at all is refused. In the
    // wrapping row, a product cut down to 2 would make 64 bytes look ample.
    const struct
    {
        const char* szWhy;
        SQmKPImageData sData;
        bool bAccepted;
    } cases[] = {
        {"BGR one byte short", MakeRecord(vPixels.data(), 47, 4, 4, 2), false},
        {"BGR exact", MakeRecord(vPixels.data(), 48, 4, 4, 2), true},
        {"BGRA short", MakeRecord(vPixels.data(), 63, 4, 4, 9), false},
        {"grey larger than needed", MakeRecord(vPixels.data(), 64, 4, 4, 7), true},
        {"YUV 4:2:0 short", MakeRecord(vPixels.data(), 23, 4, 4, 8), false},
        {"YUV 4:2:0 exact", MakeRecord(vPixels.data(), 24, 4, 4, 8), true},
        {"YUYV short", MakeRecord(vPixels.data(), 31, 4, 4, 10), false},
        {"unknown format, any size", MakeRecord(vPixels.data(), 1, 4, 4, 0), true},
        {"null pixels", MakeRecord(nullptr, 48, 4, 4, 2), false},
        {"no bytes", MakeRecord(vPixels.data(), 0, 4, 4, 0), false},
        {"width 0", MakeRecord(vPixels.data(), 64, 0, 4, 7), false},
        {"height 0", MakeRecord(vPixels.data(), 64, 4, 0, 7), false},
        {"width beyond the descriptor's range", MakeRecord(vPixels.data(), 64, 0x80000000u, 1, 0), false},
        // 3 x 0x55555556 wraps to 2 in 32 bits.
        {"wrapping product", MakeRecord(vPixels.data(), 64, 0x55555556u, 1, 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhy);
        IQmSurface* pSurface = nullptr;
        EXPECT_EQ(QmCreateCustomSurface(c.sData, &pSurface), c.bAccepted);
        EXPECT_EQ(pSurface != nullptr, c.bAccepted);
        // Also runs with a null pointer, after each refused row.
        QmSafeRelease(&pSurface);
    }

    // One channel of 16 bits makes two bytes per pixel, so 4 x 4 needs 32: 31 is refused and 32
    // accepted.
    SQmKPImageData sDepth = MakeRecord(vPixels.data(), 31, 4, 4, 0xFFFF);
    sDepth.byChannels = 1;
    sDepth.byBitDepth = 16;
    IQmSurface* pSurface = nullptr;
    EXPECT_FALSE(QmCreateCustomSurface(sDepth, &pSurface));
    sDepth.nDataSize = 32;
    EXPECT_TRUE(QmCreateCustomSurface(sDepth, &pSurface));
    QmSafeRelease(&pSurface);
}

TEST(CustomSurface, OverAGivenBlock)
{
    CountingMemBlock block(10);
    SQmKPImageData sData = MakeRecord(nullptr, 0, 5, 2, 7); // pData and nDataSize unused
    IQmSurface* pSurface = nullptr;
    ASSERT_TRUE(QmCreateCustomSurface(sData, &block, &pSurface));
    // The test holds one reference and the surface takes the second, which its release gives back.
    // The block is a local object, so the surface must be gone before the test ends.
    EXPECT_EQ(block.RefCount(), 2u);
    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pSurface->LockSurface(sLock));
    EXPECT_EQ(sLock.pData, block.Data());
    EXPECT_EQ(sLock.nFrameHeight, 2);
    pSurface->UnLockSurface();
    QmSafeRelease(&pSurface);
    EXPECT_EQ(block.RefCount(), 1u);

    EXPECT_FALSE(QmCreateCustomSurface(sData, nullptr, &pSurface));
    sData.nWidth = 0;
    EXPECT_FALSE(QmCreateCustomSurface(sData, &block, &pSurface));
    EXPECT_EQ(pSurface, nullptr);
    // A refused call must not keep a reference to the block.
    EXPECT_EQ(block.RefCount(), 1u);
}

} // namespace
