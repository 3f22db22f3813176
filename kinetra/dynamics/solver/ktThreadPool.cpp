#include "kinetra/dynamics/solver/ktThreadPool.h"

#include <emmintrin.h>

namespace {

// Roughly a tenth of a millisecond of polling before a worker sleeps: long enough to span the gaps
// between the passes of one step, short enough not to take a busy machine's cores from the stepping
// thread between steps.
constexpr int spinsBeforeSleep = 2000;

int resolvedCount(int threadCount) {
    if (threadCount > 0) {
        return threadCount;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : static_cast<int>(hardware);
}

}  // namespace

ktThreadPool::ktThreadPool(int threadCount) {
    const int count = resolvedCount(threadCount);
    workers.reserve(static_cast<size_t>(count - 1));
    for (int t = 1; t < count; ++t) {
        workers.emplace_back([this, t] { work(t); });
    }
}

ktThreadPool::~ktThreadPool() {
    stopping.store(true);
    ticket.fetch_add(uint64_t{1} << 32);
    ticket.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void ktThreadPool::run(int count, int grain, Entry entry, void* task) {
    if (workers.empty() || count <= grain) {
        if (count > 0) {
            entry(task, 0, count, 0);
        }
        return;
    }
    const int chunks = (count + grain - 1) / grain;
    jobEntry = entry;
    jobTask = task;
    jobCount = count;
    jobGrain = grain;
    finishedChunks.store(0);
    const uint64_t job = (ticket.load() >> 32) + 1;
    ticket.store((job << 32) | static_cast<uint64_t>(chunks));
    if (sleepers.load() > 0) {
        ticket.notify_all();
    }
    claimChunks(0);
    while (finishedChunks.load() != chunks) {
        _mm_pause();
    }
}

bool ktThreadPool::claimChunks(int thread) {
    bool claimed = false;
    uint64_t current = ticket.load();
    while ((current & 0xffffffffu) != 0) {
        if (!ticket.compare_exchange_weak(current, current - 1)) {
            continue;
        }
        claimed = true;
        const int chunk = static_cast<int>((current & 0xffffffffu) - 1);
        const int begin = chunk * jobGrain;
        const int end = begin + jobGrain < jobCount ? begin + jobGrain : jobCount;
        jobEntry(jobTask, begin, end, thread);
        finishedChunks.fetch_add(1);
        current = ticket.load();
    }
    return claimed;
}

void ktThreadPool::work(int thread) {
    while (!stopping.load()) {
        if (claimChunks(thread)) {
            continue;
        }
        const uint64_t idle = ticket.load();
        if ((idle & 0xffffffffu) != 0) {
            continue;
        }
        int spin = 0;
        while (ticket.load() == idle && spin < spinsBeforeSleep) {
            _mm_pause();
            ++spin;
        }
        // The destructor stops the pool before it moves the ticket on: a worker whose idle ticket is
        // already the final one must see the stop here, or it would wait for a ticket that never comes.
        if (ticket.load() == idle && !stopping.load()) {
            sleepers.fetch_add(1);
            ticket.wait(idle);
            sleepers.fetch_sub(1);
        }
    }
}
