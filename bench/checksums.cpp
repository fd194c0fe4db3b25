// Checksum throughput in bytes per second over 16 MiB of pseudo-random data:
// MD5 in one call, MD5 through the chunked interface in 64 KiB chunks (the
// kit's callers cut their data in multiples of 64 bytes) and CRC-16. For a
// reference, compare with `openssl speed -evp md5` or `md5sum` of a file of
// the same size; the target is 0.8 times that figure.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "MD5.h"
#include "QmVerifyUtils.h"

namespace {

constexpr unsigned int c_nBytes = 16u << 20;
constexpr unsigned int c_nChunk = 64u << 10;

std::vector<unsigned char>& Data()
{
    static std::vector<unsigned char> s_vData = [] {
        std::vector<unsigned char> vData(c_nBytes);
        std::mt19937 rng(3);
        for (unsigned char& by : vData)
            by = static_cast<unsigned char>(rng());
        return vData;
    }();
    return s_vData;
}

void BM_MD5OneShot(benchmark::State& state)
{
    std::vector<unsigned char>& vData = Data();
    for (auto _ : state) {
        MD5 md5(vData.data(), vData.size());
        benchmark::DoNotOptimize(md5.getDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c_nBytes);
}

void BM_MD5Chunked(benchmark::State& state)
{
    std::vector<unsigned char>& vData = Data();
    for (auto _ : state) {
        void* hMD5 = QmVerifyUtils::BeginCalcMD5(c_nBytes);
        for (unsigned int nAt = 0; nAt < c_nBytes; nAt += c_nChunk)
            QmVerifyUtils::CalcMD5(hMD5, vData.data() + nAt, c_nChunk);
        char szDigest[33];
        QmVerifyUtils::EndCalcMD5(hMD5, szDigest);
        benchmark::DoNotOptimize(szDigest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c_nBytes);
}

void BM_CRC16(benchmark::State& state)
{
    std::vector<unsigned char>& vData = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(QmVerifyUtils::CalcCRC16(vData.data(), c_nBytes, 0xFFFF));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c_nBytes);
}

} // namespace

BENCHMARK(BM_MD5OneShot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5Chunked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC16)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
