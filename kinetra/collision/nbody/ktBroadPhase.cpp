/*
 * Sweep-and-prune broad phase: it keeps each box as a pair of integer end points in one sorted
 * array per axis and reports overlapping pairs to the pair manager. Creating and destroying a
 * proxy find its partners by a query on both axes, while a move slides its end points past their
 * neighbours and tests only the boxes it crosses. The arrays, the indices stored in the proxies
 * and the stabbing counts must agree whenever a query runs. Queries share one result buffer and
 * one time stamp, so each must be closed by endQuery before the next begins.
 */
#include "kinetra/collision/nbody/ktBroadPhase.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// The last stamp usable before incrementTimeStamp has to start over.
constexpr int maxTimeStamp = std::numeric_limits<int>::max();

float component(const ktVec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// Truncates towards zero. A point on the world's upper edge scales to exactly 2^31, one past the
// largest int, so the value is limited before it is converted.
int toInteger(float scaled) {
    // The largest float below 2^31 is 2147483520, so whatever passes the test fits an int.
    return scaled < 2147483648.0f ? static_cast<int>(scaled) : std::numeric_limits<int>::max();
}

size_t checkedProxyCapacity(int capacity) {
    // Bound indices run to twice the capacity and must stay below the null id.
    if (capacity < 1 || capacity > nullProxy / 2) {
        throw std::invalid_argument("Proxy capacity out of range");
    }
    return static_cast<size_t>(capacity);
}

// Index of a bound holding value, or the position where value would be inserted.
int searchBounds(const ktBound* bounds, int count, int value) {
    // Searching 2, 5, 8, 11 for 6 narrows to low = 2, the place of the 8. An empty array gives 0.
    // Among equal values any one of them may be returned, which is harmless because lower and
    // upper end points never share a value.
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int mid = (low + high) >> 1;
        if (bounds[mid].value > value) {
            high = mid - 1;
        } else if (bounds[mid].value < value) {
            low = mid + 1;
        } else {
            return mid;
        }
    }
    return low;
}

}  // namespace

ktBroadPhase::ktBroadPhase(const ktAABB& worldBox, ktPairCallback* callback)
    : ktBroadPhase(worldBox, callback, maxProxies, maxPairs) {}

// Members are initialised in the order the class declares them, so proxyPool has to be declared
// before bounds and queryResults, which take their sizes from it.
ktBroadPhase::ktBroadPhase(const ktAABB& worldBox, ktPairCallback* callback, int proxyCapacity_, int pairCapacity)
    : pairManager(pairCapacity),
      proxyPool(checkedProxyCapacity(proxyCapacity_)),
      bounds{std::vector<ktBound>(2 * proxyPool.size()), std::vector<ktBound>(2 * proxyPool.size())},
      // A query can find every other proxy, never more.
      queryResults(proxyPool.size()),
      worldAABB(worldBox) {
    pairManager.initialize(this, callback);
    proxyCount = 0;
    const ktVec2 extent = worldAABB.upper - worldAABB.lower;
    quantizationFactor = {2147483648.0f / extent.x, 2147483648.0f / extent.y};

    const int capacity = proxyCapacity();
    // Chains all proxies into the free list in id order; the last link is then replaced by the
    // null id.
    for (int i = 0; i < capacity; ++i) {
        ktProxy& proxy = proxyPool[i];
        proxy.setNext(i + 1);
        proxy.timeStamp = 0;
        proxy.overlapCount = nullProxy;
        proxy.userData = nullptr;
    }
    proxyPool[capacity - 1].setNext(nullProxy);
    freeProxy = 0;
    // Must start above the proxies' 0, so that the first hit of the first query counts as new.
    timeStamp = 1;
    queryResultCount = 0;
}

// Reads the values through the stored bound indices, so it holds only while these match the sorted
// arrays.
bool ktBroadPhase::testOverlap(const ktProxy& p1, const ktProxy& p2) const {
    for (int axis = 0; axis < 2; ++axis) {
        const std::vector<ktBound>& axisBounds = bounds[axis];
        if (axisBounds[p1.lowerBounds[axis]].value > axisBounds[p2.upperBounds[axis]].value) {
            return false;
        }
        if (axisBounds[p1.upperBounds[axis]].value < axisBounds[p2.lowerBounds[axis]].value) {
            return false;
        }
    }
    return true;
}

