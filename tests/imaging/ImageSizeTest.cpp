/*
 * Checks the arithmetic behind row pitches and image sizes: bytes per row, bytes per picture, and
 * the size of a whole record. Unknown formats and sizes of zero or less must give 0, and results
 * too large for the type must not wrap, because a wrapped size would lead to a buffer that is too
 * small.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "imaging/QmImageSize.h"

namespace {

TEST(ImageSize, PitchFollowsTheSurfaceRule)
{
    // Formats are plain numbers so that values such as 42 can be tried too. Format 8 takes one and
    // a half bytes per pixel, rounded down: 641 x 3 / 2 = 961.
    const struct
    {
        int nFormat;
        int64_t nWidth;
        int64_t nPitch;
    } cases[] = {
        {1, 640, 1920},
        {2, 640, 1920},
        {9, 640, 2560},
        {8, 640, 960},
        {8, 641, 961},
        {3, 641, 641},
        {4, 5, 5},
        {5, 5, 5},
        {6, 5, 5},
        {7, 5, 5},
        {0, 640, 0},
        {10, 640, 0},
        {0xFFFF, 640, 0},
        {42, 640, 0},
        {2, 0, 0},
        {2, -3, 0},
        {9, INT_MAX, int64_t{INT_MAX} * 4}, // beyond 32 bits, not wrapped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.nFormat << " width " << c.nWidth);
        EXPECT_EQ(QmSurfacePitch(static_cast<EQmKPImageType>(c.nFormat), c.nWidth), c.nPitch);
    }
}

TEST(ImageSize, ByteSizeOfEachFormatIn64Bits)
{
    // INT_MAX squared times 3 still fits into 64 bits and must be exact. UINT32_MAX squared times
    // 4 does not, and gives UINT64_MAX.
    const struct
    {
        int nFormat;
        int64_t nWidth;
        int64_t nHeight;
        uint64_t nBytes;
    } cases[] = {
        {2, 640, 480, 921600},
        {1, 3, 5, 45},
        {9, 3, 5, 60},
        {7, 3, 5, 15},
        {6, 3, 5, 15},
        {8, 640, 480, 460800},
        {8, 3, 5, 15 + 2 * 1 * 2}, // chroma planes at half size, rounded down
        {10, 4, 3, 24},
        {0, 4, 3, 0},
        {0xFFFF, 4, 3, 0},
        {2, 0, 480, 0},
        {2, 640, 0, 0},
        {2, -640, 480, 0},
        {2, 640, -480, 0},
        // A 32-bit product would wrap to a small buffer here.
        {9, 65536, 65536, uint64_t{1} << 34},
        {2, INT_MAX, INT_MAX, uint64_t{INT_MAX} * INT_MAX * 3},
        {9, UINT32_MAX, UINT32_MAX, UINT64_MAX}, // beyond 64 bits: saturated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.nFormat << " " << c.nWidth << " x " << c.nHeight);
        EXPECT_EQ(QmImageByteSize(static_cast<EQmKPImageType>(c.nFormat), c.nWidth, c.nHeight), c.nBytes);
    }
}

TEST(ImageSize, RecordSizeUsesChannelsAndBitDepthForCustomImages)
{
    // 100 x 10 pixels x 3 channels x 16 bits / 8 = 6000 bytes. A zero in either field makes the
    // size 0.
    SQmKPImageData sData;
    sData.nWidth = 100;
    sData.nHeight = 10;
    sData.eImageType = keImageType_Custom;
    sData.byChannels = 3;
    sData.byBitDepth = 16;
    EXPECT_EQ(QmImageByteSize(sData), 6000u);
    sData.byBitDepth = 0;
    EXPECT_EQ(QmImageByteSize(sData), 0u);
    sData.byBitDepth = 32;
    sData.byChannels = 0;
    EXPECT_EQ(QmImageByteSize(sData), 0u);

    sData.eImageType = keImageType_BGRA; // channels and bit depth do not matter then
    EXPECT_EQ(QmImageByteSize(sData), 4000u);
    sData.nWidth = UINT32_MAX;
    sData.nHeight = UINT32_MAX;
    sData.eImageType = keImageType_Custom;
    sData.byChannels = 255;
    sData.byBitDepth = 255;
    EXPECT_EQ(QmImageByteSize(sData), UINT64_MAX);
}

} // namespace
