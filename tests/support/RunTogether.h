#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Runs fnBody(thread number) on nThreads threads that all start at once,
// released together after every one of them is running, and joins them.
template <typename TBody>
void RunTogether(int nThreads, TBody fnBody)
{
    std::atomic<int> nReady{0};
    std::atomic<bool> bGo{false};
    std::vector<std::thread> vThreads;
    vThreads.reserve(static_cast<size_t>(nThreads));
    for (int t = 0; t < nThreads; ++t) {
        vThreads.emplace_back([&, t] {
            ++nReady;
            while (!bGo.load())
                std::this_thread::yield();
            fnBody(t);
        });
    }
    while (nReady.load() != nThreads)
        std::this_thread::yield();
    bGo = true;
    for (auto& thread : vThreads)
        thread.join();
}