bool ktBroadPhase::testOverlap(const ktBoundValues& b, const ktProxy& p) const {
    // All four comparisons at once: during a sweep the outcome is hard to predict, a branch per
    // axis costs more than it saves.
    const ktBoundValues& v = p.values;
    // The bitwise operators evaluate all four comparisons; the logical ones would bring the
    // branches back.
    const bool separated = (b.lowerValues[0] > v.upperValues[0]) | (b.upperValues[0] < v.lowerValues[0]) |
                           (b.lowerValues[1] > v.upperValues[1]) | (b.upperValues[1] < v.lowerValues[1]);
    return !separated;
}

ktProxy* ktBroadPhase::getProxy(int proxyId) {
    if (proxyId < 0 || proxyId >= proxyCapacity() || !proxyPool[proxyId].isValid()) {
        return nullptr;
    }
    return &proxyPool[proxyId];
}

// Searches, checks the capacity, and only then inserts, so a refused box leaves the bounds, the
// free list and the pairs as they were. The pairs are committed here, unlike those of a move.
int ktBroadPhase::createProxy(const ktAABB& box, void* userData) {
    if (freeProxy == nullProxy) {
        throw std::runtime_error("Too many proxies");
    }
    // A box with a negative extent would give an upper end point sorted before its lower one.
    if (!box.isValid()) {
        throw std::runtime_error("Invalid AABB");
    }

    const int boundCount = 2 * proxyCount;
    const ktBoundValues values = computeBounds(box);
    int lowerIndex[2];
    int upperIndex[2];
    // Both axes are searched before either is changed: the searches do not depend on each other,
    // and every overlap found becomes a new pair, so a full pair pool is refused before any change.
    for (int axis = 0; axis < 2; ++axis) {
        queryAxis(lowerIndex[axis], upperIndex[axis], values.lowerValues[axis], values.upperValues[axis],
                  bounds[axis].data(), boundCount, axis);
    }
    if (queryResultCount > pairManager.pairCapacity() - pairManager.pairCount) {
        // The buffer must be emptied before throwing, or the next query would start with these
        // results in it.
        endQuery();
        throw std::runtime_error("Too many pairs");
    }

    const int proxyId = freeProxy;
    ktProxy& proxy = proxyPool[proxyId];
    freeProxy = proxy.next();
    proxy.overlapCount = 0;
    proxy.userData = userData;
    proxy.values = values;

    for (int axis = 0; axis < 2; ++axis) {
        // The indices found before the insertion stay valid because each axis has its own array.
        insertBounds(axis, proxyId, lowerIndex[axis], upperIndex[axis], values, boundCount);
    }
    ++proxyCount;

    for (int i = 0; i < queryResultCount; ++i) {
        pairManager.addBufferedPair(queryResults[i], proxyId);
    }
    pairManager.commit();
    endQuery();
    return proxyId;
}

void ktBroadPhase::insertBounds(int axis, int proxyId, int lowerIndex, int upperIndex, const ktBoundValues& values,
                                int boundCount) {
    ktBound* axisBounds = bounds[axis].data();
    // The tail moves up by two and the part inside the new interval by one. With 4 bounds and
    // indices 1 and 3, the bound at 3 goes to 5 and those at 1 and 2 go to 2 and 3, leaving 1 and
    // 4 free. The tail must go first, as the second copy overwrites its first slot.
    std::copy_backward(axisBounds + upperIndex, axisBounds + boundCount, axisBounds + boundCount + 2);
    std::copy_backward(axisBounds + lowerIndex, axisBounds + upperIndex, axisBounds + upperIndex + 1);
    ++upperIndex;

    ktBound& lower = axisBounds[lowerIndex];
    ktBound& upper = axisBounds[upperIndex];
    lower.value = values.lowerValues[axis];
    lower.proxyId = proxyId;
    upper.value = values.upperValues[axis];
    upper.proxyId = proxyId;

    // A stabbing count is the number of intervals open just after that bound. Both new bounds copy
    // their predecessor's count, the lower one first since it may be the upper one's predecessor.
    // The loop then adds the new interval to every bound from its lower end up to, but not
    // including, its upper end.
    lower.stabbingCount = lowerIndex == 0 ? 0 : axisBounds[lowerIndex - 1].stabbingCount;
    upper.stabbingCount = axisBounds[upperIndex - 1].stabbingCount;
    for (int i = lowerIndex; i < upperIndex; ++i) {
        ++axisBounds[i].stabbingCount;
    }
    storeBoundIndices(axis, lowerIndex, boundCount + 1);
}

