#include <cstring>
#include <limits>

#include "DepthTileTestKit.h"

namespace {

// Colour bytes red, green, blue, alpha in memory order.
unsigned int Rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 0)
{
    // Copying bytes instead of shifting keeps red at the lowest address whatever the byte order of
    // the machine.
    const unsigned char aBytes[4] = {r, g, b, a};
    unsigned int nRGBA = 0;
    std::memcpy(&nRGBA, aBytes, 4);
    return nRGBA;
}

} // namespace

TEST_F(DepthTileTest, GreyValuesComeFromTheColourOrGreyAttribute)
{
    Configure(4, 1.0f, 8, 0.0f, 0.0f); // an empty z span: grey runs do not need one
    SQmDepthMapImgCtlPara sPara = Para(8, 1.0f, 0.0f, 0.0f);
    sPara.nMode = keDepthZMode_BaseLineTop;
    sPara.fZStep = 0.001f;
    ASSERT_EQ(m_pGen->SetDepthCtrlParam(sPara), 0);

    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZRGBA), 0);
    Line<SQmKPPointXYZRGBA>({{0.5f, 0.5f, 1.0f, Rgba(10, 20, 31, 255)}, {0.5f, 1.5f, 1.0f, Rgba(255, 255, 255, 0)}});
    m_pGen->EndCloudPointProc();

    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    Line<SQmKPPointXYZGray>({{0.5f, 0.5f, 1.0f, 0x1234u}});
    m_pGen->EndCloudPointProc();

    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZI), 0);
    Line<SQmKPPointXYZI>({Intensity(0.5f, 0.5f, 999.0f, Rgba(10, 20, 31))});
    m_pGen->EndCloudPointProc();

    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointRGBA_D), 0);
    Line<SQmKPPointRGBA_D>({{0.5, 0.5, 1.0, Rgba(1, 2, 4)}});
    m_pGen->EndCloudPointProc();

    ASSERT_EQ(Tiles().size(), 4u);
    EXPECT_EQ(Tiles()[0].Pixel(0, 0), 20u); // (10 + 20 + 31) / 3
    EXPECT_EQ(Tiles()[0].Pixel(0, 1), 255u);
    EXPECT_EQ(Tiles()[1].Pixel(0, 0), 0x34u);
    EXPECT_EQ(Tiles()[2].Pixel(0, 0), 20u);
    EXPECT_EQ(Tiles()[3].Pixel(0, 0), 2u);
    EXPECT_EQ(Tiles()[3].sGrid.eDataType, keResultDataType_PointRGBA_D);
}

TEST_F(DepthTileTest, GreyTilesAreOneBytePerPixelAtAnyBitDepth)
{
    Configure(4, 1.0f, 16, 0.0f, 255.0f, 1);
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    // With a border of 1, data row 0 is image row 1 and the height is 4 + 2 * 1 = 6.
    Line<SQmKPPointXYZGray>({{0.5f, 0.5f, 1.0f, 100}});
    Line<SQmKPPointXYZGray>({{4.5f, 0.5f, 1.0f, 200}}); // a gap of 3: too long for 8-bit tiles
    Line<SQmKPPointXYZGray>({{6.5f, 0.5f, 1.0f, 100}}); // a gap of 1 takes the new value
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    const SRecordedTile& sTile = Tiles()[0];
    EXPECT_EQ(sTile.sImage.byBitDepth, 8);
    EXPECT_EQ(sTile.sImage.nDataSize, 10u * 6u);
    const unsigned int c_aRow[] = {100, 0, 0, 0, 200, 100, 100, 0, 0, 0};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(sTile.Pixel(c, 1), c_aRow[c]) << c;
}

TEST_F(DepthTileTest, IntensitySaturatesToThePixelRange)
{
    // Each case goes into a row of its own, so no gap filling can touch the expected values.
    struct SCase
    {
        float fIntensity;
        unsigned int n8Bit;
        unsigned int n16Bit;
    } const c_aCases[] = {
        {300.7f, 255, 300}, // truncated, and saturated in 8 bits instead of wrapping to 44
        {-2.5f, 0, 0},      // instead of 254 and 65534
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 255, 65535},
        {70000.0f, 255, 65535},
        {255.9f, 255, 255},
        {0.9f, 0, 0},
        {17.0f, 17, 17},
    };
    for (int nBits : {8, 16}) {
        SCOPED_TRACE(nBits);
        m_sCallBack.m_vTiles.clear();
        Configure(8, 1.0f, nBits, 0.0f, 1.0f);
        ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
        std::vector<SQmKPPointXYZI> vLine;
        for (size_t i = 0; i < std::size(c_aCases); ++i)
            vLine.push_back(Intensity(0.5f, i + 0.5f, c_aCases[i].fIntensity));
        Line(vLine);
        m_pGen->EndCloudPointProc();
        ASSERT_EQ(Tiles().size(), 1u);
        const SRecordedTile& sTile = Tiles()[0];
        EXPECT_EQ(sTile.sImage.byBitDepth, nBits);
        EXPECT_EQ(sTile.sImage.nDataSize, 10u * 8u * (nBits / 8));
        for (size_t i = 0; i < std::size(c_aCases); ++i)
            EXPECT_EQ(sTile.Pixel(0, static_cast<int>(i)), nBits == 8 ? c_aCases[i].n8Bit : c_aCases[i].n16Bit)
                << c_aCases[i].fIntensity;
    }
}

TEST_F(DepthTileTest, IntensityGapsInterpolateTheSaturatedValueAndTheGridKeepsTheWholeRecord)
{
    Configure(4, 1.0f, 8, 0.0f, 1.0f);
    ASSERT_EQ(Begin(kePointAfterProcType_Intensity, keResultDataType_PointXYZI), 0);
    // 300.7 becomes 255 before the step is taken: (255 - 100) / 2 truncates to 77, giving 177 and
    // 254. Taken from 300, the step would be 100.
    SQmKPPointXYZI sLast = Intensity(7.5f, 2.5f, 300.7f, Rgba(1, 2, 3, 4));
    // Distinct reserved bytes make a cell copy that stops short visible in the comparison below.
    for (int i = 0; i < 12; ++i)
        sLast.byReserved[i] = static_cast<unsigned char>(0xC0 + i);
    Line<SQmKPPointXYZI>({Intensity(0.5f, 0.5f, 1.0f)}); // run column 0
    Line<SQmKPPointXYZI>({Intensity(4.5f, 2.5f, 100.0f)});
    Line<SQmKPPointXYZI>({sLast});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    const SRecordedTile& sTile = Tiles()[0];
    EXPECT_EQ(sTile.Pixel(4, 2), 100u);
    EXPECT_EQ(sTile.Pixel(5, 2), 177u); // steps of (255 - 100) / 2
    EXPECT_EQ(sTile.Pixel(6, 2), 254u);
    EXPECT_EQ(sTile.Pixel(7, 2), 255u);
    const std::vector<unsigned char> vCell = sTile.Cell(7, 2);
    // The pixel is saturated but the cell is not: it keeps 300.7, the colour and the reserved
    // bytes.
    ASSERT_EQ(vCell.size(), sizeof(SQmKPPointXYZI));
    EXPECT_EQ(std::memcmp(vCell.data(), &sLast, sizeof(SQmKPPointXYZI)), 0);
}
