#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "CQmTiffImage.h"
#include "ImagingTestFiles.h"
#include "QmErrorCodes.h"
#include "QmImageUtils.h"
#include "files/QmPointLayout.h"

namespace {

// What an outside tool printed (stdout and stderr) and its exit status.
struct SToolRun
{
    std::string strOutput;
    int nStatus = -1;
};

SToolRun RunTool(const std::string& strCommand)
{
    SToolRun sRun;
    FILE* pPipe = ::popen((strCommand + " 2>&1").c_str(), "r");
    if (pPipe == nullptr)
        return sRun;
    char aBuffer[4096];
    size_t nRead = 0;
    while ((nRead = std::fread(aBuffer, 1, sizeof(aBuffer), pPipe)) > 0)
        sRun.strOutput.append(aBuffer, nRead);
    sRun.nStatus = ::pclose(pPipe);
    return sRun;
}

// The tools print a line holding "Warning" or "Error" for every complaint.
void ExpectToolAccepts(const std::string& strCommand)
{
    const SToolRun sRun = RunTool(strCommand);
    SCOPED_TRACE(strCommand + "\n" + sRun.strOutput.substr(0, 2000));
    EXPECT_EQ(sRun.nStatus, 0);
    EXPECT_EQ(sRun.strOutput.find("Warning"), std::string::npos);
    EXPECT_EQ(sRun.strOutput.find("Error"), std::string::npos);
    EXPECT_EQ(sRun.strOutput.find("rror"), std::string::npos);
}

// Distinct float coordinates for every pixel, so a shifted or swapped copy shows.
std::vector<SQmKP3DPointF> MakeMap(unsigned int nWidth, unsigned int nHeight)
{
    std::vector<SQmKP3DPointF> vPoints(static_cast<size_t>(nWidth) * nHeight);
    for (size_t i = 0; i < vPoints.size(); ++i)
        vPoints[i] = {0.25f * static_cast<float>(i) - 7.0f, -1.5f * static_cast<float>(i % 977), 1000.0f + i};
    return vPoints;
}

uint32_t U32At(const std::vector<unsigned char>& vBytes, size_t nAt)
{
    uint32_t nValue = 0;
    std::memcpy(&nValue, vBytes.data() + nAt, sizeof(nValue));
    return nValue;
}

uint16_t U16At(const std::vector<unsigned char>& vBytes, size_t nAt)
{
    uint16_t nValue = 0;
    std::memcpy(&nValue, vBytes.data() + nAt, sizeof(nValue));
    return nValue;
}

void WriteBytes(const std::string& strPath, const std::vector<unsigned char>& vBytes)
{
    std::ofstream sFile(strPath, std::ios::binary | std::ios::trunc);
    sFile.write(reinterpret_cast<const char*>(vBytes.data()), static_cast<std::streamsize>(vBytes.size()));
}

void PutU32(std::vector<unsigned char>& vBytes, size_t nAt, uint32_t nValue)
{
    std::memcpy(vBytes.data() + nAt, &nValue, sizeof(nValue));
}

// The byte position of the directory entry of nTag; 0 when the file has none.
size_t EntryAt(const std::vector<unsigned char>& vBytes, uint16_t nTag)
{
    const uint32_t nIFD = U32At(vBytes, 4);
    for (size_t i = 0; i < U16At(vBytes, nIFD); ++i)
        if (U16At(vBytes, nIFD + 2 + 12 * i) == nTag)
            return nIFD + 2 + 12 * i;
    return 0;
}

class TiffImageTest : public ScratchFolderTest
{
protected:
    std::vector<unsigned char> SaveMap(const std::string& strName, unsigned int nWidth, unsigned int nHeight,
                                       std::vector<SQmKP3DPointF>& vPoints)
    {
        EXPECT_EQ(QmImageUtils::SaveDepthMapTiffImage(PathOf(strName).c_str(), nWidth, nHeight,
                                                      keResultDataType_3DPointF, vPoints.data()),
                  keErrSuccess);
        return ReadBytes(PathOf(strName));
    }

