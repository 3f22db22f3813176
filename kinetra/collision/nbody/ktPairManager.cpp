/*
 * Keeps overlapping proxy pairs in a fixed pool whose records are found through a chained hash
 * table keyed by the two ids in ascending order. The next field links a record into its hash chain
 * while in use and into the free list otherwise. Buffered adds and removes change status flags and
 * list the pair once; commit then settles each listed pair against what the callback was last
 * told, and frees the removed ones. initialize must have run before commit, which reads user data
 * from the broad phase's proxies.
 */
#include "kinetra/collision/nbody/ktPairManager.h"

#include <stdexcept>
#include <utility>

#include "kinetra/collision/nbody/ktBroadPhase.h"

namespace {

constexpr int hashTableSize = 8192;
constexpr uint32_t hashMask = hashTableSize - 1;

// Called while pairs is being constructed, so a bad capacity throws before the pools are
// allocated. Staying below nullPair keeps real indices distinct from the end-of-chain mark.
size_t checkedPairCapacity(int capacity) {
    if (capacity < 1 || capacity >= nullPair) {
        throw std::invalid_argument("Pair capacity out of range");
    }
    return static_cast<size_t>(capacity);
}

// The default table (hashTableSize) up to the default capacity; beyond it a power of two at least as large.
size_t tableSizeFor(size_t pairCapacity) {
    // The size stays a power of two because slot masks with size - 1. A capacity of 10000 gives
    // 16384.
    size_t size = hashTableSize;
    while (size < pairCapacity) {
        size *= 2;
    }
    return size;
}

// Puts the smaller id first, so (7, 3) and (3, 7) hash alike and match the same record.
void orderIds(int& proxyId1, int& proxyId2) {
    if (proxyId1 > proxyId2) {
        std::swap(proxyId1, proxyId2);
    }
}

}  // namespace

ktPairManager::ktPairManager() : ktPairManager(maxPairs) {}

// The table and the buffer are sized from pairs, which works because pairs is declared before them
// in the class.
ktPairManager::ktPairManager(int capacity)
    : pairs(checkedPairCapacity(capacity)), hashTable(tableSizeFor(pairs.size()), nullPair), pairBuffer(pairs.size()) {
    for (int i = 0; i < capacity; ++i) {
        pairs[i].next = i + 1;
    }
    // Without this the last record would link to index capacity, one past the pool, and addPair
    // could not see that the pool is used up.
    pairs[capacity - 1].next = nullPair;
}

void ktPairManager::initialize(ktBroadPhase* broadPhase_, ktPairCallback* callback_) {
    broadPhase = broadPhase_;
    callback = callback_;
}

namespace {

// Packs both ids into one key before scrambling its bits: ids 3 and 7 give (7 << 16) | 3 = 458755.
// Swapped ids give another key, so callers order them first. The unsigned arithmetic may wrap.
uint32_t mixIds(uint32_t proxyId1, uint32_t proxyId2) {
    uint32_t key = (proxyId2 << 16) | proxyId1;
    key = ~key + (key << 15);
    key = key ^ (key >> 12);
    key = key + (key << 2);
    key = key ^ (key >> 4);
    key = key * 2057;
    key = key ^ (key >> 16);
    return key;
}

}  // namespace

// Masks for the default table size, whereas slot masks for the actual one; the two agree as long
// as the table has 8192 entries.
uint32_t ktPairManager::hash(uint32_t proxyId1, uint32_t proxyId2) { return mixIds(proxyId1, proxyId2) & hashMask; }

uint32_t ktPairManager::slot(int proxyId1, int proxyId2) const {
    return mixIds(static_cast<uint32_t>(proxyId1), static_cast<uint32_t>(proxyId2)) &
           static_cast<uint32_t>(hashTable.size() - 1);
}

bool ktPairManager::matches(const ktPair& pair, int proxyId1, int proxyId2) const {
    return pair.proxyId1 == proxyId1 && pair.proxyId2 == proxyId2;
}

// Expects ordered ids and an index already reduced to this table's size, as slot returns it.
ktPair* ktPairManager::find(int proxyId1, int proxyId2, uint32_t hash) {
    int index = hashTable[hash];
    while (index != nullPair && !matches(pairs[index], proxyId1, proxyId2)) {
        index = pairs[index].next;
    }
    return index == nullPair ? nullptr : &pairs[index];
}

ktPair* ktPairManager::find(int proxyId1, int proxyId2) {
    orderIds(proxyId1, proxyId2);
    return find(proxyId1, proxyId2, slot(proxyId1, proxyId2));
}

