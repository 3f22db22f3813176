/*
 * Walks the world's body and contact lists once each and publishes the totals as benchmark
 * counters, without changing the world.
 */
#include "bench/worldCounters.h"

#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

void reportWorld(benchmark::State& state, const ktWorld& world) {
    int awake = 0;
    for (const ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        if (!body->isStatic && !body->isSleeping() && !body->isFrozen()) {
            ++awake;
        }
    }
    int touching = 0;
    // The list also holds contacts whose shapes do not touch, so the touching count can be lower
    // than the contact count.
    for (const ktContact* contact = world.contactList; contact != nullptr; contact = contact->next) {
        if (contact->manifoldCount > 0) {
            ++touching;
        }
    }
    state.counters["bodies"] = world.bodyCount;
    state.counters["awake"] = awake;
    state.counters["proxies"] = world.proxyCount();
    state.counters["pairs"] = world.pairCount();
    state.counters["contacts"] = world.contactCount;
    state.counters["touching"] = touching;
}
