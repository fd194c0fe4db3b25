/*
 * Checks the conversions of QmImageConvertUtils::ConvertImage against cv::cvtColor run directly on
 * the same pixels. A table of OpenCV codes, read through Column and Cell, says for a pair of
 * formats whether the source comes back, one or two OpenCV calls are needed, or the call must
 * fail; Expected turns a converting cell into the picture to compare with. The other tests cover
 * references, refused input and failures halfway, and the overload that also places the result on
 * a canvas. They rely on the fixture's memory pool, whose counts of live blocks and queries show
 * whether intermediates went back and how early a refusal came.
 */
#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "QmImageConvertUtils.h"
#include "QmSafeRelease.h"
#include "SurfaceTestKit.h"

namespace {

// Cells of the conversion table besides colour codes.
constexpr int c_nSame = -1;
// No single code does it: the picture goes to BGR first and from there to the target. The three
// markers are negative because 0 is itself a colour code in the table (BGR to BGRA).
constexpr int c_nVia = -2;
// Also what Cell answers for formats that have no row or no column.
constexpr int c_nFails = -3;

// The conversion table by OpenCV's code numbers, written out independently
// of the library's own table. Rows: source formats 1 to 10; columns: targets
// RGB, BGR, Bayer (3 to 6), grey, YUV 4:2:0, BGRA.
constexpr int c_aTable[10][6] = {
    {c_nSame, 4, 7, 7, 127, 2},
    {4, c_nSame, 6, 6, 128, 0},
    {136, 138, c_nSame, 89, c_nVia, c_nVia},
    {135, 137, c_nSame, 88, c_nVia, c_nVia},
    {137, 135, c_nSame, 86, c_nVia, c_nVia},
    {138, 136, c_nSame, 87, c_nVia, c_nVia},
    {8, 8, c_nSame, c_nSame, c_nVia, 9},
    {100, 101, 106, 106, c_nSame, 105},
    {3, 1, 10, 10, 130, c_nSame},
    {115, 116, c_nFails, 124, c_nFails, c_nFails},
};

// Maps a target format to its table column. The four Bayer targets share one, so a Bayer source
// asked for another Bayer layout is expected to come back as it is. Targets without a column, such
// as 0, 10 or 0xFFFF, give -1, which Cell turns into c_nFails.
int Column(int nTarget)
{
    switch (nTarget) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
    case 4:
    case 5:
    case 6:
        return 2;
    case 7:
        return 3;
    case 8:
        return 4;
    case 9:
        return 5;
    default:
        return -1;
    }
}

// Looks up one pair of format numbers. From 10 to 7, for example, it reads row 9, column 3, which
// is code 124; from 3 to 9 it reads row 2, column 5, which is c_nVia.
int Cell(int nSource, int nTarget)
{
    const int nColumn = Column(nTarget);
    // Formats count from 1 and rows from 0, so both ends are checked before the table is indexed
    // with nSource - 1.
    if (nSource < 1 || nSource > 10 || nColumn < 0)
        return c_nFails;
    return c_aTable[nSource - 1][nColumn];
}

// What OpenCV makes of the source's pixels for the cell: the same call run
// on a copy (two calls for the cells that go through BGR).
cv::Mat Expected(const cv::Mat& mSource, int nSource, int nTarget)
{
    // Valid only for cells that convert: c_nSame and c_nFails would reach cvtColor as negative
    // codes, so the caller sorts those out first.
    cv::Mat mExpected;
    const int nCode = Cell(nSource, nTarget);
    // From 3 to 9, for example, this runs code 138 (Bayer to BGR) and then code 0 (BGR to BGRA).
    if (nCode == c_nVia) {
        cv::Mat mBGR;
        cv::cvtColor(mSource, mBGR, Cell(nSource, 2));
        cv::cvtColor(mBGR, mExpected, Cell(2, nTarget));
    } else {
        cv::cvtColor(mSource, mExpected, nCode);
    }
    return mExpected;
}

