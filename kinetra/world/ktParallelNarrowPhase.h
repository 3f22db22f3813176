#pragma once

#include <cstdint>
#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"

class ktContact;
class ktThreadPool;

// The fast solver's collide phase. Every contact with an awake body evaluates its manifold over the
// pool (a manifold depends only on its two shapes and bodies, so the partition cannot change it);
// then the stepping thread walks the contacts in list order and does what the sequential phase does
// between two evaluations: the listener calls, recorded per contact and replayed as they came, waking
// the bodies of contacts that stopped touching, and the continuous candidates. Contacts of two
// sleeping bodies are decided on that walk, since a contact before them may wake one of the bodies.
class ktParallelNarrowPhase {
public:
    // Contacts between polygons are evaluated on several threads only once every polygon's world
    // cache holds its body's transform (the evaluation refreshes it lazily otherwise).
    void collide(ktContact* contactList, ktContactListener* listener, ktThreadPool& pool);

private:
    enum class Call : uint8_t { add, persist, remove };
    struct Event {
        Call call;
        ktContactPoint point;
    };
    // Keeps one thread's listener calls for the replay.
    class Recorder : public ktContactListener {
    public:
        void add(const ktContactPoint& point) override { events.push_back({Call::add, point}); }
        void persist(const ktContactPoint& point) override { events.push_back({Call::persist, point}); }
        void remove(const ktContactPoint& point) override { events.push_back({Call::remove, point}); }
        void result(const ktContactResult&) override {}

        std::vector<Event> events;
    };
    struct Entry {
        ktContact* contact = nullptr;
        bool evaluated = false;
        int oldCount = 0;
        int thread = 0;
        int firstEvent = 0;
        int endEvent = 0;
    };

    void gather(ktContact* contactList);
    void finish(ktContactListener* listener);
    static void replay(const Event& event, ktContactListener& listener);

    std::vector<Entry> entries;
    std::vector<Recorder> recorders;
    // The manifolds before evaluation, kept while a listener runs: one that puts both bodies of a
    // later contact to sleep means the sequential phase would have left that contact as it was.
    std::vector<ktManifold> oldManifolds;
};
