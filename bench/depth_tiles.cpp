// Throughput of the depth-map tile generator on 2048-point lines, against a
// plain loop with the same memory pattern per point (row and column, one pixel
// write, one grid copy, a tile cleared and swapped at each hand-over) as the
// floor. The generator should reach at least 0.7 times the floor's points/s,
// and allocate nothing after the first line of a run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "IQmPointCloudDepthAftertProcess.h"
#include "QmSafeRelease.h"

namespace {

std::atomic<long long> g_nAllocations{0};

constexpr int c_nPoints = 2048;
constexpr int c_nRingLines = 256;
constexpr float c_fStep = 0.25f;

// Pool queries, counted, on top of the library's random-size pool.
class CountingPool : public IQmRandomMemBlockPool
{
public:
    CountingPool() { QmCreateRandomMemPool(60.0, &m_pIPool); }
    ~CountingPool() override { QmSafeRelease(&m_pIPool); }
    bool QueryBlock(unsigned int nSize, IQmMemBlock** ppBlock) override
    {
        ++m_nQueries;
        return m_pIPool->QueryBlock(nSize, ppBlock);
    }
    bool RecoveryResource(IQmMemBlock* pBlock) override { return m_pIPool->RecoveryResource(pBlock); }
    void FreeUnuseMemory() override { m_pIPool->FreeUnuseMemory(); }
    unsigned int GetMemorySize() override { return m_pIPool->GetMemorySize(); }

    long long m_nQueries = 0;

private:
    IQmRandomMemBlockPool* m_pIPool = nullptr;
};

template <typename TPoint>
TPoint MakePoint(float x, float y, float z)
{
    TPoint sPoint{};
    sPoint.x = x;
    sPoint.y = y;
    sPoint.z = z;
    return sPoint;
}

// A ring of lines one step apart along x, one point per row; the ring moves on
// by its own length (outside the timing) whenever it has been used up.
template <typename TPoint>
class LineRing
{
public:
    LineRing() : m_vPoints(static_cast<size_t>(c_nRingLines) * c_nPoints)
    {
        for (int i = 0; i < c_nRingLines; ++i)
            for (int j = 0; j < c_nPoints; ++j)
                m_vPoints[static_cast<size_t>(i) * c_nPoints + j] =
                    MakePoint<TPoint>(i * c_fStep, (j + 0.5f) * c_fStep, 3.0f + 0.5f * std::sin(0.01f * (i + j)));
    }

    TPoint* Line(int i) { return m_vPoints.data() + static_cast<size_t>(i) * c_nPoints; }

    // The line after the last one handed out.
    TPoint* NextLine(benchmark::State& state)
    {
        if (m_nNext == c_nRingLines) {
            state.PauseTiming();
            for (TPoint& sPoint : m_vPoints)
                sPoint.x += c_nRingLines * c_fStep;
            m_nNext = 0;
            state.ResumeTiming();
        }
        return Line(m_nNext++);
    }

private:
    std::vector<TPoint> m_vPoints;
    int m_nNext = 0;
};

template <typename TPoint>
constexpr EQmResultDataType c_eTypeOf = keResultDataType_3DPointF;
template <>
constexpr EQmResultDataType c_eTypeOf<SQmKPPointXYZ> = keResultDataType_PointXYZ;
template <>
constexpr EQmResultDataType c_eTypeOf<SQmKPPointXYZI> = keResultDataType_PointXYZI;

void SetRates(benchmark::State& state, long long nLines)
{
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(nLines), benchmark::Counter::kIsRate);
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(nLines) * c_nPoints, benchmark::Counter::kIsRate);
}

// Arguments: bit depth, tile width, base-line mode.
template <typename TPoint>
void BM_CloudPointProc(benchmark::State& state)
{
    const int nBitDepth = static_cast<int>(state.range(0));
    const int nTileWidth = static_cast<int>(state.range(1));
    const bool bBaseLine = state.range(2) != 0;

    auto* pPool = new CountingPool();
    IQmPointCloudDepthAftertProcess* pGen = nullptr;
    QmCreatePointCloudDepthAP(pPool, &pGen);
    std::vector<SQmKP3DPosition> vBase;
    for (int j = 0; j <= c_nPoints; ++j)
        vBase.push_back(SQmKP3DPosition{j, {0.0, j * double(c_fStep), 4.0 - 0.001 * j}});
    pGen->SetBaseLine(vBase.data(), static_cast<unsigned int>(vBase.size()));
    SQmDepthMapImgCtlPara sPara;
    sPara.nMode = keDepthZMode_Fixed;
    sPara.nBitDepth = nBitDepth;
    sPara.fXYStep = c_fStep;
    sPara.fZMin = 2.0f;
    sPara.fZMax = 4.0f;
    pGen->SetDepthCtrlParam(sPara);
    pGen->SetImageWidth(static_cast<unsigned int>(nTileWidth));
    pGen->EnableBaseLineMode(bBaseLine ? 1 : 0);
    pGen->BeginCloudPointProc(kePointAfterProcType_Depth, c_eTypeOf<TPoint>, keObjRunDirect_Plus);

    LineRing<TPoint> sRing;
    SQmLaserLineData sLine{};
    sLine.nPointCount = c_nPoints;
    sLine.p3DPoint = reinterpret_cast<unsigned char*>(sRing.NextLine(state));
    pGen->CloudPointProc(&sLine); // lays the pair out
    const long long nAllocationsBefore = g_nAllocations.load();
    const long long nQueriesBefore = pPool->m_nQueries;

    long long nLines = 0;
    for (auto _ : state) {
        sLine.p3DPoint = reinterpret_cast<unsigned char*>(sRing.NextLine(state));
        pGen->CloudPointProc(&sLine);
        ++nLines;
    }
    const long long nAllocations = g_nAllocations.load() - nAllocationsBefore + pPool->m_nQueries - nQueriesBefore;
    SetRates(state, nLines);
    state.counters["allocs"] = static_cast<double>(nAllocations);
    pGen->EndCloudPointProc();
    QmSafeRelease(&pGen);
    QmSafeRelease(&pPool);
}