// Takes the end points out of each axis and then queries with their old values to find the
// partners whose pairs must go. The proxy cannot find itself, since its bounds have already left
// the axis being searched.
void ktBroadPhase::destroyProxy(int proxyId) {
    ktProxy* proxy = getProxy(proxyId);
    if (proxy == nullptr) {
        return;  // a free or unknown id has no bounds to remove
    }

    const int boundCount = 2 * proxyCount;
    for (int axis = 0; axis < 2; ++axis) {
        ktBound* axisBounds = bounds[axis].data();
        const int lowerIndex = proxy->lowerBounds[axis];
        const int upperIndex = proxy->upperBounds[axis];
        // Saved now because the copies below overwrite both slots.
        const int lowerValue = axisBounds[lowerIndex].value;
        const int upperValue = axisBounds[upperIndex].value;

        // With 6 bounds and the pair at 1 and 4, the bounds at 2 and 3 move to 1 and 2 and the one
        // at 5 moves to 3, which is the last index, boundCount - 3.
        std::copy(axisBounds + lowerIndex + 1, axisBounds + upperIndex, axisBounds + lowerIndex);
        std::copy(axisBounds + upperIndex + 1, axisBounds + boundCount, axisBounds + upperIndex - 1);
        // Indices and stabbing counts must be right again before queryAxis, which relies on both.
        storeBoundIndices(axis, lowerIndex, boundCount - 3);
        // These end points lay inside the removed interval.
        for (int i = lowerIndex; i < upperIndex - 1; ++i) {
            --axisBounds[i].stabbingCount;
        }

        int lowerQuery = 0;
        int upperQuery = 0;
        queryAxis(lowerQuery, upperQuery, lowerValue, upperValue, axisBounds, boundCount - 2, axis);
    }

    for (int i = 0; i < queryResultCount; ++i) {
        pairManager.removeBufferedPair(queryResults[i], proxyId);
    }
    pairManager.commit();
    endQuery();

    proxy->userData = nullptr;
    proxy->overlapCount = nullProxy;
    proxy->lowerBounds[0] = nullProxy;
    proxy->lowerBounds[1] = nullProxy;
    proxy->upperBounds[0] = nullProxy;
    proxy->upperBounds[1] = nullProxy;
    // The freed proxy goes to the head of the list, so its id is the next one handed out.
    proxy->setNext(freeProxy);
    freeProxy = proxyId;
    --proxyCount;
}

// Pair changes are only buffered here; they take effect at the next commit, so a caller can move
// many proxies and commit once.
void ktBroadPhase::moveProxy(int proxyId, const ktAABB& box) {
    // Beyond the null and out-of-range ids, a free id is refused too: it has no bounds to move.
    if (getProxy(proxyId) == nullptr) {
        return;
    }
    if (!box.isValid()) {
        throw std::runtime_error("Invalid AABB");
    }

    const int boundCount = 2 * proxyCount;
    ktProxy& proxy = proxyPool[proxyId];
    const ktBoundValues newValues = computeBounds(box);
    const ktBoundValues oldValues = proxy.values;
    // Running out of pairs half-way would leave the bounds unsorted, so such a move is refused
    // before any change; counting is needed only once fewer pairs are free than there are proxies.
    const int freePairs = pairManager.pairCapacity() - pairManager.pairCount;
    // A move can add at most one pair for each other proxy, so with at least proxyCount pairs free
    // the extra query is skipped.
    if (freePairs < proxyCount && newPairCount(proxyId, newValues) > freePairs) {
        throw std::runtime_error("Too many pairs");
    }

    for (int axis = 0; axis < 2; ++axis) {
        moveBounds(axis, proxyId, oldValues, newValues, boundCount);
    }
    // The sweeps never test a proxy against itself, so its own values may change last.
    proxy.values = newValues;
}

