/*
 * Opens the game window, draws the match in immediate-mode OpenGL and paces the frames. An update
 * aims the camera, draws the bodies' shapes, the world's border and any overlay, then swaps
 * buffers, which also delivers input, and waits out the rest of the period. The drawing primitives
 * take world coordinates, since the camera sits wholly in the projection matrix, and the engine's
 * debug drawing goes through the same primitives. Colour and blending are OpenGL state that
 * outlasts a call, so the filled primitives finish with blending off.
 */
#include "starjoust/render/render.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktDebugDraw.h"
#include "kinetra/ktWorld.h"
#include "starjoust/ai/human.h"
#include "starjoust/platform/window.h"
#include "starjoust/render/camera.h"
#include "starjoust/ships/ship.h"

namespace starjoust {
namespace {

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
constexpr Color staticColor{0.5f, 0.9f, 0.5f};
constexpr Color sleepingColor{0.5f, 0.5f, 0.9f};
constexpr Color bodyColor{0.9f, 0.9f, 0.9f};
constexpr Color coreColor{0.9f, 0.6f, 0.6f};
constexpr Color borderColor{0.3f, 0.9f, 0.9f};
constexpr Color proxyColor{1.0f, 1.0f, 1.0f};
constexpr int solidCircleSegments = 25;

// The key callback carries no user data, so the reader is reached through this.
Human* keyReader = nullptr;

void onKey(int key, int action) {
    if (keyReader != nullptr) {
        keyReader->onKey(key, action);
    }
}

// The corners run counter-clockwise from the lower left; a line loop through them in another order
// could cross the box.
std::array<ktVec2, 4> corners(const ktAABB& box) {
    return {ktVec2(box.lower.x, box.lower.y), ktVec2(box.upper.x, box.lower.y), ktVec2(box.upper.x, box.upper.y),
            ktVec2(box.lower.x, box.upper.y)};
}

void vertex(const ktVec2& v) { glVertex2f(v.x, v.y); }

// count rim points at the angles start + i * step, i = 0 .. count - 1.
void rim(const ktVec2& center, float radius, float start, float step, int count) {
    for (int i = 0; i < count; ++i) {
        // Multiplying by i, rather than adding step each time, keeps rounding errors from building
        // up around the rim.
        const float theta = start + static_cast<float>(i) * step;
        vertex(center + radius * ktVec2(std::cos(theta), std::sin(theta)));
    }
}

void vertices(std::span<const ktVec2> points) {
    for (const ktVec2& v : points) {
        vertex(v);
    }
}

// The colour is halved and then weighted by alpha 0.5, so a fill adds a quarter of it to half of
// what is already there: 0.9 over black gives 0.225.
void beginTranslucent(const Color& color) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.5f * color.r, 0.5f * color.g, 0.5f * color.b, 0.5f);
}

void beginOutline(const Color& color) {
    glDisable(GL_BLEND);
    glColor4f(color.r, color.g, color.b, 1.0f);
}

// The engine's debug drawing through the renderer's own primitives, so overlays look like the game.
class EngineOverlay final : public ktDebugDraw {
public:
    explicit EngineOverlay(Render& render_) : render(render_) {}

    void drawPolygon(std::span<const ktVec2> points, const ktColor& color) override {
        render.drawPolygon(points, gameColor(color));
    }
    void drawSolidPolygon(std::span<const ktVec2> points, const ktColor& color) override {
        render.drawSolidPolygon(points, gameColor(color));
    }
    void drawCircle(const ktVec2& center, float radius, const ktColor& color) override {
        // Render::drawCircle takes no colour and draws in the current one, so it is set first. The
        // NaN angle asks for a circle without a spoke.
        glColor3f(color.r, color.g, color.b);
        render.drawCircle(center, radius, false, std::nanf(""));
    }
    void drawSolidCircle(const ktVec2& center, float radius, const ktVec2& axis, const ktColor& color) override {
        render.drawSolidCircle(center, radius, axis, gameColor(color));
    }
    void drawSegment(const ktVec2& p1, const ktVec2& p2, const ktColor& color) override {
        render.drawSegment(p1, p2, gameColor(color));
    }
    void drawTransform(const ktTransform& xf) override {
        render.drawSegment(xf.position, xf.position + axisScale * xf.rotation.col1, Color{1.0f, 0.0f, 0.0f});
        render.drawSegment(xf.position, xf.position + axisScale * xf.rotation.col2, Color{0.0f, 1.0f, 0.0f});
    }
    void drawPoint(const ktVec2& p, float size, const ktColor& color) override {
        // The point size cannot be changed between glBegin and glEnd, so it comes before them.
        glPointSize(size);
        glColor3f(color.r, color.g, color.b);
        glBegin(GL_POINTS);
        vertex(p);
        glEnd();
    }

private:
    static Color gameColor(const ktColor& c) { return Color{c.r, c.g, c.b}; }

