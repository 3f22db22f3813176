#pragma once

#include "kinetra/collision/ktCollision.h"

class ktContact;
class ktContactListener;

// Both run after the collision routine has rewritten contact.manifold; `old` is the manifold as it was
// before. They carry impulses over, set manifoldCount and report to the listener, which may be null.

// One point that continues the previous one whenever both steps have a point; ids are not compared.
void updateSinglePoint(ktContact& contact, const ktManifold& old, ktContactListener* listener);

// New points take over the impulses of the first unclaimed old point with the same key.
void updateMatchedPoints(ktContact& contact, const ktManifold& old, ktContactListener* listener);
