#pragma once

// Calls into user code (listeners, filters) that may throw. A throw must not cut the engine's
// structural work short (a half-committed pair buffer, a half-removed proxy), so the first exception
// is held while the work finishes and is rethrown when the outermost guarded operation ends.
// Not part of the API.

#include <exception>
#include <utility>

namespace kinetra::detail {

struct CallbackState {
    int depth = 0;
    std::exception_ptr held;
};

// Per thread: operations of one world run on one thread, and worlds on different threads keep apart.
inline CallbackState& callbackState() {
    thread_local CallbackState state;
    return state;
}

// Runs a user callback. Inside a guarded operation an exception is held (the first one only);
// outside any it propagates at once, there being no work in progress to finish.
template <typename Callback>
void callUser(Callback&& callback) {
    try {
        callback();
    } catch (...) {
        CallbackState& state = callbackState();
        if (state.depth == 0) {
            throw;
        }
        if (!state.held) {
            state.held = std::current_exception();
        }
    }
}

// Runs an engine operation that calls user code. The outermost one rethrows what a callback threw;
// when the operation itself throws, the callback's exception, being earlier, is the one passed on.
template <typename Operation>
void guardCallbacks(Operation&& operation) {
    CallbackState& state = callbackState();
    ++state.depth;
    try {
        operation();
    } catch (...) {
        if (--state.depth == 0 && state.held) {
            std::rethrow_exception(std::exchange(state.held, nullptr));
        }
        throw;
    }
    if (--state.depth == 0 && state.held) {
        std::rethrow_exception(std::exchange(state.held, nullptr));
    }
}

}  // namespace kinetra::detail
