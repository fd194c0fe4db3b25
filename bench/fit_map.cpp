// Cost of condensing a camera-sized point map into per-row fit polynomials.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QmMatrixUtils.h"

namespace {

constexpr unsigned int c_nWidth = 1280;
constexpr unsigned int c_nHeight = 1024;

// Column-ordered fixed-point records of a gently curved map, with a missing
// value every 97 records so that some rows take their own fit.
std::vector<uint32_t> ColumnOrderedMap()
{
    std::vector<uint32_t> vWords(2 * c_nWidth * c_nHeight);
    for (unsigned int c = 0; c < c_nWidth; ++c) {
        for (unsigned int r = 0; r < c_nHeight; ++r) {
            const size_t n = c * c_nHeight + r;
            const double dX = c + 3.0 * std::sin(r * 0.01) + 1e-6 * c * c;
            const double dY = r + 2.0 * std::cos(c * 0.01);
            vWords[2 * n] = n % 97 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::lround(dX * 1024.0));
            vWords[2 * n + 1] = static_cast<uint32_t>(std::lround(dY * 1024.0));
        }
    }
    return vWords;
}

void BM_CreateFitMapData(benchmark::State& state)
{
    const std::vector<uint32_t> vSource = ColumnOrderedMap();
    std::vector<unsigned char> vPackage(c_nHeight * 64);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint32_t> vWords = vSource; // the call rewrites its input
        state.ResumeTiming();
        if (!QmMatrixUtils::CreateFitMapData(reinterpret_cast<unsigned char*>(vWords.data()),
                                             static_cast<unsigned int>(vWords.size() * sizeof(uint32_t)),
                                             {c_nWidth, c_nHeight}, vPackage.data(),
                                             static_cast<unsigned int>(vPackage.size())))
            std::abort();
        benchmark::DoNotOptimize(vPackage.data());
    }
}

BENCHMARK(BM_CreateFitMapData)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
