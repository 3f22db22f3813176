/*
 * Passes each body reported by the world to Melee::wrapBody, while the step is still running.
 */
#include "starjoust/melee/boundaryListener.h"

#include "starjoust/melee/melee.h"

namespace starjoust {

BoundaryListener::BoundaryListener(Melee* melee_) : melee(melee_) {}

void BoundaryListener::violation(ktBody* body) { melee->wrapBody(body); }

}  // namespace starjoust
