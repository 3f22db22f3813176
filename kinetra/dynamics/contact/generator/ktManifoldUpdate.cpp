/*
 * Carries contact state from the previous manifold to the new one and turns the difference into
 * add, persist and remove events. Impulses are written before an event is sent, so the listener is
 * given a point with its impulses already set.
 */
#include "kinetra/dynamics/contact/generator/ktManifoldUpdate.h"

#include "kinetra/dynamics/contact/ktContact.h"

void updateSinglePoint(ktContact& contact, const ktManifold& old, ktContactListener* listener) {
    ktManifold& m = contact.manifold;
    if (m.pointCount > 0) {
        ktManifoldPoint& mp = m.points[0];
        if (old.pointCount == 0) {
            mp.normalImpulse = 0.0f;
            mp.tangentImpulse = 0.0f;
            if (listener != nullptr) {
                listener->add(contact.contactPoint(m, mp));
            }
        } else {
            mp.normalImpulse = old.points[0].normalImpulse;
            mp.tangentImpulse = old.points[0].tangentImpulse;
            if (listener != nullptr) {
                listener->persist(contact.contactPoint(m, mp));
            }
        }
        contact.manifoldCount = 1;
    } else {
        contact.manifoldCount = 0;
        if (old.pointCount > 0 && listener != nullptr) {
            // The new manifold is empty, so the vanished point is reported from the old one.
            listener->remove(contact.contactPoint(old, old.points[0]));
        }
    }
}

void updateMatchedPoints(ktContact& contact, const ktManifold& old, ktContactListener* listener) {
    // One flag per old point, set once a new point has claimed it.
    bool persisted[2] = {false, false};
    ktManifold& m = contact.manifold;
    if (m.pointCount > 0) {
        for (int i = 0; i < m.pointCount; ++i) {
            ktManifoldPoint& mp = m.points[i];
            // Points without a match start from zero impulse.
            mp.normalImpulse = 0.0f;
            mp.tangentImpulse = 0.0f;
            bool found = false;
            for (int j = 0; j < old.pointCount; ++j) {
                // Skipping claimed points lets equal keys pair up in order: if both old and both
                // new points have key 0, the first takes old point 0 and the second old point 1.
                if (persisted[j] || old.points[j].id.key != mp.id.key) {
                    continue;
                }
                persisted[j] = true;
                mp.normalImpulse = old.points[j].normalImpulse;
                mp.tangentImpulse = old.points[j].tangentImpulse;
                if (listener != nullptr) {
                    listener->persist(contact.contactPoint(m, mp));
                }
                found = true;
                break;
            }
            if (!found && listener != nullptr) {
                listener->add(contact.contactPoint(m, mp));
            }
        }
        contact.manifoldCount = 1;
    } else {
        contact.manifoldCount = 0;
    }
    if (listener == nullptr) {
        return;
    }
    // Also covers an empty new manifold: no flag was set, so every old point is reported as
    // removed.
    for (int j = 0; j < old.pointCount; ++j) {
        if (!persisted[j]) {
            listener->remove(contact.contactPoint(old, old.points[j]));
        }
    }
}
