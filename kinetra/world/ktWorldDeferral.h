#pragma once

// The world's deferral of listener work, shared by its source files; not part of the API.

#include "kinetra/ktWorld.h"
#include "kinetra/world/ktCallbackGuard.h"

template <typename Operation>
void ktWorld::deferringCallbacks(Operation&& operation) {
    ++deferringDepth;
    try {
        kinetra::detail::guardCallbacks(operation);
    } catch (...) {
        if (--deferringDepth == 0) {
            deferred.clear();
        }
        throw;
    }
    if (--deferringDepth == 0) {
        runDeferred();
    }
}
