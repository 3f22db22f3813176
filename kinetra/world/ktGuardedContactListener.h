#pragma once

// The contact listener the engine calls: forwards to the world's listener through callUser, so a
// listener that throws cannot leave a contact, pair or island half updated. Not part of the API.

#include "kinetra/dynamics/ktWorldCallbacks.h"

class ktWorld;

class ktGuardedContactListener : public ktContactListener {
public:
    explicit ktGuardedContactListener(const ktWorld& world_) : world(world_) {}

    void add(const ktContactPoint& point) override;
    void persist(const ktContactPoint& point) override;
    void remove(const ktContactPoint& point) override;
    void result(const ktContactResult& point) override;

private:
    const ktWorld& world;
};