    void ExpectLoads(const std::string& strPath, unsigned int nWidth, unsigned int nHeight,
                     const std::vector<SQmKP3DPointF>& vExpected)
    {
        unsigned int nReadWidth = 0;
        unsigned int nReadHeight = 0;
        unsigned int nCount = 0;
        std::vector<SQmKP3DPointF> vRead(vExpected.size(), SQmKP3DPointF{-1.0f, -1.0f, -1.0f});
        ASSERT_EQ(QmImageUtils::LoadDepthMapTiffImage(strPath.c_str(), nReadWidth, nReadHeight, vRead.data(), &nCount),
                  keErrSuccess);
        EXPECT_EQ(nReadWidth, nWidth);
        EXPECT_EQ(nReadHeight, nHeight);
        EXPECT_EQ(nCount, vExpected.size());
        EXPECT_EQ(std::memcmp(vRead.data(), vExpected.data(), vExpected.size() * sizeof(SQmKP3DPointF)), 0);
    }
};

// The directory of a two-row file, entry by entry, and the values out of line.
TEST_F(TiffImageTest, WritesTheDirectoryInItsFixedOrder)
{
    std::vector<SQmKP3DPointF> vPoints = MakeMap(2, 2);
    const std::vector<unsigned char> vFile = SaveMap("two.tif", 2, 2, vPoints);
    const uint32_t nIFD = 8 + 12 * 4;
    ASSERT_EQ(vFile.size(), nIFD + 298 + 8 * 2);
    EXPECT_EQ(U16At(vFile, 0), 0x4949);
    EXPECT_EQ(U16At(vFile, 2), 42);
    EXPECT_EQ(U32At(vFile, 4), nIFD);
    EXPECT_EQ(std::memcmp(vFile.data() + 8, vPoints.data(), 48), 0);
    ASSERT_EQ(U16At(vFile, nIFD), 18);
    EXPECT_EQ(U32At(vFile, nIFD + 2 + 18 * 12), 0u);

    struct SEntry
    {
        uint16_t nTag;
        uint16_t nType;
        uint32_t nCount;
        uint32_t nValue; // inline value, or the offset of the data from the directory's end
    };
    const uint32_t x = nIFD + 222; // where the out-of-line values start
    const SEntry aExpected[] = {
        {256, 3, 1, 2},       {257, 3, 1, 2},       {258, 3, 3, x},      {259, 3, 1, 1}, {262, 3, 1, 2},
        {271, 2, 11, x + 6},  {273, 4, 2, x + 17},  {274, 3, 1, 1},      {277, 3, 1, 3}, {278, 3, 1, 1},
        {279, 4, 2, x + 25},  {282, 5, 1, x + 33},  {283, 5, 1, x + 41}, {284, 3, 1, 1}, {296, 3, 1, 2},
        {305, 2, 17, x + 49}, {306, 2, 20, x + 66}, {339, 3, 3, x + 86},
    };
    for (size_t i = 0; i < 18; ++i) {
        SCOPED_TRACE(aExpected[i].nTag);
        const size_t nAt = nIFD + 2 + 12 * i;
        EXPECT_EQ(U16At(vFile, nAt), aExpected[i].nTag);
        EXPECT_EQ(U16At(vFile, nAt + 2), aExpected[i].nType);
        EXPECT_EQ(U32At(vFile, nAt + 4), aExpected[i].nCount);
        EXPECT_EQ(U32At(vFile, nAt + 8), aExpected[i].nValue);
    }
    const std::string strExtra(vFile.begin() + x, vFile.end());
    EXPECT_EQ(strExtra.substr(6, 11), std::string("Tavro Tech", 11));
    EXPECT_EQ(U32At(vFile, x + 17), 8u);
    EXPECT_EQ(U32At(vFile, x + 21), 32u);
    EXPECT_EQ(U32At(vFile, x + 25), 24u);
    EXPECT_EQ(U32At(vFile, x + 33), 300u);
    EXPECT_EQ(U32At(vFile, x + 37), 1u);
    EXPECT_EQ(strExtra.substr(49, 17), std::string("Tavro Detect SDK", 17));
    const std::string strDate = strExtra.substr(66, 19);
    const std::string strShape = "dddd-dd-dd dd:dd:dd";
    for (size_t i = 0; i < strShape.size(); ++i)
        EXPECT_TRUE(strShape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(strDate[i])) != 0
                                       : strDate[i] == strShape[i])
            << strDate;
    EXPECT_EQ(vFile[x + 85], 0);
    EXPECT_EQ(U16At(vFile, x + 86), 3);
}

// One row: its strip offset and byte count stand in their entries.
TEST_F(TiffImageTest, OneRowKeepsItsStripInline)
{
    std::vector<SQmKP3DPointF> vPoints = MakeMap(2, 1);
    const std::vector<unsigned char> vFile = SaveMap("one.tif", 2, 1, vPoints);
    ASSERT_EQ(vFile.size(), 330u);
    const std::vector<unsigned char> vHead(vFile.begin(), vFile.begin() + 8);
    EXPECT_EQ(vHead, (std::vector<unsigned char>{0x49, 0x49, 0x2A, 0x00, 0x20, 0x00, 0x00, 0x00}));
    EXPECT_EQ(U32At(vFile, EntryAt(vFile, 273) + 8), 8u);
    EXPECT_EQ(U32At(vFile, EntryAt(vFile, 279) + 8), 24u);
    ExpectLoads(PathOf("one.tif"), 2, 1, vPoints);
}

