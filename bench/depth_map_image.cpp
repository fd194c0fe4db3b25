// GenerateDepthMapImage on whole point arrays, beside a plain loop that finds
// the x and y range and bins the same points into the same buffer with the
// same level rule. Target: the generator within 1.2 times the loop's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "QmErrorCodes.h"
#include "QmImageUtils.h"

namespace {

constexpr float c_fZMax = 100.0f;

// Points scattered over a 2000 x 1000 unit field, depths within the fixed range.
const std::vector<SQmKP3DPointF>& Points(size_t nCount)
{
    static std::vector<SQmKP3DPointF> s_vPoints;
    if (s_vPoints.size() != nCount) {
        std::mt19937 sRandom(11);
        std::uniform_real_distribution<float> sX(0.0f, 2000.0f), sY(0.0f, 1000.0f), sZ(0.0f, c_fZMax);
        s_vPoints.resize(nCount);
        for (SQmKP3DPointF& sPoint : s_vPoints)
            sPoint = {sX(sRandom), sY(sRandom), sZ(sRandom)};
    }
    return s_vPoints;
}

SQmDepthMapImgCtlPara Para(int nBitDepth)
{
    SQmDepthMapImgCtlPara sPara;
    sPara.nMode = 1;
    sPara.nBitDepth = nBitDepth;
    sPara.fZStep = 0.01f;
    sPara.fXYStep = 1.0f;
    sPara.fZMin = 0.0f;
    sPara.fZMax = c_fZMax;
    return sPara;
}

void SetPerPoint(benchmark::State& state, size_t nCount)
{
    state.counters["time_per_point"] = benchmark::Counter(
        static_cast<double>(nCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GenerateDepthMapImage(benchmark::State& state)
{
    const size_t nCount = static_cast<size_t>(state.range(0));
    const int nBitDepth = static_cast<int>(state.range(1));
    std::vector<SQmKP3DPointF> vPoints = Points(nCount);
    SQmDepthMapImgCtlPara sPara = Para(nBitDepth);
    unsigned int nWidth = 0;
    unsigned int nHeight = 0;
    QmImageUtils::GetDepthMapImageSize(keResultDataType_3DPointF, vPoints.data(), static_cast<unsigned int>(nCount),
                                       &sPara, nWidth, nHeight);
    std::vector<unsigned char> vBuffer(size_t{nWidth} * nHeight * (nBitDepth / 8));
    SQmKPImageData sImage;
    sImage.pData = vBuffer.data();
    for (auto _ : state) {
        const int nResult = QmImageUtils::GenerateDepthMapImage(keResultDataType_3DPointF, vPoints.data(),
                                                                static_cast<unsigned int>(nCount), &sPara, &sImage);
        if (nResult != keErrSuccess)
            state.SkipWithError("GenerateDepthMapImage failed");
        benchmark::DoNotOptimize(vBuffer.data());
    }
    SetPerPoint(state, nCount);
}

template <typename TPixel>
void _PlainBinning(const std::vector<SQmKP3DPointF>& vPoints, const SQmDepthMapImgCtlPara& sPara, TPixel* pPixels)
{
    float fMinX = vPoints[0].x, fMaxX = fMinX, fMinY = vPoints[0].y, fMaxY = fMinY;
    for (const SQmKP3DPointF& sPoint : vPoints) {
        fMinX = std::min(fMinX, sPoint.x);
        fMaxX = std::max(fMaxX, sPoint.x);
        fMinY = std::min(fMinY, sPoint.y);
        fMaxY = std::max(fMaxY, sPoint.y);
    }
    const size_t nWidth = static_cast<size_t>(fMaxX - fMinX + 1.0f);
    const size_t nHeight = static_cast<size_t>(fMaxY - fMinY + 1.0f);
    std::memset(pPixels, 0, nWidth * nHeight * sizeof(TPixel));
    const double dZScale = 1.0 / sPara.fZStep;
    const double dLo = sPara.fZMin * dZScale;
    const double dHi = sPara.fZMax * dZScale;
    const double dTop = sizeof(TPixel) == 1 ? 255.0 : 65535.0;
    const double dFactor = (dTop + 1.0) / (dHi - dLo);
    for (const SQmKP3DPointF& sPoint : vPoints) {
        const size_t nColumn = std::min(nWidth - 1, static_cast<size_t>(sPoint.x - fMinX + 0.5));
        const size_t nRow = std::min(nHeight - 1, static_cast<size_t>(sPoint.y - fMinY + 0.5));
        const double dLevel = (std::clamp(sPoint.z * dZScale, dLo, dHi) - dLo) * dFactor + 0.5;
        pPixels[nRow * nWidth + nColumn] = static_cast<TPixel>(std::min(dLevel, dTop));
    }
}

void BM_PlainBinningLoop(benchmark::State& state)
{
    const size_t nCount = static_cast<size_t>(state.range(0));
    const int nBitDepth = static_cast<int>(state.range(1));
    const std::vector<SQmKP3DPointF>& vPoints = Points(nCount);
    const SQmDepthMapImgCtlPara sPara = Para(nBitDepth);
    std::vector<unsigned char> vBuffer(size_t{2001} * 1001 * 2);
    for (auto _ : state) {
        if (nBitDepth == 8)
            _PlainBinning(vPoints, sPara, vBuffer.data());
        else
            _PlainBinning(vPoints, sPara, reinterpret_cast<uint16_t*>(vBuffer.data()));
        benchmark::DoNotOptimize(vBuffer.data());
    }
    SetPerPoint(state, nCount);
}

void Sizes(benchmark::internal::Benchmark* pBench)
{
    for (int64_t nCount : {1000000, 10000000})
        for (int64_t nBitDepth : {8, 16})
            pBench->Args({nCount, nBitDepth});
    pBench->ArgNames({"points", "bits"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_GenerateDepthMapImage)->Apply(Sizes);
BENCHMARK(BM_PlainBinningLoop)->Apply(Sizes);
BENCHMARK_MAIN();
