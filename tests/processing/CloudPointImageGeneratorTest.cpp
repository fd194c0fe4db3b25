#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include "CountingRandomBlockPool.h"
#include "FakeDevice.h"
#include "IQmCloudPointImageGenerator.h"
#include "PatternMemPool.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "files/QmPointLayout.h"
#include "kernel/QmUniqueRef.h"

namespace {

constexpr int c_nWidth = 16;
constexpr int c_nHeight = 12;

// One point of a synthetic scan: where the left camera saw it, and its record.
struct SScanPoint
{
    int nPixelX;
    int nPixelY;
    double x;
    double y;
    double z;
    unsigned int nWord;
    float fIntensity;
};

// Colour words hold red, green, blue, alpha in memory order.
unsigned int Rgba(unsigned int r, unsigned int g, unsigned int b)
{
    return r | g << 8 | b << 16 | 0xFFu << 24;
}

// A scan line of the layout, owning its arrays.
class CScanLine
{
public:
    CScanLine(int nType, const std::vector<SScanPoint>& vPoints)
    {
        const SQmPointLayout& sLayout = *QmPointLayout(nType);
        m_v3D.resize(vPoints.size() * sLayout.nRecordSize);
        m_v2D.resize(vPoints.size() * sLayout.n2DRecordSize);
        for (size_t i = 0; i < vPoints.size(); ++i) {
            const SScanPoint& p = vPoints[i];
            unsigned char* pRecord = m_v3D.data() + i * sLayout.nRecordSize;
            QmWritePoint(sLayout, pRecord, {p.x, p.y, p.z}, p.nWord, static_cast<int>(i));
            QmWriteIntensity(sLayout, pRecord, p.fIntensity);
            QmWrite2DPosition(sLayout, m_v2D.data() + i * sLayout.n2DRecordSize,
                              {{p.nPixelX, p.nPixelY}, {p.nPixelX + 40, p.nPixelY}}, static_cast<int>(i));
        }
        m_sLine.p3DPoint = m_v3D.data();
        m_sLine.p2DPoint = m_v2D.data();
        m_sLine.nPointCount = static_cast<int>(vPoints.size());
    }

