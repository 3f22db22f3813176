#pragma once

#include "kinetra/collision/nbody/ktPair.h"
#include "kinetra/dynamics/contact/ktContactFactory.h"
#include "kinetra/world/ktParallelNarrowPhase.h"

class ktWorld;
class ktContact;
class ktThreadPool;

// The broad phase's pair callback: turns committed pairs into contacts and keeps the world's contact list.
class ktContactManager : public ktPairCallback {
public:
    explicit ktContactManager(ktWorld* world);

    void* pairAdded(void* proxyUserData1, void* proxyUserData2) override;
    void pairRemoved(void* proxyUserData1, void* proxyUserData2, void* pairUserData) override;
    virtual void destroy(ktContact* contact);
    virtual void collide();
    // The fast solver's collide: the same manifolds, listener calls and their order as collide, with
    // the manifolds evaluated over the pool's threads.
    void collideInParallel(ktThreadPool& pool);

    ktWorld* world = nullptr;
    ktContactFactory factory;
    // Pairs that must not collide keep this value; no object is ever made for it.
    ktContact* const nullContact = nullptr;

private:
    ktParallelNarrowPhase parallelNarrowPhase;
};
