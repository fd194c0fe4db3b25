// Writing and reading 5 million coloured points (layout 3) through the binary
// PCD, binary PLY and LAS files, beside a plain fwrite/fread of the same
// bytes in the same run: the file's bytes written in pieces of one line, and
// read in pieces of one batch. The files live in the page cache (tmpfs where
// there is one), so the figures measure the library rather than a disk.
//
// Run: bench_point_cloud_files [--benchmark_...]; QM_BENCH_DIR chooses the folder.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "CQmLasFile.h"
#include "CQmPcdFile.h"
#include "CQmPlyFile.h"
#include "QmBenchSupport.h"
#include "QmSafeRelease.h"
#include "SQmKPPointRecords.h"

namespace {

constexpr int c_nPoints = 5000000;
constexpr int c_nLinePoints = 2000;
constexpr int c_nBatchPoints = 2048;

struct SQmBenchFormat
{
    const char* szName;
    bool (*pfnCreate)(IQmLaserFile**);
    unsigned int nRecordBytes; // one point in the file
};

const SQmBenchFormat c_aFormats[] = {
    {"Pcd", CQmPcdFile::CreateInstance, 16},
    {"Ply", CQmPlyFile::CreateInstance, 15},
    {"Las", CQmLasFile::CreateInstance, 26},
};

const std::vector<SQmKPPointXYZRGBA>& BenchLine()
{
    static const std::vector<SQmKPPointXYZRGBA> s_aPoints = [] {
        std::vector<SQmKPPointXYZRGBA> aPoints(c_nLinePoints);
        for (int i = 0; i < c_nLinePoints; ++i)
            aPoints[i] = {0.05f * i, 1.5f, 200.0f + 0.01f * i,
                          0xFF000000u | static_cast<unsigned int>(i * 2654435761u)};
        return aPoints;
    }();
    return s_aPoints;
}

// Answers whether every point was accepted, so that no figure is reported
// for a file that could not be written.
bool WriteCloud(const SQmBenchFormat& sFormat, const std::string& strPath)
{
    IQmLaserFile* pFile = nullptr;
    if (!sFormat.pfnCreate(&pFile))
        return false;
    const unsigned char byBinary = 1;
    pFile->SetParam(keLaserFileParam_BinaryData, &byBinary, 1);
    SQmLaserLineData sLine{};
    sLine.p3DPoint = reinterpret_cast<unsigned char*>(const_cast<SQmKPPointXYZRGBA*>(BenchLine().data()));
    sLine.nPointCount = c_nLinePoints;
    bool bWritten = pFile->Attach(strPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Write) == 0;
    for (int nDone = 0; bWritten && nDone < c_nPoints; nDone += c_nLinePoints)
        bWritten = pFile->WriteLaserLine(sLine) == 0;
    QmSafeRelease(&pFile);
    return bWritten;
}

std::vector<unsigned char> ReadBytes(const std::string& strPath)
{
    std::ifstream sFile(strPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(sFile), std::istreambuf_iterator<char>()};
}

void SetCounters(benchmark::State& state, size_t nBytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(nBytes));
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * c_nPoints, benchmark::Counter::kIsRate);
}

void BM_Write(benchmark::State& state, const SQmBenchFormat& sFormat)
{
    const std::string strPath = QmBenchPath((std::string("w.") + sFormat.szName).c_str());
    for (auto _ : state)
        if (!WriteCloud(sFormat, strPath))
            state.SkipWithError("the file could not be written");
    SetCounters(state, ReadBytes(strPath).size());
    std::remove(strPath.c_str());
}

