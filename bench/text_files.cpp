// Writing and reading 1,000,000 coloured points with image positions (1000
// lines of 1000) through each text format, beside snprintf and strtod of the
// same numbers in the same text through stdio. Target: 0.8 times their speed.
//
// Run: bench_text_files [--benchmark_...]; QM_BENCH_DIR chooses the folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "IQmLaserFile.h"
#include "QmBenchSupport.h"
#include "SQmKPImagePositions.h"
#include "SQmKPPointRecords.h"
#include "kernel/QmUniqueRef.h"

namespace {

constexpr int c_nLines = 1000;
constexpr int c_nLinePoints = 1000;
constexpr int c_nPoints = c_nLines * c_nLinePoints;

struct SQmBenchLine
{
    // Both vectors get their full 1000 elements here and are not resized afterwards, because sLine
    // keeps raw pointers into their storage. A copy of this struct would still point into the
    // vectors of the object it was copied from.
    std::vector<SQmKPPointXYZRGBA> aPoints = std::vector<SQmKPPointXYZRGBA>(c_nLinePoints);
    std::vector<SQmKP2DLRPoint> a2D = std::vector<SQmKP2DLRPoint>(c_nLinePoints);
    SQmLaserLineData sLine{};

    SQmBenchLine()
    {
        // Point 0 is (-20, 1.5, 200) and point 999 is about (29.95, 1.5, 209.99), so the numbers
        // vary in sign and digits along the line. The colour grows by one per point, and the right
        // image position lies 7 pixels beside the left one in the same row.
        for (int i = 0; i < c_nLinePoints; ++i) {
            aPoints[i] = {0.05f * i - 20.0f, 1.5f, 200.0f + 0.01f * i, 0x00804020u + static_cast<unsigned int>(i)};
            a2D[i] = {{i, 100}, {i + 7, 100}};
        }
        sLine.p3DPoint = reinterpret_cast<unsigned char*>(aPoints.data());
        sLine.p2DPoint = reinterpret_cast<unsigned char*>(a2D.data());
        sLine.nPointCount = c_nLinePoints;
    }
};

void SetCounters(benchmark::State& state)
{
    // The iteration count is a 64-bit integer, so the product is computed in 64 bits; as an int it
    // would overflow from 2148 iterations on.
    state.SetItemsProcessed(state.iterations() * c_nPoints);
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * c_nPoints, benchmark::Counter::kIsRate);
}

bool WriteThroughLibrary(EQmLaserFileType eType, const std::string& szPath, const SQmBenchLine& sData)
{
    // Creating and attaching the file happens inside the timed loop of BM_Write, just as
    // WriteWithSnprintf opens and closes its own file there.
    QmUniqueRef<IQmLaserFile> pFile;
    if (!QmCreateLaserFile(eType, pFile.Put()) ||
        pFile->Attach(szPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Write) != 0)
        return false;
    // The same 1000-point line is written 1000 times. The first line that is refused ends the run
    // with false, which BM_Write reports as an error.
    for (int nLine = 0; nLine < c_nLines; ++nLine)
        if (pFile->WriteLaserLine(sData.sLine) != 0)
            return false;
    return true;
}

// The same numbers in the same text, formatted by snprintf.
int FormatPoint(EQmLaserFileType eType, char* szText, size_t nSize, const SQmKPPointXYZRGBA& sPoint,
                const SQmKP2DLRPoint& sPosition)
{
    // Pure text has no image positions and prints the colour as one decimal number: 0x00804020
    // becomes 8405024, so point 0 reads "-20.000000, 1.500000, 200.000000, 8405024".
    if (eType == keLaserFileType_PureTxt)
        return std::snprintf(szText, nSize, "%f, %f, %f, %u\n", sPoint.x, sPoint.y, sPoint.z, sPoint.nRGBA);
    // The colour is read byte by byte in memory order, which on a little-endian machine starts at
    // the low byte: 0x00804020 gives 32, 64 and 128, printed as 0.125490, 0.250980 and 0.501961.
    // The fourth byte is not printed.
    const unsigned char* pColour = reinterpret_cast<const unsigned char*>(&sPoint.nRGBA);
    return std::snprintf(szText, nSize, "{ %f, %f, %f, %f, %f, %f }-{ %d, %d }-{ %d, %d }\n", sPoint.x, sPoint.y,
                         sPoint.z, pColour[0] / 255.0, pColour[1] / 255.0, pColour[2] / 255.0, sPosition.sLeftPoint.x,
                         sPosition.sLeftPoint.y, sPosition.sRightPoint.x, sPosition.sRightPoint.y);
}

bool WriteWithSnprintf(EQmLaserFileType eType, const std::string& szPath, const SQmBenchLine& sData)
{
    FILE* pFile = std::fopen(szPath.c_str(), "w");
    if (pFile == nullptr)
        return false;
    char szText[256];
    bool bWritten = true;
    for (int nLine = 0; nLine < c_nLines; ++nLine)
        for (int i = 0; i < c_nLinePoints; ++i) {
            const int nLength = FormatPoint(eType, szText, sizeof(szText), sData.aPoints[i], sData.a2D[i]);
            // Once a write fails, the && skips further writes, while the formatting runs on to the
            // end; the failure stays recorded in bWritten.
            bWritten =
                bWritten && std::fwrite(szText, 1, static_cast<size_t>(nLength), pFile) == static_cast<size_t>(nLength);
        }
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, since stdio may hold the last buffered bytes until then and only meet a full disk here.
    return std::fclose(pFile) == 0 && bWritten;
}

