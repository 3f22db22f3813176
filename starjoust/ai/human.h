#pragma once

namespace starjoust {

class Melee;
class Ship;

// Turns key events into commands: thrust while held, a turning kick per press and a stop on
// release, quit, and destroying the computer's ship.
class Human {
public:
    Human(Ship* ship, Melee* melee);
    virtual ~Human() = default;

    virtual void onKey(int key, int action);

    Melee* melee = nullptr;
    Ship* ship = nullptr;
    bool quit = false;
    bool thrustOn = false;

private:
    void onPress(int key);
    void onRelease(int key);
    void destroyEnemy();
};

}  // namespace starjoust
