/*
 * Forwards each contact event to the listener the world holds at that moment, or drops it when
 * there is none. Inside a guarded operation callUser holds the first exception, so the caller
 * carries on and later events still reach the listener; outside one the exception propagates at
 * once.
 */
#include "kinetra/world/ktGuardedContactListener.h"

#include "kinetra/ktWorld.h"
#include "kinetra/world/ktCallbackGuard.h"

using kinetra::detail::callUser;

// The world's listener is read at each call: a callback may replace or remove it.

void ktGuardedContactListener::add(const ktContactPoint& point) {
    if (ktContactListener* listener = world.contactListener) {
        callUser([&] { listener->add(point); });
    }
}

void ktGuardedContactListener::persist(const ktContactPoint& point) {
    if (ktContactListener* listener = world.contactListener) {
        callUser([&] { listener->persist(point); });
    }
}

void ktGuardedContactListener::remove(const ktContactPoint& point) {
    if (ktContactListener* listener = world.contactListener) {
        callUser([&] { listener->remove(point); });
    }
}

void ktGuardedContactListener::result(const ktContactResult& point) {
    if (ktContactListener* listener = world.contactListener) {
        callUser([&] { listener->result(point); });
    }
}