void BM_PlainWrite(benchmark::State& state, const SQmBenchFormat& sFormat)
{
    const std::string strModel = QmBenchPath((std::string("m.") + sFormat.szName).c_str());
    const std::string strPath = QmBenchPath((std::string("pw.") + sFormat.szName).c_str());
    if (!WriteCloud(sFormat, strModel)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    const std::vector<unsigned char> aBytes = ReadBytes(strModel);
    std::remove(strModel.c_str());
    const size_t nPiece = static_cast<size_t>(c_nLinePoints) * sFormat.nRecordBytes;
    for (auto _ : state) {
        FILE* pFile = std::fopen(strPath.c_str(), "wb");
        size_t nWritten = 0;
        for (size_t nAt = 0; pFile != nullptr && nAt < aBytes.size(); nAt += nPiece)
            nWritten += std::fwrite(aBytes.data() + nAt, 1, std::min(nPiece, aBytes.size() - nAt), pFile);
        if (pFile == nullptr || std::fclose(pFile) != 0 || nWritten != aBytes.size())
            state.SkipWithError("the plain file could not be written");
    }
    SetCounters(state, aBytes.size());
    std::remove(strPath.c_str());
}

void BM_Read(benchmark::State& state, const SQmBenchFormat& sFormat)
{
    const std::string strPath = QmBenchPath((std::string("r.") + sFormat.szName).c_str());
    if (!WriteCloud(sFormat, strPath)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state) {
        IQmLaserFile* pFile = nullptr;
        sFormat.pfnCreate(&pFile);
        pFile->Attach(strPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Read);
        int nValid = 0;
        long long nRead = 0;
        while (const SQmLaserLineData* pLine = pFile->ReadLaserLine(nValid)) {
            benchmark::DoNotOptimize(pLine->p3DPoint);
            nRead += pLine->nPointCount;
        }
        QmSafeRelease(&pFile);
        if (nRead != c_nPoints)
            state.SkipWithError("the file did not read back whole");
    }
    SetCounters(state, ReadBytes(strPath).size());
    std::remove(strPath.c_str());
}

void BM_PlainRead(benchmark::State& state, const SQmBenchFormat& sFormat)
{
    const std::string strPath = QmBenchPath((std::string("pr.") + sFormat.szName).c_str());
    if (!WriteCloud(sFormat, strPath)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    const size_t nSize = ReadBytes(strPath).size();
    std::vector<unsigned char> aPiece(static_cast<size_t>(c_nBatchPoints) * sFormat.nRecordBytes);
    for (auto _ : state) {
        FILE* pFile = std::fopen(strPath.c_str(), "rb");
        size_t nRead = 0;
        for (size_t nGot = 1; pFile != nullptr && nGot > 0;) {
            nGot = std::fread(aPiece.data(), 1, aPiece.size(), pFile);
            nRead += nGot;
            benchmark::DoNotOptimize(aPiece.data());
        }
        if (pFile != nullptr)
            std::fclose(pFile);
        if (nRead != nSize)
            state.SkipWithError("the plain file did not read back whole");
    }
    SetCounters(state, nSize);
    std::remove(strPath.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    for (const SQmBenchFormat& sFormat : c_aFormats) {
        const std::string strName = sFormat.szName;
        for (auto [szWhat, pfnRun] : {std::pair{"Write/", BM_Write}, std::pair{"PlainWrite/", BM_PlainWrite},
                                      std::pair{"Read/", BM_Read}, std::pair{"PlainRead/", BM_PlainRead}})
            benchmark::RegisterBenchmark((szWhat + strName).c_str(), pfnRun, sFormat)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1.0);
    }
    std::vector<CQmRatioReporter::SQmPair> aPairs;
    for (const SQmBenchFormat& sFormat : c_aFormats) {
        for (const char* szWhat : {"Write", "Read"}) {
            const std::string strSuffix = std::string("/") + sFormat.szName + "/min_time:1.000/real_time";
            aPairs.push_back({std::string(sFormat.szName) + " " + szWhat, szWhat + strSuffix,
                              std::string("Plain") + szWhat + strSuffix});
        }
    }
    return QmRunBenchmarks(argc, argv, std::move(aPairs), 0.8);
}
