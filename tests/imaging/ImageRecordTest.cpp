/*
 * Checks the traffic between pixel records, which only point at bytes, and surfaces whose memory
 * comes from a pool. ConvertImage is run over a grid of record and surface types, with RecordCell
 * saying for each pair whether to expect a copy, an OpenCV conversion or a refusal; cvtColor then
 * supplies the expected pixels. KpImage2Surface is tested as a plain copy with result codes, and
 * Surface2KpImage as the way back, which copies no pixels. SRecord supplies the source bytes, and
 * the SurfaceTest base supplies the pool.
 */
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "QmImageConvertUtils.h"
#include "SurfaceTestKit.h"

namespace {

// Both markers are negative so they cannot be mistaken for an OpenCV conversion code, which is
// zero or more.
constexpr int c_nCopy = -1;
constexpr int c_nFails = -2;

// Records of RGB, BGR and Bayer GR into RGB, BGR, Bayer and grey surfaces,
// by OpenCV's code numbers. A Bayer GR record has no grey code, and is only
// copied into a Bayer GR surface.
int RecordCell(int nData, int nTarget)
{
    // Types 3 to 7 are the one-channel surfaces, the Bayer ones as well as grey; colour records
    // fill them all with the same grey plane.
    const bool bGrey = nTarget >= 3 && nTarget <= 7;
    // For example, an RGB record (1) into a BGR surface (2) gives code 4, which swaps red and
    // blue, and a BGR record (2) into a grey surface (7) gives code 6, BGR to grey.
    switch (nData) {
    case 1:
        return nTarget == 1 ? c_nCopy : nTarget == 2 ? 4 : bGrey ? 7 : c_nFails;
    case 2:
        return nTarget == 1 ? 4 : nTarget == 2 ? c_nCopy : bGrey ? 6 : c_nFails;
    case 3:
        return nTarget == 1 || nTarget == 2 ? 8 : nTarget == 3 ? c_nCopy : c_nFails;
    default:
        return c_nFails;
    }
}

// A record over its own pattern; nSpare extra bytes follow the picture.
// Types without a picture layout get three bytes per pixel.
struct SRecord
{
    // sData points into vBytes, so the record must stay alive while sData or a copy of it is in
    // use, and a copied SRecord would still point at the original's bytes.
    SRecord(EQmKPImageType eType, int nWidth, int nHeight, unsigned int nSpare = 0)
    {
        int nRows = nHeight;
        int nType = CV_8UC3;
        PictureShape(eType, nWidth, nHeight, nRows, nType);
        mPixels = MakePattern(nRows, nWidth, nType, 11);
        vBytes.assign(mPixels.datastart, mPixels.dataend);
        vBytes.resize(vBytes.size() + nSpare, 0xEE);
        // Taken after the resize, which may move the vector's memory.
        sData.pData = vBytes.data();
        sData.nDataSize = static_cast<unsigned int>(vBytes.size());
        sData.nOriX = -7;
        sData.nOriY = 9;
        sData.nWidth = static_cast<unsigned int>(nWidth);
        sData.nHeight = static_cast<unsigned int>(nHeight);
        sData.eImageType = eType;
        sData.byBitDepth = 8;
    }

