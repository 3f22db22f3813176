// A consumer's first scene: a ball falls freely, lands on a floor and comes to rest on it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kinetra/kinetra.h"

static_assert(__cplusplus >= 202002L, "the engine's target asks for C++20");
#if __has_include("starjoust/game.h") || __has_include("tests/engine/test_scene.h") || \
    __has_include("bench/sceneRun.h")
#error "the engine's include path hands out the game, the tests or the benchmarks"
#endif

namespace {

// Hands the condition back so that main() can print every result and still fold them into one exit
// status.
bool check(bool condition, const char* what) {
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
    return condition;
}

}  // namespace

int main() {
    const float dt = 1.0f / 60.0f;
    const float gravity = 10.0f;
    const float radius = 0.5f;
    const float dropHeight = 10.0f;

    ktWorld world(ktAABB{{-20.0f, -20.0f}, {20.0f, 20.0f}}, ktVec2(0.0f, -gravity), true);
    // The slab reaches 1 above its centre at y = -1, which puts the floor's surface at y = 0 and a
    // resting ball's centre at its radius.
    ktBody* floor = world.createBody(ktBodyDef(ktVec2(0.0f, -1.0f), 0.0f));
    ktPolyDef slab(0.0f, {});
    slab.setAsBox(10.0f, 1.0f);
    floor->createShape(slab);

    ktBodyDef ballDef(ktVec2(0.0f, dropHeight), 0.0f);
    ballDef.allowFreeze = false;
    ktBody* ball = world.createBody(ballDef);
    ball->createShape(ktCircleDef(1.0f, radius));
    ball->setMassFromShapes();

    // Velocity first, then position: after n steps the drop is g dt^2 n (n + 1) / 2.
    const int fallSteps = 30;
    for (int i = 0; i < fallSteps; ++i) {
        world.step(dt, 8, 3);
    }
    // 10 / 3600 * 30 * 31 / 2 is about 1.292, so the ball is still well above the floor. The
    // continuous formula gives 1.25, too far off for the tolerance of 1e-3.
    const float expectedDrop = gravity * dt * dt * fallSteps * (fallSteps + 1) / 2.0f;
    bool ok = check(std::fabs(dropHeight - ball->position().y - expectedDrop) < 1e-3f,
                    "the ball falls as a free body does");

    // Four more seconds; the fall of 9.5 takes about 1.4 s in all, and the rest is left for
    // settling.
    for (int i = 0; i < 240; ++i) {
        world.step(dt, 8, 3);
    }
    std::printf("kinetra %s: the ball ends at y = %.4f\n", KINETRA_VERSION_STRING, ball->position().y);
    // Unlike &&, &= still runs the check after an earlier failure, so its line is always printed.
    ok &= check(std::fabs(ball->position().y - radius) < 0.02f, "it rests on the floor");
    ok &= check(std::strcmp(KINETRA_VERSION_STRING, EXPECTED_VERSION) == 0,
                "the header's version is the package's");
    return ok ? 0 : 1;
}
