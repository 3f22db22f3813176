/*
 * Threads a doubly linked list through the contacts themselves, with candidateFlag recording who
 * is in it. reclassify compares that flag with what the contact's other flags ask for and links or
 * unlinks on a difference, remove does the unlinking, and matches rechecks the result against the
 * whole contact list.
 */
#include "kinetra/world/ktContinuousCandidates.h"

#include "kinetra/dynamics/contact/ktContact.h"

namespace {

bool wanted(const ktContact* c) { return (c->flags & (ktContact::nonSolidFlag | ktContact::slowFlag)) == 0; }

bool linked(const ktContact* c) { return (c->flags & ktContact::candidateFlag) != 0; }

}  // namespace

void ktContinuousCandidates::reclassify(ktContact* c, const ktContact* contactList) {
    if (wanted(c) == linked(c)) {
        return;
    }
    if (linked(c)) {
        remove(c);
        return;
    }
    // No predecessor and not the head means c is outside contactList, so it has no place to take.
    if (c->prev == nullptr && c != contactList) {
        return;
    }
    // The nearest candidate before c in the contact list; contacts change class rarely, and a new
    // contact is the list's head, so this walk is short.
    ktContact* before = c->prev;
    while (before != nullptr && !linked(before)) {
        before = before->prev;
    }
    ktContact* after = before != nullptr ? before->nextCandidate : head;
    c->prevCandidate = before;
    c->nextCandidate = after;
    if (after != nullptr) {
        after->prevCandidate = c;
    }
    if (before != nullptr) {
        before->nextCandidate = c;
    } else {
        head = c;
    }
    c->flags |= ktContact::candidateFlag;
}

void ktContinuousCandidates::remove(ktContact* c) {
    if (!linked(c)) {
        return;
    }
    if (c->prevCandidate != nullptr) {
        c->prevCandidate->nextCandidate = c->nextCandidate;
    } else {
        head = c->nextCandidate;
    }
    if (c->nextCandidate != nullptr) {
        c->nextCandidate->prevCandidate = c->prevCandidate;
    }
    // With links and flag cleared, a second remove returns at once and c can join again later.
    c->prevCandidate = nullptr;
    c->nextCandidate = nullptr;
    c->flags &= ~static_cast<uint32_t>(ktContact::candidateFlag);
}

bool ktContinuousCandidates::matches(const ktContact* contactList) const {
    const ktContact* candidate = head;
    for (const ktContact* c = contactList; c != nullptr; c = c->next) {
        if (wanted(c)) {
            if (candidate != c || !linked(c)) {
                return false;
            }
            candidate = candidate->nextCandidate;
        }
    }
    // Anything left over is a linked contact that is unwanted, out of order or absent from
    // contactList.
    return candidate == nullptr;
}
