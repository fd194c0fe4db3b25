// Writing and reading a recording of 20,000 lines of 2048 layout-1 points
// through the binary laser-line file, beside a plain fwrite/fread of the same
// bytes in the same pieces. The files live in the page cache (tmpfs where
// there is one), so the figures measure the library rather than a disk.
//
// Run: bench_laser_file [--benchmark_...]; QM_BENCH_DIR chooses the folder.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CQmBinaryLaserFile.h"
#include "QmBenchSupport.h"
#include "QmSafeRelease.h"
#include "SQmKPImagePositions.h"
#include "SQmKPPointRecords.h"

namespace {

constexpr int c_nLines = 20000;
constexpr int c_nPoints = 2048;
constexpr size_t c_nPointBytes = c_nPoints * sizeof(SQmKP3DPointF);
constexpr size_t c_n2DBytes = c_nPoints * sizeof(SQmKP2DLRPoint);
// Per line: the 44-byte record head, two has-array bytes and the arrays.
constexpr size_t c_nRecordBytes = 44 + 1 + c_nPointBytes + 1 + c_n2DBytes;
// The 44-byte head and the first has-array byte, which WritePlain writes as one piece; the second
// has-array byte goes out by itself between the two arrays.
constexpr size_t c_nRecordHeadBytes = 45;

// One line of test data, written over and over. sLine points into the vectors of the same object,
// so a copy would still point at the arrays of the original; pass it by reference.
struct SQmBenchLine
{
    std::vector<SQmKP3DPointF> aPoints = std::vector<SQmKP3DPointF>(c_nPoints);
    std::vector<SQmKP2DLRPoint> a2D = std::vector<SQmKP2DLRPoint>(c_nPoints);
    SQmLaserLineData sLine{};

    SQmBenchLine()
    {
        // Point 2, for example, is (0.1, 1.5, 200.02) with the pixel pair (2, 100) and (9, 100).
        for (int i = 0; i < c_nPoints; ++i) {
            aPoints[i] = {0.05f * i, 1.5f, 200.0f + 0.01f * i};
            a2D[i] = {{i, 100}, {i + 7, 100}};
        }
        // These pointers hold only while the vectors are not resized.
        sLine.p3DPoint = reinterpret_cast<unsigned char*>(aPoints.data());
        sLine.p2DPoint = reinterpret_cast<unsigned char*>(a2D.data());
        sLine.nPointCount = c_nPoints;
    }
};

void SetCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * c_nLines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c_nLines * c_nRecordBytes);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * c_nLines, benchmark::Counter::kIsRate);
}

// Both writers answer whether every byte was accepted, so that a figure is
// never reported for a file that could not be written.
bool WriteLaserFile(const std::string& szPath, SQmBenchLine& sData)
{
    IQmLaserFile* pFile = nullptr;
    if (!CQmBinaryLaserFile::CreateInstance(&pFile))
        return false;
    // The first call that does not return 0 clears bWritten, which ends the loop and becomes the
    // result.
    bool bWritten = pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Write) == 0;
    for (int nLine = 0; bWritten && nLine < c_nLines; ++nLine) {
        // The time stamp is the only thing that changes from line to line, which is why sData
        // cannot be const here.
        sData.sLine.nTimeStamp = static_cast<unsigned long long>(nLine);
        bWritten = pFile->WriteLaserLine(sData.sLine) == 0;
    }
    QmSafeRelease(&pFile);
    return bWritten;
}

