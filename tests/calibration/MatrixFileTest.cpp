/*
 * Checks how QmMatrixUtils saves a 4x4 matrix to an OpenCV storage file and loads matrices back.
 * Saved files are compared as text and read again both by OpenCV and by the loader; files that
 * OpenCV wrote, and a set of damaged ones, are given to the two loaders. On a refusal a loader
 * must answer false and leave its output as it was, which a sentinel value shows. The files live
 * in a temporary directory owned by the fixture, one fixture object per test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "QmMatrixUtils.h"
#include "tests/files/QmTestFiles.h"

namespace {

constexpr double c_dInf = std::numeric_limits<double>::infinity();
constexpr double c_dNaN = std::numeric_limits<double>::quiet_NaN();
// What loaders must leave in place when they refuse a file.
constexpr double c_dUntouched = -12345.0;

std::string TextOf(const std::string& strPath)
{
    const std::vector<unsigned char> vBytes = QmReadBytes(strPath);
    return {vBytes.begin(), vBytes.end()};
}

// The values the file gives back: whole numbers and non-finite values
// exactly, others to the seven significant digits of the exponent form.
void ExpectSameValues(const double* pExpected, const double* pActual)
{
    // NaN needs its own branch because it equals nothing, itself included. The tolerance is half a
    // unit of the sixth decimal for a mantissa near 1, the worst case of the exponent form. For
    // 5e-324 the tolerance underflows to 0, so that value must come back exactly.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const double dExpected = pExpected[i];
        if (std::isnan(dExpected))
            EXPECT_TRUE(std::isnan(pActual[i]));
        else if (std::isinf(dExpected) || dExpected == std::nearbyint(dExpected))
            EXPECT_EQ(pActual[i], dExpected);
        else
            EXPECT_NEAR(pActual[i], dExpected, std::fabs(dExpected) * 5e-7);
    }
}

class MatrixFileTest : public testing::Test
{
protected:
    // Writes nodes with OpenCV's own writer, in the format of the name.
    std::string WriteWithOpenCV(const std::string& strName, const std::vector<std::pair<const char*, cv::Mat>>& vNodes)
    {
        const std::string strPath = m_sDir.Path(strName);
        // The writer finishes the file in its destructor, when the function returns. Callers get
        // the path after that and can read the complete file at once.
        cv::FileStorage sStorage(strPath, cv::FileStorage::WRITE);
        for (const auto& [szNode, mMatrix] : vNodes)
            sStorage << szNode << mMatrix;
        return strPath;
    }

    CQmTempDir m_sDir;
};

TEST_F(MatrixFileTest, IdentityFileIsTheOpenCVStorageText)
{
    const std::string strPath = m_sDir.Path("q.xml");
    double aIdentity[16];
    QmMatrixUtils::GetPositiveMatrix(aIdentity);
    ASSERT_TRUE(QmMatrixUtils::SaveQMatrix(strPath.c_str(), aIdentity));
    // The full text is compared, line breaks and spaces included, so a change in the layout shows
    // up here even if OpenCV can still read the file.
    EXPECT_EQ(TextOf(strPath), "<?xml version=\"1.0\"?>\n<opencv_storage>\n<MatrixQ type_id=\"opencv-matrix\">\n"
                               "<rows>4</rows>\n<cols>4</cols>\n<dt>d</dt>\n<data>\n"
                               "1. 0. 0. 0. 0. 1. 0. 0. 0. 0. 1. 0. 0. 0. 0. 1.</data>\n</MatrixQ>\n"
                               "</opencv_storage>\n");
}

// Every saved file is read by OpenCV's reader and by our loader to the same values.
TEST_F(MatrixFileTest, SavedValuesReadBackThroughOpenCVAndTheLoader)
{
    struct SCase
    {
        const char* szName;
        double aQ[16];
        const char* szDataLine; // the values as written, or null to skip the text check
    };
    // In the second case 2.0000000001 counts as whole and becomes "2.", while 3.9999999999, just
    // below a whole number, takes the exponent form and rounds to 4.000000e+00. Both read back
    // within the tolerance of ExpectSameValues: an error of 1e-10 against 1e-6 or more.
    const SCase aCases[] = {
        {"typical Q",
         {1, 0, 0, -320.5, 0, 1, 0, -240.25, 0, 0, 0, 1250, 0, 0, 0.0165, -0.5},
         "1. 0. 0. -3.205000e+02 0. 1. 0. -2.402500e+02 0. 0. 0. 1250. 0. 0. 1.650000e-02 -5.000000e-01"},
        {"near-whole values are written whole",
         {2.0000000001, -2.0000000001, 3.9999999999, -0.0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         "2. -2. 4.000000e+00 -0. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1."},
        {"tiny values keep their value",
         {1e-7, -3e-9, 5e-324, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         "1.000000e-07 -3.000000e-09 4.940656e-324 0. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1. 1."},
        {"huge and non-finite values",
         {1e300, -1.7976931348623157e308, c_dInf, -c_dInf, c_dNaN, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         nullptr},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        // All cases use one name, so saving must also replace what the previous case left.
        const std::string strPath = m_sDir.Path("q.xml");
        double aQ[16];
        std::memcpy(aQ, sCase.aQ, sizeof(aQ));
        ASSERT_TRUE(QmMatrixUtils::SaveQMatrix(strPath.c_str(), aQ));
        if (sCase.szDataLine != nullptr) {
            // Searching with the enclosing tags compares the whole data line; without them a line
            // with extra values in front or behind would match too.
            EXPECT_NE(TextOf(strPath).find(std::string("<data>\n") + sCase.szDataLine + "</data>\n"), std::string::npos)
                << TextOf(strPath);
        }

        cv::FileStorage sStorage(strPath, cv::FileStorage::READ);
        ASSERT_TRUE(sStorage.isOpened());
        cv::Mat mRead;
        sStorage["MatrixQ"] >> mRead;
        // Type and size are asserted first because the comparison below reads sixteen doubles
        // through a raw pointer.
        ASSERT_EQ(mRead.type(), CV_64FC1);
        ASSERT_EQ(mRead.rows, 4);
        ASSERT_EQ(mRead.cols, 4);
        ExpectSameValues(sCase.aQ, mRead.ptr<double>());

        double aLoaded[16];
        ASSERT_TRUE(QmMatrixUtils::LoadQMatrix(strPath.c_str(), aLoaded));
        ExpectSameValues(sCase.aQ, aLoaded);
    }
}

TEST_F(MatrixFileTest, SaveAnswersFalseWhenTheFileCannotBeWrittenCompletely)
{
    double aQ[16];
    QmMatrixUtils::GetPositiveMatrix(aQ);
    // Nothing creates this directory, so opening the file already fails.
    EXPECT_FALSE(QmMatrixUtils::SaveQMatrix(m_sDir.Path("missing/q.xml").c_str(), aQ));
    // The device accepts the open and refuses the bytes when they are flushed.
    EXPECT_FALSE(QmMatrixUtils::SaveQMatrix("/dev/full", aQ));
    EXPECT_FALSE(QmMatrixUtils::SaveQMatrix(nullptr, aQ));
    EXPECT_FALSE(QmMatrixUtils::SaveQMatrix(m_sDir.Path("q.xml").c_str(), nullptr));
}

TEST_F(MatrixFileTest, LoadersReadFilesWrittenByOpenCV)
{
    cv::Mat mQ(4, 4, CV_64F);
    cv::Mat mRT(4, 5, CV_64F);
    // A single index runs through the matrix row by row. Multiples of sqrt(2) use all the digits
    // of a double, so the byte comparison below also depends on how precisely the text is parsed.
    for (int i = 0; i < 16; ++i)
        mQ.at<double>(i) = std::sqrt(2.0) * (i - 7.5);
    for (int i = 0; i < 20; ++i)
        mRT.at<double>(i) = 1.0 / (i + 3);

    for (const char* szExtension : {".xml", ".yml", ".json"}) {
        SCOPED_TRACE(szExtension);
        double aQ[16];
        ASSERT_TRUE(
            QmMatrixUtils::LoadQMatrix(WriteWithOpenCV(std::string("q") + szExtension, {{"MatrixQ", mQ}}).c_str(), aQ));
        EXPECT_EQ(std::memcmp(aQ, mQ.ptr<double>(), sizeof(aQ)), 0);

        // Rows 0 to 2 and columns 0 to 3 of a larger matrix.
        double aRT[3][4];
        // The fifth column catches a plain copy of twelve consecutive values: aRT[1][0] must be
        // element 5, which is 1/8, and such a copy would give element 4, which is 1/7.
        ASSERT_TRUE(QmMatrixUtils::LoadMultiEyeMatrix(
            WriteWithOpenCV(std::string("rt") + szExtension, {{"MatrixRT", mRT}}).c_str(), aRT));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(aRT[i][j], mRT.at<double>(i, j)) << i << "," << j;
    }
}

TEST_F(MatrixFileTest, LoadersRefuseWhatTheyCannotCopyAndLeaveTheirOutputs)
{
    const cv::Mat mEye = cv::Mat::eye(4, 4, CV_64F);
    const std::string strGood = WriteWithOpenCV("good.xml", {{"MatrixQ", mEye}, {"MatrixRT", mEye}});
    const std::string strGoodText = TextOf(strGood);
    auto fnText = [&](const char* szName, const std::string& strText) {
        const std::string strPath = m_sDir.Path(szName);
        QmWriteBytes(strPath, QmBytesOf(strText));
        return strPath;
    };
    struct SCase
    {
        const char* szName;
        std::string strPath;
    };
    // Each file goes to both loaders, so it has to be wrong for both. In the short data the
    // declared sizes are right, 4x4 and 3x4, but just two values follow. The small matrices miss
    // by one: 4x3 lacks a column for MatrixQ, 2x4 lacks a row for MatrixRT.
    const SCase aCases[] = {
        {"no file", m_sDir.Path("none.xml")},
        {"empty file", fnText("empty.xml", "")},
        {"cut file", fnText("cut.xml", strGoodText.substr(0, strGoodText.size() / 2))},
        {"foreign file", fnText("foreign.xml", "\x89PNG\r\n\x1a\n not a storage file at all")},
        {"short data",
         fnText("short.xml", "<?xml version=\"1.0\"?>\n<opencv_storage>\n<MatrixQ type_id=\"opencv-matrix\">"
                             "<rows>4</rows><cols>4</cols><dt>d</dt><data>1. 2.</data></MatrixQ>"
                             "<MatrixRT type_id=\"opencv-matrix\"><rows>3</rows><cols>4</cols>"
                             "<dt>d</dt><data>1. 2.</data></MatrixRT>\n</opencv_storage>\n")},
        {"other node", WriteWithOpenCV("other.xml", {{"MatrixX", mEye}})},
        {"float matrices", WriteWithOpenCV("float.xml", {{"MatrixQ", cv::Mat::eye(4, 4, CV_32F)},
                                                         {"MatrixRT", cv::Mat::eye(4, 4, CV_32F)}})},
        {"too small", WriteWithOpenCV("small.xml", {{"MatrixQ", cv::Mat::eye(4, 3, CV_64F)},
                                                    {"MatrixRT", cv::Mat::eye(2, 4, CV_64F)}})},
        {"not a matrix", fnText("scalar.xml", "<?xml version=\"1.0\"?>\n<opencv_storage>\n<MatrixQ>7</MatrixQ>\n"
                                              "<MatrixRT>text</MatrixRT>\n</opencv_storage>\n")},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        double aQ[16];
        double aRT[3][4];
        // The outputs are refilled for each case, so a changed value belongs to the case named in
        // the trace.
        std::fill(aQ, aQ + 16, c_dUntouched);
        std::fill(&aRT[0][0], &aRT[0][0] + 12, c_dUntouched);
        EXPECT_FALSE(QmMatrixUtils::LoadQMatrix(sCase.strPath.c_str(), aQ));
        EXPECT_FALSE(QmMatrixUtils::LoadMultiEyeMatrix(sCase.strPath.c_str(), aRT));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(aQ[i], c_dUntouched);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(aRT[i / 4][i % 4], c_dUntouched);
    }
    double aQ[16];
    EXPECT_FALSE(QmMatrixUtils::LoadQMatrix(nullptr, aQ));
    // The good file holds both nodes, so the null pointer is the one reason left to refuse.
    EXPECT_FALSE(QmMatrixUtils::LoadQMatrix(strGood.c_str(), nullptr));
    EXPECT_FALSE(QmMatrixUtils::LoadMultiEyeMatrix(strGood.c_str(), nullptr));
}

} // namespace
