#include "kinetra/dynamics/forces/ktAttractor.h"

#include <cmath>

#include "kinetra/dynamics/ktBody.h"

ktAttractor::ktAttractor(ktBody* body_, ktVec2 center_, float strength_, float minRadius_, float maxRadius_)
    : center(center_), strength(strength_), minRadius(minRadius_), maxRadius(maxRadius_) {
    body = body_;
    active = true;
    body->forceGenerator = this;
}

// Linear in the offset, faded in between the two radii; the body is not woken.
void ktAttractor::evaluate() {
    ktVec2 d = center - body->position();
    float dist = std::sqrt(d.x * d.x + d.y * d.y);
    if (dist < 1e-7f) {
        return;
    }
    float t = ktClamp((dist - minRadius) / (maxRadius - minRadius), 0.0f, 1.0f);
    body->force += strength * t * d;
}
