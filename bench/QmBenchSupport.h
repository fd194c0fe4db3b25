#pragma once

// What the file benchmarks share: where their files go, and a report of each
// library path's speed as a share of its plain counterpart in the same run.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

// In the page cache (tmpfs where there is one), so that the figures measure
// the code rather than a disk; QM_BENCH_DIR chooses the folder.
inline std::string QmBenchPath(const char* szName)
{
    const char* szDir = std::getenv("QM_BENCH_DIR");
    std::string szFolder = szDir != nullptr ? szDir : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    return szFolder + "/qm_bench_" + std::to_string(getpid()) + "_" + szName;
}

// Prints, after the usual table, each pair's speed ratio against its target.
class CQmRatioReporter : public benchmark::ConsoleReporter
{
public:
    struct SQmPair
    {
        std::string szWhat;
        std::string szLibrary; // full benchmark names, as the table shows them
        std::string szBaseline;
    };

    CQmRatioReporter(std::vector<SQmPair> aPairs, double dTarget) : m_aPairs(std::move(aPairs)), m_dTarget(dTarget) {}

    void ReportRuns(const std::vector<Run>& aRuns) override
    {
        for (const Run& sRun : aRuns)
            m_aSeconds[sRun.benchmark_name()] = sRun.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(aRuns);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const SQmPair& sPair : m_aPairs)
            if (m_aSeconds.count(sPair.szLibrary) != 0 && m_aSeconds.count(sPair.szBaseline) != 0 &&
                m_aSeconds[sPair.szLibrary] > 0)
                std::printf("%s: %.2f times the speed of %s (target %.2f)\n", sPair.szWhat.c_str(),
                            m_aSeconds[sPair.szBaseline] / m_aSeconds[sPair.szLibrary], sPair.szBaseline.c_str(),
                            m_dTarget);
    }

private:
    std::vector<SQmPair> m_aPairs;
    double m_dTarget;
    std::map<std::string, double> m_aSeconds;
};

// Runs the benchmarks of a program with the ratio report.
inline int QmRunBenchmarks(int argc, char** argv, std::vector<CQmRatioReporter::SQmPair> aPairs, double dTarget)
{
    benchmark::Initialize(&argc, argv);
    CQmRatioReporter sReporter(std::move(aPairs), dTarget);
    benchmark::RunSpecifiedBenchmarks(&sReporter);
    benchmark::Shutdown();
    return 0;
}