struct SMapSize
{
    unsigned int nWidth;
    unsigned int nHeight;
};

TEST_F(TiffImageTest, OutsideReadersTakeOurFiles)
{
    const SMapSize aSizes[] = {{5, 1}, {4, 2}, {3, 3}, {70000, 1}};
    for (const SMapSize& sSize : aSizes) {
        SCOPED_TRACE(std::to_string(sSize.nWidth) + "x" + std::to_string(sSize.nHeight));
        std::vector<SQmKP3DPointF> vPoints = MakeMap(sSize.nWidth, sSize.nHeight);
        const std::string strPath = PathOf("map.tif");
        SaveMap("map.tif", sSize.nWidth, sSize.nHeight, vPoints);
        ExpectToolAccepts("tiffinfo -D '" + strPath + "'");
        ExpectToolAccepts("tiffdump '" + strPath + "'");

        const cv::Mat mFile = cv::imread(strPath, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(mFile.type(), CV_32FC3);
        ASSERT_EQ(mFile.rows, static_cast<int>(sSize.nHeight));
        ASSERT_EQ(mFile.cols, static_cast<int>(sSize.nWidth));
        size_t nMismatches = 0;
        for (int r = 0; r < mFile.rows; ++r)
            for (int c = 0; c < mFile.cols; ++c) {
                // OpenCV hands the RGB samples back in B, G, R order.
                const cv::Vec3f vPixel = mFile.at<cv::Vec3f>(r, c);
                const SQmKP3DPointF& sPoint = vPoints[static_cast<size_t>(r) * sSize.nWidth + c];
                nMismatches += vPixel[2] != sPoint.x || vPixel[1] != sPoint.y || vPixel[0] != sPoint.z;
            }
        EXPECT_EQ(nMismatches, 0u);

        // tifffile hands back the samples in file order; it logs a warning for
        // any entry it distrusts.
        const std::string strRaw = PathOf("map.raw");
        ExpectToolAccepts("/usr/bin/python3 -c 'import sys, tifffile\n"
                          "a = tifffile.imread(sys.argv[1])\n"
                          "assert a.dtype.str == \"<f4\" and a.ndim in (2, 3), (a.dtype, a.shape)\n"
                          "open(sys.argv[2], \"wb\").write(a.tobytes())' '" +
                          strPath + "' '" + strRaw + "'");
        const std::vector<unsigned char> vRaw = ReadBytes(strRaw);
        ASSERT_EQ(vRaw.size(), vPoints.size() * sizeof(SQmKP3DPointF));
        EXPECT_EQ(std::memcmp(vRaw.data(), vPoints.data(), vRaw.size()), 0);
        ExpectLoads(strPath, sSize.nWidth, sSize.nHeight, vPoints);
    }
}

// Every layout keeps its coordinates (rounded to float) and drops its words.
TEST_F(TiffImageTest, EveryLayoutStoresItsCoordinates)
{
    const unsigned int nWidth = 3;
    const unsigned int nHeight = 2;
    for (int nType = keResultDataType_3DPosition; nType <= keResultDataType_PointRGBA_D; ++nType) {
        SCOPED_TRACE(nType);
        const SQmPointLayout& sLayout = *QmPointLayout(nType);
        std::vector<unsigned char> vRecords(sLayout.nRecordSize * nWidth * nHeight, 0xEE);
        std::vector<SQmKP3DPointF> vExpected;
        for (unsigned int i = 0; i < nWidth * nHeight; ++i) {
            const SQmKP3DPoint sPoint{0.1 * i + 1.0 / 3.0, -2.7 * i, 1e3 + i / 7.0};
            QmWritePoint(sLayout, vRecords.data() + i * sLayout.nRecordSize, sPoint, 0xDEADBEEF, static_cast<int>(i));
            QmWriteIntensity(sLayout, vRecords.data() + i * sLayout.nRecordSize, 123.0f);
            const SQmKP3DPoint sStored = QmReadCoordinates(sLayout, vRecords.data() + i * sLayout.nRecordSize);
            vExpected.push_back(
                {static_cast<float>(sStored.x), static_cast<float>(sStored.y), static_cast<float>(sStored.z)});
        }
        const std::string strPath = PathOf("layout.tif");
        CQmTiffImage sTiff;
        ASSERT_TRUE(
            sTiff.Save(strPath.c_str(), nWidth, nHeight, static_cast<EQmResultDataType>(nType), vRecords.data()));
        EXPECT_EQ(ReadBytes(strPath).size(), 8 + 12 * 6 + 298 + 8 * 2u);
        ExpectLoads(strPath, nWidth, nHeight, vExpected);
    }
}

TEST_F(TiffImageTest, SaveRefusesWhatItCannotWrite)
{
    std::vector<SQmKP3DPointF> vPoints = MakeMap(4, 4);
    struct SCase
    {
        const char* pName;
        unsigned int nWidth;
        unsigned int nHeight;
        int nType;
        void* pPoints;
    };
    const SCase aCases[] = {
        {"unknown layout", 4, 4, 7, vPoints.data()},
        {"negative layout", 4, 4, -1, vPoints.data()},
        {"no points", 4, 4, keResultDataType_3DPointF, nullptr},
        // 12 * w * h + 8 + 298 + 8 * h passes 32 bits: the offsets would wrap.
        {"beyond 4 GiB", 65536, 5462, keResultDataType_3DPointF, vPoints.data()},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        const std::string strPath = PathOf("refused.tif");
        EXPECT_EQ(QmImageUtils::SaveDepthMapTiffImage(strPath.c_str(), sCase.nWidth, sCase.nHeight,
                                                      static_cast<EQmResultDataType>(sCase.nType), sCase.pPoints),
                  keErrUnknown);
        EXPECT_FALSE(std::filesystem::exists(strPath));
    }
    EXPECT_EQ(QmImageUtils::SaveDepthMapTiffImage(PathOf("no/folder.tif").c_str(), 4, 4, keResultDataType_3DPointF,
                                                  vPoints.data()),
              keErrUnknown);
    // A full disk: the data does not reach the file.
    CQmTiffImage sTiff;
    EXPECT_FALSE(sTiff.Save("/dev/full", 4, 4, keResultDataType_3DPointF, vPoints.data()));
}

TEST_F(TiffImageTest, LoadWithoutBufferGivesTheSizeOnly)
{
    std::vector<SQmKP3DPointF> vPoints = MakeMap(6, 3);
    SaveMap("size.tif", 6, 3, vPoints);
    unsigned int nWidth = 0;
    unsigned int nHeight = 0;
    unsigned int nCount = 0;
    CQmTiffImage sTiff;
    ASSERT_TRUE(sTiff.Load(PathOf("size.tif").c_str(), nWidth, nHeight, nullptr, &nCount));
    EXPECT_EQ(nWidth, 6u);
    EXPECT_EQ(nHeight, 3u);
    EXPECT_EQ(nCount, 18u);
}

// OpenCV writes several rows per strip, and its strips in its own order of tags.
TEST_F(TiffImageTest, LoadsAFileWrittenByOpenCV)
{
    const int nRows = 40;
    const int nCols = 5;
    std::vector<SQmKP3DPointF> vPoints = MakeMap(nCols, nRows);
    cv::Mat mPixels(nRows, nCols, CV_32FC3);
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nCols; ++c) {
            const SQmKP3DPointF& sPoint = vPoints[static_cast<size_t>(r) * nCols + c];
            mPixels.at<cv::Vec3f>(r, c) = cv::Vec3f(sPoint.z, sPoint.y, sPoint.x);
        }
    const std::string strPath = PathOf("opencv.tif");
    ASSERT_TRUE(cv::imwrite(strPath, mPixels, {cv::IMWRITE_TIFF_COMPRESSION, 1}));
    const std::vector<unsigned char> vFile = ReadBytes(strPath);
    ASSERT_NE(EntryAt(vFile, 273), 0u);
    ASSERT_LT(U32At(vFile, EntryAt(vFile, 273) + 4), static_cast<uint32_t>(nRows)) << "one row per strip";
    ExpectLoads(strPath, nCols, nRows, vPoints);
}

