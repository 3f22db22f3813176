#pragma once

#include <cstdint>
#include <vector>

#include "kinetra/collision/nbody/ktPair.h"

class ktBroadPhase;

// Keeps the overlapping proxy pairs and turns buffered overlap changes into at most one callback per
// pair and commit. Every pool is allocated once by the constructor.
class ktPairManager {
public:
    ktPairManager();
    // Room for pairCapacity pairs; the hash table grows with it so chains stay short.
    explicit ktPairManager(int pairCapacity);
    virtual ~ktPairManager() = default;
    ktPairManager(const ktPairManager&) = delete;
    ktPairManager& operator=(const ktPairManager&) = delete;

    virtual void initialize(ktBroadPhase* broadPhase, ktPairCallback* callback);
    virtual ktPair* addPair(int proxyId1, int proxyId2);
    virtual void* removePair(int proxyId1, int proxyId2);
    virtual void addBufferedPair(int proxyId1, int proxyId2);
    virtual void removeBufferedPair(int proxyId1, int proxyId2);
    virtual void commit();
    virtual ktPair* find(int proxyId1, int proxyId2, uint32_t hash);
    virtual ktPair* find(int proxyId1, int proxyId2);
    virtual bool matches(const ktPair& pair, int proxyId1, int proxyId2) const;

    static uint32_t hash(uint32_t proxyId1, uint32_t proxyId2);
    int pairCapacity() const { return static_cast<int>(pairs.size()); }

    std::vector<ktPair> pairs;
    int pairCount = 0;
    std::vector<int> hashTable;
    ktBroadPhase* broadPhase = nullptr;
    ktPairCallback* callback = nullptr;
    int freePair = 0;
    std::vector<ktBufferedPair> pairBuffer;
    int pairBufferCount = 0;

private:
    uint32_t slot(int proxyId1, int proxyId2) const;

    void bufferPair(ktPair& pair);
};
