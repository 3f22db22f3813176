#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

class ktEdge;
class ktPolygon;

// Contact between a polygon (shape 1) and one edge of a chain (shape 2).
class ktPolyEdgeContact : public ktContact {
public:
    ktPolyEdgeContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
    // Either one point at an edge end that pokes into the polygon past a convex corner, or up to two
    // points where the polygon's outline dips below the edge line. Every point has key 0.
    virtual void collide(ktManifold& manifold, const ktPolygon* polygon, const ktTransform& xf1, const ktEdge* edge,
                         const ktTransform& xf2) const;
};

ktContact* createPolyEdgeContact(ktShape* shape1, ktShape* shape2);