// Leaves in queryResults the proxies that overlap on both axes. The insertion indices are not
// needed here and are dropped. The caller must read the results and then call endQuery.
void ktBroadPhase::queryBothAxes(const ktBoundValues& values) {
    const int boundCount = 2 * proxyCount;
    int lowerQuery = 0;
    int upperQuery = 0;
    for (int axis = 0; axis < 2; ++axis) {
        queryAxis(lowerQuery, upperQuery, values.lowerValues[axis], values.upperValues[axis], bounds[axis].data(),
                  boundCount, axis);
    }
}

int ktBroadPhase::newPairCount(int proxyId, const ktBoundValues& values) {
    queryBothAxes(values);
    int count = 0;
    for (int i = 0; i < queryResultCount; ++i) {
        // The proxy is still in the arrays and may find itself, and existing pairs take no new
        // slot.
        if (queryResults[i] != proxyId && pairManager.find(queryResults[i], proxyId) == nullptr) {
            ++count;
        }
    }
    endQuery();
    return count;
}

// Moves one proxy's two end points along one axis by swapping neighbours until the order is
// restored. Overlaps can start or end only where a lower end point crosses an upper one, so only
// those crossings are tested. A box leaping from 10..21 to 50..61 over one at 30..41 adds nothing,
// as the new box misses it, and removes nothing, as the old one did too.
void ktBroadPhase::moveBounds(int axis, int proxyId, const ktBoundValues& oldValues, const ktBoundValues& newValues,
                              int boundCount) {
    ktBound* axisBounds = bounds[axis].data();
    ktProxy& proxy = proxyPool[proxyId];
    int lowerIndex = proxy.lowerBounds[axis];
    int upperIndex = proxy.upperBounds[axis];
    const int lowerValue = newValues.lowerValues[axis];
    const int upperValue = newValues.upperValues[axis];

    // Both values lie between 0 and the largest int, so the difference cannot overflow.
    const int deltaLower = lowerValue - axisBounds[lowerIndex].value;
    const int deltaUpper = upperValue - axisBounds[upperIndex].value;
    // The new values are stored before the sweeps, so the array is out of order until the loops
    // below have finished.
    axisBounds[lowerIndex].value = lowerValue;
    axisBounds[upperIndex].value = upperValue;

    // Growing first, so that new overlaps are judged by the new box.
    if (deltaLower < 0) {
        while (lowerIndex > 0 && lowerValue < axisBounds[lowerIndex - 1].value) {
            ktBound& bound = axisBounds[lowerIndex];
            ktBound& prev = axisBounds[lowerIndex - 1];
            const int otherId = prev.proxyId;
            ktProxy& other = proxyPool[otherId];
            // The neighbour now lies inside the moving interval and gains one. Take counts 1, 0,
            // 1, 0 for A's two ends and then B's: when B's lower end passes A's upper end, that
            // upper end goes from 0 to 1 and B's lower end from 1 to 2.
            ++prev.stabbingCount;
            if (prev.isUpper()) {
                if (testOverlap(newValues, other)) {
                    pairManager.addBufferedPair(otherId, proxyId);
                }
                ++other.upperBounds[axis];
                ++bound.stabbingCount;
            } else {
                // Passing another lower end point changes no overlap; the moving bound just no
                // longer has that interval open before it.
                ++other.lowerBounds[axis];
                --bound.stabbingCount;
            }
            --proxy.lowerBounds[axis];
            std::swap(bound, prev);
            --lowerIndex;
        }
    }

    if (deltaUpper > 0) {
        // Moving up passes equal values while moving down stops at them; either way the array
        // stays sorted.
        while (upperIndex < boundCount - 1 && axisBounds[upperIndex + 1].value <= upperValue) {
            ktBound& bound = axisBounds[upperIndex];
            ktBound& next = axisBounds[upperIndex + 1];
            const int otherId = next.proxyId;
            ktProxy& other = proxyPool[otherId];
            ++next.stabbingCount;
            if (next.isLower()) {
                if (testOverlap(newValues, other)) {
                    pairManager.addBufferedPair(otherId, proxyId);
                }
                --other.lowerBounds[axis];
                ++bound.stabbingCount;
            } else {
                --other.upperBounds[axis];
                --bound.stabbingCount;
            }
            ++proxy.upperBounds[axis];
            std::swap(bound, next);
            ++upperIndex;
        }
    }

    // Then shrinking, where the overlaps that end are judged by the old box.
    if (deltaLower > 0) {
        // The upper end point has already grown if it had to and holds its new value, which is
        // above the new lower one, so this loop cannot run past the proxy's own upper bound.
        while (lowerIndex < boundCount - 1 && axisBounds[lowerIndex + 1].value <= lowerValue) {
            ktBound& bound = axisBounds[lowerIndex];
            ktBound& next = axisBounds[lowerIndex + 1];
            const int otherId = next.proxyId;
            ktProxy& other = proxyPool[otherId];
            --next.stabbingCount;
            if (next.isUpper()) {
                // Asking the old box limits removals to boxes that overlapped before the move.
                if (testOverlap(oldValues, other)) {
                    pairManager.removeBufferedPair(otherId, proxyId);
                }
                --other.upperBounds[axis];
                --bound.stabbingCount;
            } else {
                --other.lowerBounds[axis];
                ++bound.stabbingCount;
            }
            ++proxy.lowerBounds[axis];
            std::swap(bound, next);
            ++lowerIndex;
        }
    }

    if (deltaUpper < 0) {
        // The proxy's own lower bound is already in place with a smaller value, which stops this
        // loop before the two ends could cross.
        while (upperIndex > 0 && upperValue < axisBounds[upperIndex - 1].value) {
            ktBound& bound = axisBounds[upperIndex];
            ktBound& prev = axisBounds[upperIndex - 1];
            const int otherId = prev.proxyId;
            ktProxy& other = proxyPool[otherId];
            --prev.stabbingCount;
            if (prev.isLower()) {
                if (testOverlap(oldValues, other)) {
                    pairManager.removeBufferedPair(otherId, proxyId);
                }
                ++other.lowerBounds[axis];
                --bound.stabbingCount;
            } else {
                ++other.upperBounds[axis];
                ++bound.stabbingCount;
            }
            --proxy.upperBounds[axis];
            std::swap(bound, prev);
            --upperIndex;
        }
    }
}

