// Conversions and geometry on camera-sized surfaces, each beside the bare
// OpenCV call into a preallocated matrix. The library's share is the locks,
// the size checks and the pool round trip of the result surface; the target
// is at most a tenth of the bare call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "IQmMemBlock.h"
#include "IQmSurfacePool.h"
#include "QmErrorCodes.h"
#include "QmImageConvertUtils.h"
#include "QmImageUtils.h"
#include "kernel/QmUniqueRef.h"

namespace {

using LibraryCall = std::function<bool(IQmSurface* pSource, IQmSurfacePool* pPool, IQmSurface** ppOut)>;
using BareCall = std::function<void(const cv::Mat& mSource, cv::Mat& mTarget)>;

struct SCase
{
    const char* pszName;
    EQmKPImageType eSource;
    LibraryCall fnLibrary;
    BareCall fnBare;
};

LibraryCall Convert(EQmKPImageType eTarget)
{
    return [eTarget](IQmSurface* pSource, IQmSurfacePool* pPool, IQmSurface** ppOut) {
        return QmImageConvertUtils::ConvertImage(eTarget, pPool, pSource, ppOut);
    };
}

BareCall CvtColor(int nCode)
{
    return [nCode](const cv::Mat& mSource, cv::Mat& mTarget) { cv::cvtColor(mSource, mTarget, nCode); };
}

const std::vector<SCase>& Cases()
{
    static const std::vector<SCase> s_vCases = {
        {"BGR2Gray", keImageType_BGR, Convert(keImageType_Gray), CvtColor(cv::COLOR_BGR2GRAY)},
        {"BayerRG2BGR", keImageType_BayerRG, Convert(keImageType_BGR), CvtColor(cv::COLOR_BayerRG2BGR_EA)},
        {"BGR2YUV420", keImageType_BGR, Convert(keImageType_YUV420), CvtColor(cv::COLOR_BGR2YUV_I420)},
        {"YUV4202BGR", keImageType_YUV420, Convert(keImageType_BGR), CvtColor(cv::COLOR_YUV2BGR_IYUV)},
        // The factors divide the size: 2 halves the picture.
        {"ScaleHalf", keImageType_BGR,
         [](IQmSurface* pSource, IQmSurfacePool* pPool, IQmSurface** ppOut) {
             return QmImageUtils::ScaleImage(pSource, pPool, 2.0f, 2.0f, {8192, 8192}, ppOut) == keErrSuccess;
         },
         [](const cv::Mat& mSource, cv::Mat& mTarget) {
             cv::resize(mSource, mTarget, cv::Size((mSource.cols + 1) / 2, (mSource.rows + 1) / 2), 0, 0,
                        cv::INTER_LINEAR);
         }},
        {"Rotate90CW", keImageType_BGR,
         [](IQmSurface* pSource, IQmSurfacePool* pPool, IQmSurface** ppOut) {
             return QmImageUtils::RotateImage(pSource, keImageRotateType_Rotate90CW, pPool, ppOut) == keErrSuccess;
         },
         [](const cv::Mat& mSource, cv::Mat& mTarget) { cv::rotate(mSource, mTarget, cv::ROTATE_90_CLOCKWISE); }},
    };
    return s_vCases;
}

cv::Mat SourcePixels(EQmKPImageType eFormat, int nWidth, int nHeight)
{
    const int nRows = eFormat == keImageType_YUV420 ? nHeight * 3 / 2 : nHeight;
    const int nType = eFormat == keImageType_BGR ? CV_8UC3 : CV_8UC1;
    cv::Mat mPixels(nRows, nWidth, nType);
    cv::randu(mPixels, 0, 256);
    return mPixels;
}

// One pool for the run, as an application keeps one: after the first round
// every result surface and its block come back and are reused.
struct SPools
{
    SPools()
    {
        QmCreateRandomMemPool(60.0, pMemPool.Put());
        QmCreateSurfacePool(pMemPool.Get(), pSurfacePool.Put());
    }
    QmUniqueRef<IQmRandomMemBlockPool> pMemPool;
    QmUniqueRef<IQmSurfacePool> pSurfacePool;
};

double Median(std::vector<double> vValues)
{
    if (vValues.empty())
        return 0.0;
    auto itMiddle = vValues.begin() + static_cast<std::ptrdiff_t>(vValues.size() / 2);
    std::nth_element(vValues.begin(), itMiddle, vValues.end());
    return *itMiddle;
}

SPools& Pools()
{
    static SPools s_sPools;
    return s_sPools;
}

// The library's call and the bare call, timed in turns within one run, so
// that the load of the machine weighs on both alike. Counters: the median
// time of each in microseconds and their ratio (the target is at most 1.1).
void BM_Pair(benchmark::State& state, const SCase& sCase, int nWidth, int nHeight)
{
    IQmSurfacePool* pPool = Pools().pSurfacePool.Get();
    IQmSurface::SQmSurfaceDesc sDesc;
    sDesc.nFrameWidth = nWidth;
    sDesc.nFrameHeight = nHeight;
    sDesc.eSurfaceFormat = sCase.eSource;
    QmUniqueRef<IQmSurface> pSource;
    if (pPool == nullptr || pPool->QuerySurface(sDesc, pSource.Put()) != keErrSuccess) {
        state.SkipWithError("no source surface");
        return;
    }
    // Both calls read the same pixels: the bare one through a matrix over the
    // surface's memory, which never moves.
    const cv::Mat mPixels = SourcePixels(sCase.eSource, nWidth, nHeight);
    IQmSurface::SQmLockSurface sLock;
    pSource->LockSurface(sLock);
    std::copy(mPixels.datastart, mPixels.dataend, sLock.pData);
    pSource->UnLockSurface();
    const cv::Mat mSource(mPixels.rows, mPixels.cols, mPixels.type(), sLock.pData);
    cv::Mat mTarget;
    sCase.fnBare(mSource, mTarget); // allocates the bare target once, before timing
    const uchar* pBareTarget = mTarget.data;

    using Clock = std::chrono::steady_clock;
    const auto fnTimeLibrary = [&] {
        const Clock::time_point tStart = Clock::now();
        QmUniqueRef<IQmSurface> pResult;
        const bool bDone = sCase.fnLibrary(pSource.Get(), pPool, pResult.Put());
        pResult.Reset(); // back to the pool, as a consumer gives it back
        return bDone ? std::chrono::duration<double, std::micro>(Clock::now() - tStart).count() : -1.0;
    };
    const auto fnTimeBare = [&] {
        const Clock::time_point tStart = Clock::now();
        sCase.fnBare(mSource, mTarget);
        benchmark::DoNotOptimize(mTarget.data);
        return std::chrono::duration<double, std::micro>(Clock::now() - tStart).count();
    };
    std::vector<double> vLibrary;
    std::vector<double> vBare;
    bool bLibraryFirst = true;
    for (auto _ : state) {
        // Turns alternate, so that neither call profits from the caches the
        // other left behind.
        if (!bLibraryFirst)
            vBare.push_back(fnTimeBare());
        vLibrary.push_back(fnTimeLibrary());
        if (bLibraryFirst)
            vBare.push_back(fnTimeBare());
        bLibraryFirst = !bLibraryFirst;
        if (vLibrary.back() < 0.0) {
            state.SkipWithError("the call failed");
            return;
        }
    }
    if (mTarget.data != pBareTarget) {
        state.SkipWithError("the bare call reallocated its target");
        return;
    }
    const double dLibrary = Median(vLibrary);
    const double dBare = Median(vBare);
    state.counters["library_us"] = dLibrary;
    state.counters["bare_us"] = dBare;
    state.counters["ratio"] = dBare > 0.0 ? dLibrary / dBare : 0.0;
}

const int g_nRegistered = [] {
    const struct
    {
        int nWidth;
        int nHeight;
    } sizes[] = {{1920, 1080}, {2448, 2048}};
    for (const auto& size : sizes)
        for (const SCase& sCase : Cases()) {
            const std::string strName =
                std::string(sCase.pszName) + "/" + std::to_string(size.nWidth) + "x" + std::to_string(size.nHeight);
            benchmark::RegisterBenchmark(strName.c_str(), BM_Pair, sCase, size.nWidth, size.nHeight)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