    SQmLaserLineData* Get() { return &m_sLine; }

private:
    std::vector<unsigned char> m_v3D;
    std::vector<unsigned char> m_v2D;
    SQmLaserLineData m_sLine{};
};

// The pixel bytes a point gives: B, G, R of its colour, its grey byte, or its
// intensity held to 0..255.
std::vector<unsigned char> PixelOf(int nType, const SScanPoint& p)
{
    const unsigned char r = p.nWord & 0xFF, g = (p.nWord >> 8) & 0xFF, b = (p.nWord >> 16) & 0xFF;
    if (nType == keResultDataType_PointXYZRGBA || nType == keResultDataType_PointRGBA_D)
        return {b, g, r};
    if (nType == keResultDataType_PointXYZGray)
        return {r};
    const float f = p.fIntensity;
    return {static_cast<unsigned char>(!(f > 0.0f) ? 0 : f >= 255.0f ? 255 : static_cast<int>(f))};
}

std::vector<unsigned char> SurfaceBytes(IQmSurface* pSurface, int& nWidth, int& nHeight)
{
    IQmSurface::SQmLockSurface sLock;
    EXPECT_TRUE(pSurface->LockSurface(sLock));
    nWidth = sLock.nFrameWidth;
    nHeight = sLock.nFrameHeight;
    std::vector<unsigned char> vBytes(sLock.pData, sLock.pData + sLock.nDataSize);
    pSurface->UnLockSurface();
    return vBytes;
}

// A surface pool that hands out one tiny custom surface whatever it is asked.
class TinySurfacePool : public IQmSurfacePool
{
public:
    int QuerySurface(IQmSurface::SQmSurfaceDesc&, IQmSurface** ppSurface) override
    {
        IQmSurface::SQmSurfaceDesc sDesc;
        sDesc.nFrameWidth = 1;
        sDesc.nFrameHeight = 1;
        sDesc.nPitch = 1;
        sDesc.eSurfaceFormat = keImageType_Gray;
        return QmCreateCustomSurface(sDesc, ppSurface) ? keErrSuccess : keErrGetImage;
    }
};

class CloudPointImageGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_device.m_sResolution = {c_nWidth, c_nHeight};
        ASSERT_TRUE(QmCreateSurfacePool(&m_memPool, m_pSurfacePool.Put()));
        ASSERT_TRUE(QmCreateCloudPointImageGenerator(&m_memPool, m_pSurfacePool.Get(), &m_device, m_pGen.Put()));
        m_strFolder = ::testing::TempDir() + "qm_cloud_" + std::to_string(::getpid());
        std::filesystem::create_directories(m_strFolder);
    }
    void TearDown() override
    {
        m_pGen.Reset();
        m_pSurfacePool.Reset();
        EXPECT_EQ(m_memPool.LiveBlocks(), 0);
        EXPECT_EQ(m_memPool.RefCount(), 1u);
        EXPECT_EQ(m_device.RefCount(), 1u);
        std::error_code sError;
        std::filesystem::remove_all(m_strFolder, sError);
    }

    // One run over the lines.
    void Scan(int nType, const std::vector<std::vector<SScanPoint>>& vLines)
    {
        ASSERT_EQ(m_pGen->BeginCloudPointProc(static_cast<EQmResultDataType>(nType)), keErrSuccess);
        for (const std::vector<SScanPoint>& vLine : vLines) {
            CScanLine sLine(nType, vLine);
            m_pGen->CloudPointProc(sLine.Get());
        }
        m_pGen->EndCloudPointProc();
    }

    std::vector<unsigned char> Image(int& nWidth, int& nHeight, int nExpected = keErrSuccess)
    {
        QmUniqueRef<IQmSurface> pImage;
        EXPECT_EQ(m_pGen->GetColorImage(pImage.Put()), nExpected);
        if (!pImage)
            return {};
        return SurfaceBytes(pImage.Get(), nWidth, nHeight);
    }

    std::string PathOf(const std::string& strName) const { return m_strFolder + "/" + strName; }

    CountingRandomBlockPool m_memPool;
    FakeDevice m_device;
    QmUniqueRef<IQmSurfacePool> m_pSurfacePool;
    QmUniqueRef<IQmCloudPointImageGenerator> m_pGen;
    std::string m_strFolder;
};

TEST(CloudPointImageGeneratorFactoryTest, RefusesMissingPartsAndGivesTheirReferencesBack)
{
    CountingRandomBlockPool memPool;
    QmUniqueRef<IQmSurfacePool> pSurfacePool;
    ASSERT_TRUE(QmCreateSurfacePool(&memPool, pSurfacePool.Put()));
    FakeDevice device;
    const unsigned int nPoolRefs = memPool.RefCount();
    struct SCase
    {
        const char* pName;
        IQmRandomMemBlockPool* pMemPool;
        IQmSurfacePool* pSurfacePool;
        IQmDevice* pDevice;
    };
    const SCase aCases[] = {
        {"no device", &memPool, pSurfacePool.Get(), nullptr},
        {"no block pool", nullptr, pSurfacePool.Get(), &device},
        {"no surface pool", &memPool, nullptr, &device},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        IQmCloudPointImageGenerator* pGen = reinterpret_cast<IQmCloudPointImageGenerator*>(&device);
        EXPECT_FALSE(QmCreateCloudPointImageGenerator(sCase.pMemPool, sCase.pSurfacePool, sCase.pDevice, &pGen));
        EXPECT_EQ(pGen, nullptr);
        EXPECT_EQ(memPool.RefCount(), nPoolRefs);
        EXPECT_EQ(device.RefCount(), 1u);
    }
    EXPECT_FALSE(QmCreateCloudPointImageGenerator(&memPool, pSurfacePool.Get(), &device, nullptr));
}