void ktBroadPhase::commit() {
    pairManager.commit();
}

// Returns an empty vector when nothing is found, otherwise one of exactly maxCount entries. Finds
// beyond maxCount are dropped.
std::vector<void*> ktBroadPhase::query(const ktAABB& box, int maxCount) {
    queryBothAxes(computeBounds(box));

    std::vector<void*> results;
    const int count = std::min(queryResultCount, maxCount);
    if (count > 0) {
        results.resize(maxCount);  // entries after the last one found stay null
        for (int i = 0; i < count; ++i) {
            results[i] = proxyPool[queryResults[i]].userData;
        }
    }
    endQuery();
    return results;
}

// Checks that each axis is sorted, that the proxies' indices point back at their bounds, and that
// every stabbing count equals the lower ends minus the upper ends seen so far. With asserts
// compiled out it checks nothing.
void ktBroadPhase::validate() const {
    const int boundCount = 2 * proxyCount;
    for (int axis = 0; axis < 2; ++axis) {
        const std::vector<ktBound>& axisBounds = bounds[axis];
        [[maybe_unused]] int open = 0;
        for (int i = 0; i < boundCount; ++i) {
            [[maybe_unused]] const ktBound& bound = axisBounds[i];
            [[maybe_unused]] const ktProxy& proxy = proxyPool[bound.proxyId];
            assert(i == 0 || axisBounds[i - 1].value <= bound.value);
            assert((bound.isLower() ? proxy.lowerBounds[axis] : proxy.upperBounds[axis]) == i);
            open += bound.isLower() ? 1 : -1;
            assert(bound.stabbingCount == open);
        }
    }
}

bool ktBroadPhase::inRange(const ktAABB& box) const {
    // The larger coordinate is the gap between the boxes: a box starting at 12 beside a world
    // ending at 10 gives 2. Edges that just touch give 0 and count as out of range.
    const ktVec2 d = ktMax(box.lower - worldAABB.upper, worldAABB.lower - box.upper);
    return ktMax(d.x, d.y) < 0.0f;
}