// Builds a source on a block of its own rather than on the pool's, so it does not show in the
// pool's counts. Four bytes per pixel are enough for every format in the table; 16 x 12 gives 768
// bytes.
std::unique_ptr<BlockSurface> MakeBlockSource(EQmKPImageType eFormat, int nWidth, int nHeight, SQmKP2DPoint sOrigin)
{
    int nRows = 0;
    int nType = CV_8UC3;
    const bool bPicture = PictureShape(eFormat, nWidth, nHeight, nRows, nType);
    auto pSource = std::make_unique<BlockSurface>(MakeDesc(eFormat, nWidth, nHeight, sOrigin),
                                                  static_cast<unsigned int>(nWidth * nHeight * 4));
    // Formats for which PictureShape finds no picture keep their block as it was created; their
    // conversions are expected to fail anyway.
    if (bPicture)
        WritePixels(pSource->Get(), MakePattern(nRows, nWidth, nType, static_cast<unsigned int>(eFormat)));
    return pSource;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ConvertImageTest : public SurfaceTest
{
};

// Every cell of the table, with the pool and without (custom results, which
// cannot be YUV 4:2:0), and the formats and targets outside it.
TEST_F(ConvertImageTest, EveryCellMatchesOpenCV)
{
    // 0, 11 and 0xFFFF lie outside the table both as source and as target; 10 has a row but no
    // column, so it can only be converted from.
    const int aFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFF};
    const SQmKP2DPoint sOrigin{3, 5};
    for (const bool bPool : {true, false}) {
        for (const int nSource : aFormats) {
            // Both sides are even, so the 4:2:0 and YUYV cells are not refused for their size.
            auto pSource = MakeBlockSource(static_cast<EQmKPImageType>(nSource), 16, 12, sOrigin);
            ASSERT_NE(pSource->Get(), nullptr);
            const cv::Mat mSource = PixelsOf(pSource->Get());
            for (const int nTarget : aFormats) {
                SCOPED_TRACE(testing::Message()
                             << (bPool ? "pool" : "no pool") << ", " << nSource << " to " << nTarget);
                const int nCell = Cell(nSource, nTarget);
                IQmSurface* pOut = nullptr;
                const bool bDone = QmImageConvertUtils::ConvertImage(
                    static_cast<EQmKPImageType>(nTarget), bPool ? m_pPool.Get() : nullptr, pSource->Get(), &pOut);
                // Checked ahead of the branches below, so the lock must be given back whether the
                // conversion worked, failed or was not needed.
                EXPECT_TRUE(pSource->Unlocked());
                // Without a pool, grey to YUV 4:2:0 must fail, while YUV 4:2:0 to itself must
                // still succeed because no new surface is made.
                if (nCell == c_nFails || (!bPool && nTarget == keImageType_YUV420 && nCell != c_nSame)) {
                    EXPECT_FALSE(bDone);
                    EXPECT_EQ(pOut, nullptr);
                    continue;
                }
                ASSERT_TRUE(bDone);
                ASSERT_NE(pOut, nullptr);
                // Takes over the reference from the call, so it is given back on the early
                // continue and on a failed assertion too.
                QmUniqueRef<IQmSurface> pResult(pOut);
                if (nCell == c_nSame) {
                    // The descriptor is not compared here: a source of format 3 asked for format 5
                    // comes back unchanged and still says 3.
                    EXPECT_EQ(pOut, pSource->Get());
                    continue;
                }
                EXPECT_NE(pOut, pSource->Get());
                ExpectDesc(pOut, static_cast<EQmKPImageType>(nTarget), 16, 12, sOrigin);
                ExpectSourceTags(pOut, pSource->Get());
                // The difference can be required to be exactly zero because both pictures come
                // from the same OpenCV codes on the same pixels.
                EXPECT_EQ(MaxDifference(PixelsOf(pOut), Expected(mSource, nSource, nTarget)), 0.0);
            }
        }
    }
}

TEST_F(ConvertImageTest, TheSourceItselfGainsOneReference)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 8, 6);
    IQmSurface* pOut = nullptr;
    ASSERT_TRUE(QmImageConvertUtils::ConvertImage(keImageType_BGR, m_pPool.Get(), pSource.Get(), &pOut));
    // No holder takes pOut here. The Release below gives the new reference back and at the same
    // time yields the count to check: 3 - 1 = 2.
    EXPECT_EQ(pOut, pSource.Get());
    // The pool's reference, the test's and the new one.
    EXPECT_EQ(pOut->Release(), 2u);
}

