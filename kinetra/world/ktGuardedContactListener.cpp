#include "kinetra/world/ktGuardedContactListener.h"

#include "kinetra/ktWorld.h"
#include "kinetra/world/ktCallbackGuard.h"

namespace {

// The world's listener is read at each call: a callback may replace or remove it.
template <typename Point>
void forward(const ktWorld& world, void (ktContactListener::*callback)(const Point&), const Point& point) {
    if (ktContactListener* listener = world.contactListener) {
        kinetra::detail::callUser([&] { (listener->*callback)(point); });
    }
}

}  // namespace

void ktGuardedContactListener::add(const ktContactPoint& point) { forward(world, &ktContactListener::add, point); }

void ktGuardedContactListener::persist(const ktContactPoint& point) {
    forward(world, &ktContactListener::persist, point);
}

void ktGuardedContactListener::remove(const ktContactPoint& point) {
    forward(world, &ktContactListener::remove, point);
}

void ktGuardedContactListener::result(const ktContactResult& point) {
    forward(world, &ktContactListener::result, point);
}