    Render& render;
};

}  // namespace

Render::Render(ktWorld* world_, Ship* humanShip_, Ship* aiShip_, Human* human, const Settings& settings_) {
    keyReader = human;
    settings = settings_;
    humanShip = humanShip_;
    aiShip = aiShip_;
    world = world_;
    viewCenter = ktVec2(10.0f, 10.0f);
    screenSize = ktVec2(800.0f, 600.0f);
    platform::init();
    const int width = static_cast<int>(screenSize.x);
    const int height = static_cast<int>(screenSize.y);
    // openWindow also returns false when init failed, so this one check covers both. The
    // destructor does not run for an object whose constructor throws, which is why the cleanup is
    // done here by hand.
    if (!platform::openWindow(width, height, 8, 8, 8, 8, 8, 0, platform::WindowMode::window)) {
        platform::terminate();
        keyReader = nullptr;
        throw WindowError("cannot open an 800x600 OpenGL window");
    }
    platform::setWindowTitle("Starjoust");
    platform::enableStickyKeys();
    platform::setKeyCallback(onKey);
    // A rate of zero or less leaves the pacer empty, and update then adds no wait of its own.
    if (settings.hz > 0.0f) {
        pacer.emplace(settings.hz);
    }
}

Render::~Render() {
    platform::terminate();
    keyReader = nullptr;
}

void Render::update() {
    platform::swapInterval(1);
    drawScene();
    // One flush per frame: a flush per shape makes a software rasteriser start on every shape alone.
    glFlush();
    platform::swapBuffers();
    // The wait follows the swap so that time already spent there counts. At 60 frames per second,
    // a frame that ends less than about 2 ms early is not held at all.
    if (pacer) {
        pacer->wait();
    }
    // Read after the swap, because the swap polls the events and a request to close the window
    // arrives there.
    running = platform::windowOpened();
}

