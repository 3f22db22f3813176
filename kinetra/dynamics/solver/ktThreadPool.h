#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// A fixed set of workers that split a range of indices with the calling thread. Which thread runs
// which part is left to chance; callers make results independent of it.
class ktThreadPool {
public:
    // threadCount counts the caller; 1 runs everything on the caller, 0 takes the hardware's count.
    explicit ktThreadPool(int threadCount);
    ~ktThreadPool();
    ktThreadPool(const ktThreadPool&) = delete;
    ktThreadPool& operator=(const ktThreadPool&) = delete;

    int threadCount() const { return static_cast<int>(workers.size()) + 1; }

    // Calls task(begin, end, thread) over [0, count) in chunks of at most grain indices and returns
    // when all are done. thread is 0 for the caller and 1 .. threadCount() - 1 for the workers.
    template <class Task>
    void parallelFor(int count, int grain, Task& task) {
        run(count, grain, &invoke<Task>, &task);
    }

private:
    using Entry = void (*)(void* task, int begin, int end, int thread);
    template <class Task>
    static void invoke(void* task, int begin, int end, int thread) {
        (*static_cast<Task*>(task))(begin, end, thread);
    }

    void run(int count, int grain, Entry entry, void* task);
    void work(int thread);
    // Takes and runs chunks of the current job until none is left; false if there was none to take.
    bool claimChunks(int thread);

    std::vector<std::thread> workers;
    // A job's description, written before its ticket is published and read only by a thread holding
    // one of its chunks, so never while it changes.
    Entry jobEntry = nullptr;
    void* jobTask = nullptr;
    int jobCount = 0;
    int jobGrain = 1;
    // Job number in the high half, chunks not yet taken in the low half: a thread that wakes late
    // cannot take a chunk of a job that has moved on, and nobody waits for it.
    std::atomic<uint64_t> ticket{0};
    std::atomic<int> finishedChunks{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> stopping{false};
};