// Returns the existing record unchanged when the pair is known, so a repeated add keeps its status
// and user data.
ktPair* ktPairManager::addPair(int proxyId1, int proxyId2) {
    orderIds(proxyId1, proxyId2);
    const uint32_t h = slot(proxyId1, proxyId2);
    if (ktPair* existing = find(proxyId1, proxyId2, h)) {
        return existing;
    }
    if (freePair == nullPair) {
        throw std::runtime_error("Too many pairs");
    }

    const int index = freePair;
    ktPair& pair = pairs[index];
    // The free list must advance before next is overwritten with the chain link below.
    freePair = pair.next;
    pair.proxyId1 = proxyId1;
    pair.proxyId2 = proxyId2;
    pair.status = 0;
    pair.userData = nullptr;
    pair.next = hashTable[h];
    hashTable[h] = index;
    ++pairCount;
    return &pair;
}

void* ktPairManager::removePair(int proxyId1, int proxyId2) {
    orderIds(proxyId1, proxyId2);
    const uint32_t h = slot(proxyId1, proxyId2);

    int previous = nullPair;
    int index = hashTable[h];
    while (index != nullPair && !matches(pairs[index], proxyId1, proxyId2)) {
        previous = index;
        index = pairs[index].next;
    }
    if (index == nullPair) {
        throw std::runtime_error("Attempted to remove a pair that does not exist");
    }

    ktPair& pair = pairs[index];
    if (previous == nullPair) {
        hashTable[h] = pair.next;
    } else {
        pairs[previous].next = pair.next;
    }

    void* userData = pair.userData;
    // The chain no longer needs next at this point, so it can link the record into the free list.
    pair.next = freePair;
    pair.proxyId1 = nullProxy;
    pair.proxyId2 = nullProxy;
    pair.userData = nullptr;
    pair.status = 0;
    freePair = index;
    --pairCount;
    return userData;
}

// The caller checks isBuffered first, so that a pair is listed once however often it changes
// before commit.
void ktPairManager::bufferPair(ktPair& pair) {
    // Each entry belongs to a distinct buffered pair, so the pair pool runs out first; this only
    // keeps a stray caller from writing past the buffer.
    if (pairBufferCount == pairCapacity()) {
        throw std::runtime_error("Pair buffer is full");
    }
    pair.setBuffered();
    pairBuffer[pairBufferCount] = {pair.proxyId1, pair.proxyId2};
    ++pairBufferCount;
}

void ktPairManager::addBufferedPair(int proxyId1, int proxyId2) {
    ktPair* pair = addPair(proxyId1, proxyId2);
    if (!pair->isBuffered()) {
        bufferPair(*pair);
    }
    // An overlap that ended and began again since the last commit is cancelled out here: a final
    // pair stays final and commit makes no callback for it.
    pair->clearRemoved();
}

void ktPairManager::removeBufferedPair(int proxyId1, int proxyId2) {
    ktPair* pair = find(proxyId1, proxyId2);
    if (pair == nullptr) {
        return;  // the overlap was never recorded
    }
    if (!pair->isBuffered()) {
        bufferPair(*pair);
    }
    // The record stays in the table until commit, which still needs its user data for the
    // callback.
    pair->setRemoved();
}

// A removed pair is reported if it was final and dropped silently if not; a surviving pair is
// reported as added if it is not yet final. A pair that came and went between two commits thus
// causes no callback.
void ktPairManager::commit() {
    int removeCount = 0;
    std::vector<ktProxy>& proxies = broadPhase->proxyPool;

    for (int i = 0; i < pairBufferCount; ++i) {
        ktPair* pair = find(pairBuffer[i].proxyId1, pairBuffer[i].proxyId2);
        pair->clearBuffered();
        const ktProxy& proxy1 = proxies[pair->proxyId1];
        const ktProxy& proxy2 = proxies[pair->proxyId2];

        if (pair->isRemoved()) {
            if (pair->isFinal()) {
                callback->pairRemoved(proxy1.userData, proxy2.userData, pair->userData);
            }
            // The front of the buffer is reused as the list of records to free once every callback is made.
            pairBuffer[removeCount] = {pair->proxyId1, pair->proxyId2};
            // removeCount cannot pass i, so the write above lands on an entry that has already
            // been read.
            ++removeCount;
        } else if (!pair->isFinal()) {
            pair->userData = callback->pairAdded(proxy1.userData, proxy2.userData);
            pair->setFinal();
        }
    }

    for (int i = 0; i < removeCount; ++i) {
        removePair(pairBuffer[i].proxyId1, pairBuffer[i].proxyId2);
    }
    pairBufferCount = 0;
}