// The library's earlier one-row files stored their one strip offset and byte
// count out of line, naming their positions in the entries.
TEST_F(TiffImageTest, LoadsTheEarlierOneRowForm)
{
    std::vector<SQmKP3DPointF> vPoints = MakeMap(3, 1);
    std::vector<unsigned char> vFile = SaveMap("old.tif", 3, 1, vPoints);
    const size_t nTail = vFile.size();
    vFile.resize(nTail + 8);
    PutU32(vFile, nTail, U32At(vFile, EntryAt(vFile, 273) + 8));
    PutU32(vFile, nTail + 4, U32At(vFile, EntryAt(vFile, 279) + 8));
    PutU32(vFile, EntryAt(vFile, 273) + 8, static_cast<uint32_t>(nTail));
    PutU32(vFile, EntryAt(vFile, 279) + 8, static_cast<uint32_t>(nTail + 4));
    WriteBytes(PathOf("old.tif"), vFile);
    ExpectLoads(PathOf("old.tif"), 3, 1, vPoints);
}

// A width above 65535 written as a SHORT into the whole value field.
TEST_F(TiffImageTest, LoadsAWideSizeFromTheWholeShortField)
{
    std::vector<SQmKP3DPointF> vPoints = MakeMap(70000, 1);
    std::vector<unsigned char> vFile = SaveMap("wide.tif", 70000, 1, vPoints);
    ASSERT_EQ(U16At(vFile, EntryAt(vFile, 256) + 2), 4);
    vFile[EntryAt(vFile, 256) + 2] = 3;
    WriteBytes(PathOf("wide.tif"), vFile);
    ExpectLoads(PathOf("wide.tif"), 70000, 1, vPoints);
}