ktBoundValues ktBroadPhase::computeBounds(const ktAABB& box) const {
    // A box beyond the world is flattened onto the nearest edge instead of refused, so it still
    // gets ordered end points there.
    const ktVec2 minVertex = ktMax(ktMin(box.lower, worldAABB.upper), worldAABB.lower);
    const ktVec2 maxVertex = ktMax(ktMin(box.upper, worldAABB.upper), worldAABB.lower);

    ktBoundValues values;
    for (int axis = 0; axis < 2; ++axis) {
        const float origin = component(worldAABB.lower, axis);
        const float factor = component(quantizationFactor, axis);
        // Lower end points are even and upper ones odd, so boxes that touch overlap.
        values.lowerValues[axis] = toInteger((component(minVertex, axis) - origin) * factor) & ~1;
        // In a world 64 wide the factor is 2^25, so a point one unit from the lower edge becomes
        // 33554432 as a lower end point and 33554433 as an upper one.
        values.upperValues[axis] = toInteger((component(maxVertex, axis) - origin) * factor) | 1;
    }
    return values;
}

// Counts each proxy that overlaps the interval on this axis exactly once: the first loop takes
// those starting inside it, the second those starting before it. The counts are only complete
// after both axes have been queried.
void ktBroadPhase::queryAxis(int& lowerQuery, int& upperQuery, int lowerValue, int upperValue,
                             const ktBound* axisBounds, int boundCount, int axis) {
    const int lowerIndex = searchBounds(axisBounds, boundCount, lowerValue);
    const int upperIndex = searchBounds(axisBounds, boundCount, upperValue);

    // Boxes that start inside the queried interval.
    for (int j = lowerIndex; j < upperIndex; ++j) {
        if (axisBounds[j].isLower()) {
            incrementOverlapCount(axisBounds[j].proxyId);
        }
    }

    // Boxes that start before the interval and reach into it; the stabbing count says how many.
    if (lowerIndex > 0) {
        int i = lowerIndex - 1;
        int s = axisBounds[i].stabbingCount;
        // The count says how many intervals are still open at lowerIndex, and each has its lower
        // end further down, so the scan finds them all before it could leave the array.
        while (s != 0) {
            if (axisBounds[i].isLower() && proxyPool[axisBounds[i].proxyId].upperBounds[axis] >= lowerIndex) {
                incrementOverlapCount(axisBounds[i].proxyId);
                --s;
            }
            --i;
        }
    }

    lowerQuery = lowerIndex;
    upperQuery = upperIndex;
}

void ktBroadPhase::incrementOverlapCount(int proxyId) {
    ktProxy& proxy = proxyPool[proxyId];
    // An older stamp means this is the first hit of the current query. As an axis hits a proxy at
    // most once, a second hit means overlap on both axes, and only then is it a result.
    if (proxy.timeStamp < timeStamp) {
        proxy.timeStamp = timeStamp;
        proxy.overlapCount = 1;
    } else {
        proxy.overlapCount = 2;
        queryResults[queryResultCount] = proxyId;
        ++queryResultCount;
    }
}

void ktBroadPhase::incrementTimeStamp() {
    // Going further would overflow, and old stamps would look newer than the restarted one, so all
    // are cleared together.
    if (timeStamp == maxTimeStamp) {
        for (ktProxy& proxy : proxyPool) {
            proxy.timeStamp = 0;
        }
        timeStamp = 1;
    } else {
        ++timeStamp;
    }
}

// Advancing the stamp makes all hits of this query stale at once, including proxies hit on one
// axis only, without visiting them.
void ktBroadPhase::endQuery() {
    queryResultCount = 0;
    incrementTimeStamp();
}

// Points the proxies back at their bounds after a shift; last is inclusive, and a range with last
// below first does nothing.
void ktBroadPhase::storeBoundIndices(int axis, int first, int last) {
    const std::vector<ktBound>& axisBounds = bounds[axis];
    for (int i = first; i <= last; ++i) {
        const ktBound& bound = axisBounds[i];
        ktProxy& proxy = proxyPool[bound.proxyId];
        if (bound.isLower()) {
            proxy.lowerBounds[axis] = i;
        } else {
            proxy.upperBounds[axis] = i;
        }
    }
}
