#include "kinetra/world/ktWorldDeferral.h"

#include <utility>

void ktWorld::defer(std::function<void()> fn) {
    if (locked || deferringDepth > 0) {
        deferred.push_back(std::move(fn));
    } else {
        fn();
    }
}

void ktWorld::runDeferred() {
    if (deferred.empty()) {
        return;
    }
    // Taken out first: a callable may step the world or destroy a body, which run their own queue.
    std::vector<std::function<void()>> batch;
    batch.swap(deferred);
    for (std::function<void()>& fn : batch) {
        fn();
    }
    // The storage goes back, so a world that defers every step stops allocating for the queue.
    batch.clear();
    if (deferred.empty()) {
        deferred.swap(batch);
    }
}