TEST_F(TiffImageTest, LoadRefusesCutAndForgedFiles)
{
    const unsigned int nWidth = 4;
    const unsigned int nHeight = 3;
    std::vector<SQmKP3DPointF> vPoints = MakeMap(nWidth, nHeight);
    const std::vector<unsigned char> vGood = SaveMap("good.tif", nWidth, nHeight, vPoints);
    const size_t nOffsets = U32At(vGood, EntryAt(vGood, 273) + 8);
    const size_t nCounts = U32At(vGood, EntryAt(vGood, 279) + 8);

    struct SCase
    {
        const char* pName;
        std::function<void(std::vector<unsigned char>&)> fnForge;
    };
    const SCase aCases[] = {
        {"empty", [](std::vector<unsigned char>& v) { v.clear(); }},
        {"big-endian", [](std::vector<unsigned char>& v) { v[0] = v[1] = 0x4D; }},
        {"wrong version", [](std::vector<unsigned char>& v) { v[2] = 43; }},
        {"directory beyond the end", [](std::vector<unsigned char>& v) { PutU32(v, 4, 0x7FFFFFF0); }},
        {"no entries", [](std::vector<unsigned char>& v) { v[U32At(v, 4)] = v[U32At(v, 4) + 1] = 0; }},
        {"cut in the directory", [](std::vector<unsigned char>& v) { v.resize(U32At(v, 4) + 100); }},
        {"cut in the strip table", [&](std::vector<unsigned char>& v) { v.resize(nOffsets + 6); }},
        {"cut in the pixels", [](std::vector<unsigned char>& v) { v.resize(40); }},
        {"strip beyond the end", [&](std::vector<unsigned char>& v) { PutU32(v, nOffsets + 4, 0xFFFFFF00); }},
        {"strip longer than the map", [&](std::vector<unsigned char>& v) { PutU32(v, nCounts + 8, 12 * nWidth + 12); }},
        {"strip table larger than the file",
         [](std::vector<unsigned char>& v) {
             PutU32(v, EntryAt(v, 273) + 4, 0x40000000);
             PutU32(v, EntryAt(v, 279) + 4, 0x40000000);
         }},
        {"tables of different length", [](std::vector<unsigned char>& v) { PutU32(v, EntryAt(v, 279) + 4, 2); }},
        {"height smaller than the strips", [](std::vector<unsigned char>& v) { PutU32(v, EntryAt(v, 257) + 8, 2); }},
        {"no height", [](std::vector<unsigned char>& v) { v[EntryAt(v, 257)] = 0x77; }},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        std::vector<unsigned char> vFile = vGood;
        sCase.fnForge(vFile);
        WriteBytes(PathOf("forged.tif"), vFile);
        for (bool bWithBuffer : {false, true}) {
            std::vector<SQmKP3DPointF> vRead(nWidth * nHeight);
            unsigned int nReadWidth = 0;
            unsigned int nReadHeight = 0;
            unsigned int nCount = 0;
            EXPECT_EQ(QmImageUtils::LoadDepthMapTiffImage(PathOf("forged.tif").c_str(), nReadWidth, nReadHeight,
                                                          bWithBuffer ? vRead.data() : nullptr, &nCount),
                      keErrUnknown);
        }
    }
    unsigned int nWidthOut = 0;
    unsigned int nHeightOut = 0;
    EXPECT_EQ(
        QmImageUtils::LoadDepthMapTiffImage(PathOf("missing.tif").c_str(), nWidthOut, nHeightOut, nullptr, nullptr),
        keErrUnknown);
}

} // namespace
