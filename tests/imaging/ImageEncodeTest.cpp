/*
 * Pictures are encoded to JPEG or PNG through both forms of QmImageUtils::EncodeImage, one taking
 * a pixel record and one an image object, and the result is judged by decoding it or by comparing
 * bytes with OpenCV's own encoder. A generated matrix is wrapped by RecordOf or CreateInstance,
 * encoded into a memory block, copied out by BytesOf, and the block is released before its pointer
 * is used again. Refusals are checked for their answer and, in several places, for what they leave
 * in the out pointer. The last test turns to ShowImage and changes the process's DISPLAY variable
 * to do so.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include "CQmIplImage.h"
#include "CQmMatImage.h"
#include "IQmMemBlock.h"
#include "ImageFileTestSupport.h"
#include "QmErrorCodes.h"

namespace {

// Copies the block's content while it is locked, so the bytes stay usable after the block is
// released; releasing it remains the caller's task. The block must not be null, which is why
// callers assert a successful encode first. A failed lock gives an empty vector, which the
// callers' checks then report.
std::vector<unsigned char> BytesOf(IQmMemBlock* pBlock)
{
    IQmMemBlock::SQmLockMemory sLock;
    if (!pBlock->LockMemory(sLock))
        return {};
    std::vector<unsigned char> vBytes(sLock.pData, sLock.pData + sLock.nDataSize);
    pBlock->UnLockMemory();
    return vBytes;
}

using ImageEncodeTest = ImageFileTest;

TEST_F(ImageEncodeTest, JpegRecordsDecodeNearTheirPixelsAndCanBeWritten)
{
    cv::Mat mPixels = MakeSmooth(40, 60, CV_8UC3);
    SQmKPImageData sData = RecordOf(mPixels, keImageType_BGR);
    IQmMemBlock* pBlock = nullptr;
    ASSERT_EQ(QmImageUtils::EncodeImage(keImageCompress_JPEG, &sData, &pBlock), keErrSuccess);
    std::vector<unsigned char> vBytes = BytesOf(pBlock);
    // Must stop the test here, because the next lines index the vector without a range check.
    ASSERT_GE(vBytes.size(), 3u);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_EQ(vBytes[0], 0xFF);
    EXPECT_EQ(vBytes[1], 0xD8);
    const cv::Mat mDecoded = cv::imdecode(vBytes, cv::IMREAD_UNCHANGED);
    // A failed decode gives an empty matrix of type CV_8UC1, so this stops it too, before absdiff
    // would throw on unequal operands.
    ASSERT_EQ(mDecoded.type(), CV_8UC3);
    cv::Mat mError;
    cv::absdiff(mDecoded, mPixels, mError);
    EXPECT_LT(cv::mean(mError)[0], 4.0); // quality 50 on a smooth picture

    // SaveImage is given bytes that are already encoded, and reading the file back shows that they
    // arrived as a picture. A failed read would give size 0 x 0 and not match.
    const std::string strPath = PathOf("encoded.jpg");
    EXPECT_EQ(QmImageUtils::SaveImage(strPath.c_str(), vBytes.data(), static_cast<unsigned int>(vBytes.size())),
              keErrSuccess);
    EXPECT_EQ(cv::imread(strPath, cv::IMREAD_UNCHANGED).size(), mPixels.size());
    QmSafeRelease(&pBlock);
}

TEST_F(ImageEncodeTest, PngRecordsKeepEveryBitOfTheirDepth)
{
    struct SCase
    {
        const char* pName;
        int nMatType;
    };
    const SCase aCases[] = {{"8-bit grey", CV_8UC1}, {"8-bit BGRA", CV_8UC4}, {"16-bit depth", CV_16UC1}};
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        cv::Mat mPixels = MakePattern(17, 23, sCase.nMatType);
        // The type is not consulted: the record's channels and depth are.
        SQmKPImageData sData = RecordOf(mPixels, keImageType_Custom);
        IQmMemBlock* pBlock = nullptr;
        ASSERT_EQ(QmImageUtils::EncodeImage(keImageCompress_PNG, &sData, &pBlock), keErrSuccess);
        // PNG is lossless, so no difference at all is allowed. IMREAD_UNCHANGED matters: the
        // default flag would reduce the result to 8-bit, 3-channel data and lose both the alpha
        // channel and the 16-bit depth.
        EXPECT_EQ(MaxDifference(cv::imdecode(BytesOf(pBlock), cv::IMREAD_UNCHANGED), mPixels), 0.0);
        QmSafeRelease(&pBlock);
    }
}

// The bytes are exactly what OpenCV's encoder gives a copy of the picture
// with JPEG quality 50 or PNG compression 0, for records and image objects,
// and differ from its defaults, so a lost parameter shows.
TEST_F(ImageEncodeTest, EncodingUsesTheFixedQualityAndCompression)
{
    struct SCase
    {
        const char* pName;
        int nMatType;
        EQmKPImageCompress eKind;
    };
    const SCase aCases[] = {
        {"JPEG grey", CV_8UC1, keImageCompress_JPEG},  {"JPEG BGR", CV_8UC3, keImageCompress_JPEG},
        {"PNG grey", CV_8UC1, keImageCompress_PNG},    {"PNG BGRA", CV_8UC4, keImageCompress_PNG},
        {"PNG 16-bit", CV_16UC1, keImageCompress_PNG},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        cv::Mat mPixels = MakeSmooth(31, 45, sCase.nMatType);
        const cv::Mat mCopy = mPixels.clone();
        const bool bJpeg = sCase.eKind == keImageCompress_JPEG;
        const char* pExt = bJpeg ? ".jpg" : ".png";
        std::vector<unsigned char> vExpected;
        std::vector<unsigned char> vDefault;
        // The parameters are pairs of identifier and value: a JPEG case passes
        // IMWRITE_JPEG_QUALITY with 50, a PNG case IMWRITE_PNG_COMPRESSION with 0.
        ASSERT_TRUE(cv::imencode(pExt, mCopy, vExpected,
                                 {bJpeg ? cv::IMWRITE_JPEG_QUALITY : cv::IMWRITE_PNG_COMPRESSION, bJpeg ? 50 : 0}));
        ASSERT_TRUE(cv::imencode(pExt, mCopy, vDefault));
        ASSERT_NE(vExpected, vDefault);

        SQmKPImageData sData = RecordOf(mPixels, keImageType_Custom);
        IQmMemBlock* pBlock = nullptr;
        ASSERT_EQ(QmImageUtils::EncodeImage(sCase.eKind, &sData, &pBlock), keErrSuccess);
        EXPECT_EQ(BytesOf(pBlock), vExpected);
        QmSafeRelease(&pBlock);

        IQmImage* pImage = nullptr;
        ASSERT_TRUE(CQmMatImage::CreateInstance(&mPixels, true, &pImage));
        // The cast works because JPEG and PNG have the same numbers in both enumerations; if they
        // drifted apart, the byte comparison below would fail.
        ASSERT_TRUE(QmImageUtils::EncodeImage(pImage, static_cast<EQmImageEncodeType>(sCase.eKind), &pBlock));
        EXPECT_EQ(BytesOf(pBlock), vExpected);
        QmSafeRelease(&pBlock);
        QmSafeRelease(&pImage);
    }
}

TEST_F(ImageEncodeTest, RecordEncoderRefusesAndLeavesTheOutPointer)
{
    cv::Mat mPixels = MakePattern(8, 8, CV_8UC3);
    cv::Mat mWords = MakePattern(8, 8, CV_16UC1);
    struct SCase
    {
        const char* pName;
        // Held as int so that the table can also carry 0 and 3, which are not accepted kinds.
        int nKind;
        SQmKPImageData sData;
    };
    SQmKPImageData sBgr = RecordOf(mPixels, keImageType_BGR);
    SQmKPImageData sNoChannels = sBgr;
    sNoChannels.byChannels = 0;
    SQmKPImageData sShort = sBgr;
    // 8 x 8 pixels of 3 bytes need 192 bytes, and the record now claims 191.
    --sShort.nDataSize;
    SQmKPImageData sNull = sBgr;
    sNull.pData = nullptr;
    const SCase aCases[] = {
        {"kind 3", 3, sBgr},
        {"kind 0", 0, sBgr},
        {"no channels", keImageCompress_PNG, sNoChannels},
        {"data one byte short", keImageCompress_PNG, sShort},
        {"null pixels", keImageCompress_JPEG, sNull},
        {"16 bits into JPEG", keImageCompress_JPEG, RecordOf(mWords, keImageType_Custom)},
    };
    // Each case is copied, so the call gets a record it could alter without touching the const
    // table.
    for (SCase sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        // The fixture's address serves as a recognisable non-null value and is not dereferenced.
        // Finding it unchanged afterwards proves that a refusal writes neither a block nor null.
        IQmMemBlock* pBlock = reinterpret_cast<IQmMemBlock*>(this);
        EXPECT_EQ(QmImageUtils::EncodeImage(static_cast<EQmKPImageCompress>(sCase.nKind), &sCase.sData, &pBlock),
                  keErrUnknown);
        EXPECT_EQ(pBlock, reinterpret_cast<IQmMemBlock*>(this));
    }
    IQmMemBlock* pBlock = nullptr;
    EXPECT_EQ(QmImageUtils::EncodeImage(keImageCompress_PNG, nullptr, &pBlock), keErrUnknown);
    EXPECT_EQ(QmImageUtils::EncodeImage(keImageCompress_PNG, &sBgr, nullptr), keErrUnknown);
}

// This form of EncodeImage answers true or false instead of an error code. One pImage variable
// serves three images in turn, so each is released before the next CreateInstance overwrites the
// pointer.
TEST_F(ImageEncodeTest, MatrixImagesAreEncodedAndOthersRefused)
{
    cv::Mat mPixels = MakePattern(12, 9, CV_8UC3);
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(&mPixels, true, &pImage));
    IQmMemBlock* pBlock = nullptr;
    ASSERT_TRUE(QmImageUtils::EncodeImage(pImage, keImageEncodeType_PNG, &pBlock));
    EXPECT_EQ(MaxDifference(cv::imdecode(BytesOf(pBlock), cv::IMREAD_UNCHANGED), mPixels), 0.0);
    QmSafeRelease(&pBlock);
    ASSERT_TRUE(QmImageUtils::EncodeImage(pImage, keImageEncodeType_JPEG, &pBlock));
    // at() throws on an empty vector, so a failed lock shows up as a test failure instead of an
    // invalid read.
    EXPECT_EQ(BytesOf(pBlock).at(0), 0xFF);
    QmSafeRelease(&pBlock);
    EXPECT_FALSE(QmImageUtils::EncodeImage(pImage, static_cast<EQmImageEncodeType>(3), &pBlock));
    EXPECT_FALSE(QmImageUtils::EncodeImage(pImage, keImageEncodeType_PNG, nullptr));
    EXPECT_FALSE(QmImageUtils::EncodeImage(nullptr, keImageEncodeType_PNG, &pBlock));
    QmSafeRelease(&pImage);

    cv::Mat mWords = MakePattern(4, 4, CV_16UC1);
    ASSERT_TRUE(CQmMatImage::CreateInstance(&mWords, true, &pImage));
    // JPEG is refused for 16-bit data, yet the same object encodes losslessly as PNG just below,
    // so it is the combination that is refused and not the image.
    EXPECT_FALSE(QmImageUtils::EncodeImage(pImage, keImageEncodeType_JPEG, &pBlock));
    ASSERT_TRUE(QmImageUtils::EncodeImage(pImage, keImageEncodeType_PNG, &pBlock));
    EXPECT_EQ(MaxDifference(cv::imdecode(BytesOf(pBlock), cv::IMREAD_UNCHANGED), mWords), 0.0);
    QmSafeRelease(&pBlock);
    QmSafeRelease(&pImage);

    IplImage* pLegacy = cvCreateImage(cvSize(4, 4), IPL_DEPTH_8U, 3);
    cvSet(pLegacy, cvScalarAll(9));
    ASSERT_TRUE(CQmIplImage::CreateInstance(pLegacy, false, &pImage));
    EXPECT_FALSE(QmImageUtils::EncodeImage(pImage, keImageEncodeType_PNG, &pBlock));
    // The pointer has to be null after the refusal, so a caller has no block to release.
    EXPECT_EQ(pBlock, nullptr);
    QmSafeRelease(&pImage);
}

// Sets an environment variable for one scope and restores it.
class CScopedEnvironment
{
public:
    // A null value removes the variable. The environment belongs to the whole process, so objects
    // for the same name must end in reverse order of creation, as nested scopes do.
    CScopedEnvironment(const char* pName, const char* pValue) : m_strName(pName)
    {
        // The text is copied into m_strOld before setenv or unsetenv runs, since either may
        // invalidate the pointer getenv returned.
        const char* pOld = std::getenv(pName);
        m_bHad = pOld != nullptr;
        if (m_bHad)
            m_strOld = pOld;
        if (pValue != nullptr)
            setenv(pName, pValue, 1);
        else
            unsetenv(pName);
    }
    // Runs on an early return or an exception as well, so a failing test does not leave its
    // DISPLAY value to later ones.
    ~CScopedEnvironment()
    {
        if (m_bHad)
            setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }
    // A copy would restore the variable a second time, at the end of its own life.
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::string m_strName;
    std::string m_strOld;
    // Tells a variable that was unset from one set to an empty text; m_strOld is empty in both
    // cases.
    bool m_bHad = false;
};

TEST(ImageWindow, AnswersFalseWithoutADisplayInsteadOfAborting)
{
    cv::Mat mPixels = MakePattern(8, 8, CV_8UC3);
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(&mPixels, true, &pImage));
    {
        // The inner braces end this object before the next one is made, so that one saves the
        // original DISPLAY and not the removed state.
        const CScopedEnvironment noDisplay("DISPLAY", nullptr);
        EXPECT_FALSE(QmImageUtils::ShowImage(pImage));
    }
    {
        // A display that names no running server.
        const CScopedEnvironment deadDisplay("DISPLAY", ":7391");
        EXPECT_FALSE(QmImageUtils::ShowImage(pImage));
    }
    EXPECT_FALSE(QmImageUtils::ShowImage(nullptr));
    QmImageUtils::ShowImage("title", nullptr); // does nothing
    QmSafeRelease(&pImage);

    // Legacy images give no private matrix copy, so there is nothing to show.
    IplImage* pLegacy = cvCreateImage(cvSize(4, 4), IPL_DEPTH_8U, 3);
    ASSERT_TRUE(CQmIplImage::CreateInstance(pLegacy, false, &pImage));
    EXPECT_FALSE(QmImageUtils::ShowImage(pImage));
    QmSafeRelease(&pImage);
}

} // namespace