// A scan of every layout: colours, grey bytes and saturated intensities land
// on the pixels the left positions name, the map cells hold the points.
TEST_F(CloudPointImageGeneratorTest, ScanFillsImageAndMap)
{
    const std::vector<std::vector<SScanPoint>> vLines = {
        {
            {2, 3, 1.5, -2.25, 100.125, Rgba(10, 20, 30), 77.9f},
            {0, 0, 0.1, 0.2, 0.3, Rgba(1, 2, 3), -5.0f},
            {c_nWidth, 0, 9.0, 9.0, 9.0, Rgba(99, 99, 99), 99.0f},  // x = w: outside
            {0, c_nHeight, 9.0, 9.0, 9.0, Rgba(99, 99, 99), 99.0f}, // y = h: outside
            {-1, 5, 9.0, 9.0, 9.0, Rgba(99, 99, 99), 99.0f},
        },
        {
            {2, 3, -4.0, 5.0, 6.0, Rgba(40, 50, 60), 300.0f}, // replaces the first point
            {c_nWidth - 1, c_nHeight - 1, 7.0, 8.0, 1e6, Rgba(7, 8, 9), std::nanf("")},
            {5, 7, 1.0, 2.0, 3.0, Rgba(200, 100, 0), 1e12f},
        },
    };
    std::map<std::pair<int, int>, SScanPoint> mLast;
    for (const auto& vLine : vLines)
        for (const SScanPoint& p : vLine)
            if (p.nPixelX >= 0 && p.nPixelX < c_nWidth && p.nPixelY >= 0 && p.nPixelY < c_nHeight)
                mLast[{p.nPixelX, p.nPixelY}] = p;

    for (int nType = keResultDataType_PointXYZRGBA; nType <= keResultDataType_PointRGBA_D; ++nType) {
        SCOPED_TRACE(nType);
        Scan(nType, vLines);
        const size_t nBytesPerPixel = PixelOf(nType, vLines[0][0]).size();
        std::vector<unsigned char> vExpected(c_nWidth * c_nHeight * nBytesPerPixel, 0);
        for (const auto& [sAt, p] : mLast) {
            const std::vector<unsigned char> vPixel = PixelOf(nType, p);
            std::copy(vPixel.begin(), vPixel.end(),
                      vExpected.begin() + (sAt.second * c_nWidth + sAt.first) * nBytesPerPixel);
        }
        int nWidth = 0;
        int nHeight = 0;
        EXPECT_EQ(Image(nWidth, nHeight), vExpected);
        EXPECT_EQ(nWidth, c_nWidth);
        EXPECT_EQ(nHeight, c_nHeight);

        size_t nFilled = 0;
        for (int y = 0; y < c_nHeight; ++y)
            for (int x = 0; x < c_nWidth; ++x) {
                SQmKPPointXYZ sCell{-1.0f, -1.0f, -1.0f, 7};
                const int nResult = m_pGen->Find3DPoint(x, y, sCell);
                const auto itPoint = mLast.find({x, y});
                if (itPoint == mLast.end()) {
                    EXPECT_EQ(nResult, keErrInvalid3DData);
                    EXPECT_EQ(sCell.x, 0.0f);
                    EXPECT_EQ(sCell.nFlag, 0u);
                    continue;
                }
                ++nFilled;
                const SScanPoint& p = itPoint->second;
                EXPECT_EQ(nResult, keErrSuccess);
                EXPECT_EQ(sCell.x, static_cast<float>(p.x));
                EXPECT_EQ(sCell.y, static_cast<float>(p.y));
                EXPECT_EQ(sCell.z, static_cast<float>(p.z));
                EXPECT_EQ(sCell.nFlag, 0x11u);
            }
        EXPECT_EQ(nFilled, 4u);
        SQmKPPointXYZ sCell;
        EXPECT_EQ(m_pGen->Find3DPoint(c_nWidth, 0, sCell), keErrInvalidParam);
        EXPECT_EQ(m_pGen->Find3DPoint(0, -1, sCell), keErrInvalidParam);
    }
    EXPECT_EQ(m_device.m_nQueryResolutionCalls.load(), 4);
}