TEST_F(ConvertImageTest, GreyToBGRAIsOpaqueGrey)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_Gray, 4, 2, {1, 1});
    IQmSurface* pOut = nullptr;
    ASSERT_TRUE(QmImageConvertUtils::ConvertImage(keImageType_BGRA, m_pPool.Get(), pSource.Get(), &pOut));
    QmUniqueRef<IQmSurface> pResult(pOut);
    const cv::Mat mGrey = PixelsOf(pSource.Get());
    const cv::Mat mBGRA = PixelsOf(pOut);
    ASSERT_EQ(mBGRA.type(), CV_8UC4);
    // Checks the pixel values themselves, without going through Expected: each grey value must
    // appear in all three colours, with alpha 255. The picture is 4 wide and 2 high, and at()
    // takes the row first.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uchar g = mGrey.at<uchar>(y, x);
            EXPECT_EQ(mBGRA.at<cv::Vec4b>(y, x), cv::Vec4b(g, g, g, 255));
        }
    ExpectSourceTags(pOut, pSource.Get());
}

TEST_F(ConvertImageTest, YUV420ResultsHoldThreePlanes)
{
    // Grey to YUV 4:2:0 is a c_nVia cell, chosen so that an intermediate surface is involved. Only
    // the blocks of source and result may be left at the end.
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_Gray, 10, 6);
    IQmSurface* pOut = nullptr;
    ASSERT_TRUE(QmImageConvertUtils::ConvertImage(keImageType_YUV420, m_pPool.Get(), pSource.Get(), &pOut));
    QmUniqueRef<IQmSurface> pResult(pOut);
    IQmSurface::SQmLockSurface sLock;
    ASSERT_TRUE(pOut->LockSurface(sLock));
    // The lock can be given back at once because only the size copied into sLock is read
    // afterwards, not the pixels.
    pOut->UnLockSurface();
    // 60 bytes of luma and two chroma planes of 5 x 3 = 15 bytes each make 90.
    EXPECT_EQ(sLock.nDataSize, 10u * 6u * 3u / 2u);
    // The intermediate BGR surface went back to the pool.
    EXPECT_EQ(m_memPool.LiveBlocks(), 2);
}

// YUV 4:2:0 with an odd side and YUYV of odd width are refused from the
// descriptor, before the source is locked.
TEST_F(ConvertImageTest, OddChromaPicturesAreRefusedBeforeLocking)
{
    // The 4:2:0 sources are odd in width, in height and in both; the 4:2:0 targets are reached
    // from BGR, grey and Bayer, so direct and two-step conversions are both covered. YUYV shares
    // chroma between horizontal neighbours, hence only its width matters.
    const struct
    {
        EQmKPImageType eSource;
        int nWidth;
        int nHeight;
        EQmKPImageType eTarget;
    } cases[] = {
        {keImageType_YUV420, 7, 6, keImageType_BGR},  {keImageType_YUV420, 8, 5, keImageType_Gray},
        {keImageType_YUV420, 7, 5, keImageType_BGRA}, {keImageType_BGR, 7, 6, keImageType_YUV420},
        {keImageType_Gray, 8, 7, keImageType_YUV420}, {keImageType_BayerRG, 5, 4, keImageType_YUV420},
        {keImageType_YUYV, 7, 4, keImageType_BGR},    {keImageType_YUYV, 7, 4, keImageType_Gray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eSource << " " << c.nWidth << "x" << c.nHeight << " to " << c.eTarget);
        // The block is larger than the picture needs, so a lack of bytes cannot be what causes the
        // refusal.
        BlockSurface source(MakeDesc(c.eSource, c.nWidth, c.nHeight),
                            static_cast<unsigned int>(c.nWidth * c.nHeight * 4));
        IQmSurface* pOut = nullptr;
        EXPECT_FALSE(QmImageConvertUtils::ConvertImage(c.eTarget, m_pPool.Get(), source.Get(), &pOut));
        EXPECT_EQ(pOut, nullptr);
        EXPECT_EQ(source.Block().m_nLockCalls.load(), 0);
    }
    // The sources have blocks of their own, so any query would have come from the conversion
    // asking for a result.
    EXPECT_EQ(m_memPool.m_nQueryCalls.load(), 0);
}

