#pragma once

namespace starjoust {

// What a run adds to the frame loop around each pass; the plain match adds nothing.
class FrameHooks {
public:
    virtual ~FrameHooks() = default;

    // Before each pass, after the loop's own condition; false ends the match.
    virtual bool beforePass() { return true; }
    // After the pass's frame is presented and the window's key events have been handled.
    virtual void afterPresent() {}
};

}  // namespace starjoust
