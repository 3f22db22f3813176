#include "kinetra/world/ktParallelNarrowPhase.h"

#include <algorithm>

#include <emmintrin.h>

#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/solver/ktThreadPool.h"

namespace {

// Contacts per chunk handed to one thread: an evaluation takes a tenth of a microsecond or more, so a
// chunk pays for its hand-over (and for a worker that wakes late on a busy machine, where a peer
// scene of 2500 contacts ran slower in three chunks than on one thread) while a large world still
// has several chunks per thread to balance the load.
constexpr int minimumGrain = 2048;

std::atomic<bool> smallWorldsShared{false};

// A world of fewer than two chunks' contacts collides on the stepping thread alone.
int smallestGrain() { return smallWorldsShared.load(std::memory_order_relaxed) ? 1 : minimumGrain; }

bool bothAsleep(const ktContact* c) { return c->shape1->body->isSleeping() && c->shape2->body->isSleeping(); }

bool bothPolygons(const ktContact* c) {
    return c->shape1->type == ktShapeType::polygon && c->shape2->type == ktShapeType::polygon;
}

}  // namespace

bool ktParallelNarrowPhase::pays(int contactCount) { return contactCount >= 2 * smallestGrain(); }

void ktParallelNarrowPhase::shareSmallWorlds(bool flag) { smallWorldsShared.store(flag); }

void ktParallelNarrowPhase::collide(ktContactListener* listener, ktThreadPool& pool, int proxyCapacity) {
    gather();
    if (cacheClaimCount < proxyCapacity) {
        cacheClaims = std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(proxyCapacity));
        cacheClaimCount = proxyCapacity;
    }
    ++stamp;
    const int threads = pool.threadCount();
    if (recorders.size() < static_cast<size_t>(threads)) {
        recorders.resize(static_cast<size_t>(threads));
    }
    for (Recorder& r : recorders) {
        r.events.clear();
    }
    if (listener != nullptr && oldManifolds.size() < entries.size()) {
        oldManifolds.resize(entries.size());
    }

    auto evaluate = [&](int begin, int end, int thread) {
        Recorder* recorder = listener != nullptr ? &recorders[static_cast<size_t>(thread)] : nullptr;
        for (int i = begin; i < end; ++i) {
            Entry& e = entries[static_cast<size_t>(i)];
            e.oldCount = e.contact->manifoldCount;
            e.evaluated = !bothAsleep(e.contact);
            if (!e.evaluated) {
                continue;
            }
            if (bothPolygons(e.contact)) {
                readyCache(e.contact->shape1);
                readyCache(e.contact->shape2);
            }
            if (recorder == nullptr) {
                e.contact->evaluate(nullptr);
                e.settles = e.contact->settleChanges(e.oldCount);
                continue;
            }
            oldManifolds[static_cast<size_t>(i)] = e.contact->manifold;
            e.thread = thread;
            e.firstEvent = static_cast<int>(recorder->events.size());
            e.contact->evaluate(recorder);
            e.endEvent = static_cast<int>(recorder->events.size());
        }
    };
    const int count = static_cast<int>(entries.size());
    const int grain = std::max(smallestGrain(), count / (4 * threads));
    pool.parallelFor(count, grain, evaluate);
    finish(listener);
}

void ktParallelNarrowPhase::added(ktContact* contact) {
    contact->orderSlot = static_cast<int>(order.size());
    order.push_back(contact);
}

void ktParallelNarrowPhase::removed(ktContact* contact) {
    order[static_cast<size_t>(contact->orderSlot)] = nullptr;
    ++holes;
    if (holes * 2 < order.size()) {
        return;
    }
    size_t kept = 0;
    for (ktContact* c : order) {
        if (c != nullptr) {
            c->orderSlot = static_cast<int>(kept);
            order[kept++] = c;
        }
    }
    order.resize(kept);
    holes = 0;
}

void ktParallelNarrowPhase::gather() {
    entries.clear();
    for (size_t k = order.size(); k-- > 0;) {
        if (order[k] != nullptr) {
            Entry e;
            e.contact = order[k];
            entries.push_back(e);
        }
    }
}

void ktParallelNarrowPhase::readyCache(const ktShape* shape) {
    // Contacts exist only between shapes with proxies, so the id indexes the claims.
    std::atomic<uint32_t>& claim = cacheClaims[static_cast<size_t>(shape->proxyId)];
    const uint32_t claimed = 2 * stamp;
    const uint32_t ready = claimed + 1;
    uint32_t seen = claim.load(std::memory_order_acquire);
    if (seen == ready) {
        return;
    }
    if (seen != claimed && claim.compare_exchange_strong(seen, claimed, std::memory_order_acquire)) {
        static_cast<const ktPolygon*>(shape)->refreshWorldCache(shape->body->transform);
        claim.store(ready, std::memory_order_release);
        return;
    }
    // Another thread refreshes it: a few dozen products.
    while (claim.load(std::memory_order_acquire) != ready) {
        _mm_pause();
    }
}

void ktParallelNarrowPhase::finish(ktContactListener* listener) {
    // Without a listener only a contact that stopped touching wakes bodies during the walk.
    bool woken = listener != nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        ktContact* c = e.contact;
        if (!e.evaluated) {
            // A contact before this one may have woken one of its bodies.
            if (woken && !bothAsleep(c)) {
                c->update(listener);
            }
            continue;
        }
        if (listener == nullptr) {
            if (e.settles) {
                woken = woken || (c->manifoldCount == 0 && e.oldCount > 0);
                c->settle(e.oldCount);
            }
            continue;
        }
        if (bothAsleep(c)) {
            // A listener called for an earlier contact put both bodies to sleep.
            c->manifold = oldManifolds[i];
            c->manifoldCount = e.oldCount;
            continue;
        }
        const std::vector<Event>& events = recorders[static_cast<size_t>(e.thread)].events;
        for (int k = e.firstEvent; k < e.endEvent; ++k) {
            replay(events[static_cast<size_t>(k)], *listener);
        }
        // A listener may have changed what the slow mark depends on, so the settle always runs.
        c->settle(e.oldCount);
    }
}

void ktParallelNarrowPhase::replay(const Event& event, ktContactListener& listener) {
    switch (event.call) {
        case Call::add:
            listener.add(event.point);
            break;
        case Call::persist:
            listener.persist(event.point);
            break;
        case Call::remove:
            listener.remove(event.point);
            break;
    }
}
