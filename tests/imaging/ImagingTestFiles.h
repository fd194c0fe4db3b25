#pragma once

// Shared by the image-object and image-file tests: a scratch folder that goes
// with the test, and reproducible pictures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "qmimg-XXXXXX").string();
        ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
        m_pathFolder = strTemplate;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_pathFolder, ec);
    }

    std::string PathOf(const std::string& strName) const { return (m_pathFolder / strName).string(); }

    static std::vector<unsigned char> ReadBytes(const std::string& strPath)
    {
        std::ifstream file(strPath, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_pathFolder;
};

// Noise with a fixed seed: every pixel differs from its neighbours, so a
// shifted, swapped or cut copy never compares equal by accident.
inline cv::Mat MakePattern(int nRows, int nCols, int nType, unsigned int nSeed = 7)
{
    cv::Mat mPattern(nRows, nCols, nType);
    cv::RNG rng(nSeed);
    const double dTop = CV_MAT_DEPTH(nType) == CV_16U ? 65536.0 : 256.0;
    rng.fill(mPattern, cv::RNG::UNIFORM, 0.0, dTop);
    return mPattern;
}

inline double MaxDifference(const cv::Mat& mLeft, const cv::Mat& mRight)
{
    if (mLeft.size() != mRight.size() || mLeft.type() != mRight.type())
        return -1.0;
    return cv::norm(mLeft, mRight, cv::NORM_INF);
}
