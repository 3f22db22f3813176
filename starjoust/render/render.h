#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "kinetra/common/ktMath.h"
#include "starjoust/platform/framePacer.h"
#include "starjoust/melee/settings.h"

class ktShape;
class ktWorld;

namespace starjoust {

class Human;
class Ship;

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// The game's window could not be opened.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window, the camera that keeps both ships in view, and the drawing of every body.
class Render {
public:
    // Opens the window and installs the key callback; throws WindowError when no window opens.
    Render(ktWorld* world, Ship* humanShip, Ship* aiShip, Human* human, const Settings& settings);
    virtual ~Render();
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    // Draws and presents one frame; key events are delivered meanwhile.
    virtual void update();
    // A NaN angle draws no spoke.
    virtual void drawCircle(const ktVec2& center, float radius, bool fill, float angle);
    virtual void drawSolidCircle(const ktVec2& center, float radius, const ktVec2& axis, const Color& color);
    virtual void drawPolygon(std::span<const ktVec2> vertices, const Color& color);
    virtual void drawSolidPolygon(std::span<const ktVec2> vertices, const Color& color);
    virtual void drawSegment(const ktVec2& p1, const ktVec2& p2, const Color& color);
    virtual void drawShape(const ktShape& shape, const ktTransform& xf, const Color& color, bool core);
    virtual void drawScene();

    float zoom = 40.0f;
    ktVec2 viewCenter{10.0f, 10.0f};
    ktWorld* world = nullptr;
    ktVec2 screenSize{800.0f, 600.0f};
    Settings settings;
    Ship* humanShip = nullptr;
    Ship* aiShip = nullptr;  // null once destroyed
    bool running = true;
    // Holds presentation to the step rate; empty, frames run as fast as the machine allows.
    std::optional<platform::FramePacer> pacer;

private:
    void placeView();
    void drawProxyBounds();

    std::vector<ktVec2> corePoints;  // reused for core outlines
};

}  // namespace starjoust
