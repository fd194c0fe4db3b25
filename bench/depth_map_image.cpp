// GenerateDepthMapImage on whole point arrays, beside a plain loop that draws
// the same pixels into the same buffer. Target: the generator within 1.2 times
// the loop's time.
//
// The two are timed in the same benchmark, alternately and in turns of
// changing order, so that a load which comes and goes on the machine falls on
// both; the figures are medians over the turns. Before timing, the loop's
// pixels are compared with the generator's: a loop that drew other pixels
// would be doing other work.
//
// The loop does what the generator must do for these parameters (z range
// fixed by the caller, so no z range is scanned): a pass for the x and y range
// over the points whose x and y are finite, then a pass that leaves out
// invalid points and bins the rest with the generator's cell and level rules,
// in double as they are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

bool Generate(std::vector<SQmKP3DPointF>& vPoints, SQmDepthMapImgCtlPara& sPara, std::vector<unsigned char>& vBuffer)
{
    SQmKPImageData sImage;
    sImage.pData = vBuffer.data();
    sImage.nDataSize = static_cast<unsigned int>(vBuffer.size());
    return QmImageUtils::GenerateDepthMapImage(keResultDataType_3DPointF, vPoints.data(),
                                               static_cast<unsigned int>(vPoints.size()), &sPara,
                                               &sImage) == keErrSuccess;
}

// The plain loop, for an x/y step of 1 and no border.
template <typename TPixel>
void PlainBinning(const std::vector<SQmKP3DPointF>& vPoints, const SQmDepthMapImgCtlPara& sPara, TPixel* pPixels)
{
    double dMinX = INFINITY, dMaxX = -INFINITY, dMinY = INFINITY, dMaxY = -INFINITY;
    for (const SQmKP3DPointF& sPoint : vPoints) {
        if (!std::isfinite(sPoint.x) || !std::isfinite(sPoint.y))
            continue;
        dMinX = std::min<double>(dMinX, sPoint.x);
        dMaxX = std::max<double>(dMaxX, sPoint.x);
        dMinY = std::min<double>(dMinY, sPoint.y);
        dMaxY = std::max<double>(dMaxY, sPoint.y);
    }
    const size_t nWidth = static_cast<size_t>(dMaxX - dMinX + 1.0);
    const size_t nHeight = static_cast<size_t>(dMaxY - dMinY + 1.0);
    std::memset(pPixels, 0, nWidth * nHeight * sizeof(TPixel));
    const double dZScale = 1.0f / sPara.fZStep;
    const double dLo = sPara.fZMin * dZScale;
    const double dHi = sPara.fZMax * dZScale;
    constexpr bool c_b8Bit = sizeof(TPixel) == 1;
    constexpr int64_t c_nTop = c_b8Bit ? 255 : 65535;
    const double dFactor = (c_nTop + 1.0) / (dHi - dLo);
    for (const SQmKP3DPointF& sPoint : vPoints) {
        if (!(sPoint.z > -1000.0f) || !std::isfinite(sPoint.x) || !std::isfinite(sPoint.y))
            continue;
        const size_t nColumn = std::min(nWidth - 1, static_cast<size_t>(sPoint.x - dMinX + 0.5));
        const size_t nRow = std::min(nHeight - 1, static_cast<size_t>(sPoint.y - dMinY + 0.5));
        // 16 bits normalise the depth's level rounded to a whole one (these
        // depths are far inside int64_t).
        const double dLevel =
            c_b8Bit ? sPoint.z * dZScale : static_cast<double>(static_cast<int64_t>(sPoint.z * dZScale + 0.5));
        const int64_t nLevel = static_cast<int64_t>((std::clamp(dLevel, dLo, dHi) - dLo) * dFactor + 0.5);
        pPixels[nRow * nWidth + nColumn] = static_cast<TPixel>(std::min(nLevel, c_nTop));
    }
}

void Plain(const std::vector<SQmKP3DPointF>& vPoints, const SQmDepthMapImgCtlPara& sPara,
           std::vector<unsigned char>& vBuffer)
{
    if (sPara.nBitDepth == 8)
        PlainBinning(vPoints, sPara, vBuffer.data());
    else
        PlainBinning(vPoints, sPara, reinterpret_cast<uint16_t*>(vBuffer.data()));
}

double Median(std::vector<double> vValues)
{
    std::nth_element(vValues.begin(), vValues.begin() + vValues.size() / 2, vValues.end());
    return vValues[vValues.size() / 2];
}

template <typename TRun>
double Seconds(TRun&& fnRun)
{
    const auto tStart = std::chrono::steady_clock::now();
    fnRun();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

// Counters: generator_ns and loop_ns per point, and ratio, the median of each
// turn's generator time over its loop time.
void BM_DepthMapImageVsLoop(benchmark::State& state)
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
    std::vector<unsigned char> vPlainBuffer(vBuffer.size());
    if (!Generate(vPoints, sPara, vBuffer)) {
        state.SkipWithError("GenerateDepthMapImage failed");
        return;
    }
    Plain(vPoints, sPara, vPlainBuffer);
    if (vBuffer != vPlainBuffer) {
        state.SkipWithError("the plain loop draws other pixels than the generator");
        return;
    }

    std::vector<double> vGenerator, vLoop, vRatio;
    bool bGeneratorFirst = true;
    for (auto _ : state) {
        const auto fnGenerator = [&] { return Seconds([&] { Generate(vPoints, sPara, vBuffer); }); };
        const auto fnLoop = [&] { return Seconds([&] { Plain(vPoints, sPara, vBuffer); }); };
        const double dGenerator = bGeneratorFirst ? fnGenerator() : 0.0;
        const double dLoop = fnLoop();
        const double dSecond = bGeneratorFirst ? dGenerator : fnGenerator();
        bGeneratorFirst = !bGeneratorFirst;
        benchmark::DoNotOptimize(vBuffer.data());
        vGenerator.push_back(dSecond);
        vLoop.push_back(dLoop);
        vRatio.push_back(dSecond / dLoop);
        state.SetIterationTime(dSecond + dLoop);
    }
    const double dPerPoint = 1e9 / static_cast<double>(nCount);
    state.counters["generator_ns"] = Median(vGenerator) * dPerPoint;
    state.counters["loop_ns"] = Median(vLoop) * dPerPoint;
    state.counters["ratio"] = Median(vRatio);
}

} // namespace

BENCHMARK(BM_DepthMapImageVsLoop)
    ->ArgsProduct({{1000000, 10000000}, {8, 16}})
    ->ArgNames({"points", "bits"})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