TEST_F(CloudPointImageGeneratorTest, RefusedLayoutsAndIgnoredLinesChangeNothing)
{
    Scan(keResultDataType_PointXYZGray, {{{4, 4, 1.0, 2.0, 3.0, 50, 0.0f}}});
    for (int nType : {0, 1, 2, 7, -1})
        EXPECT_EQ(m_pGen->BeginCloudPointProc(static_cast<EQmResultDataType>(nType)), keErrDeviceNotSupport);
    SQmKPPointXYZ sCell;
    EXPECT_EQ(m_pGen->Find3DPoint(4, 4, sCell), keErrSuccess);
    EXPECT_EQ(sCell.z, 3.0f);
    // Lines after the end, and lines without points or arrays, are ignored.
    CScanLine sLate(keResultDataType_PointXYZGray, {{5, 5, 1.0, 1.0, 1.0, 60, 0.0f}});
    m_pGen->CloudPointProc(sLate.Get());
    ASSERT_EQ(m_pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrSuccess);
    m_pGen->CloudPointProc(nullptr);
    for (int nCount : {0, -3}) {
        CScanLine sLine(keResultDataType_PointXYZGray, {{6, 6, 1.0, 1.0, 1.0, 70, 0.0f}});
        sLine.Get()->nPointCount = nCount;
        m_pGen->CloudPointProc(sLine.Get());
    }
    CScanLine sNo2D(keResultDataType_PointXYZGray, {{7, 7, 1.0, 1.0, 1.0, 80, 0.0f}});
    sNo2D.Get()->p2DPoint = nullptr;
    m_pGen->CloudPointProc(sNo2D.Get());
    CScanLine sNo3D(keResultDataType_PointXYZGray, {{7, 7, 1.0, 1.0, 1.0, 80, 0.0f}});
    sNo3D.Get()->p3DPoint = nullptr;
    m_pGen->CloudPointProc(sNo3D.Get());
    m_pGen->EndCloudPointProc();
    int nWidth = 0;
    int nHeight = 0;
    EXPECT_EQ(Image(nWidth, nHeight), std::vector<unsigned char>(c_nWidth * c_nHeight, 0));
}

TEST_F(CloudPointImageGeneratorTest, ClipCutsToTheFilledPixels)
{
    m_pGen->EnableClip(1);
    Scan(keResultDataType_PointXYZRGBA, {{{5, 7, 1.0, 2.0, 3.0, Rgba(10, 20, 30), 0.0f}}});
    int nWidth = 0;
    int nHeight = 0;
    EXPECT_EQ(Image(nWidth, nHeight), (std::vector<unsigned char>{30, 20, 10}));
    EXPECT_EQ(nWidth, 1);
    EXPECT_EQ(nHeight, 1);
    SQmKPPointXYZ sCell{};
    EXPECT_EQ(m_pGen->Find3DPoint(0, 0, sCell), keErrSuccess);
    EXPECT_EQ(sCell.z, 3.0f);
    EXPECT_EQ(m_pGen->Find3DPoint(1, 0, sCell), keErrInvalidParam);

    // A box of two points: rows 2 to 9, columns 3 to 12, counted from its corner.
    Scan(keResultDataType_PointXYZGray, {{{3, 9, 1.0, 1.0, 1.0, 11, 0.0f}}, {{12, 2, 2.0, 2.0, 2.0, 22, 0.0f}}});
    const std::vector<unsigned char> vBox = Image(nWidth, nHeight);
    ASSERT_EQ(nWidth, 10);
    ASSERT_EQ(nHeight, 8);
    EXPECT_EQ(vBox[7 * 10 + 0], 11);
    EXPECT_EQ(vBox[0 * 10 + 9], 22);
    EXPECT_EQ(m_pGen->Find3DPoint(9, 0, sCell), keErrSuccess);
    EXPECT_EQ(sCell.x, 2.0f);

    // No point inside the image: the box is empty.
    Scan(keResultDataType_PointXYZGray, {{{c_nWidth, 0, 1.0, 1.0, 1.0, 11, 0.0f}}});
    Image(nWidth, nHeight, keErrUnknown);
    for (int y = 0; y < c_nHeight; ++y)
        for (int x = 0; x < c_nWidth; ++x)
            EXPECT_EQ(m_pGen->Find3DPoint(x, y, sCell), keErrInvalidParam);
}

