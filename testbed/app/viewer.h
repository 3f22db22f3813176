#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "kinetra/ktDebugDraw.h"
#include "starjoust/platform/framePacer.h"
#include "testbed/app/glDebugDraw.h"
#include "testbed/app/options.h"
#include "testbed/app/stepTimer.h"
#include "testbed/scenes/mouseDrag.h"
#include "testbed/scenes/scene.h"

namespace testbed {

// No window could be opened.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The testbed's window: one scene at a time, stepped 1/60 s per frame at 60 frames a second, drawn
// through the engine's debug drawing, driven by keys and the mouse.
class Viewer {
public:
    explicit Viewer(const Options& options);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Until Esc or the window closes, or, with a screenshot asked for, until it is written; returns
    // the exit code.
    int run();

private:
    static constexpr int slowMotionFrames = 4;  // frames per step in slow motion

    void select(std::size_t index);
    void onKey(int key, int action);
    void onMouseButton(int action, double x, double y);
    void onCursor(double x, double y);
    void toggle(uint32_t overlay) { overlays ^= overlay; }
    void advance();
    void draw();
    void showFigures();
    ktVec2 toWorld(double x, double y) const;
    bool saveScreenshot() const;

    static void keyThunk(int key, int action);
    static void mouseButtonThunk(int button, int action, double x, double y);
    static void cursorThunk(double x, double y);
    static Viewer* active;

    Options options;
    std::size_t sceneIndex = 0;
    std::unique_ptr<Scene> scene;
    MouseDrag drag;
    GlDebugDraw debugDraw;
    uint32_t overlays = ktDebugDraw::shapeBit | ktDebugDraw::jointBit;
    bool paused = false;
    bool stepOnce = false;
    bool slowMotion = false;
    bool quit = false;
    long frame = 0;
    StepTimer timer;
    starjoust::platform::FramePacer pacer{60.0};
};

}  // namespace testbed
