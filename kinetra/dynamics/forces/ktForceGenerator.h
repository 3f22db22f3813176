#pragma once

class ktBody;

// Adds a force (and possibly a torque) to one body every step, before integration.
class ktForceGenerator {
public:
    virtual ~ktForceGenerator() = default;
    virtual void evaluate() {}

    bool active = false;
    ktBody* body = nullptr;
};
