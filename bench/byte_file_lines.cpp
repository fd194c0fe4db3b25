// Line reading through the byte file, which every text format uses, beside
// fgets over the same text: 1,000,000 lines of about 40 characters from the
// page cache (tmpfs where there is one; QM_BENCH_DIR chooses the folder).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CQmBasicFile.h"

namespace {

constexpr int c_nLines = 1000000;

// The first call writes the text and later calls return the same path, since the lambda runs just
// once to initialise the static. The process id in the name keeps simultaneous runs apart.
const std::string& TextPath()
{
    static const std::string s_szPath = [] {
        const char* szDir = std::getenv("QM_BENCH_DIR");
        const std::string szFolder = szDir != nullptr ? szDir : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        const std::string szPath = szFolder + "/qm_bench_lines_" + std::to_string(getpid()) + ".txt";
        FILE* pFile = std::fopen(szPath.c_str(), "w");
        // For i = 2 the line is "2.125 -2.5 6.0625 34"; the last one, with 43 characters including
        // its newline, is the longest.
        for (int i = 0; i < c_nLines; ++i)
            std::fprintf(pFile, "%d.125 %d.5 %d.0625 %u\n", i, -i, i * 3, 0x11u * i);
        std::fclose(pFile);
        return szPath;
    }();
    return s_szPath;
}

// Expects the bytes of a single pass over the text, because it multiplies them by the iteration
// count itself.
void SetCounters(benchmark::State& state, size_t nBytes)
{
    state.SetItemsProcessed(state.iterations() * c_nLines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nBytes));
}

void BM_Fgets(benchmark::State& state)
{
    size_t nBytes = 0;
    for (auto _ : state) {
        FILE* pFile = std::fopen(TextPath().c_str(), "r");
        // Longer than the longest line, so each successful fgets is one whole line and nLines
        // counts lines, not fragments.
        char szLine[256];
        int nLines = 0;
        nBytes = 0;
        while (std::fgets(szLine, sizeof(szLine), pFile) != nullptr) {
            ++nLines;
            nBytes += std::char_traits<char>::length(szLine);
        }
        std::fclose(pFile);
        benchmark::DoNotOptimize(nLines);
    }
    SetCounters(state, nBytes);
}

void BM_BasicFileReadLine(benchmark::State& state)
{
    size_t nBytes = 0;
    for (auto _ : state) {
        // Attach and Detach fall inside the timing, as fopen and fclose do in BM_Fgets.
        CQmBasicFile sFile;
        sFile.Attach(TextPath().c_str(), keFileAttach_Read, keBasicFileMode_Text);
        char szLine[256];
        unsigned int nCount = 0;
        int nLines = 0;
        nBytes = 0;
        while (sFile.ReadLine(szLine, sizeof(szLine), &nCount) == 0) {
            ++nLines;
            nBytes += nCount;
        }
        sFile.Detach();
        // The loop above ends on any nonzero result, so only the count tells a full read from one
        // that stopped early.
        if (nLines != c_nLines)
            state.SkipWithError("the text did not read back whole");
    }
    SetCounters(state, nBytes);
}

BENCHMARK(BM_Fgets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BasicFileReadLine)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter left out both benchmarks, this call first writes the text, then removes it.
    std::remove(TextPath().c_str());
    return 0;
}