TEST_F(CloudPointImageGeneratorTest, ClipSwitchedOnAfterTheEnd)
{
    Scan(keResultDataType_PointXYZGray, {{{5, 7, 1.0, 2.0, 3.0, 50, 0.0f}}});
    m_pGen->EnableClip(1);
    // No end ran with clipping on: the box is {0, 0, 0, 0} and the pool has no 0 x 0 surface.
    int nWidth = 0;
    int nHeight = 0;
    Image(nWidth, nHeight, keErrGetImage);
    SQmKPPointXYZ sCell;
    EXPECT_EQ(m_pGen->Find3DPoint(0, 0, sCell), keErrInvalidParam);
}

// A box from a larger image is held to the image of the current run.
TEST_F(CloudPointImageGeneratorTest, ClipBoxOfAnEarlierRunStaysInsideTheImage)
{
    m_pGen->EnableClip(1);
    Scan(keResultDataType_PointXYZRGBA,
         {{{10, 9, 1.0, 1.0, 1.0, Rgba(1, 2, 3), 0.0f}}, {{15, 11, 1.0, 1.0, 1.0, Rgba(4, 5, 6), 0.0f}}});
    m_pGen->EnableClip(0);
    m_device.m_sResolution = {12, 10};
    Scan(keResultDataType_PointXYZRGBA, {{{11, 9, 7.0, 8.0, 9.0, Rgba(7, 8, 9), 0.0f}}});
    m_pGen->EnableClip(1);
    // The box {10, 16, 9, 12} of the first run becomes {10, 12, 9, 10}.
    int nWidth = 0;
    int nHeight = 0;
    EXPECT_EQ(Image(nWidth, nHeight), (std::vector<unsigned char>{0, 0, 0, 9, 8, 7}));
    EXPECT_EQ(nWidth, 2);
    EXPECT_EQ(nHeight, 1);
    SQmKPPointXYZ sCell;
    EXPECT_EQ(m_pGen->Find3DPoint(0, 0, sCell), keErrInvalid3DData);
    EXPECT_EQ(m_pGen->Find3DPoint(1, 0, sCell), keErrSuccess);
    EXPECT_EQ(sCell.z, 9.0f);
    EXPECT_EQ(m_pGen->Find3DPoint(2, 0, sCell), keErrInvalidParam);
    EXPECT_EQ(m_pGen->Find3DPoint(0, 1, sCell), keErrInvalidParam);
}

