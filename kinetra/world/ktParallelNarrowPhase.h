#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"

class ktContact;
class ktShape;
class ktThreadPool;

// The fast solver's collide phase. Every contact with an awake body evaluates its manifold over the
// pool (a manifold depends only on its two shapes and bodies, so the partition cannot change it);
// then the stepping thread walks the contacts in list order and does what the sequential phase does
// between two evaluations: the listener calls, recorded per contact and replayed as they came, waking
// the bodies of contacts that stopped touching, and the continuous candidates. Contacts of two
// sleeping bodies are decided on that walk, since a contact before them may wake one of the bodies.
class ktParallelNarrowPhase {
public:
    // Whether the threads pay for themselves: below this many contacts the sequential phase is faster.
    static bool pays(int contactCount);
    // For tests: worlds of any size share their contacts between the threads, in small chunks.
    static void shareSmallWorlds(bool flag);
    // proxyCapacity bounds the proxy ids of the contacts' shapes.
    void collide(ktContactListener* listener, ktThreadPool& pool, int proxyCapacity);
    // The contact manager reports every contact it links into or unlinks from the world's list, so
    // that the phase finds them in list order without walking the list.
    void added(ktContact* contact);
    void removed(ktContact* contact);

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
        int oldCount = 0;
        bool evaluated = false;
        bool settles = false;  // the settle after evaluation has work (worked out without a listener)
        int thread = 0;
        int firstEvent = 0;
        int endEvent = 0;
    };

    void gather();
    // Polygons refresh their world cache lazily in the evaluation; a polygon in several contacts is
    // refreshed first by the one thread that claims it for this step, and the others wait for it.
    void readyCache(const ktShape* shape);
    void finish(ktContactListener* listener);
    static void replay(const Event& event, ktContactListener& listener);

    // The world's contacts, oldest first (the list's order reversed); a removed one leaves a hole
    // until the holes are as many as the contacts.
    std::vector<ktContact*> order;
    size_t holes = 0;
    std::vector<Entry> entries;
    std::vector<Recorder> recorders;
    // The manifolds before evaluation, kept while a listener runs: one that puts both bodies of a
    // later contact to sleep means the sequential phase would have left that contact as it was.
    std::vector<ktManifold> oldManifolds;
    // Per proxy id: twice the step's stamp while the claiming thread refreshes that shape's cache, one
    // more once it is done.
    std::unique_ptr<std::atomic<uint32_t>[]> cacheClaims;
    int cacheClaimCount = 0;
    uint32_t stamp = 0;
};