void BM_Write(benchmark::State& state, EQmLaserFileType eType, bool bLibrary)
{
    // The line and the path are prepared before the loop, so that only the writing is timed. Each
    // iteration writes to the same path, and the file is removed after the last one.
    const SQmBenchLine sData;
    const std::string szPath = QmBenchPath("text_write");
    for (auto _ : state)
        if (!(bLibrary ? WriteThroughLibrary(eType, szPath, sData) : WriteWithSnprintf(eType, szPath, sData)))
            state.SkipWithError("the file could not be written");
    SetCounters(state);
    std::remove(szPath.c_str());
}

int ReadThroughLibrary(EQmLaserFileType eType, const std::string& szPath)
{
    QmUniqueRef<IQmLaserFile> pFile;
    // A file that cannot be opened gives 0 points, which BM_Read tells apart from a whole read by
    // comparing with c_nPoints.
    if (!QmCreateLaserFile(eType, pFile.Put()) ||
        pFile->Attach(szPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Read) != 0)
        return 0;
    int nPoints = 0;
    int nValid = 0;
    // A null line ends the file. The points are counted from nPointCount of each line; nValid is
    // only there because the call asks for it.
    while (const SQmLaserLineData* pLine = pFile->ReadLaserLine(nValid)) {
        benchmark::DoNotOptimize(pLine->p3DPoint);
        nPoints += pLine->nPointCount;
    }
    return nPoints;
}

// Every number of every point line, parsed by strtod.
int ReadWithStrtod(const std::string& szPath)
{
    FILE* pFile = std::fopen(szPath.c_str(), "r");
    if (pFile == nullptr)
        return 0;
    // Each point line has to fit into this buffer with its newline. fgets would return a longer
    // one in pieces, and each piece holding a comma would count as a point of its own.
    char szLine[256];
    int nPoints = 0;
    double dSum = 0;
    while (std::fgets(szLine, sizeof(szLine), pFile) != nullptr) {
        if (std::strchr(szLine, ',') == nullptr)
            continue; // a header line
        // strcspn jumps to the next character that could start a number, or to the terminating
        // NUL, which ends the loop. In "}-{ 7, 100 }" it stops at the minus first; strtod converts
        // nothing there and leaves pEnd at p, so p moves on by one and next stops at the 7.
        // Without that step the loop would hang on the minus.
        for (char* p = szLine; *(p += std::strcspn(p, "+-.0123456789")) != '\0';) {
            char* pEnd = p;
            dSum += std::strtod(p, &pEnd);
            p = pEnd != p ? pEnd : p + 1; // a sign that starts no number
        }
        ++nPoints;
    }
    std::fclose(pFile);
    // The sum has no other use; handing it to DoNotOptimize keeps the compiler from dropping the
    // parsing whose time is measured.
    benchmark::DoNotOptimize(dSum);
    return nPoints;
}

void BM_Read(benchmark::State& state, EQmLaserFileType eType, bool bLibrary)
{
    const SQmBenchLine sData;
    const std::string szPath = QmBenchPath("text_read");
    // The library writes the file for both readers, so ReadThroughLibrary and ReadWithStrtod parse
    // the same bytes. This happens before the loop and is not timed.
    if (!WriteThroughLibrary(eType, szPath, sData)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    // Comparing the count with 1,000,000 keeps a reader that stops early or skips lines from
    // passing as a fast one.
    for (auto _ : state)
        if ((bLibrary ? ReadThroughLibrary(eType, szPath) : ReadWithStrtod(szPath)) != c_nPoints)
            state.SkipWithError("the file did not read back whole");
    SetCounters(state);
    std::remove(szPath.c_str());
}

BENCHMARK_CAPTURE(BM_Write, LaserTxt, keLaserFileType_LaserTxt, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Write, LaserTxtSnprintf, keLaserFileType_LaserTxt, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, LaserTxt, keLaserFileType_LaserTxt, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, LaserTxtStrtod, keLaserFileType_LaserTxt, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Write, PureTxt, keLaserFileType_PureTxt, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Write, PureTxtSnprintf, keLaserFileType_PureTxt, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, PureTxt, keLaserFileType_PureTxt, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read, PureTxtStrtod, keLaserFileType_PureTxt, false)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Each entry names a label, the library's benchmark and its stdio counterpart. The names are
    // the ones Google Benchmark builds from the registrations above: function, capture name, then
    // "real_time" from UseRealTime. Renaming a capture or dropping UseRealTime there has to be
    // followed here.
    return QmRunBenchmarks(argc, argv,
                           {{"laser text write", "BM_Write/LaserTxt/real_time", "BM_Write/LaserTxtSnprintf/real_time"},
                            {"laser text read", "BM_Read/LaserTxt/real_time", "BM_Read/LaserTxtStrtod/real_time"},
                            {"pure text write", "BM_Write/PureTxt/real_time", "BM_Write/PureTxtSnprintf/real_time"},
                            {"pure text read", "BM_Read/PureTxt/real_time", "BM_Read/PureTxtStrtod/real_time"}},
                           0.8);
}