    cv::Mat mPixels;
    std::vector<unsigned char> vBytes;
    SQmKPImageData sData;
};

class ImageRecordTest : public SurfaceTest
{
};

TEST_F(ImageRecordTest, RecordConversionsMatchOpenCV)
{
    const int aTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFF};
    for (const int nData : aTypes) {
        // Five bytes more than the picture needs: a longer record is accepted and the surplus is
        // ignored.
        SRecord record(static_cast<EQmKPImageType>(nData), 12, 8, 5);
        for (const int nTarget : aTypes) {
            SCOPED_TRACE(testing::Message() << nData << " to " << nTarget);
            const int nCell = RecordCell(nData, nTarget);
            IQmSurface* pOut = nullptr;
            const bool bDone = QmImageConvertUtils::ConvertImage(static_cast<EQmKPImageType>(nTarget), &record.sData,
                                                                 m_pPool.Get(), &pOut);
            if (nCell == c_nFails) {
                EXPECT_FALSE(bDone);
                EXPECT_EQ(pOut, nullptr);
                continue;
            }
            ASSERT_TRUE(bDone);
            // Takes over the reference and drops it at the end of the turn, which the LiveBlocks
            // check after the loops relies on.
            QmUniqueRef<IQmSurface> pResult(pOut);
            ExpectDesc(pOut, static_cast<EQmKPImageType>(nTarget), 12, 8, {-7, 9});
            // A record has no tags to pass on.
            EXPECT_EQ(pOut->QueryTimeStamp(), 0u);
            EXPECT_EQ(pOut->QueryEncodeCounter(), 0u);
            cv::Mat mExpected;
            if (nCell == c_nCopy)
                mExpected = record.mPixels;
            else
                cv::cvtColor(record.mPixels, mExpected, nCell);
            EXPECT_EQ(MaxDifference(PixelsOf(pOut), mExpected), 0.0);
        }
    }
    EXPECT_EQ(m_memPool.LiveBlocks(), 0);
}

TEST_F(ImageRecordTest, RecordsThatDoNotHoldTheirPictureAreRefused)
{
    SRecord record(keImageType_BGR, 12, 8);
    IQmSurface* pOut = nullptr;
    SQmKPImageData sShort = record.sData;
    // The picture needs 12 x 8 x 3 = 288 bytes, so this record has 287.
    --sShort.nDataSize;
    SQmKPImageData sNull = record.sData;
    sNull.pData = nullptr;
    SQmKPImageData sEmpty = record.sData;
    sEmpty.nWidth = 0;
    for (SQmKPImageData* pData : {&sShort, &sNull, &sEmpty}) {
        // The grey target asks for a conversion and the BGR target for a plain copy; both must
        // check the record.
        EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, pData, m_pPool.Get(), &pOut));
        EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_BGR, pData, m_pPool.Get(), &pOut));
        EXPECT_EQ(QmImageConvertUtils::KpImage2Surface(*pData, m_pPool.Get(), &pOut), keErrInvalidParam_2);
    }
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, nullptr, m_pPool.Get(), &pOut));
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, &record.sData, nullptr, &pOut));
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, &record.sData, m_pPool.Get(), nullptr));
    EXPECT_EQ(pOut, nullptr);
    // No query reached the pool, so the arguments are checked before memory is asked for.
    EXPECT_EQ(m_memPool.m_nQueryCalls.load(), 0);
}

TEST_F(ImageRecordTest, KpImage2SurfaceCopiesTheFormatsItTakes)
{
    // This is not simply the copying half of ConvertImage: type 1 is refused here although
    // ConvertImage copies it into an RGB surface, and types 4 to 7 and 9 are copied here although
    // ConvertImage refuses them for every target in its grid.
    const struct
    {
        int nType;
        int nResult;
    } cases[] = {
        {2, keErrSuccess},           {9, keErrSuccess},          {3, keErrSuccess},
        {4, keErrSuccess},           {5, keErrSuccess},          {6, keErrSuccess},
        {7, keErrSuccess},           {1, keErrDeviceNotSupport}, {8, keErrDeviceNotSupport},
        {10, keErrDeviceNotSupport}, {0, keErrDeviceNotSupport}, {0xFFFF, keErrDeviceNotSupport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nType);
        SRecord record(static_cast<EQmKPImageType>(c.nType), 10, 6, 3);
        IQmSurface* pOut = nullptr;
        ASSERT_EQ(QmImageConvertUtils::KpImage2Surface(record.sData, m_pPool.Get(), &pOut), c.nResult);
        if (c.nResult != keErrSuccess) {
            EXPECT_EQ(pOut, nullptr);
            continue;
        }
        QmUniqueRef<IQmSurface> pResult(pOut);
        ExpectDesc(pOut, static_cast<EQmKPImageType>(c.nType), 10, 6, {-7, 9});
        EXPECT_EQ(MaxDifference(PixelsOf(pOut), record.mPixels), 0.0);
    }
}

