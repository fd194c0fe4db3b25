// TIFF depth maps: Save and Load of a 1000 x 1000 map, beside fwrite and fread
// of the same bytes. Target: at least 0.8 times the plain calls' MB/s, timed by
// the wall clock since writes wait on the page cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "CQmTiffImage.h"

namespace {

constexpr unsigned int c_nSide = 1000;
// The size_t operand comes first so that the whole product is computed in size_t.
constexpr size_t c_nBytes = size_t{c_nSide} * c_nSide * sizeof(SQmKP3DPointF);

std::string ScratchPath(const char* pName)
{
    // The process id keeps two runs at the same time from writing each other's files: process 4321
    // saves to /tmp/qm_bench_4321_save.tif.
    return "/tmp/qm_bench_" + std::to_string(::getpid()) + "_" + pName;
}

template <typename TPoint>
std::vector<TPoint> Map()
{
    std::vector<TPoint> vPoints(size_t{c_nSide} * c_nSide);
    for (size_t i = 0; i < vPoints.size(); ++i) {
        // x is the column and y the row of a row-by-row map. z repeats every 977 points, not every
        // 1000, so each row starts 23 further into the cycle than the one before: point 1234 is
        // (234, 1, 257).
        vPoints[i].x = static_cast<float>(i % c_nSide);
        vPoints[i].y = static_cast<float>(i / c_nSide);
        vPoints[i].z = static_cast<float>(i % 977);
    }
    return vPoints;
}

// Layout 1 is written as it lies; layout 2 (the cloud-point map's cells) is converted.
template <typename TPoint, EQmResultDataType eType>
void BM_TiffSave(benchmark::State& state)
{
    // TPoint and eType have to describe the same layout, as Save gets the points by address and
    // learns their type from eType. The map is built before the loop and the CQmTiffImage is
    // reused by all iterations.
    std::vector<TPoint> vPoints = Map<TPoint>();
    const std::string strPath = ScratchPath("save.tif");
    CQmTiffImage sTiff;
    for (auto _ : state)
        if (!sTiff.Save(strPath.c_str(), c_nSide, c_nSide, eType, vPoints.data()))
            state.SkipWithError("Save failed");
    // c_nBytes is counted in SQmKP3DPointF cells for both layouts, so equal MB/s here means equal
    // maps per second, whatever the size of TPoint.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c_nBytes));
    std::remove(strPath.c_str());
}

void BM_Fwrite(benchmark::State& state)
{
    std::vector<SQmKP3DPointF> vPoints = Map<SQmKP3DPointF>();
    const std::string strPath = ScratchPath("fwrite.bin");
    for (auto _ : state) {
        // Opening and closing belong to the timed work, as Save and Load also start from a path in
        // each iteration.
        FILE* pFile = std::fopen(strPath.c_str(), "wb");
        if (pFile == nullptr || std::fwrite(vPoints.data(), 1, c_nBytes, pFile) != c_nBytes)
            state.SkipWithError("fwrite failed");
        if (pFile != nullptr)
            std::fclose(pFile);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c_nBytes));
    std::remove(strPath.c_str());
}

void BM_TiffLoad(benchmark::State& state)
{
    std::vector<SQmKP3DPointF> vPoints = Map<SQmKP3DPointF>();
    const std::string strPath = ScratchPath("load.tif");
    CQmTiffImage sTiff;
    // One Save before the loop provides the file. Load then writes into the same vector, which has
    // room for exactly the c_nSide x c_nSide points saved from it.
    sTiff.Save(strPath.c_str(), c_nSide, c_nSide, keResultDataType_3DPointF, vPoints.data());
    unsigned int nWidth = 0;
    unsigned int nHeight = 0;
    unsigned int nCount = 0;
    for (auto _ : state)
        if (!sTiff.Load(strPath.c_str(), nWidth, nHeight, vPoints.data(), &nCount))
            state.SkipWithError("Load failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c_nBytes));
    std::remove(strPath.c_str());
}

void BM_Fread(benchmark::State& state)
{
    std::vector<SQmKP3DPointF> vPoints = Map<SQmKP3DPointF>();
    const std::string strPath = ScratchPath("fread.bin");
    FILE* pOut = std::fopen(strPath.c_str(), "wb");
    // A failed setup is not reported here but shows up in the loop, where fopen or a short fread
    // then raises the error.
    if (pOut != nullptr) {
        std::fwrite(vPoints.data(), 1, c_nBytes, pOut);
        std::fclose(pOut);
    }
    for (auto _ : state) {
        FILE* pFile = std::fopen(strPath.c_str(), "rb");
        if (pFile == nullptr || std::fread(vPoints.data(), 1, c_nBytes, pFile) != c_nBytes)
            state.SkipWithError("fread failed");
        if (pFile != nullptr)
            std::fclose(pFile);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c_nBytes));
    std::remove(strPath.c_str());
}

} // namespace

BENCHMARK_TEMPLATE(BM_TiffSave, SQmKP3DPointF, keResultDataType_3DPointF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TiffSave, SQmKPPointXYZ, keResultDataType_PointXYZ)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