// Memory that does not hold the picture its descriptor claims (one byte
// short, or none at all) is never wrapped: no result is made.
TEST_F(ConvertImageTest, SurfacesSmallerThanTheirPictureAreRefused)
{
    // Each size is the exact need of an 8 x 6 picture less one byte, for instance 48 * 3 / 2 - 1 =
    // 71 for YUV 4:2:0. Both sides are even, so the check for odd sides does not step in first.
    const struct
    {
        EQmKPImageType eSource;
        unsigned int nBytes;
        EQmKPImageType eTarget;
    } cases[] = {
        {keImageType_BGR, 8 * 6 * 3 - 1, keImageType_Gray},  {keImageType_Gray, 8 * 6 - 1, keImageType_BGR},
        {keImageType_BGRA, 8 * 6 * 4 - 1, keImageType_RGB},  {keImageType_YUV420, 8 * 6 * 3 / 2 - 1, keImageType_BGR},
        {keImageType_YUYV, 8 * 6 * 2 - 1, keImageType_Gray}, {keImageType_BayerGB, 0, keImageType_BGR},
        {keImageType_BayerGB, 8 * 6 - 1, keImageType_BGRA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eSource << " in " << c.nBytes << " bytes to " << c.eTarget);
        BlockSurface source(MakeDesc(c.eSource, 8, 6), c.nBytes);
        IQmSurface* pOut = nullptr;
        EXPECT_FALSE(QmImageConvertUtils::ConvertImage(c.eTarget, m_pPool.Get(), source.Get(), &pOut));
        EXPECT_EQ(pOut, nullptr);
        EXPECT_TRUE(source.Unlocked());
    }
    // The refusal has to come before a result surface is requested from the pool.
    EXPECT_EQ(m_memPool.m_nQueryCalls.load(), 0);
}

TEST_F(ConvertImageTest, MissingArgumentsAndUnlockableSourcesFail)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 8, 6);
    IQmSurface* pOut = nullptr;
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, m_pPool.Get(), nullptr, &pOut));
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, m_pPool.Get(), pSource.Get(), nullptr));
    // BGR to BGR needs no conversion, but the missing out pointer must be refused on that path as
    // well.
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_BGR, m_pPool.Get(), pSource.Get(), nullptr));

    // The block holds exactly the 144 bytes of the picture, so the failing lock is the only reason
    // left to refuse.
    BlockSurface locked(MakeDesc(keImageType_BGR, 8, 6), 8 * 6 * 3);
    locked.Block().m_bFailLock = true;
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, m_pPool.Get(), locked.Get(), &pOut));

    // Set last, since pSource needed a block from the same pool.
    m_memPool.m_bRefuse = true;
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, m_pPool.Get(), pSource.Get(), &pOut));
    // pOut is shared by the calls above and not reset between them, so this one check covers each
    // call that received it.
    EXPECT_EQ(pOut, nullptr);
}

// A destination that OpenCV had to reallocate never reached the surface:
// the conversion fails and gives the surface back.
TEST_F(ConvertImageTest, AResultOpenCVDidNotWriteIsNotHandedOut)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 8, 6);
    // cvtColor calls create() on its destination, which keeps the given buffer only if size and
    // type fit. With a surface of another width the pixels land in new memory instead.
    MiswidthPool pool(m_pPool.Get());
    for (const EQmKPImageType eTarget : {keImageType_Gray, keImageType_RGB, keImageType_BGRA, keImageType_YUV420}) {
        SCOPED_TRACE(eTarget);
        IQmSurface* pOut = nullptr;
        EXPECT_FALSE(QmImageConvertUtils::ConvertImage(eTarget, &pool, pSource.Get(), &pOut));
        EXPECT_EQ(pOut, nullptr);
        // Only the source's block is left, so the surface obtained for the result was released.
        EXPECT_EQ(m_memPool.LiveBlocks(), 1);
    }
}

// OpenCV throws inside (the surface locks a grey picture but describes
// itself as BGR): false, the source unlocked, the result released.
TEST_F(ConvertImageTest, OpenCVExceptionsStayInside)
{
    // Locking gives one channel where the descriptor promises three, which cvtColor rejects for a
    // BGR to grey code.
    BlockSurface grey(MakeDesc(keImageType_Gray, 8, 6), 8 * 6);
    QmUniqueRef<IQmSurface> pLiar(new MisdescribedSurface(grey.Get(), MakeDesc(keImageType_BGR, 8, 6)));
    IQmSurface* pOut = nullptr;
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, m_pPool.Get(), pLiar.Get(), &pOut));
    EXPECT_EQ(pOut, nullptr);
    // The lock is checked on the inner surface, the one whose pixels are really locked.
    EXPECT_TRUE(grey.Unlocked());
    // The grey block is not from the pool, so the only block that could still be alive is that of
    // the result.
    EXPECT_EQ(m_memPool.LiveBlocks(), 0);
}