TEST_F(ImageRecordTest, KpImage2SurfaceRefusesMissingArgumentsAndPassesThePoolsCode)
{
    SRecord record(keImageType_Gray, 10, 6);
    IQmSurface* pOut = nullptr;
    SQmKPImageData sNoSize = record.sData;
    sNoSize.nDataSize = 0;
    SQmKPImageData sNoHeight = record.sData;
    sNoHeight.nHeight = 0;
    EXPECT_EQ(QmImageConvertUtils::KpImage2Surface(sNoSize, m_pPool.Get(), &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageConvertUtils::KpImage2Surface(sNoHeight, m_pPool.Get(), &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageConvertUtils::KpImage2Surface(record.sData, nullptr, &pOut), keErrInvalidParam_2);
    EXPECT_EQ(QmImageConvertUtils::KpImage2Surface(record.sData, m_pPool.Get(), nullptr), keErrInvalidParam_2);
    // With valid arguments the pool's refusal is the one remaining cause, and it has its own code.
    // It comes last because the switch stays on.
    m_memPool.m_bRefuse = true;
    EXPECT_EQ(QmImageConvertUtils::KpImage2Surface(record.sData, m_pPool.Get(), &pOut), keErrGetImage);
    EXPECT_EQ(pOut, nullptr);
}

TEST_F(ImageRecordTest, Surface2KpImagePointsIntoTheSurface)
{
    const struct
    {
        EQmKPImageType eFormat;
        unsigned char byChannels;
    } cases[] = {
        {keImageType_RGB, 3},  {keImageType_BGR, 3},  {keImageType_BayerGR, 1}, {keImageType_BayerGB, 1},
        {keImageType_Gray, 1}, {keImageType_BGRA, 4}, {keImageType_YUV420, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eFormat);
        QmUniqueRef<IQmSurface> pSurface = MakeSource(c.eFormat, 10, 6, {3, -4});
        SQmKPImageData sData;
        sData.byChannels = 77; // kept for a format without a channel count
        ASSERT_EQ(QmImageConvertUtils::Surface2KpImage(pSurface.Get(), sData), keErrSuccess);
        // The surface is locked only to learn its address and size; the values are compared after
        // the unlock and the bytes are not read.
        IQmSurface::SQmLockSurface sLock;
        ASSERT_TRUE(pSurface->LockSurface(sLock));
        pSurface->UnLockSurface();
        // Shared memory: the record is good only as long as the surface is.
        EXPECT_EQ(sData.pData, sLock.pData);
        EXPECT_EQ(sData.nDataSize, sLock.nDataSize);
        EXPECT_EQ(sData.nOriX, 3);
        EXPECT_EQ(sData.nOriY, -4);
        EXPECT_EQ(sData.nWidth, 10u);
        EXPECT_EQ(sData.nHeight, 6u);
        EXPECT_EQ(sData.eImageType, c.eFormat);
        EXPECT_EQ(sData.byBitDepth, 8);
        EXPECT_EQ(sData.byChannels, c.byChannels);
    }
}

TEST_F(ImageRecordTest, Surface2KpImageLeavesTheRecordAloneOnFailure)
{
    BlockSurface surface(MakeDesc(keImageType_BGR, 4, 4), 48);
    surface.Block().m_bFailLock = true;
    SQmKPImageData sData;
    // A marker; after both failures it has to be unchanged.
    sData.nWidth = 123;
    EXPECT_EQ(QmImageConvertUtils::Surface2KpImage(surface.Get(), sData), keErrUnknown);
    EXPECT_EQ(QmImageConvertUtils::Surface2KpImage(nullptr, sData), keErrUnknown);
    EXPECT_EQ(sData.nWidth, 123u);
    EXPECT_EQ(sData.pData, nullptr);
}

} // namespace
