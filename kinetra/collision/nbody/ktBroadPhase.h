#pragma once

#include <vector>

#include "kinetra/collision/ktCollision.h"
#include "kinetra/collision/nbody/ktPairManager.h"

// One interval end point on one axis.
struct ktBound {
    void copyFrom(const ktBound& other) { *this = other; }
    bool isLower() const { return (value & 1) == 0; }
    bool isUpper() const { return (value & 1) == 1; }
    ktBound clone() const { return *this; }

    int value = 0;
    int proxyId = 0;
    int stabbingCount = 0;
};

struct ktBoundValues {
    int lowerValues[2] = {0, 0};
    int upperValues[2] = {0, 0};
};

struct ktProxy {
    // A free proxy keeps the id of the next free one in lowerBounds[0].
    int next() const { return lowerBounds[0]; }
    void setNext(int n) { lowerBounds[0] = n; }
    bool isValid() const { return overlapCount != nullProxy; }

    int lowerBounds[2] = {0, 0};
    int upperBounds[2] = {0, 0};
    int overlapCount = nullProxy;
    int timeStamp = 0;
    void* userData = nullptr;
    // The values of the four bounds above, kept beside the indices so that overlap tests during a
    // move read the proxy they already touch instead of two bounds scattered over the other axis.
    ktBoundValues values;
};

// Incremental sweep and prune over quantised boxes on two axes.
class ktBroadPhase {
public:
    ktBroadPhase(const ktAABB& worldAABB, ktPairCallback* callback);
    // Room for proxyCapacity proxies and pairCapacity pairs, allocated once here.
    ktBroadPhase(const ktAABB& worldAABB, ktPairCallback* callback, int proxyCapacity, int pairCapacity);
    virtual ~ktBroadPhase() = default;
    ktBroadPhase(const ktBroadPhase&) = delete;
    ktBroadPhase& operator=(const ktBroadPhase&) = delete;

    virtual bool testOverlap(const ktProxy& p1, const ktProxy& p2) const;
    virtual ktProxy* getProxy(int proxyId);
    virtual int createProxy(const ktAABB& box, void* userData);
    virtual void destroyProxy(int proxyId);
    virtual void moveProxy(int proxyId, const ktAABB& box);
    virtual void commit();
    virtual std::vector<void*> query(const ktAABB& box, int maxCount);
    virtual void validate() const;
    virtual bool inRange(const ktAABB& box) const;

    bool testOverlap(const ktBoundValues& b, const ktProxy& p) const;
    int proxyCapacity() const { return static_cast<int>(proxyPool.size()); }

    ktPairManager pairManager;
    std::vector<ktProxy> proxyPool;
    int freeProxy = 0;
    std::vector<ktBound> bounds[2];
    std::vector<int> queryResults;
    int queryResultCount = 0;
    ktAABB worldAABB;
    ktVec2 quantizationFactor;
    int proxyCount = 0;
    int timeStamp = 1;

private:
    ktBoundValues computeBounds(const ktAABB& box) const;
    void queryAxis(int& lowerQuery, int& upperQuery, int lowerValue, int upperValue, const ktBound* axisBounds,
                   int boundCount, int axis);
    void incrementOverlapCount(int proxyId);
    void incrementTimeStamp();
    void endQuery();
    void insertBounds(int axis, int proxyId, int lowerIndex, int upperIndex, const ktBoundValues& values,
                      int boundCount);
    void moveBounds(int axis, int proxyId, const ktBoundValues& oldValues, const ktBoundValues& newValues,
                    int boundCount);
    // Fills queryResults with the proxies whose bounds overlap values on both axes; endQuery finishes.
    void queryBothAxes(const ktBoundValues& values);
    // How many pairs moving the proxy to these bounds would add.
    int newPairCount(int proxyId, const ktBoundValues& values);
    void storeBoundIndices(int axis, int first, int last);
};
