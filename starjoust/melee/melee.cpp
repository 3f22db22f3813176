/*
 * Builds the world and its objects, then repeats one pass: the opponent steers, the world steps,
 * the frame is drawn and the objects update. The state that AI reads is therefore the one
 * refreshed at the end of the pass before. Objects are owned by matchObjects, while the ship list
 * and the other parts hold plain pointers to them.
 */
#include "starjoust/melee/melee.h"

#include <numbers>
#include <utility>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"
#include "starjoust/ai/ai.h"
#include "starjoust/ai/human.h"
#include "starjoust/melee/boundaryListener.h"
#include "starjoust/render/render.h"
#include "starjoust/ships/asteroids.h"
#include "starjoust/ships/kessar.h"
#include "starjoust/ships/planet.h"
#include "starjoust/ships/yndra.h"

namespace starjoust {
namespace {

constexpr int asteroidCount = 12;
constexpr float reentryMargin = 5.0f;

}  // namespace

Melee::Melee() {
    setUpMatch();
    // Needs the world, ships and key reader that setUpMatch() creates.
    render = std::make_unique<Render>(world.get(), humanShip, aiShip, human.get(), settings);
    enterPlayers();
}

Melee::Melee(WithoutWindow) {
    setUpMatch();
    enterPlayers();
}

Melee::~Melee() = default;

void Melee::setUpMatch() {
    // At 50 Hz a step is 0.02; a rate of zero gives a zero step, for which the world finds
    // contacts but moves nothing.
    timeStep = settings.hz > 0.0f ? 1.0f / settings.hz : 0.0f;
    // Has to exist before initWorld(), which registers it with the world; the player and opponent
    // below need the ships that initWorld() makes.
    boundaryListener = std::make_unique<BoundaryListener>(this);
    initWorld();
    human = std::make_unique<Human>(humanShip, this);
    ai = std::make_unique<AI>(aiShip, &ships);
}

void Melee::enterPlayers() {
    // Pushing to the front leaves the opponent first, then the player, the planet and the
    // asteroids.
    ships.push_front(planet);
    ships.push_front(humanShip);
    ships.push_front(aiShip);
}

Ship* Melee::adopt(std::unique_ptr<Ship> object) {
    matchObjects.push_back(std::move(object));
    // The pointer stays valid when the vector grows, because only the owning pointers move. A
    // destroyed ship also stays allocated until the match ends.
    return matchObjects.back().get();
}

void Melee::initWorld() {
    worldBounds.lower = ktVec2(-400.0f, -250.0f);
    worldBounds.upper = ktVec2(400.0f, 250.0f);
    world = std::make_unique<ktWorld>(worldBounds, ktVec2(0.0f, 0.0f), allowSleep);
    world->setBoundaryListener(boundaryListener.get());
    aiShip = adopt(std::make_unique<Kessar>(world.get()));
    humanShip = adopt(std::make_unique<Yndra>(world.get()));
    aiShip->body->setAngle(std::numbers::pi_v<float> / 4.0f);
    planet = adopt(std::make_unique<Planet>(world.get()));
    for (int i = 0; i < asteroidCount; ++i) {
        ships.push_front(adopt(std::make_unique<Asteroid>(world.get())));
    }
}

void Melee::run() {
    FrameHooks none;
    run(none);
}

void Melee::run(FrameHooks& hooks) {
    // Needs a renderer, so a match built without a window is driven through steerAndStep() and
    // updateShips() instead.
    while (!human->quit && render->running && hooks.beforePass()) {
        steerAndStep();
        render->update();
        hooks.afterPresent();
        updateShips();
    }
    // The renderer is gone after this, so the loop can run only once per match.
    render.reset();
}

void Melee::steerAndStep() {
    ai->update(humanShip);
    world->step(timeStep, settings.velocityIterations, settings.positionIterations);
}

void Melee::updateShips() {
    for (Ship* object : ships) {
        object->limitVelocity();
        object->updateState();
    }
    // Thrust held now acts in the next pass's world step.
    if (human->thrustOn && humanShip != nullptr) {
        humanShip->thrust();
    }
}

void Melee::wrapBody(ktBody* body) {
    // Only the first axis found outside is corrected; the world reports the body again for the other.
    const ktVec2 p = body->position();
    const ktVec2 lower = worldBounds.lower;
    const ktVec2 upper = worldBounds.upper;
    if (p.x > upper.x) {
        // A body at x = 403 comes back at -400 + 5 = -395, inside the edge, so it is not at once
        // outside again on the other side.
        body->setCenterPosition(ktVec2(lower.x + reentryMargin, p.y));
    } else if (p.x < lower.x) {
        body->setCenterPosition(ktVec2(upper.x - reentryMargin, p.y));
    } else if (p.y > upper.y) {
        body->setCenterPosition(ktVec2(p.x, lower.y + reentryMargin));
    } else if (p.y < lower.y) {
        body->setCenterPosition(ktVec2(p.x, upper.y - reentryMargin));
    }
}

}  // namespace starjoust
