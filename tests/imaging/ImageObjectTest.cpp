/*
 * Checks image objects built on a cv::Mat or an IplImage, and the helpers that turn surfaces and
 * pixel records into matrices. The fixture writes one small picture as PNG, which is lossless, so
 * a loaded or decoded copy must differ from it by exactly 0. MaxDifference gives -1 for a wrong
 * size or type, so that one comparison covers the shape as well. Tests open an image through
 * MatrixOf or LegacyOf, which check the kind of core before they cast it. Much of the rest is
 * about ownership: which images copy, adopt or merely point at the caller's pixels.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include "CQmIplImage.h"
#include "CQmMatImage.h"
#include "CountingMemBlock.h"
#include "IQmImageFactory.h"
#include "ImagingTestFiles.h"
#include "QmErrorCodes.h"
#include "QmImageInnerUtils.h"
#include "QmSafeRelease.h"
#include "imaging/CQmSurface.h"
#include "imaging/QmPixelMatrix.h"

namespace {

// Gives the matrix inside the image, or null when the image has another kind of core. The pointer
// is borrowed: the matrix belongs to the image and must not be used after the image is released.
cv::Mat* MatrixOf(IQmImage* pImage)
{
    void* pCore = nullptr;
    // Starts as the other kind, so a GetImageCore that reports success without setting the type is
    // refused here instead of being cast to the wrong class.
    IQmImage::EQmImageCoreType eType = IQmImage::keImageCoreType_IplImage;
    if (!pImage->GetImageCore(&pCore, &eType) || eType != IQmImage::keImageCoreType_Mat)
        return nullptr;
    return static_cast<cv::Mat*>(pCore);
}

// The counterpart of MatrixOf for legacy cores, with the start value of the type reversed for the
// same reason.
IplImage* LegacyOf(IQmImage* pImage)
{
    void* pCore = nullptr;
    IQmImage::EQmImageCoreType eType = IQmImage::keImageCoreType_Mat;
    if (!pImage->GetImageCore(&pCore, &eType) || eType != IQmImage::keImageCoreType_IplImage)
        return nullptr;
    return static_cast<IplImage*>(pCore);
}

// A surface of the format and size over block (which it does not own).
IQmSurface* SurfaceOver(CountingMemBlock& block, int nWidth, int nHeight, EQmKPImageType eFormat)
{
    // The block's size is not compared with the description here, and creation succeeds even when
    // the block is too small. The refusal tests rely on this to get a surface that is one byte
    // short. The caller releases the surface while the block is still alive.
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = nWidth;
    sDesc.nFrameHeight = nHeight;
    sDesc.eSurfaceFormat = eFormat;
    IQmSurface* pSurface = nullptr;
    return CQmSurface::CreateInstance(&block, sDesc, &pSurface) ? pSurface : nullptr;
}

class ImageObjectTest : public ScratchFolderTest
{
protected:
    // The base class goes first, because PathOf needs the scratch folder that it makes.
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // An odd width, so that legacy rows get padding (5 x 3 = 15 bytes -> 16).
        m_mPicture = MakePattern(4, 5, CV_8UC3);
        m_strPng = PathOf("picture.png");
        ASSERT_TRUE(cv::imwrite(m_strPng, m_mPicture));
    }

    // The reference picture, 5 wide and 4 high. Tests that overwrite or hand over pixels work on a
    // clone, since a plain cv::Mat copy would share this buffer.
    cv::Mat m_mPicture;
    std::string m_strPng;
};

TEST_F(ImageObjectTest, MatImageFromFileHoldsTheDecodedPicture)
{
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(m_strPng.c_str(), &pImage));
    cv::Mat* pMatrix = MatrixOf(pImage);
    ASSERT_NE(pMatrix, nullptr);
    EXPECT_EQ(MaxDifference(*pMatrix, m_mPicture), 0.0);

    // A matrix image reports its size as 5 x 4 = 20 pixels, although the BGR data takes 60 bytes.
    // Legacy images count bytes instead.
    unsigned int nSize = 0;
    EXPECT_EQ(pImage->GetBuffer(&nSize), pMatrix->data);
    EXPECT_EQ(nSize, 20u); // pixels, not bytes

    // A matrix image gives no image info. The 99 is a marker that shows the refused call leaves
    // the caller's struct as it was.
    SQmImageInfo sInfo;
    sInfo.nWidth = 99;
    EXPECT_FALSE(pImage->GetImageInfo(sInfo));
    EXPECT_EQ(sInfo.nWidth, 99u);
    QmSafeRelease(&pImage);
}

TEST_F(ImageObjectTest, FactoriesRefuseMissingFilesAndNullArguments)
{
    const std::string strMissing = PathOf("missing.png");
    // A non-null marker that is never dereferenced. It proves that a failed creation sets the out
    // pointer to null; a pointer that was null from the start would prove nothing. Other tests use
    // the same trick.
    IQmImage* pImage = reinterpret_cast<IQmImage*>(this);
    EXPECT_FALSE(CQmMatImage::CreateInstance(strMissing.c_str(), &pImage));
    EXPECT_EQ(pImage, nullptr);
    pImage = reinterpret_cast<IQmImage*>(this);
    EXPECT_FALSE(CQmIplImage::CreateInstance(strMissing.c_str(), &pImage));
    EXPECT_EQ(pImage, nullptr);

    // The casts choose the overload, as a bare nullptr would fit several of them. The two buffer
    // calls at the end split the cases: a valid pointer with size 0, then a null pointer with size
    // 1.
    EXPECT_FALSE(CQmMatImage::CreateInstance(static_cast<const char*>(nullptr), &pImage));
    EXPECT_FALSE(CQmMatImage::CreateInstance(m_strPng.c_str(), nullptr));
    EXPECT_FALSE(CQmIplImage::CreateInstance(static_cast<const char*>(nullptr), &pImage));
    EXPECT_FALSE(CQmMatImage::CreateInstance(static_cast<cv::Mat*>(nullptr), true, &pImage));
    EXPECT_FALSE(CQmIplImage::CreateInstance(static_cast<IplImage*>(nullptr), true, &pImage));
    EXPECT_FALSE(CQmMatImage::CreateInstance(static_cast<IQmSurface*>(nullptr), &pImage));
    EXPECT_FALSE(CQmMatImage::CreateInstance(static_cast<SQmKPImageData*>(nullptr), &pImage));
    unsigned char aByte[1] = {0};
    EXPECT_FALSE(CQmMatImage::CreateInstance(aByte, 0, &pImage));
    EXPECT_FALSE(CQmMatImage::CreateInstance(static_cast<unsigned char*>(nullptr), 1u, &pImage));
}

TEST_F(ImageObjectTest, MatImageCloneKeepsItsPixelsAndAdoptionTakesTheCallersMatrix)
{
    cv::Mat mOwn = m_mPicture.clone();
    IQmImage* pClone = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(&mOwn, true, &pClone));
    // Wiping the caller's matrix shows that the clone has pixels of its own. With a shared buffer
    // the next comparison would see zeros.
    mOwn.setTo(cv::Scalar::all(0));
    EXPECT_EQ(MaxDifference(*MatrixOf(pClone), m_mPicture), 0.0);
    QmSafeRelease(&pClone);

    // The image deletes an adopted matrix with itself (the sanitizer sees a leak otherwise).
    auto* pAdopted = new cv::Mat(m_mPicture.clone());
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(pAdopted, false, &pImage));
    // Adoption keeps the very object, not just its pixel buffer. From here on the test must not
    // delete pAdopted, since releasing the image does that.
    EXPECT_EQ(MatrixOf(pImage), pAdopted);
    QmSafeRelease(&pImage);
}

TEST_F(ImageObjectTest, MatImageFromBufferDecodesOrRefuses)
{
    // The bytes come from the PNG file itself, so this decodes the same data as the load by path
    // and must give the same picture.
    std::vector<unsigned char> vPng = ReadBytes(m_strPng);
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(vPng.data(), static_cast<unsigned int>(vPng.size()), &pImage));
    EXPECT_EQ(MaxDifference(*MatrixOf(pImage), m_mPicture), 0.0);
    QmSafeRelease(&pImage);

    // Bytes that are no picture make no image object.
    std::vector<unsigned char> vGarbage(64, 0x5A);
    pImage = reinterpret_cast<IQmImage*>(this);
    EXPECT_FALSE(CQmMatImage::CreateInstance(vGarbage.data(), static_cast<unsigned int>(vGarbage.size()), &pImage));
    EXPECT_EQ(pImage, nullptr);
    // A cut PNG neither decodes nor reads past its end.
    pImage = nullptr;
    // Half of the file still starts with a valid PNG header, so the decoder recognises the format
    // and only fails later, on the missing data.
    EXPECT_FALSE(CQmMatImage::CreateInstance(vPng.data(), static_cast<unsigned int>(vPng.size() / 2), &pImage));
}

TEST_F(ImageObjectTest, MatImageOverASurfaceSharesItsPixelsWithoutKeepingTheLock)
{
    // 6 x 4 BGR needs exactly 72 bytes, so the block has no room to spare and a reading beyond the
    // described size would not fit.
    CountingMemBlock block(6 * 4 * 3);
    IQmSurface* pSurface = SurfaceOver(block, 6, 4, keImageType_BGR);
    ASSERT_NE(pSurface, nullptr);

    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(pSurface, &pImage));
    cv::Mat* pMatrix = MatrixOf(pImage);
    // The same address means the pixels are shared, not copied. As the lock is already given back
    // by then, the matrix is valid only as long as the block lives.
    EXPECT_EQ(pMatrix->data, block.Data());
    EXPECT_EQ(pMatrix->rows, 4);
    EXPECT_EQ(pMatrix->cols, 6);
    EXPECT_EQ(pMatrix->type(), CV_8UC3);
    EXPECT_EQ(block.m_nLockCalls.load(), block.m_nUnLockCalls.load());
    QmSafeRelease(&pImage);
    QmSafeRelease(&pSurface);
}

TEST_F(ImageObjectTest, MatImageRefusesSurfacesItCannotWrap)
{
    struct SCase
    {
        const char* pName;
        EQmKPImageType eFormat;
        unsigned int nBlockSize;
    };
    // Each case has one reason to fail. The YUV block holds 48 bytes where 6 x 4 needs 36, and the
    // custom one 72, so neither is refused for its size. The BGR block holds 71 of the 72 bytes
    // needed.
    const SCase aCases[] = {
        {"YUV 4:2:0 has no channel count", keImageType_YUV420, 6 * 4 * 2},
        {"custom has no channel count", keImageType_Custom, 6 * 4 * 3},
        {"block one byte short of 6 x 4 BGR", keImageType_BGR, 6 * 4 * 3 - 1},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        CountingMemBlock block(sCase.nBlockSize);
        IQmSurface* pSurface = SurfaceOver(block, 6, 4, sCase.eFormat);
        ASSERT_NE(pSurface, nullptr);
        IQmImage* pImage = reinterpret_cast<IQmImage*>(this);
        EXPECT_FALSE(CQmMatImage::CreateInstance(pSurface, &pImage));
        EXPECT_EQ(pImage, nullptr);
        // The refusal may come after the surface was locked, so the lock must be given back on the
        // failure path too.
        EXPECT_EQ(block.m_nLockCalls.load(), block.m_nUnLockCalls.load());
        QmSafeRelease(&pSurface);
    }

    // A surface that cannot be locked.
    CountingMemBlock block(16);
    // 16 bytes are enough for 4 x 4 grey pixels, which leaves the failing lock as the only cause
    // of the refusal.
    block.m_bFailLock = true;
    IQmSurface* pSurface = SurfaceOver(block, 4, 4, keImageType_Gray);
    ASSERT_NE(pSurface, nullptr);
    IQmImage* pImage = nullptr;
    EXPECT_FALSE(CQmMatImage::CreateInstance(pSurface, &pImage));
    // A lock that failed was never held, so it must not be followed by an unlock.
    EXPECT_EQ(block.m_nUnLockCalls.load(), 0);
    QmSafeRelease(&pSurface);
}

TEST_F(ImageObjectTest, MatImageOverARecordPointsAtItsPixels)
{
    std::vector<unsigned char> vPixels(7 * 3, 0);
    SQmKPImageData sData;
    sData.pData = vPixels.data();
    sData.nDataSize = static_cast<unsigned int>(vPixels.size());
    sData.nWidth = 7;
    sData.nHeight = 3;
    sData.eImageType = keImageType_Gray;
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(&sData, &pImage));
    void* pCore = nullptr;
    IQmImage::EQmImageCoreType eType = IQmImage::keImageCoreType_IplImage;
    ASSERT_TRUE(pImage->GetImageCore(&pCore, &eType));
    EXPECT_EQ(eType, IQmImage::keImageCoreType_Mat);
    unsigned int nSize = 0;
    EXPECT_EQ(pImage->GetBuffer(&nSize), vPixels.data());
    EXPECT_EQ(nSize, 21u);
    // The image only borrowed the pixels. The vector still owns them, and the records below are
    // copies of sData that point at the same memory.
    QmSafeRelease(&pImage);

    struct SCase
    {
        const char* pName;
        SQmKPImageData sData;
    };
    // Each record below differs from the accepted one in a single field, so a refusal can be
    // traced to that field. The short one offers 20 bytes where 7 x 3 grey pixels need 21.
    SQmKPImageData sCustom = sData;
    sCustom.eImageType = keImageType_Custom;
    SQmKPImageData sNull = sData;
    sNull.pData = nullptr;
    SQmKPImageData sShort = sData;
    sShort.nDataSize = 20;
    SQmKPImageData sWide = sData;
    sWide.eImageType = keImageType_BGR; // needs 63 bytes
    SQmKPImageData sEmpty = sData;
    sEmpty.nHeight = 0;
    const SCase aCases[] = {{"custom type", sCustom},
                            {"null pixels", sNull},
                            {"one byte short", sShort},
                            {"BGR over grey-sized data", sWide},
                            {"zero height", sEmpty}};
    // Takes a copy of each case because aCases is const while CreateInstance wants a pointer to a
    // record it may change.
    for (SCase sCase : aCases) {
        SCOPED_TRACE(sCase.pName);
        pImage = reinterpret_cast<IQmImage*>(this);
        EXPECT_FALSE(CQmMatImage::CreateInstance(&sCase.sData, &pImage));
        EXPECT_EQ(pImage, nullptr);
    }
}

TEST_F(ImageObjectTest, MatImageSavesLoadsAndRefusesWhatNoCodecWrites)
{
    cv::Mat mOwn = m_mPicture.clone();
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(&mOwn, true, &pImage));
    const std::string strCopy = PathOf("copy.png");
    EXPECT_TRUE(pImage->SaveImage(strCopy.c_str()));
    EXPECT_EQ(MaxDifference(cv::imread(strCopy, cv::IMREAD_UNCHANGED), m_mPicture), 0.0);
    EXPECT_FALSE(pImage->SaveImage(nullptr));
    // OpenCV picks the codec by the file extension and throws for one it does not know. The caller
    // of SaveImage must see that as false, not as an exception.
    EXPECT_FALSE(pImage->SaveImage(PathOf("copy.unknown").c_str()));
    EXPECT_FALSE(pImage->SaveImage(PathOf("no-such-folder/copy.png").c_str()));

    // Another size and another seed than the held picture, so the comparison after the load fails
    // if either the old shape or the old pixels survive.
    const cv::Mat mOther = MakePattern(2, 3, CV_8UC3, 99);
    const std::string strOther = PathOf("other.bmp");
    ASSERT_TRUE(cv::imwrite(strOther, mOther));
    EXPECT_TRUE(pImage->LoadImage(strOther.c_str()));
    EXPECT_EQ(MaxDifference(*MatrixOf(pImage), mOther), 0.0);
    EXPECT_FALSE(pImage->LoadImage(nullptr));
    QmSafeRelease(&pImage);
}

TEST_F(ImageObjectTest, LegacyImageKeepsPaddedRowsAndReportsTheRealPitch)
{
    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmIplImage::CreateInstance(m_strPng.c_str(), &pImage));
    IplImage* pLegacy = LegacyOf(pImage);
    ASSERT_NE(pLegacy, nullptr);
    // A row has 5 x 3 = 15 bytes of pixels, and the legacy format pads it to a multiple of 4,
    // which gives 16.
    EXPECT_EQ(pLegacy->widthStep, 16);

    SQmImageInfo sInfo;
    ASSERT_TRUE(pImage->GetImageInfo(sInfo));
    EXPECT_EQ(sInfo.nWidth, 5u);
    EXPECT_EQ(sInfo.nHeight, 4u);
    EXPECT_EQ(sInfo.nDepth, 8u);
    EXPECT_EQ(sInfo.nPitch, 16u);

    // Here the size is in bytes with padding: 4 rows x 16 bytes = 64, not the 60 bytes of pixels.
    // Code that walks the buffer must step by the pitch.
    unsigned int nSize = 0;
    EXPECT_EQ(pImage->GetBuffer(&nSize), pLegacy->imageData);
    EXPECT_EQ(nSize, 64u);
    EXPECT_EQ(MaxDifference(cv::cvarrToMat(pLegacy), m_mPicture), 0.0);

    // A failed load keeps the picture.
    EXPECT_FALSE(pImage->LoadImage(PathOf("missing.png").c_str()));
    // The same pointer shows that the old picture is replaced only after a new one has been
    // loaded.
    EXPECT_EQ(LegacyOf(pImage), pLegacy);

    const std::string strCopy = PathOf("legacy.png");
    EXPECT_TRUE(pImage->SaveImage(strCopy.c_str()));
    EXPECT_EQ(MaxDifference(cv::imread(strCopy, cv::IMREAD_UNCHANGED), m_mPicture), 0.0);
    EXPECT_FALSE(pImage->SaveImage(nullptr));
    EXPECT_FALSE(pImage->SaveImage(PathOf("legacy.unknown").c_str()));
    QmSafeRelease(&pImage);
}

TEST_F(ImageObjectTest, LegacyImageClonesOrAdopts)
{
    IplImage* pOwn = cvCreateImage(cvSize(3, 2), IPL_DEPTH_8U, 1);
    cvSet(pOwn, cvScalarAll(40));
    IQmImage* pClone = nullptr;
    ASSERT_TRUE(CQmIplImage::CreateInstance(pOwn, true, &pClone));
    EXPECT_NE(LegacyOf(pClone), pOwn);
    // Overwriting the source after cloning must not reach the clone. The maximum norm of a plane
    // filled with 40 is 40, and it would be 0 if both shared their pixels.
    cvSet(pOwn, cvScalarAll(0));
    EXPECT_EQ(cv::norm(cv::cvarrToMat(LegacyOf(pClone)), cv::NORM_INF), 40.0);
    QmSafeRelease(&pClone);

    IQmImage* pImage = nullptr;
    // The clone left pOwn with the test, so it can be handed over now. After this call the test no
    // longer releases it.
    ASSERT_TRUE(CQmIplImage::CreateInstance(pOwn, false, &pImage));
    EXPECT_EQ(LegacyOf(pImage), pOwn);
    QmSafeRelease(&pImage); // releases pOwn with it
}

// A legacy image may store its rows bottom up; the file holds the picture
// upright, as the legacy writer wrote it, and a top-down image as it is.
TEST_F(ImageObjectTest, LegacyImageIsSavedUprightWhateverItsRowOrder)
{
    for (const int nOrigin : {IPL_ORIGIN_TL, IPL_ORIGIN_BL}) {
        SCOPED_TRACE(nOrigin == IPL_ORIGIN_BL ? "bottom-left" : "top-left");
        IplImage* pOwn = cvCreateImage(cvSize(m_mPicture.cols, m_mPicture.rows), IPL_DEPTH_8U, 3);
        m_mPicture.copyTo(cv::cvarrToMat(pOwn));
        // Only the flag changes and the bytes stay in place, so both rounds hold the same memory
        // and any difference in the file comes from the flag.
        pOwn->origin = nOrigin;
        IQmImage* pImage = nullptr;
        ASSERT_TRUE(CQmIplImage::CreateInstance(pOwn, false, &pImage));
        const std::string strPath = PathOf("rows.png");
        ASSERT_TRUE(pImage->SaveImage(strPath.c_str()));
        cv::Mat mExpected = m_mPicture.clone();
        // Flip code 0 turns the picture upside down: of the 4 rows, row 0 changes places with row
        // 3 and row 1 with row 2.
        if (nOrigin == IPL_ORIGIN_BL)
            cv::flip(m_mPicture, mExpected, 0);
        EXPECT_EQ(MaxDifference(cv::imread(strPath, cv::IMREAD_UNCHANGED), mExpected), 0.0);
        // The held picture itself is left as it was.
        EXPECT_EQ(MaxDifference(cv::cvarrToMat(pOwn), m_mPicture), 0.0);
        // Frees the adopted pOwn as well, so the checks on it have to come before this.
        QmSafeRelease(&pImage);
    }
}

// A JPEG whose EXIF block says "rotate by 90 degrees" (orientation 6): the
// legacy loader keeps the pixels as stored, the matrix loader turns them.
TEST_F(ImageObjectTest, LegacyImageIgnoresTheExifOrientation)
{
    // The sides differ, so a quarter turn shows in the size alone: 16 x 8 becomes 8 x 16.
    const cv::Mat mStored = MakePattern(8, 16, CV_8UC3);
    std::vector<unsigned char> vJpeg;
    ASSERT_TRUE(cv::imencode(".jpg", mStored, vJpeg));
    // JPEG is lossy, so the yardstick is the decoded picture and not mStored. It is decoded before
    // the orientation tag goes in, which keeps it unturned.
    const cv::Mat mDecoded = cv::imdecode(vJpeg, cv::IMREAD_COLOR);
    // APP1 "Exif": a little-endian TIFF header and one IFD entry, tag 0x0112
    // (orientation), type 3 (short), count 1, value 6.
    const std::vector<unsigned char> vApp1 = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0x00, 0x00, 'I',  'I',
                                              0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01, 0x03, 0x00,
                                              0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The segment goes right behind the two-byte start marker of the JPEG. Its length field 0x22
    // is 34: 2 bytes for the field itself and 32 for what follows. Adding or dropping bytes in the
    // table means changing that number.
    vJpeg.insert(vJpeg.begin() + 2, vApp1.begin(), vApp1.end());
    const std::string strPath = PathOf("turned.jpg");
    {
        // The inner scope closes the stream, so that the file is complete on disk before it is
        // read back.
        std::ofstream file(strPath, std::ios::binary);
        file.write(reinterpret_cast<const char*>(vJpeg.data()), static_cast<std::streamsize>(vJpeg.size()));
    }
    // The tag is read: OpenCV's own colour reader turns the picture.
    ASSERT_EQ(cv::imread(strPath, cv::IMREAD_COLOR).size(), cv::Size(8, 16));

    IQmImage* pImage = nullptr;
    ASSERT_TRUE(CQmIplImage::CreateInstance(strPath.c_str(), &pImage));
    EXPECT_EQ(MaxDifference(cv::cvarrToMat(LegacyOf(pImage)), mDecoded), 0.0);
    QmSafeRelease(&pImage);
}

TEST_F(ImageObjectTest, IplImage2MatLendsOrCopiesByCore)
{
    cv::Mat mOwn = m_mPicture.clone();
    IQmImage* pMatImage = nullptr;
    ASSERT_TRUE(CQmMatImage::CreateInstance(&mOwn, true, &pMatImage));
    cv::Mat* pMatrix = nullptr;
    // With a matrix core, true lends the image's own matrix, which must not be deleted, while
    // false makes a copy that the caller owns.
    ASSERT_TRUE(QmImageInnerUtils::IplImage2Mat(pMatImage, &pMatrix, true));
    EXPECT_EQ(pMatrix, MatrixOf(pMatImage));
    ASSERT_TRUE(QmImageInnerUtils::IplImage2Mat(pMatImage, &pMatrix, false));
    std::unique_ptr<cv::Mat> pCopy(pMatrix);
    EXPECT_NE(pCopy->data, MatrixOf(pMatImage)->data);
    EXPECT_EQ(MaxDifference(*pCopy, m_mPicture), 0.0);

    IQmImage* pLegacyImage = nullptr;
    ASSERT_TRUE(CQmIplImage::CreateInstance(m_strPng.c_str(), &pLegacyImage));
    // A legacy core has no cv::Mat to lend, so true yields a copy that the caller deletes, and
    // false is refused. The flag therefore does not tell on its own who owns the result.
    EXPECT_FALSE(QmImageInnerUtils::IplImage2Mat(pLegacyImage, &pMatrix, false));
    ASSERT_TRUE(QmImageInnerUtils::IplImage2Mat(pLegacyImage, &pMatrix, true));
    std::unique_ptr<cv::Mat> pLegacyCopy(pMatrix);
    EXPECT_NE(pLegacyCopy->data, reinterpret_cast<unsigned char*>(LegacyOf(pLegacyImage)->imageData));
    EXPECT_EQ(MaxDifference(*pLegacyCopy, m_mPicture), 0.0);

    EXPECT_FALSE(QmImageInnerUtils::IplImage2Mat(static_cast<IQmImage*>(nullptr), &pMatrix, true));
    EXPECT_FALSE(QmImageInnerUtils::IplImage2Mat(pMatImage, nullptr, true));
    EXPECT_FALSE(QmImageInnerUtils::IplImage2Mat(static_cast<IplImage*>(nullptr), &pMatrix));
    QmSafeRelease(&pLegacyImage);
    QmSafeRelease(&pMatImage);
}

TEST_F(ImageObjectTest, FactoryMakesMatrixImagesFromEachSource)
{
    IQmImageFactory* pFactory = nullptr;
    ASSERT_TRUE(QmCreateImageFactory(&pFactory));
    EXPECT_FALSE(QmCreateImageFactory(nullptr));

    IQmImage* pImage = nullptr;
    ASSERT_TRUE(pFactory->LoadImage(m_strPng.c_str(), &pImage));
    EXPECT_EQ(MaxDifference(*MatrixOf(pImage), m_mPicture), 0.0);
    QmSafeRelease(&pImage);

    std::vector<unsigned char> vPng = ReadBytes(m_strPng);
    ASSERT_TRUE(pFactory->LoadImage(vPng.data(), static_cast<unsigned int>(vPng.size()), &pImage));
    EXPECT_EQ(MaxDifference(*MatrixOf(pImage), m_mPicture), 0.0);
    QmSafeRelease(&pImage);
    std::vector<unsigned char> vGarbage(16, 1);
    EXPECT_FALSE(pFactory->LoadImage(vGarbage.data(), static_cast<unsigned int>(vGarbage.size()), &pImage));

    cv::Mat mOwn = m_mPicture.clone();
    SQmKPImageData sData;
    sData.pData = mOwn.data;
    sData.nDataSize = static_cast<unsigned int>(mOwn.total() * mOwn.elemSize());
    sData.nWidth = 5;
    sData.nHeight = 4;
    sData.eImageType = keImageType_BGR;
    ASSERT_TRUE(pFactory->LoadImage(&sData, &pImage));
    // The factory wraps a record in place, so mOwn has to outlive the image.
    EXPECT_EQ(MatrixOf(pImage)->data, mOwn.data);
    QmSafeRelease(&pImage);
    QmSafeRelease(&pFactory);
}

TEST(ImageRecordMatrix, WrapsTypedRecordsInPlaceAndRefusesTheRest)
{
    // 4 x 3 pixels of 4 bytes are 48 bytes, exactly what the BGRA record needs. One byte less is
    // refused further down.
    std::vector<unsigned char> vPixels(4 * 3 * 4, 0);
    SQmKPImageData sData;
    sData.pData = vPixels.data();
    sData.nDataSize = static_cast<unsigned int>(vPixels.size());
    sData.nWidth = 4;
    sData.nHeight = 3;
    sData.eImageType = keImageType_BGRA;
    cv::Mat mWrapped;
    ASSERT_EQ(_KPImage2Mat(&sData, mWrapped), keErrSuccess);
    EXPECT_EQ(mWrapped.data, vPixels.data());
    EXPECT_EQ(mWrapped.type(), CV_8UC4);
    EXPECT_EQ(mWrapped.size(), cv::Size(4, 3));

    for (EQmKPImageType eType : {keImageType_None, keImageType_YUV420, keImageType_YUYV, keImageType_Custom}) {
        SCOPED_TRACE(static_cast<int>(eType));
        SQmKPImageData sOther = sData;
        sOther.eImageType = eType;
        cv::Mat mUntouched;
        EXPECT_EQ(_KPImage2Mat(&sOther, mUntouched), keErrUnsupportedImageCompress);
        // A refused record must leave the output matrix alone, so the caller never gets a header
        // over pixels that were not accepted.
        EXPECT_TRUE(mUntouched.empty());
    }
    SQmKPImageData sShort = sData;
    --sShort.nDataSize;
    cv::Mat mUntouched;
    EXPECT_EQ(_KPImage2Mat(&sShort, mUntouched), keErrUnsupportedImageCompress);
    EXPECT_EQ(_KPImage2Mat(nullptr, mUntouched), keErrUnsupportedImageCompress);
}

} // namespace
