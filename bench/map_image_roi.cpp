// Cost of remapping a camera-sized BGR image through remap planes, beside a
// bare cv::remap of the same image through the same planes into a buffer it
// already has. The library's path adds a surface from the pool and the locks.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "IQmMemBlock.h"
#include "IQmSurfacePool.h"
#include "QmMatrixUtils.h"
#include "QmSafeRelease.h"

namespace {

constexpr int c_nWidth = 1280;
constexpr int c_nHeight = 1024;

// One pair of planes of a gentle warp, the same for both selectors.
class WarpMap : public IQmMapData
{
public:
    WarpMap() : m_vX(c_nWidth * c_nHeight), m_vY(c_nWidth * c_nHeight)
    {
        for (int y = 0; y < c_nHeight; ++y)
            for (int x = 0; x < c_nWidth; ++x) {
                m_vX[y * c_nWidth + x] = x + 0.3f + 2.0f * std::sin(y * 0.01f);
                m_vY[y * c_nWidth + x] = y + 0.2f + 2.0f * std::cos(x * 0.01f);
            }
    }
    void AddRef() override {}
    unsigned int Release() override { return 1; }
    void QueryMapData(unsigned char, SQmMapData& sX, SQmMapData& sY) override
    {
        sX = {m_vX.data(), c_nWidth, c_nHeight};
        sY = {m_vY.data(), c_nWidth, c_nHeight};
    }
    SQmKP2DPoint QueryOriPoint(unsigned char, const SQmKP2DPoint& sPoint) override { return sPoint; }
    SQmKPROIRect QueryOriRect(unsigned char, const SQmKPROIRect& sRect) override { return sRect; }
    void QueryMapResolution(SQmVideoResolution& sResolution) override { sResolution = {c_nWidth, c_nHeight}; }

    cv::Mat X() { return cv::Mat(c_nHeight, c_nWidth, CV_32FC1, m_vX.data()); }
    cv::Mat Y() { return cv::Mat(c_nHeight, c_nWidth, CV_32FC1, m_vY.data()); }

private:
    std::vector<float> m_vX;
    std::vector<float> m_vY;
};

struct Setup
{
    Setup() : mSource(c_nHeight, c_nWidth, CV_8UC3)
    {
        cv::randu(mSource, cv::Scalar::all(0), cv::Scalar::all(255));
        SQmKPImageData sData;
        sData.pData = mSource.data;
        sData.nDataSize = static_cast<unsigned int>(mSource.total() * mSource.elemSize());
        sData.nWidth = c_nWidth;
        sData.nHeight = c_nHeight;
        sData.eImageType = keImageType_BGR;
        sData.byBitDepth = 8;
        sData.byChannels = 3;
        if (!QmCreateCustomSurface(sData, &pSource) || !QmCreateRandomMemPool(60.0, &pMemPool) ||
            !QmCreateSurfacePool(pMemPool, &pPool))
            std::abort();
    }
    ~Setup()
    {
        QmSafeRelease(&pSource);
        QmSafeRelease(&pPool);
        QmSafeRelease(&pMemPool);
    }

    cv::Mat mSource;
    WarpMap sMap;
    IQmSurface* pSource = nullptr;
    IQmRandomMemBlockPool* pMemPool = nullptr;
    IQmSurfacePool* pPool = nullptr;
};

Setup& Shared()
{
    static Setup s_setup;
    return s_setup;
}

void BM_MapImageRoi(benchmark::State& state)
{
    Setup& sSetup = Shared();
    const SQmKPROIRect sRoi{0, c_nWidth, 0, c_nHeight};
    for (auto _ : state) {
        IQmSurface* pResult = nullptr;
        QmMatrixUtils::MapImageRoi(1, sSetup.pSource, sRoi, sRoi, &sSetup.sMap, sSetup.pPool, &pResult);
        if (pResult == nullptr)
            std::abort();
        benchmark::DoNotOptimize(pResult);
        pResult->Release();
    }
}

void BM_BareRemap(benchmark::State& state)
{
    Setup& sSetup = Shared();
    cv::Mat mResult(c_nHeight, c_nWidth, CV_8UC3);
    const cv::Mat mX = sSetup.sMap.X();
    const cv::Mat mY = sSetup.sMap.Y();
    for (auto _ : state) {
        cv::remap(sSetup.mSource, mResult, mX, mY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(mResult.data);
    }
}

BENCHMARK(BM_MapImageRoi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareRemap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
