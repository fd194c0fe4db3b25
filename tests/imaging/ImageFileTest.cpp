/*
 * Exercises QmImageUtils with OpenCV as the independent judge: pictures go in as pixel records,
 * surfaces or encoded bytes, and the resulting file or surface is compared with what OpenCV reads
 * or computes. The usual path is a generated matrix, wrapped by RecordOf or CCountedSurface,
 * through the call under test and back through cv::imread, with a maximum difference of 0 unless
 * JPEG is involved. Refusal tests start from valid input, spoil it, and check the error code and,
 * depending on the writer, the log, the absence of a file and the lock balance. Records only point
 * at their matrix, so the matrix has to outlive them. Surfaces handed out by a load are released
 * in the test body, before the fixture's TearDown releases the pool.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ImageFileTestSupport.h"
#include "QmErrorCodes.h"

namespace {

// One row of the record round trip. The matrix type fixes depth and channel count through
// RecordOf, while eType is only what the record claims about those same bytes, so the two have to
// agree for a save to succeed.
struct SRecordFileCase
{
    // Serves as the trace label and as the file name, so its extension also selects the format
    // written.
    const char* pName;
    int nMatType;
    EQmKPImageType eType;
    // What the file holds: the record's pixels, or (for RGB) them in B, G, R order.
    bool bSwapRedBlue;
    // JPEG: checked within a mean error instead of exactly.
    bool bLossy;
};

// Bayer data is expected back as the plain single-channel mosaic, with no colour reconstruction.
// The Custom rows rely on the record's own channel count, here 1, together with 16-bit depth.
// UPPER.JPG shows that the extension is matched without regard to case.
const SRecordFileCase c_aRecordFiles[] = {
    {"grey.png", CV_8UC1, keImageType_Gray, false, false},
    {"bgr.png", CV_8UC3, keImageType_BGR, false, false},
    {"bgra.png", CV_8UC4, keImageType_BGRA, false, false},
    {"rgb.png", CV_8UC3, keImageType_RGB, true, false},
    {"bayer.png", CV_8UC1, keImageType_BayerRG, false, false},
    {"depth16.png", CV_16UC1, keImageType_Custom, false, false},
    {"bgr.bmp", CV_8UC3, keImageType_BGR, false, false},
    {"grey.bmp", CV_8UC1, keImageType_Gray, false, false},
    {"grey.pgm", CV_8UC1, keImageType_Gray, false, false},
    {"depth16.pgm", CV_16UC1, keImageType_Custom, false, false},
    {"UPPER.JPG", CV_8UC3, keImageType_BGR, false, true},
    {"grey.jpg", CV_8UC1, keImageType_Gray, false, true},
};

TEST_F(ImageFileTest, RecordsWrittenAreReadBackByOpenCV)
{
    for (const SRecordFileCase& sCase : c_aRecordFiles) {
        SCOPED_TRACE(sCase.pName);
        // Lossy rows use the blurred pattern because JPEG reproduces smooth areas closely; sharp
        // detail could push the mean error over the bound below. Lossless rows keep the unblurred
        // pattern.
        cv::Mat mPixels = sCase.bLossy ? MakeSmooth(37, 53, sCase.nMatType) : MakePattern(37, 53, sCase.nMatType);
        // The record borrows the matrix's buffer. For a 37 x 53 CV_16UC1 matrix it holds 37 * 53 *
        // 2 = 3922 bytes, a bit depth of 16 and one channel.
        const SQmKPImageData sData = RecordOf(mPixels, sCase.eType);
        const std::string strPath = PathOf(sCase.pName);
        ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), &sData), keErrSuccess);

        // This copies only the matrix header, so both names share one buffer and the conversion
        // below can alter mPixels too. The expectation therefore has to be built after the file
        // has been saved.
        cv::Mat mExpected = mPixels;
        if (sCase.bSwapRedBlue)
            cv::cvtColor(mPixels, mExpected, cv::COLOR_RGB2BGR);
        // IMREAD_UNCHANGED keeps the stored depth and channel count. The default mode would turn
        // grey and 16-bit files into 8-bit BGR and hide a wrong format.
        const cv::Mat mFile = cv::imread(strPath, cv::IMREAD_UNCHANGED);
        if (!sCase.bLossy) {
            EXPECT_EQ(MaxDifference(mFile, mExpected), 0.0);
            continue;
        }
        // absdiff throws when sizes or types differ, so both are asserted first. A file that could
        // not be read gives an empty matrix and stops here as well.
        ASSERT_EQ(mFile.size(), mExpected.size());
        ASSERT_EQ(mFile.type(), mExpected.type());
        cv::Mat mError;
        cv::absdiff(mFile, mExpected, mError);
        // cv::mean returns one average per channel, and the loop bounds each one separately so
        // that an error in a single colour is not diluted by the others.
        const cv::Scalar sMean = cv::mean(mError);
        for (int c = 0; c < mFile.channels(); ++c)
            EXPECT_LT(sMean[c], 3.0);
        // The first bytes FF D8 FF mark a JPEG stream, which proves that the extension chose the
        // codec. The size is asserted before the bytes are indexed.
        const std::vector<unsigned char> vBytes = ReadBytes(strPath);
        ASSERT_GE(vBytes.size(), 3u);
        EXPECT_EQ(vBytes[0], 0xFF);
        EXPECT_EQ(vBytes[1], 0xD8);
        EXPECT_EQ(vBytes[2], 0xFF);
    }
    // LoggedTexts covers the whole loop because the log is not reset between rows: a successful
    // save logs nothing.
    EXPECT_TRUE(LoggedTexts().empty());
}

// Files are written with OpenCV's default parameters: their bytes are what
// its encoder gives the same picture without any.
TEST_F(ImageFileTest, RecordFilesUseTheDefaultParameters)
{
    for (const char* pName : {"default.jpg", "default.png"}) {
        SCOPED_TRACE(pName);
        cv::Mat mPixels = MakeSmooth(29, 41, CV_8UC3);
        const SQmKPImageData sData = RecordOf(mPixels, keImageType_BGR);
        const std::string strPath = PathOf(pName);
        ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), &sData), keErrSuccess);
        std::vector<unsigned char> vExpected;
        // Comparing bytes catches what a pixel comparison cannot: another PNG compression level
        // leaves the pixels equal, and a slightly different JPEG quality could stay within a
        // tolerance. The extension passed is ".jpg" or ".png", taken from the same name the writer
        // saw.
        ASSERT_TRUE(cv::imencode(std::filesystem::path(pName).extension().string(), mPixels.clone(), vExpected));
        EXPECT_EQ(ReadBytes(strPath), vExpected);
    }
}

TEST_F(ImageFileTest, SixteenBitRecordsStaySixteenBit)
{
    cv::Mat mDepth = MakePattern(20, 30, CV_16UC1);
    mDepth.at<unsigned short>(0, 0) = 0xFFFF; // a word no byte reading can give
    // The matrix is changed before the record is made, though the record would see later edits as
    // well, since it points at the same 20 * 30 * 2 = 1200 bytes.
    SQmKPImageData sData = RecordOf(mDepth, keImageType_Custom);
    const std::string strPath = PathOf("depth.png");
    ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), &sData), keErrSuccess);
    const cv::Mat mFile = cv::imread(strPath, cv::IMREAD_UNCHANGED);
    // The depth is checked separately so that a file narrowed to 8 bits is reported as such and
    // not merely as differing pixels.
    EXPECT_EQ(mFile.depth(), CV_16U);
    EXPECT_EQ(MaxDifference(mFile, mDepth), 0.0);
}

// One way to spoil a valid BGR record or its path, with the code and the log text that must
// result.
struct SRefusedRecordCase
{
    const char* pName;
    const char* pFile; // null: no path at all
    // A plain function pointer is enough because the lambdas in the table capture nothing. It
    // edits a record built afresh for each row, so changes do not carry over.
    void (*mutate)(SQmKPImageData&);
    bool bNullRecord;
    int nCode;
    const char* pLogText;
};

// The base record is 8 rows by 6 columns of BGR, 8 * 6 * 3 = 144 bytes. Taking one byte away
// leaves 143, which is refused; claiming 16 bits per channel doubles the need to 288, which the
// same 144 bytes cannot meet. Null pixels and a zero width are reported with that same size
// message.
const SRefusedRecordCase c_aRefusedRecords[] = {
    {"null path", nullptr, [](SQmKPImageData&) {}, false, keErrInvalidFileParam,
     "File Name Is Null Or Image Data Is Null"},
    {"null record", "a.png", [](SQmKPImageData&) {}, true, keErrInvalidFileParam,
     "File Name Is Null Or Image Data Is Null"},
    {"tif extension", "a.tif", [](SQmKPImageData&) {}, false, keErrUnsupportedImageCompress, "UnSupport This Ext"},
    {"no extension", "picture", [](SQmKPImageData&) {}, false, keErrUnsupportedImageCompress, "UnSupport This Ext"},
    {"type none", "a.png", [](SQmKPImageData& s) { s.eImageType = keImageType_None; }, false,
     keErrUnsupportedImageCompress, "UnSupport This Format"},
    {"YUV 4:2:0", "a.png", [](SQmKPImageData& s) { s.eImageType = keImageType_YUV420; }, false,
     keErrUnsupportedImageCompress, "UnSupport This Format"},
    {"custom without channels", "a.png",
     [](SQmKPImageData& s) {
         // A Custom record takes its channel count from byChannels, so zero leaves the writer with
         // no usable pixel format. The result is the unsupported-format text, not the channel
         // mismatch that a BGR record gets.
         s.eImageType = keImageType_Custom;
         s.byChannels = 0;
     },
     false, keErrUnsupportedImageCompress, "UnSupport This Format"},
    {"BGR saying one channel", "a.png", [](SQmKPImageData& s) { s.byChannels = 1; }, false,
     keErrUnsupportedImageCompress, "Channels & ImageType Not Match"},
    {"12-bit depth", "a.png", [](SQmKPImageData& s) { s.byBitDepth = 12; }, false, keErrUnsupportedImageCompress,
     "UnSupport This Depth"},
    {"data one byte short", "a.png", [](SQmKPImageData& s) { --s.nDataSize; }, false, keErrInvalidFileParam,
     "Image Data Size Is Invalid"},
    {"16-bit over 8-bit data", "a.png", [](SQmKPImageData& s) { s.byBitDepth = 16; }, false, keErrInvalidFileParam,
     "Image Data Size Is Invalid"},
    {"null pixels", "a.png", [](SQmKPImageData& s) { s.pData = nullptr; }, false, keErrInvalidFileParam,
     "Image Data Size Is Invalid"},
    {"zero width", "a.png", [](SQmKPImageData& s) { s.nWidth = 0; }, false, keErrInvalidFileParam,
     "Image Data Size Is Invalid"},
};

TEST_F(ImageFileTest, RecordWriterRefusesWithItsCodeAndLogText)
{
    cv::Mat mPixels = MakePattern(8, 6, CV_8UC3);
    for (const SRefusedRecordCase& sCase : c_aRefusedRecords) {
        SCOPED_TRACE(sCase.pName);
        // The log is cleared for each row so that the comparison below sees this refusal alone.
        m_log.Reset();
        SQmKPImageData sData = RecordOf(mPixels, keImageType_BGR);
        sCase.mutate(sData);
        // The string is kept in a variable so that the pointer from c_str() stays valid through
        // the call and the path can be checked afterwards.
        const std::string strPath = sCase.pFile != nullptr ? PathOf(sCase.pFile) : std::string();
        EXPECT_EQ(QmImageUtils::SaveImage(sCase.pFile != nullptr ? strPath.c_str() : nullptr,
                                          sCase.bNullRecord ? nullptr : &sData),
                  sCase.nCode);
        // Exactly one entry is expected: a refusal that logged twice, or not at all, would fail.
        // LoggedTexts also checks that each entry has level 1.
        EXPECT_EQ(LoggedTexts(), std::vector<std::string>{sCase.pLogText});
        // Many rows share "a.png", so a file left behind by one row would make the later ones fail
        // too. Without a path there is nothing to look for.
        if (sCase.pFile != nullptr) {
            EXPECT_FALSE(std::filesystem::exists(strPath));
        }
    }

    // "a.p" is passed bare, without PathOf, because the folder prefix would lengthen the path and
    // avoid the length check. The record is valid, so the three-character name is the only cause.
    m_log.Reset();
    const SQmKPImageData sData = RecordOf(mPixels, keImageType_BGR);
    EXPECT_EQ(QmImageUtils::SaveImage("a.p", &sData), keErrInvalidFileParam);
    EXPECT_EQ(LoggedTexts(), std::vector<std::string>{"File Name Length Is Invalid"});

    m_log.Reset();
    // Name and record both pass the checks here, and the write itself fails because the folder
    // does not exist. That gives a different code, and the log text contains the full path.
    const std::string strUnwritable = PathOf("no-such-folder/a.png");
    EXPECT_EQ(QmImageUtils::SaveImage(strUnwritable.c_str(), &sData), keErrSaveImage);
    EXPECT_EQ(LoggedTexts(), std::vector<std::string>{"Compress " + strUnwritable + " Failed"});
}

TEST_F(ImageFileTest, ScaledRecordsAreResizedLikeOpenCVDoes)
{
    struct SCase
    {
        const char* pName;
        int nMatType;
        EQmKPImageType eType;
        SQmVideoResolution sSize;
    };
    // Sizes are width, then height, against a 640 x 480 source. The "same" rows cover the case
    // without resizing; 700 x 100 enlarges one direction while shrinking the other, so swapped
    // axes or a forced aspect ratio would show.
    const SCase aCases[] = {
        {"grey-half.png", CV_8UC1, keImageType_Gray, {320, 240}},
        {"grey-same.pgm", CV_8UC1, keImageType_Gray, {640, 480}},
        {"bgr-wide.bmp", CV_8UC3, keImageType_BGR, {700, 100}},
        {"rgb-half.png", CV_8UC3, keImageType_RGB, {320, 240}},
        {"grey16-half.png", CV_16UC1, keImageType_Gray, {320, 240}},
        {"grey16-same.pgm", CV_16UC1, keImageType_Gray, {640, 480}},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        cv::Mat mPixels = MakePattern(480, 640, sCase.nMatType);
        SQmKPImageData sData = RecordOf(mPixels, sCase.eType);
        SQmVideoResolution sSize = sCase.sSize;
        const std::string strPath = PathOf(sCase.pName);
        ASSERT_EQ(QmImageUtils::SaveScaleImage(strPath.c_str(), &sData, &sSize), keErrSuccess);

        cv::Mat mExpected = mPixels;
        // As in the record writer, RGB input must reach the file in B, G, R order. The expected
        // matrix shares its buffer with mPixels, which is why the save comes first.
        if (sCase.eType == keImageType_RGB)
            cv::cvtColor(mPixels, mExpected, cv::COLOR_RGB2BGR);
        // The clone gives the resize a source separate from its destination. An exact match is
        // possible only if the writer uses the same bilinear interpolation, since another method
        // would round to different values.
        if (mExpected.cols != static_cast<int>(sSize.nWidth) || mExpected.rows != static_cast<int>(sSize.nHeight))
            cv::resize(mExpected.clone(), mExpected, cv::Size(sSize.nWidth, sSize.nHeight), 0, 0, cv::INTER_LINEAR);
        EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mExpected), 0.0);
    }
    EXPECT_TRUE(LoggedTexts().empty());
}

// The scaled writer returns codes like the record writer's but logs nothing when it refuses, which
// the last check confirms for all the calls in this test.
TEST_F(ImageFileTest, ScaledRecordWriterRefuses)
{
    cv::Mat mPixels = MakePattern(10, 10, CV_8UC1);
    cv::Mat mWords = MakePattern(10, 10, CV_16UC1);
    struct SCase
    {
        const char* pName;
        const char* pFile;
        SQmKPImageData sData;
        SQmVideoResolution sSize;
        int nCode;
    };
    SQmKPImageData sGrey = RecordOf(mPixels, keImageType_Gray);
    // RecordOf sets byChannels to 1 here, yet the save is expected to be refused: unlike the plain
    // record writer, this one does not fall back on the record's count for Custom.
    SQmKPImageData sCustom = RecordOf(mPixels, keImageType_Custom);
    SQmKPImageData sShort = sGrey;
    // The 10 x 10 grey picture needs 100 bytes; the copy declares 99. sGrey keeps its full size
    // because the structure was copied first.
    --sShort.nDataSize;
    SQmKPImageData sWords = RecordOf(mWords, keImageType_Gray);
    // The 16-bit BMP row asks for the source's own 10 x 10 size, so its refusal cannot be blamed
    // on scaling.
    const SCase aCases[] = {
        {"three characters", "a.p", sGrey, {5, 5}, keErrInvalidFileParam},
        {"unknown extension", "a.tif", sGrey, {5, 5}, keErrUnsupportedImageCompress},
        {"custom type has no channel count", "a.png", sCustom, {5, 5}, keErrUnsupportedImageCompress},
        {"zero size", "a.png", sGrey, {0, 5}, keErrInvalidFileParam},
        {"data one byte short", "a.png", sShort, {5, 5}, keErrInvalidFileParam},
        {"16 bits into JPEG", "a.jpg", sWords, {5, 5}, keErrUnknown},
        {"16 bits into BMP", "a.bmp", sWords, {10, 10}, keErrUnknown},
    };
    for (SCase sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        // Only "a.p" has three characters or fewer and stays a bare name, so that its length is
        // what gets tested. The others are placed in the scratch folder.
        const std::string strPath = std::string(sCase.pFile).size() <= 3 ? sCase.pFile : PathOf(sCase.pFile);
        EXPECT_EQ(QmImageUtils::SaveScaleImage(strPath.c_str(), &sCase.sData, &sCase.sSize), sCase.nCode);
        EXPECT_FALSE(std::filesystem::exists(strPath));
    }
    SQmVideoResolution sSize{5, 5};
    EXPECT_EQ(QmImageUtils::SaveScaleImage(nullptr, &sGrey, &sSize), keErrInvalidFileParam);
    EXPECT_EQ(QmImageUtils::SaveScaleImage(PathOf("a.png").c_str(), nullptr, &sSize), keErrInvalidFileParam);
    EXPECT_EQ(QmImageUtils::SaveScaleImage(PathOf("a.png").c_str(), &sGrey, nullptr), keErrInvalidFileParam);
    // The folder "none" does not exist, so valid arguments get as far as the write and yield the
    // save error instead of a parameter error.
    EXPECT_EQ(QmImageUtils::SaveScaleImage(PathOf("none/a.png").c_str(), &sGrey, &sSize), keErrSaveImage);
    EXPECT_TRUE(LoggedTexts().empty());
}

TEST_F(ImageFileTest, SurfacesAreWrittenAsStoredOrPlacedOnACanvas)
{
    const cv::Mat mPixels = MakePattern(50, 100, CV_8UC3);
    {
        SCOPED_TRACE("no canvas");
        // The origin {10, 20} must have no effect without a canvas: the file is just the 100 x 50
        // picture.
        const CCountedSurface surface(mPixels, keImageType_RGB, {10, 20});
        const std::string strPath = PathOf("plain.png");
        ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), surface.Get(), nullptr), keErrSuccess);
        // Written byte for byte: an RGB surface comes back with red and blue exchanged.
        EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mPixels), 0.0);
        // Equal lock and unlock counts show that the writer released the pixels; a missing unlock
        // would leave the surface locked for its next user.
        EXPECT_TRUE(surface.Balanced());
    }
    {
        SCOPED_TRACE("canvas of the surface's own size at the origin");
        const CCountedSurface surface(mPixels, keImageType_BGR);
        SQmVideoResolution sCanvas{100, 50};
        const std::string strPath = PathOf("same.bmp");
        ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), surface.Get(), &sCanvas), keErrSuccess);
        EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mPixels), 0.0);
    }
    struct SCanvasCase
    {
        const char* pName;
        SQmKP2DPoint sOrigin;
        SQmVideoResolution sCanvas;
    };
    // The last row is the furthest origin that still fits: 540 + 100 = 640 and 430 + 50 = 480. It
    // guards the bounds check against refusing a surface that ends exactly on the edge.
    const SCanvasCase aCanvases[] = {
        {"inside a 640 x 480 frame", {10, 20}, {640, 480}},
        {"at the origin of a larger frame", {0, 0}, {120, 60}},
        {"touching the far corner", {540, 430}, {640, 480}},
    };
    for (const SCanvasCase& sCase : aCanvases) {
        SCOPED_TRACE(sCase.pName);
        const CCountedSurface surface(mPixels, keImageType_BGR, sCase.sOrigin);
        SQmVideoResolution sCanvas = sCase.sCanvas;
        // The rows share one file name, so each save after the first must replace the previous
        // picture.
        const std::string strPath = PathOf("canvas.png");
        ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), surface.Get(), &sCanvas), keErrSuccess);
        // Matrices take rows first, hence height before width, the reverse of the order in
        // SQmVideoResolution.
        cv::Mat mExpected = cv::Mat::zeros(sCanvas.nHeight, sCanvas.nWidth, CV_8UC3);
        // The rectangle is a view into mExpected of the same size and type as mPixels, so copyTo
        // writes into the canvas itself and leaves the pixels around it zero.
        mPixels.copyTo(mExpected(cv::Rect(sCase.sOrigin.x, sCase.sOrigin.y, 100, 50)));
        EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mExpected), 0.0);
        EXPECT_TRUE(surface.Balanced());
    }
}

// The surface writer's canvas is plain zeros: a four-channel canvas is
// transparent black, not the opaque black of the surface canvas.
TEST_F(ImageFileTest, FourChannelSurfacesLieOnATransparentCanvas)
{
    const cv::Mat mPixels = MakePattern(6, 9, CV_8UC4);
    const CCountedSurface surface(mPixels, keImageType_BGRA, {3, 2});
    SQmVideoResolution sCanvas{16, 12};
    const std::string strPath = PathOf("bgra-canvas.png");
    ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), surface.Get(), &sCanvas), keErrSuccess);
    cv::Mat mExpected = cv::Mat::zeros(12, 16, CV_8UC4);
    // The 9 x 6 picture covers columns 3 to 11 and rows 2 to 7 of the 16 x 12 canvas. Everywhere
    // else all four channels, alpha included, must stay 0.
    mPixels.copyTo(mExpected(cv::Rect(3, 2, 9, 6)));
    EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mExpected), 0.0);
    EXPECT_TRUE(surface.Balanced());
}

TEST_F(ImageFileTest, SurfaceWriterRefusesWithoutLeavingTheLock)
{
    const cv::Mat mPixels = MakePattern(50, 100, CV_8UC1);
    struct SCase
    {
        const char* pName;
        const char* pFile;
        EQmKPImageType eFormat;
        SQmKP2DPoint sOrigin;
        bool bCanvas;
        int nCode;
        // Whether the refusal happens after the surface was locked. An unwritable extension is
        // rejected before any lock; the other rows fail later and must unlock on their way out.
        bool bLocks;
    };
    // The block holds 50 * 100 = 5000 bytes, while BGR would need 15000. On the 640 x 480 canvas
    // an origin of x = 600 puts the right edge at 700, and x = -1 starts outside on the left.
    const SCase aCases[] = {
        {"name no codec writes", "a.xyz", keImageType_Gray, {0, 0}, false, keErrUnsupportedImageCompress, false},
        {"YUV 4:2:0 has no channel count", "a.png", keImageType_YUV420, {0, 0}, false, keErrSaveImage, true},
        {"data smaller than BGR needs", "a.png", keImageType_BGR, {0, 0}, false, keErrSaveImage, true},
        {"beyond the canvas", "a.png", keImageType_Gray, {600, 20}, true, keErrFillImage, true},
        {"negative origin", "a.png", keImageType_Gray, {-1, 0}, true, keErrFillImage, true},
        {"missing folder", "none/a.png", keImageType_Gray, {0, 0}, false, keErrCompressImage, true},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        const CCountedSurface surface(mPixels, sCase.eFormat, sCase.sOrigin);
        SQmVideoResolution sCanvas{640, 480};
        const std::string strPath = PathOf(sCase.pFile);
        EXPECT_EQ(QmImageUtils::SaveImage(strPath.c_str(), surface.Get(), sCase.bCanvas ? &sCanvas : nullptr),
                  sCase.nCode);
        EXPECT_FALSE(std::filesystem::exists(strPath));
        // Balance alone would also hold with no locks at all, so the next check tells a released
        // lock from one never taken.
        EXPECT_TRUE(surface.Balanced());
        EXPECT_EQ(surface.Locks() > 0, sCase.bLocks);
    }
    const CCountedSurface surface(mPixels, keImageType_Gray);
    EXPECT_EQ(QmImageUtils::SaveImage(nullptr, surface.Get(), nullptr), keErrInvalidParam_2);
    // The cast makes plain that the surface overload is meant. Its null arguments give
    // keErrInvalidParam_2, whereas the record and buffer writers return keErrInvalidFileParam.
    EXPECT_EQ(QmImageUtils::SaveImage(PathOf("a.png").c_str(), static_cast<IQmSurface*>(nullptr), nullptr),
              keErrInvalidParam_2);
}

TEST_F(ImageFileTest, BufferWriterDecodesAndWritesInThePathsFormat)
{
    const cv::Mat mPixels = MakePattern(30, 40, CV_8UC3);
    std::vector<unsigned char> vPng;
    ASSERT_TRUE(cv::imencode(".png", mPixels, vPng));
    const std::string strPath = PathOf("from-buffer.bmp");
    ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), vPng.data(), static_cast<unsigned int>(vPng.size())),
              keErrSuccess);
    EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mPixels), 0.0);
    // A BMP file begins with 'B', so the PNG input was really encoded again. Copying the buffer to
    // disk would still satisfy the pixel check, because imread goes by content and not by
    // extension.
    EXPECT_EQ(ReadBytes(strPath).at(0), 'B');

    std::vector<unsigned char> vGarbage(100, 0x33);
    const std::string strGarbage = PathOf("garbage.png");
    EXPECT_EQ(QmImageUtils::SaveImage(strGarbage.c_str(), vGarbage.data(), 100u), keErrSaveImage);
    // The first third of a valid PNG has a correct signature but incomplete data; it must be
    // refused without leaving a partial file.
    EXPECT_EQ(QmImageUtils::SaveImage(strGarbage.c_str(), vPng.data(), static_cast<unsigned int>(vPng.size() / 3)),
              keErrSaveImage);
    EXPECT_FALSE(std::filesystem::exists(strGarbage));
    EXPECT_EQ(QmImageUtils::SaveImage(PathOf("a.xyz").c_str(), vPng.data(), static_cast<unsigned int>(vPng.size())),
              keErrUnsupportedImageCompress);
    EXPECT_EQ(QmImageUtils::SaveImage(nullptr, vPng.data(), 1u), keErrInvalidFileParam);
    EXPECT_EQ(QmImageUtils::SaveImage(strPath.c_str(), static_cast<unsigned char*>(nullptr), 1u),
              keErrInvalidFileParam);
    EXPECT_EQ(QmImageUtils::SaveImage(strPath.c_str(), vPng.data(), 0u), keErrInvalidFileParam);
}

TEST_F(ImageFileTest, FilesAreLoadedIntoGreyOrColourSurfaces)
{
    struct SCase
    {
        const char* pName;
        int nMatType;
        EQmKPImageType eFormat;
        bool bPool;
    };
    // Formats and sources are mixed so that grey and colour are each loaded once from the pool and
    // once without one, where a null pool must still yield a surface.
    const SCase aCases[] = {
        {"grey.png", CV_8UC1, keImageType_Gray, true},
        {"colour.bmp", CV_8UC3, keImageType_BGR, true},
        {"grey.pgm", CV_8UC1, keImageType_Gray, false},
        {"colour.png", CV_8UC3, keImageType_BGR, false},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        const cv::Mat mPixels = MakePattern(21, 13, sCase.nMatType);
        const std::string strPath = PathOf(sCase.pName);
        // The input is written by OpenCV directly, so a fault in the module's own writer cannot
        // mask one in the loader.
        ASSERT_TRUE(cv::imwrite(strPath, mPixels));
        IQmSurface* pSurface = nullptr;
        ASSERT_EQ(QmImageUtils::LoadImage(strPath.c_str(), sCase.bPool ? m_pPool : nullptr, &pSurface), keErrSuccess);
        IQmSurface::SQmSurfaceDesc sDesc;
        pSurface->GetSurfaceDesc(sDesc);
        EXPECT_EQ(sDesc.eSurfaceFormat, sCase.eFormat);
        EXPECT_EQ(sDesc.sOriPos.x, 0);
        EXPECT_EQ(sDesc.sOriPos.y, 0);
        EXPECT_EQ(MaxDifference(PixelsOf(pSurface), mPixels), 0.0);
        // The caller owns the loaded surface and releases it here. PixelsOf returned a copy, so
        // nothing refers to the surface's memory any more.
        QmSafeRelease(&pSurface);
    }
}

TEST_F(ImageFileTest, RgbRecordsComeBackAsBgrSurfacesWithTheirColours)
{
    cv::Mat mRgb(4, 4, CV_8UC3, cv::Scalar(200, 10, 60)); // R 200, G 10, B 60
    const SQmKPImageData sData = RecordOf(mRgb, keImageType_RGB);
    const std::string strPath = PathOf("rgb.png");
    ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), &sData), keErrSuccess);
    IQmSurface* pSurface = nullptr;
    ASSERT_EQ(QmImageUtils::LoadImage(strPath.c_str(), m_pPool, &pSurface), keErrSuccess);
    // The writer swaps red and blue once and the loader keeps the file's B, G, R order, so 200,
    // 10, 60 comes back as 60, 10, 200. The picture is one flat colour, so any pixel would serve.
    EXPECT_EQ(PixelsOf(pSurface).at<cv::Vec3b>(2, 3), cv::Vec3b(60, 10, 200));
    QmSafeRelease(&pSurface);
}

TEST_F(ImageFileTest, LoadRefusesWhatASurfaceCannotHold)
{
    const std::string strFour = PathOf("four.png");
    ASSERT_TRUE(cv::imwrite(strFour, MakePattern(5, 5, CV_8UC4)));
    const std::string strWords = PathOf("words.png");
    ASSERT_TRUE(cv::imwrite(strWords, MakePattern(5, 5, CV_16UC1)));
    const std::string strGrey = PathOf("grey.png");
    ASSERT_TRUE(cv::imwrite(strGrey, MakePattern(5, 5, CV_8UC1)));
    const std::string strNotImage = PathOf("text.png");
    {
        // The inner scope closes the stream, which flushes the text to disk before the file is
        // loaded.
        std::ofstream file(strNotImage);
        file << "not a picture";
    }

    IQmSurface* pSurface = nullptr;
    // Four channels and 16-bit words share one error code, although the second file has a single
    // channel: the loader accepts only 8-bit grey or three-channel colour.
    EXPECT_EQ(QmImageUtils::LoadImage(strFour.c_str(), m_pPool, &pSurface), keErrImageChannel);
    EXPECT_EQ(QmImageUtils::LoadImage(strWords.c_str(), m_pPool, &pSurface), keErrImageChannel);
    EXPECT_EQ(QmImageUtils::LoadImage(PathOf("missing.png").c_str(), m_pPool, &pSurface), keErrUnknown);
    EXPECT_EQ(QmImageUtils::LoadImage(strNotImage.c_str(), m_pPool, &pSurface), keErrUnknown);
    EXPECT_EQ(QmImageUtils::LoadImage(nullptr, m_pPool, &pSurface), keErrUnknown);
    EXPECT_EQ(QmImageUtils::LoadImage(strGrey.c_str(), m_pPool, nullptr), keErrUnknown);
    // Set last because the pool keeps refusing from then on. The grey file is otherwise loadable,
    // so the failure comes from obtaining the surface.
    m_memPool.m_bRefuse = true;
    EXPECT_EQ(QmImageUtils::LoadImage(strGrey.c_str(), m_pPool, &pSurface), keErrGetImage);
    // None of the failed loads may have left a surface in the output pointer, as nobody would
    // release it.
    EXPECT_EQ(pSurface, nullptr);
}

TEST_F(ImageFileTest, EncodedBuffersBecomeBgrSurfacesAtTheirOrigin)
{
    const cv::Mat mPixels = MakeSmooth(24, 32, CV_8UC3);
    std::vector<unsigned char> vJpeg;
    ASSERT_TRUE(cv::imencode(".jpg", mPixels, vJpeg));
    // JPEG is lossy, so the surface is compared with OpenCV's decoding of the same bytes and not
    // with mPixels. Only then is an exact match a fair demand.
    const cv::Mat mDecoded = cv::imdecode(vJpeg, cv::IMREAD_COLOR);
    // The cast gives both list elements the same type; a bare nullptr would keep the compiler from
    // deducing the list's element type.
    for (IQmSurfacePool* pPool : {m_pPool, static_cast<IQmSurfacePool*>(nullptr)}) {
        SCOPED_TRACE(pPool != nullptr ? "from the pool" : "custom surface");
        IQmSurface* pSurface = nullptr;
        ASSERT_TRUE(QmImageUtils::CompressData2Surface(vJpeg.data(), static_cast<unsigned int>(vJpeg.size()), {5, 6},
                                                       pPool, &pSurface));
        IQmSurface::SQmSurfaceDesc sDesc;
        pSurface->GetSurfaceDesc(sDesc);
        EXPECT_EQ(sDesc.eSurfaceFormat, keImageType_BGR);
        EXPECT_EQ(sDesc.sOriPos.x, 5);
        EXPECT_EQ(sDesc.sOriPos.y, 6);
        EXPECT_EQ(MaxDifference(PixelsOf(pSurface), mDecoded), 0.0);
        QmSafeRelease(&pSurface);
    }
    std::vector<unsigned char> vGarbage(64, 0x77);
    IQmSurface* pSurface = nullptr;
    EXPECT_FALSE(QmImageUtils::CompressData2Surface(vGarbage.data(), 64u, {0, 0}, m_pPool, &pSurface));
    EXPECT_FALSE(QmImageUtils::CompressData2Surface(vJpeg.data(), 0u, {0, 0}, m_pPool, &pSurface));
    EXPECT_FALSE(QmImageUtils::CompressData2Surface(nullptr, 4u, {0, 0}, m_pPool, &pSurface));
    EXPECT_FALSE(QmImageUtils::CompressData2Surface(vJpeg.data(), 4u, {0, 0}, m_pPool, nullptr));
    // The same JPEG succeeded above, so the failure here can only come from the pool's refusal.
    m_memPool.m_bRefuse = true;
    EXPECT_FALSE(QmImageUtils::CompressData2Surface(vJpeg.data(), static_cast<unsigned int>(vJpeg.size()), {0, 0},
                                                    m_pPool, &pSurface));
    EXPECT_EQ(pSurface, nullptr);
}

// Encoded bytes are always decoded in colour: a grey or 16-bit picture
// becomes 8-bit B, G, R, in a surface and in a file written from a buffer.
TEST_F(ImageFileTest, EncodedBuffersAreDecodedAsEightBitColour)
{
    for (const int nMatType : {CV_8UC1, CV_16UC1}) {
        SCOPED_TRACE(nMatType == CV_8UC1 ? "grey" : "16-bit");
        std::vector<unsigned char> vPng;
        ASSERT_TRUE(cv::imencode(".png", MakePattern(7, 11, nMatType), vPng));
        const cv::Mat mColour = cv::imdecode(vPng, cv::IMREAD_COLOR);
        // Guards the reference itself: if OpenCV did not expand to 8-bit BGR, the comparisons
        // below would test the wrong thing.
        ASSERT_EQ(mColour.type(), CV_8UC3);

        IQmSurface* pSurface = nullptr;
        ASSERT_TRUE(QmImageUtils::CompressData2Surface(vPng.data(), static_cast<unsigned int>(vPng.size()), {0, 0},
                                                       m_pPool, &pSurface));
        EXPECT_EQ(MaxDifference(PixelsOf(pSurface), mColour), 0.0);
        QmSafeRelease(&pSurface);

        const std::string strPath = PathOf("from-buffer.png");
        ASSERT_EQ(QmImageUtils::SaveImage(strPath.c_str(), vPng.data(), static_cast<unsigned int>(vPng.size())),
                  keErrSuccess);
        // Read back unchanged, the file must itself hold three 8-bit channels; a colour read would
        // also accept a file left in grey or 16-bit.
        EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mColour), 0.0);
    }
}

} // namespace
