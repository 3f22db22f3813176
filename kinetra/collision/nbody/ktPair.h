#pragma once

#include "kinetra/common/ktConstants.h"

// Receives pair events from the pair manager at commit.
class ktPairCallback {
public:
    virtual ~ktPairCallback() = default;
    // The result is kept as the pair's user data (a contact, or null for a pair that must not collide).
    virtual void* pairAdded(void* proxyUserData1, void* proxyUserData2) = 0;
    virtual void pairRemoved(void* proxyUserData1, void* proxyUserData2, void* pairUserData) = 0;
};

struct ktPair {
    static constexpr int buffered = 0x0001;
    static constexpr int removed = 0x0002;
    static constexpr int final = 0x0004;

    void setBuffered() { status |= buffered; }
    void clearBuffered() { status &= ~buffered; }
    bool isBuffered() const { return (status & buffered) != 0; }
    void clearRemoved() { status &= ~removed; }
    void setRemoved() { status |= removed; }
    bool isRemoved() const { return (status & removed) != 0; }
    void setFinal() { status |= final; }
    bool isFinal() const { return (status & final) != 0; }
    int compare(const ktPair& other) const { return proxyId1 - other.proxyId1; }

    void* userData = nullptr;
    int proxyId1 = nullProxy;
    int proxyId2 = nullProxy;
    int status = 0;
    int next = nullPair;
};

struct ktBufferedPair {
    int proxyId1 = nullProxy;
    int proxyId2 = nullProxy;
};