bool WritePlain(const std::string& szPath, const SQmBenchLine& sData)
{
    FILE* pFile = std::fopen(szPath.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    unsigned char aHead[c_nRecordHeadBytes] = {};
    const unsigned char byPresent = 1;
    size_t nWritten = 0;
    for (int nLine = 0; nLine < c_nLines; ++nLine) {
        aHead[32] = static_cast<unsigned char>(nLine);
        nWritten += std::fwrite(aHead, 1, sizeof(aHead), pFile);
        nWritten += std::fwrite(sData.aPoints.data(), 1, c_nPointBytes, pFile);
        nWritten += std::fwrite(&byPresent, 1, 1, pFile);
        nWritten += std::fwrite(sData.a2D.data(), 1, c_n2DBytes, pFile);
    }
    // fclose comes first because it flushes what is still buffered, and a full disk may show only
    // there. The byte total then catches any short fwrite.
    return std::fclose(pFile) == 0 && nWritten == c_nLines * c_nRecordBytes;
}

void BM_PlainWrite(benchmark::State& state)
{
    const SQmBenchLine sData;
    const std::string szPath = QmBenchPath("plain");
    for (auto _ : state)
        if (!WritePlain(szPath, sData))
            state.SkipWithError("the plain file could not be written");
    SetCounters(state);
    std::remove(szPath.c_str());
}

void BM_LaserFileWrite(benchmark::State& state)
{
    SQmBenchLine sData;
    const std::string szPath = QmBenchPath("laser");
    for (auto _ : state)
        if (!WriteLaserFile(szPath, sData))
            state.SkipWithError("the laser file could not be written");
    SetCounters(state);
    std::remove(szPath.c_str());
}

void BM_PlainRead(benchmark::State& state)
{
    const SQmBenchLine sData;
    const std::string szPath = QmBenchPath("plain");
    if (!WritePlain(szPath, sData)) {
        state.SkipWithError("the plain file could not be written");
        return;
    }
    std::vector<unsigned char> aPoints(c_nPointBytes);
    std::vector<unsigned char> a2D(c_n2DBytes);
    unsigned char aHead[c_nRecordHeadBytes];
    unsigned char byPresent = 0;
    for (auto _ : state) {
        FILE* pFile = std::fopen(szPath.c_str(), "rb");
        size_t nRead = 0;
        for (int nLine = 0; nLine < c_nLines; ++nLine) {
            nRead += std::fread(aHead, 1, sizeof(aHead), pFile);
            nRead += std::fread(aPoints.data(), 1, c_nPointBytes, pFile);
            nRead += std::fread(&byPresent, 1, 1, pFile);
            nRead += std::fread(a2D.data(), 1, c_n2DBytes, pFile);
        }
        std::fclose(pFile);
        benchmark::DoNotOptimize(nRead);
        benchmark::DoNotOptimize(aPoints.data());
    }
    SetCounters(state);
    std::remove(szPath.c_str());
}

void BM_LaserFileRead(benchmark::State& state)
{
    SQmBenchLine sData;
    const std::string szPath = QmBenchPath("laser");
    if (!WriteLaserFile(szPath, sData)) {
        state.SkipWithError("the laser file could not be written");
        return;
    }
    for (auto _ : state) {
        IQmLaserFile* pFile = nullptr;
        CQmBinaryLaserFile::CreateInstance(&pFile);
        pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read);
        int nValid = 0;
        int nLines = 0;
        while (const SQmLaserLineData* pLine = pFile->ReadLaserLine(nValid)) {
            benchmark::DoNotOptimize(pLine->p3DPoint);
            ++nLines;
        }
        QmSafeRelease(&pFile);
        if (nLines != c_nLines)
            state.SkipWithError("the file did not read back whole");
    }
    SetCounters(state);
    std::remove(szPath.c_str());
}

// MinTime and UseRealTime become part of the reported name, as "/min_time:2.000/real_time".
// CQmRatioReporter looks the results up by that full name, so a change here must be repeated in
// Finalize, or the ratio is silently left out.
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LaserFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LaserFileRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return QmRunBenchmarks(argc, argv,
                           {{"binary laser file write", "BM_LaserFileWrite/min_time:2.000/real_time",
                             "BM_PlainWrite/min_time:2.000/real_time"},
                            {"binary laser file read", "BM_LaserFileRead/min_time:2.000/real_time",
                             "BM_PlainRead/min_time:2.000/real_time"}},
                           0.8);
}