// Groups the tests of the overload that takes a canvas size as well.
class ConvertOntoCanvasTest : public SurfaceTest
{
};

TEST_F(ConvertOntoCanvasTest, ConvertsThenPlacesAtTheOrigin)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 8, 6, {4, 2});
    IQmSurface* pOut = nullptr;
    ASSERT_TRUE(QmImageConvertUtils::ConvertImage(keImageType_Gray, m_pPool.Get(), pSource.Get(), {20, 10}, &pOut));
    QmUniqueRef<IQmSurface> pResult(pOut);
    // The canvas starts at {0, 0}: the source's origin {4, 2} has become the position of the
    // picture on it.
    ExpectDesc(pOut, keImageType_Gray, 20, 10, {0, 0});
    ExpectSourceTags(pOut, pSource.Get());
    cv::Mat mExpected = cv::Mat::zeros(10, 20, CV_8UC1);
    cv::Mat mGrey;
    cv::cvtColor(PixelsOf(pSource.Get()), mGrey, cv::COLOR_BGR2GRAY);
    // The picture covers columns 4 to 11 and rows 2 to 7; the rest of the canvas stays zero.
    mGrey.copyTo(mExpected(cv::Rect(4, 2, 8, 6)));
    EXPECT_EQ(MaxDifference(PixelsOf(pOut), mExpected), 0.0);
    // Only the source and the canvas are left; the grey intermediate went back.
    EXPECT_EQ(m_memPool.LiveBlocks(), 2);
}

TEST_F(ConvertOntoCanvasTest, NoneKeepsTheFormat)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_RGB, 8, 6);
    IQmSurface* pOut = nullptr;
    // The picture already fills an 8 x 6 canvas, so neither step has work to do and the source
    // comes back with one more reference.
    ASSERT_TRUE(QmImageConvertUtils::ConvertImage(keImageType_None, m_pPool.Get(), pSource.Get(), {8, 6}, &pOut));
    EXPECT_EQ(pOut, pSource.Get());
    QmSafeRelease(&pOut);

    // Two more columns force a new surface; they stay black at the right edge.
    ASSERT_TRUE(QmImageConvertUtils::ConvertImage(keImageType_None, m_pPool.Get(), pSource.Get(), {10, 6}, &pOut));
    QmUniqueRef<IQmSurface> pResult(pOut);
    ExpectDesc(pOut, keImageType_RGB, 10, 6, {0, 0});
    cv::Mat mExpected = cv::Mat::zeros(6, 10, CV_8UC3);
    PixelsOf(pSource.Get()).copyTo(mExpected(cv::Rect(0, 0, 8, 6)));
    EXPECT_EQ(MaxDifference(PixelsOf(pOut), mExpected), 0.0);
}

TEST_F(ConvertOntoCanvasTest, FailuresOfEitherStepFail)
{
    QmUniqueRef<IQmSurface> pSource = MakeSource(keImageType_BGR, 8, 6, {4, 2});
    // YUYV to BGRA is a c_nFails cell, so the first step fails before a canvas matters.
    BlockSurface yuyv(MakeDesc(keImageType_YUYV, 8, 6), 8 * 6 * 2);
    IQmSurface* pOut = nullptr;
    // The canvas needs a pool even when the conversion would not.
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, nullptr, pSource.Get(), {20, 10}, &pOut));
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_BGRA, m_pPool.Get(), yuyv.Get(), {20, 10}, &pOut));
    // Too small a canvas: the converted intermediate is given back.
    EXPECT_FALSE(QmImageConvertUtils::ConvertImage(keImageType_Gray, m_pPool.Get(), pSource.Get(), {6, 6}, &pOut));
    EXPECT_EQ(pOut, nullptr);
    // Only pSource holds a pool block; yuyv brought its own.
    EXPECT_EQ(m_memPool.LiveBlocks(), 1);
}

} // namespace
