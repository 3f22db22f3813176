#pragma once

#include <memory>
#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "starjoust/melee/frameHooks.h"
#include "starjoust/melee/settings.h"
#include "starjoust/ships/ship.h"

class ktBody;
class ktWorld;

namespace starjoust {

class AI;
class BoundaryListener;
class Human;
class Render;

// One match: the world, every object in play, the renderer, the keyboard reader and the opponent.
class Melee {
public:
    // Builds the whole match and opens the window.
    Melee();
    // Builds the same match without a renderer, for driving it without a display.
    struct WithoutWindow {};
    explicit Melee(WithoutWindow);
    virtual ~Melee();
    Melee(const Melee&) = delete;
    Melee& operator=(const Melee&) = delete;

    // The frame loop, until the player quits or closes the window.
    virtual void run();
    // The same loop with a run's additions around each pass.
    void run(FrameHooks& hooks);
    virtual void initWorld();
    // Brings a body that left the arena back in at the opposite edge.
    virtual void wrapBody(ktBody* body);

    // The two halves of one frame around the drawing: the opponent and the world step, then the
    // per-object updates and the held thrust.
    void steerAndStep();
    void updateShips();

private:
    // First, so that the match objects outlive everything that refers to them.
    std::vector<std::unique_ptr<Ship>> matchObjects;

public:
    ShipList ships;
    Settings settings;
    float timeStep = 0.0f;
    bool allowSleep = false;
    std::unique_ptr<Render> render;
    std::unique_ptr<AI> ai;
    std::unique_ptr<Human> human;
    Ship* humanShip = nullptr;
    Ship* aiShip = nullptr;  // null once destroyed
    Ship* planet = nullptr;
    ktAABB worldBounds;
    std::unique_ptr<ktWorld> world;
    std::unique_ptr<BoundaryListener> boundaryListener;

private:
    void setUpMatch();
    void enterPlayers();
    Ship* adopt(std::unique_ptr<Ship> object);
};

}  // namespace starjoust