// The floor: the same per-point memory pattern with none of the generator's
// rules (no checks beyond the tile bounds, no gaps, no lead columns).
template <typename TPoint>
void BM_PlainLoop(benchmark::State& state)
{
    const int nBitDepth = static_cast<int>(state.range(0));
    const int nWidth = static_cast<int>(state.range(1));
    const bool bBaseLine = state.range(2) != 0;
    const size_t nPixelBytes = nBitDepth / 8;
    const size_t nCells = static_cast<size_t>(nWidth) * c_nPoints;
    std::vector<unsigned char> vImage[2] = {std::vector<unsigned char>(nCells * nPixelBytes),
                                            std::vector<unsigned char>(nCells * nPixelBytes)};
    std::vector<unsigned char> vGrid[2] = {std::vector<unsigned char>(nCells * sizeof(TPoint)),
                                           std::vector<unsigned char>(nCells * sizeof(TPoint))};
    std::vector<double> vReference(c_nPoints, 4.0);
    const float fMax = static_cast<float>((1 << nBitDepth) - 1);
    // Read at run time, as the generator reads them, so that the divisions stay.
    volatile float fVolatileStep = c_fStep;
    volatile float fVolatileSpan = 2.0f;
    const float fStep = fVolatileStep;
    const float fSpan = fVolatileSpan;

    LineRing<TPoint> sRing;
    int nOffset = 0;
    long long nLines = 0;
    for (auto _ : state) {
        const TPoint* pPoints = sRing.NextLine(state);
        // Raw pointers, so that pixel stores do not force the buffers to be
        // looked up again.
        unsigned char* const apImage[2] = {vImage[0].data(), vImage[1].data()};
        unsigned char* const apGrid[2] = {vGrid[0].data(), vGrid[1].data()};
        const double* const pReference = vReference.data();
        int nSmallest = 2 * nWidth;
        for (int i = 0; i < c_nPoints; ++i) {
            const TPoint& sPoint = pPoints[i];
            const int nRow = static_cast<int>(sPoint.y / fStep);
            const int nColumn = static_cast<int>(sPoint.x / fStep) - nOffset;
            if (nRow < 0 || nRow >= c_nPoints || nColumn < 0 || nColumn >= 2 * nWidth)
                continue;
            const int nTile = nColumn >= nWidth;
            const int nTileColumn = nColumn - nTile * nWidth;
            const float fReference = bBaseLine ? static_cast<float>(pReference[nRow]) : 4.0f;
            const int nValue = static_cast<int>((fReference - sPoint.z) / fSpan * fMax + 0.5f);
            const size_t nCell = static_cast<size_t>(nRow) * nWidth + nTileColumn;
            if (nPixelBytes == 2)
                reinterpret_cast<unsigned short*>(apImage[nTile])[nCell] = static_cast<unsigned short>(nValue);
            else
                apImage[nTile][nCell] = static_cast<unsigned char>(nValue);
            std::memcpy(apGrid[nTile] + nCell * sizeof(TPoint), &sPoint, sizeof(TPoint));
            nSmallest = std::min(nSmallest, nColumn);
        }
        if (nSmallest > nWidth && nSmallest < 2 * nWidth) {
            nOffset += nWidth;
            std::memset(vImage[0].data(), 0, vImage[0].size());
            std::memset(vGrid[0].data(), 0, vGrid[0].size());
            std::swap(vImage[0], vImage[1]);
            std::swap(vGrid[0], vGrid[1]);
        }
        benchmark::DoNotOptimize(vImage[0].data());
        benchmark::DoNotOptimize(vGrid[0].data());
        ++nLines;
    }
    SetRates(state, nLines);
}

void Arguments(benchmark::internal::Benchmark* pBench)
{
    pBench->ArgNames({"bits", "width", "baseline"});
    for (int nBits : {8, 16})
        for (int nWidth : {10, 256, 1024})
            for (int nBaseLine : {0, 1})
                pBench->Args({nBits, nWidth, nBaseLine});
}

} // namespace

// Counts every allocation of the process; kept out of line so that the
// compiler pairs each new with its delete and not with the free inside.
__attribute__((noinline)) void* operator new(size_t nSize)
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(nSize == 0 ? 1 : nSize))
        return p;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

BENCHMARK_TEMPLATE(BM_CloudPointProc, SQmKP3DPointF)->Apply(Arguments);
BENCHMARK_TEMPLATE(BM_PlainLoop, SQmKP3DPointF)->Apply(Arguments);
BENCHMARK_TEMPLATE(BM_CloudPointProc, SQmKPPointXYZ)->Apply(Arguments);
BENCHMARK_TEMPLATE(BM_PlainLoop, SQmKPPointXYZ)->Apply(Arguments);
BENCHMARK_TEMPLATE(BM_CloudPointProc, SQmKPPointXYZI)->Apply(Arguments);
BENCHMARK_TEMPLATE(BM_PlainLoop, SQmKPPointXYZI)->Apply(Arguments);

BENCHMARK_MAIN();