// The whole map, whatever the clip, read back by OpenCV.
TEST_F(CloudPointImageGeneratorTest, SaveDepthImageWritesTheWholeMap)
{
    EXPECT_EQ(m_pGen->SaveDepthImage(PathOf("none.tif").c_str()), keErrUnknown);
    EXPECT_FALSE(std::filesystem::exists(PathOf("none.tif")));

    m_pGen->EnableClip(1);
    Scan(keResultDataType_PointRGBA_D,
         {{{5, 7, 1.5, -2.25, 100.125, Rgba(1, 2, 3), 0.0f}, {0, 11, 0.1, 0.2, 0.3, Rgba(1, 2, 3), 0.0f}}});
    const std::string strPath = PathOf("map.tif");
    ASSERT_EQ(m_pGen->SaveDepthImage(strPath.c_str()), keErrSuccess);
    const cv::Mat mMap = cv::imread(strPath, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(mMap.type(), CV_32FC3);
    ASSERT_EQ(mMap.cols, c_nWidth);
    ASSERT_EQ(mMap.rows, c_nHeight);
    // OpenCV hands the samples back as z, y, x.
    EXPECT_EQ(mMap.at<cv::Vec3f>(7, 5), cv::Vec3f(100.125f, -2.25f, 1.5f));
    EXPECT_EQ(mMap.at<cv::Vec3f>(11, 0), cv::Vec3f(0.3f, 0.2f, 0.1f));
    EXPECT_EQ(cv::countNonZero(mMap.reshape(1)), 6);
    EXPECT_EQ(m_pGen->SaveDepthImage(PathOf("no/folder.tif").c_str()), keErrUnknown);
}

// A begin while a run is open gives the locked image and map back unlocked:
// the pool hands the same surface out again, and locking it must not hang.
TEST_F(CloudPointImageGeneratorTest, BeginDuringARunAndDestructionMidRunUnlock)
{
    ASSERT_EQ(m_pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrSuccess);
    CScanLine sLine(keResultDataType_PointXYZGray, {{1, 1, 1.0, 1.0, 1.0, 40, 0.0f}});
    m_pGen->CloudPointProc(sLine.Get());
    ASSERT_EQ(m_pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrSuccess);
    CScanLine sOther(keResultDataType_PointXYZGray, {{2, 2, 1.0, 1.0, 1.0, 41, 0.0f}});
    m_pGen->CloudPointProc(sOther.Get());
    m_pGen->EndCloudPointProc();
    int nWidth = 0;
    int nHeight = 0;
    const std::vector<unsigned char> vImage = Image(nWidth, nHeight);
    ASSERT_EQ(vImage.size(), size_t{c_nWidth * c_nHeight});
    EXPECT_EQ(vImage[1 * c_nWidth + 1], 0);
    EXPECT_EQ(vImage[2 * c_nWidth + 2], 41);

    ASSERT_EQ(m_pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrSuccess);
    m_pGen.Reset();
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = c_nWidth;
    sDesc.nFrameHeight = c_nHeight;
    sDesc.eSurfaceFormat = keImageType_Gray;
    QmUniqueRef<IQmSurface> pSurface;
    ASSERT_EQ(m_pSurfacePool->QuerySurface(sDesc, pSurface.Put()), keErrSuccess);
    IQmSurface::SQmLockSurface sLock;
    EXPECT_TRUE(pSurface->LockSurface(sLock));
    pSurface->UnLockSurface();
}

// After a failed begin nothing of the previous run is read.
TEST_F(CloudPointImageGeneratorTest, FailedBeginLeavesNoImageOrMap)
{
    PatternMemPool* pMapPool = new PatternMemPool();
    QmUniqueRef<IQmCloudPointImageGenerator> pGen;
    ASSERT_TRUE(QmCreateCloudPointImageGenerator(pMapPool, m_pSurfacePool.Get(), &m_device, pGen.Put()));
    pMapPool->RefuseQuery(2);
    pMapPool->ShortChangeFrom(3);
    ASSERT_EQ(pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrSuccess);
    CScanLine sLine(keResultDataType_PointXYZGray, {{1, 1, 1.0, 1.0, 1.0, 40, 0.0f}});
    pGen->CloudPointProc(sLine.Get());
    pGen->EndCloudPointProc();
    for (int nExpected : {keErrNoMemory, keErrNoMemory}) { // refused, then one byte short
        EXPECT_EQ(pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), nExpected);
        pGen->CloudPointProc(sLine.Get());
        pGen->EndCloudPointProc();
        EXPECT_EQ(pGen->SaveDepthImage(PathOf("after.tif").c_str()), keErrUnknown);
        EXPECT_FALSE(std::filesystem::exists(PathOf("after.tif")));
        SQmKPPointXYZ sCell;
        EXPECT_EQ(pGen->Find3DPoint(1, 1, sCell), keErrInvalidParam);
        IQmSurface* pImage = reinterpret_cast<IQmSurface*>(&m_device);
        EXPECT_EQ(pGen->GetColorImage(&pImage), keErrSuccess);
        EXPECT_EQ(pImage, nullptr);
        pGen->EnableClip(1);
        EXPECT_EQ(pGen->GetColorImage(&pImage), keErrGetImage);
        pGen->EnableClip(0);
    }
    pGen.Reset();
    EXPECT_EQ(pMapPool->LiveBlocks(), 0);
    QmSafeRelease(&pMapPool);
}

TEST_F(CloudPointImageGeneratorTest, MapBeyond4GiBIsRefused)
{
    TinySurfacePool surfacePool;
    FakeDevice device;
    device.m_sResolution = {65536, 4097}; // 16-byte cells: more than 2^32 bytes
    QmUniqueRef<IQmCloudPointImageGenerator> pGen;
    ASSERT_TRUE(QmCreateCloudPointImageGenerator(&m_memPool, &surfacePool, &device, pGen.Put()));
    EXPECT_EQ(pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrNoMemory);
    EXPECT_EQ(m_memPool.m_nQueryCalls.load(), 0);
    // The pool's surface does not match the size asked for.
    device.m_sResolution = {4, 4};
    EXPECT_EQ(pGen->BeginCloudPointProc(keResultDataType_PointXYZGray), keErrGetImage);
}

} // namespace
