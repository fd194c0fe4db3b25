/*
 * Runs the main road example end to end on files in a scratch folder: a small scan is written, the
 * road turns it into tile images, and the images are read back. The expected pixels are computed
 * again from the example's own scene function, so the test checks how lines are placed and saved,
 * while two fixed depths at the end check the scene itself. A second test runs the road on a scan
 * file that does not exist.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "examples/QmMainRoad.h"
#include "tests/imaging/ImagingTestFiles.h"

namespace {

// The example's road on a small scan: 300 lines of 256 points in tiles of
// 128 columns give two full tiles and a third holding the last 44 lines.
class MainRoadTest : public ScratchFolderTest
{
protected:
    static QmMainRoad::SScan SmallScan()
    {
        QmMainRoad::SScan sScan;
        sScan.nLines = 300;
        sScan.nPoints = 256;
        sScan.nTileWidth = 128;
        return sScan;
    }
};

TEST_F(MainRoadTest, EveryLineLandsInItsTileAndEveryTileIsSaved)
{
    // The same scan description must go to the writer, the road and the expected image, since all
    // three derive positions from it.
    const QmMainRoad::SScan sScan = SmallScan();
    QmMainRoad::SSummary sSummary;
    const std::string strScan = PathOf("scan.bin");
    ASSERT_EQ(QmMainRoad::WriteScan(strScan, sScan, sSummary), keErrSuccess);
    EXPECT_EQ(sSummary.nLinesWritten, 300u);

    // Despite its name this holds the line count last reported, so 300 below means that the final
    // report covered the whole scan.
    unsigned int nProgressCalls = 0;
    ASSERT_EQ(QmMainRoad::RunRoad(strScan, PathOf(""), sScan, sSummary,
                                  [&](unsigned int nLines, unsigned int) { nProgressCalls = nLines; }),
              keErrSuccess);
    EXPECT_EQ(sSummary.nLinesRead, 300u);
    EXPECT_EQ(nProgressCalls, 300u);
    ASSERT_EQ(sSummary.nTiles, 3u);
    ASSERT_EQ(sSummary.vFiles.size(), 6u);

    for (unsigned int nTile = 0; nTile < 3; ++nTile) {
        SCOPED_TRACE("tile " + std::to_string(nTile));
        // Files come in pairs per tile, depth first: tile 2 has its depth image at index 4 and its
        // preview at index 5.
        const cv::Mat mDepth = cv::imread(sSummary.vFiles[2 * nTile], cv::IMREAD_UNCHANGED);
        const cv::Mat mPreview = cv::imread(sSummary.vFiles[2 * nTile + 1], cv::IMREAD_UNCHANGED);
        // Type and size are asserted before any pixel is compared; a file that could not be read
        // gives an empty image and stops here.
        ASSERT_EQ(mDepth.type(), CV_16UC1);
        ASSERT_EQ(mPreview.type(), CV_8UC1);
        ASSERT_EQ(mDepth.size(), cv::Size(128, 256));
        ASSERT_EQ(mPreview.size(), cv::Size(128, 256));

        // Columns past the last line stay empty (0).
        cv::Mat mExpected(256, 128, CV_16UC1, cv::Scalar::all(0));
        cv::Mat mExpectedPreview(256, 128, CV_8UC1, cv::Scalar::all(0));
        // For tile 2 the scan limit ends the loop after column 43, because 2 * 128 + 44 is 300.
        for (int nColumn = 0; nColumn < 128 && nTile * 128 + nColumn < sScan.nLines; ++nColumn) {
            for (int nRow = 0; nRow < 256; ++nRow) {
                const unsigned short nLevel =
                    QmMainRoad::DepthLevel(QmMainRoad::ScenePoint(sScan, nTile * 128 + nColumn, nRow).z);
                mExpected.at<unsigned short>(nRow, nColumn) = nLevel;
                // The preview keeps the high byte of the 16-bit level, so a level of 0x1234
                // becomes 0x12.
                mExpectedPreview.at<unsigned char>(nRow, nColumn) = static_cast<unsigned char>(nLevel >> 8);
            }
        }
        EXPECT_EQ(MaxDifference(mDepth, mExpected), 0.0);
        EXPECT_EQ(MaxDifference(mPreview, mExpectedPreview), 0.0);
    }
    // The scene's objects reach the tiles: the box, 20 mm above the plane.
    const cv::Mat mFirst = cv::imread(sSummary.vFiles[0], cv::IMREAD_UNCHANGED);
    // Integer arithmetic gives row 51 and column 45, a point on the box inside the first tile.
    EXPECT_EQ(mFirst.at<unsigned short>(256 * 20 / 100, 300 * 15 / 100), QmMainRoad::DepthLevel(280.0f));
    EXPECT_EQ(mFirst.at<unsigned short>(250, 5), QmMainRoad::DepthLevel(300.0f));
}

TEST_F(MainRoadTest, AMissingScanFailsWithoutTiles)
{
    QmMainRoad::SSummary sSummary;
    EXPECT_NE(QmMainRoad::RunRoad(PathOf("missing.bin"), PathOf(""), SmallScan(), sSummary), keErrSuccess);
    EXPECT_EQ(sSummary.nTiles, 0u);
    EXPECT_EQ(sSummary.nLinesRead, 0u);
}

} // namespace
