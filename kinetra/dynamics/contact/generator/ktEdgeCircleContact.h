#pragma once

#include "kinetra/dynamics/contact/ktContact.h"

class ktCircle;
class ktEdge;

// Contact between one edge of a chain (shape 1) and a circle (shape 2).
class ktEdgeCircleContact : public ktContact {
public:
    ktEdgeCircleContact(ktShape* shape1, ktShape* shape2);

    void evaluate(ktContactListener* listener) override;
    // At most one point. A circle whose centre lies past an end belongs to this edge only on its own
    // side of that corner's direction; one behind the edge line still touches down to one radius.
    virtual void collide(ktManifold& manifold, const ktEdge* edge, const ktTransform& xf1, const ktCircle* circle,
                         const ktTransform& xf2) const;
};

ktContact* createEdgeCircleContact(ktShape* shape1, ktShape* shape2);
