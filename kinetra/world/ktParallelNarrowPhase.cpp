#include "kinetra/world/ktParallelNarrowPhase.h"

#include <algorithm>

#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/solver/ktThreadPool.h"

namespace {

// Contacts per chunk handed to one thread: an evaluation takes a tenth of a microsecond or more, so a
// chunk pays for its hand-over while there are still several chunks per thread to balance the load.
constexpr int minimumGrain = 128;

bool bothAsleep(const ktContact* c) { return c->shape1->body->isSleeping() && c->shape2->body->isSleeping(); }

bool bothPolygons(const ktContact* c) {
    return c->shape1->type == ktShapeType::polygon && c->shape2->type == ktShapeType::polygon;
}

}  // namespace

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

    auto classify = [&](int begin, int end, int) {
        for (int i = begin; i < end; ++i) {
            Entry& e = entries[static_cast<size_t>(i)];
            e.oldCount = e.contact->manifoldCount;
            e.evaluated = !bothAsleep(e.contact);
            if (e.evaluated && bothPolygons(e.contact)) {
                claimCache(e.contact->shape1, stamp);
                claimCache(e.contact->shape2, stamp);
            }
        }
    };
    auto evaluate = [&](int begin, int end, int thread) {
        Recorder* recorder = listener != nullptr ? &recorders[static_cast<size_t>(thread)] : nullptr;
        for (int i = begin; i < end; ++i) {
            Entry& e = entries[static_cast<size_t>(i)];
            if (!e.evaluated) {
                continue;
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
    const int grain = std::max(minimumGrain, count / (4 * threads));
    pool.parallelFor(count, grain, classify);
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

void ktParallelNarrowPhase::claimCache(const ktShape* shape, uint32_t step) {
    // Contacts exist only between shapes with proxies, so the id indexes the claims.
    std::atomic<uint32_t>& claim = cacheClaims[static_cast<size_t>(shape->proxyId)];
    if (claim.load(std::memory_order_relaxed) != step && claim.exchange(step, std::memory_order_relaxed) != step) {
        static_cast<const ktPolygon*>(shape)->refreshWorldCache(shape->body->transform);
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
