/*
 * Runs the scenes in an interactive window. The platform's callbacks are static functions that
 * reach the live viewer through one static pointer. Keys set flags or switch scenes, and the frame
 * loop acts on the flags: it steps the scene if a step is due, draws it, counts the frame, then
 * either captures a screenshot or swaps buffers. Switching scenes restarts the timings, while
 * pause, slow motion and overlays carry over.
 */
#include "testbed/app/viewer.h"

#include <GL/gl.h>

#include <vector>

#include "kinetra/ktWorld.h"
#include "starjoust/platform/window.h"
#include "testbed/app/png.h"
#include "testbed/scenes/sceneList.h"

namespace testbed {
namespace {

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;
constexpr int defaultScreenshotFrame = 60;

}  // namespace

Viewer* Viewer::active = nullptr;

Viewer::Viewer(const Options& options_) : options(options_) {
    starjoust::platform::init();
    if (!starjoust::platform::openWindow(windowWidth, windowHeight, 8, 8, 8, 8, 0, 0,
                                         starjoust::platform::WindowMode::window)) {
        // The destructor does not run when a constructor throws, so the platform is shut down
        // here.
        starjoust::platform::terminate();
        throw WindowError("cannot open an 800x600 OpenGL window");
    }
    // Set before the callbacks are installed, since the thunks dereference it unchecked.
    active = this;
    starjoust::platform::setKeyCallback(keyThunk);
    starjoust::platform::setMouseButtonCallback(mouseButtonThunk);
    starjoust::platform::setCursorCallback(cursorThunk);
    const std::span<const SceneEntry> scenes = sceneList();
    // A name that matches no entry leaves the index at 0, the first scene.
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (scenes[i].name == options.scene) {
            sceneIndex = i;
        }
    }
    select(sceneIndex);
}

Viewer::~Viewer() {
    // The drag was given this scene's world, so it lets go while that world still exists.
    drag.release();
    scene.reset();
    starjoust::platform::terminate();
    active = nullptr;
}

void Viewer::keyThunk(int key, int action) { active->onKey(key, action); }
void Viewer::mouseButtonThunk(int, int action, double x, double y) { active->onMouseButton(action, x, y); }
void Viewer::cursorThunk(double x, double y) { active->onCursor(x, y); }

void Viewer::select(std::size_t index) {
    drag.release();
    const std::span<const SceneEntry> scenes = sceneList();
    // Wraps past the end, so callers may pass any index: with 12 scenes, 12 selects the first.
    sceneIndex = index % scenes.size();
    scene = scenes[sceneIndex].create(options.seed);
    timer = StepTimer();
    showFigures();
}

void Viewer::onKey(int key, int action) {
    if (action != starjoust::platform::press) {
        return;
    }
    const std::size_t count = sceneList().size();
    if (key >= '1' && key <= '9') {
        select(static_cast<std::size_t>(key - '1'));
    } else if (key == '0') {
        select(9);
    } else if (key == 'N' || key == starjoust::platform::keyRight) {
        select(sceneIndex + 1);
    } else if (key == 'P' || key == starjoust::platform::keyLeft) {
        // Adding the count first keeps the unsigned index from going below zero: from 0 of 12 this
        // gives 11, the last.
        select(sceneIndex + count - 1);
    } else if (key == 'R') {
        select(sceneIndex);
    } else if (key == ' ') {
        paused = !paused;
    } else if (key == 'S') {
        stepOnce = true;
    } else if (key == 'M') {
        slowMotion = !slowMotion;
    } else if (key == 'C') {
        toggle(ktDebugDraw::contactBit);
    } else if (key == 'B') {
        toggle(ktDebugDraw::proxyBit);
    } else if (key == 'J') {
        toggle(ktDebugDraw::jointBit);
    } else if (key == 'O') {
        toggle(ktDebugDraw::centerOfMassBit);
    } else if (key == 'K') {
        toggle(ktDebugDraw::coreShapeBit);
    } else if (key == starjoust::platform::keyEsc) {
        quit = true;
    }
}

void Viewer::onMouseButton(int action, double x, double y) {
    if (action == starjoust::platform::press) {
        drag.grab(scene->world(), toWorld(x, y));
    } else {
        drag.release();
    }
}

void Viewer::onCursor(double x, double y) { drag.moveTo(toWorld(x, y)); }

ktVec2 Viewer::toWorld(double x, double y) const {
    const float halfWidth = scene->viewHalfWidth;
    // Evaluated left to right in float, so the integer sizes do not truncate: a half width of 16
    // gives 12.
    const float halfHeight = halfWidth * windowHeight / windowWidth;
    const float u = static_cast<float>(x) / windowWidth;
    const float v = static_cast<float>(y) / windowHeight;
    // Window y grows downwards and world y upwards, hence the opposite signs: pixel (400, 300) is
    // the view's centre and (0, 0) its top left corner.
    return scene->viewCenter + ktVec2((2.0f * u - 1.0f) * halfWidth, (1.0f - 2.0f * v) * halfHeight);
}

void Viewer::advance() {
    // Paused, only a requested single step counts and slow motion is ignored; in slow motion
    // frames 0, 4, 8 and so on step.
    const bool due = paused ? stepOnce : !slowMotion || frame % slowMotionFrames == 0;
    // Cleared even when not paused, so a request made while running does not linger until the next
    // pause.
    stepOnce = false;
    if (due) {
        timer.time([&] { scene->step(); });
    }
}

void Viewer::draw() {
    const float halfWidth = scene->viewHalfWidth;
    // The same extents as in toWorld; if they differed, the mouse would miss what is drawn.
    const float halfHeight = halfWidth * windowHeight / windowWidth;
    const ktVec2 c = scene->viewCenter;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(c.x - halfWidth, c.x + halfWidth, c.y - halfHeight, c.y + halfHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    scene->world().debugDraw(debugDraw, overlays);
    scene->drawExtras(debugDraw);
    glFlush();
}

void Viewer::showFigures() {
    const SceneEntry& entry = sceneList()[sceneIndex];
    std::string title = "kinetra testbed: " + std::string(entry.name) + " | " + figureLine(timer, figuresOf(scene->world()));
    title += paused ? " | paused" : slowMotion ? " | slow motion" : "";
    starjoust::platform::setWindowTitle(title.c_str());
}

bool Viewer::saveScreenshot() const {
    std::vector<uint8_t> pixels(3 * windowWidth * windowHeight);
    // No padding between rows, as writePng expects exactly three bytes a pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, windowWidth, windowHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return writePng(options.screenshot, windowWidth, windowHeight, pixels);
}

int Viewer::run() {
    const bool screenshot = !options.screenshot.empty();
    const long shotFrame = options.steps.value_or(defaultScreenshotFrame);
    starjoust::platform::swapInterval(1);
    while (!quit && starjoust::platform::windowOpened()) {
        advance();
        draw();
        ++frame;
        // The frame is already counted, so 60 means after sixty passes. The pixels are read before
        // the swap, which leaves the back buffer undefined.
        if (screenshot && frame == shotFrame) {
            return saveScreenshot() ? 0 : 1;
        }
        if (frame % 10 == 0) {
            showFigures();
        }
        starjoust::platform::swapBuffers();
        if (!screenshot) {
            pacer.wait();
        }
    }
    return 0;
}

}  // namespace testbed