void Render::placeView() {
    // A null aiShip makes the camera follow the human ship alone. humanShip has no such check and
    // must point to a ship with a body whenever a frame is drawn.
    const std::optional<ktVec2> aiPosition =
        aiShip != nullptr ? std::optional<ktVec2>(aiShip->body->position()) : std::nullopt;
    const CameraView view = placeCamera(humanShip->body->position(), aiPosition);
    zoom = view.zoom;
    viewCenter = view.center;

    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view reaches screenSize / zoom to either side of the centre: at zoom 10 that is 80 units
    // left and right, so 800 pixels show 160 units, 5 pixels each.
    gluOrtho2D(-screenSize.x / zoom, screenSize.x / zoom, -screenSize.y / zoom, screenSize.y / zoom);
    // Moving the camera in the projection matrix leaves the modelview matrix at identity, so
    // shapes can be drawn at their world positions.
    glTranslatef(-viewCenter.x, -viewCenter.y, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
}

void Render::drawScene() {
    placeView();
    if (settings.drawShapes) {
        for (ktBody* body = world->bodyList; body != nullptr; body = body->next) {
            // Static is tested first, so a static body keeps its colour whether or not it sleeps.
            const Color& color = body->isStatic ? staticColor : body->isSleeping() ? sleepingColor : bodyColor;
            for (ktShape* shape = body->shapeList; shape != nullptr; shape = shape->next) {
                drawShape(*shape, body->transform, color, settings.drawCoreShapes);
                glLoadIdentity();
            }
        }
    }
    // With the depth test off, later drawing covers earlier, so the border lies over the shapes.
    drawPolygon(corners(world->broadPhase->worldAABB), borderColor);
    if (settings.drawProxyBounds) {
        drawProxyBounds();
    }
}

void Render::drawProxyBounds() {
    EngineOverlay overlay(*this);
    world->debugDraw(overlay, ktDebugDraw::proxyBit);
}

// The casts rely on shape.type matching the object's real class. Types without a case draw
// nothing.
void Render::drawShape(const ktShape& shape, const ktTransform& xf, const Color& color, bool core) {
    switch (shape.type) {
        case ktShapeType::circle: {
            const auto& circle = static_cast<const ktCircle&>(shape);
            const ktVec2 center = mul(xf, circle.localPosition);
            drawSolidCircle(center, circle.radius, xf.rotation.col1, color);
            if (core) {
                glColor3f(coreColor.r, coreColor.g, coreColor.b);
                drawCircle(center, circle.radius - toiSlop, false, std::nanf(""));
            }
            break;
        }
        case ktShapeType::polygon: {
            const auto& polygon = static_cast<const ktPolygon&>(shape);
            // worldVertices go in as they are, whereas the core vertices below still need the
            // body's transform.
            drawSolidPolygon(polygon.worldVertices(), color);
            if (core) {
                // The buffer is a member reused from polygon to polygon; without the clear, the
                // last one's points would join this outline.
                corePoints.clear();
                for (const ktVec2& v : polygon.coreVertices) {
                    corePoints.push_back(mul(xf, v));
                }
                drawPolygon(corePoints, coreColor);
            }
            break;
        }
        case ktShapeType::edge: {
            const auto& edge = static_cast<const ktEdge&>(shape);
            drawSegment(mul(xf, edge.vertex1), mul(xf, edge.vertex2), color);
            if (core) {
                drawSegment(mul(xf, edge.coreVertex1), mul(xf, edge.coreVertex2), coreColor);
            }
            break;
        }
        default:
            break;
    }
}

// Draws in the current colour, which the caller sets. The segment count grows with the radius up
// to a cap: radius 1 gives 21, radius 12 or more gives 32. A NaN angle means no spoke; any other
// value turns the rim to start there.
void Render::drawCircle(const ktVec2& center, float radius, bool fill, float angle) {
    const int segments = ktMin(static_cast<int>(radius) + 20, 32);
    const bool spoke = !std::isnan(angle);
    const float start = spoke ? angle : 0.0f;
    const float step = twoPi / static_cast<float>(segments);
    if (fill) {
        glBegin(GL_TRIANGLE_FAN);
        vertex(center);
        // One point more than there are segments brings the rim back to its starting angle and
        // closes the circle.
        rim(center, radius, start, step, segments + 1);
        glEnd();
    }
    glBegin(GL_LINE_STRIP);
    rim(center, radius, start, step, segments + 1);
    // The strip has just returned to the starting angle, so one more vertex at the centre draws
    // the spoke.
    if (spoke) {
        vertex(center);
    }
    glEnd();
}

void Render::drawSolidCircle(const ktVec2& center, float radius, const ktVec2& axis, const Color& color) {
    const float step = twoPi / static_cast<float>(solidCircleSegments);
    beginTranslucent(color);
    // The fan starts from a rim point instead of the centre, which still fills the circle because
    // it is convex. The loop below closes itself, so 25 points are enough there too.
    glBegin(GL_TRIANGLE_FAN);
    rim(center, radius, 0.0f, step, solidCircleSegments);
    glEnd();
    beginOutline(color);
    glBegin(GL_LINE_LOOP);
    rim(center, radius, 0.0f, step, solidCircleSegments);
    glEnd();
    glBegin(GL_LINES);
    vertex(center);
    // The line ends on the rim only if axis has unit length; it makes the body's rotation visible.
    vertex(center + radius * axis);
    glEnd();
}

void Render::drawPolygon(std::span<const ktVec2> points, const Color& color) {
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_LINE_LOOP);
    vertices(points);
    glEnd();
}

// A fan from the first point fills convex outlines correctly: four points make two triangles. The
// outline comes second so that it lies over the fill at full strength.
void Render::drawSolidPolygon(std::span<const ktVec2> points, const Color& color) {
    beginTranslucent(color);
    glBegin(GL_TRIANGLE_FAN);
    vertices(points);
    glEnd();
    beginOutline(color);
    glBegin(GL_LINE_LOOP);
    vertices(points);
    glEnd();
}

void Render::drawSegment(const ktVec2& p1, const ktVec2& p2, const Color& color) {
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_LINES);
    vertex(p1);
    vertex(p2);
    glEnd();
}

}  // namespace starjoust
