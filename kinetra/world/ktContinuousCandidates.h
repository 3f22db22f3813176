#pragma once

class ktContact;

// The contacts the continuous pass examines: solid ones that are not slow (a static body or a bullet
// takes part, or the contact is new and not updated yet). They are kept in contact-list order, so the
// pass meets them as a walk over every contact would and its ties resolve the same way. Not part of
// the API.
class ktContinuousCandidates {
public:
    ktContact* first() const { return head; }
    // Links or unlinks c as its flags now say. A contact that joins takes its place among the others
    // by its place in contactList; one that is not in it (made outside the world) is left out.
    void reclassify(ktContact* c, const ktContact* contactList);
    // For a contact being destroyed (or one leaving as reclassify decides).
    void remove(ktContact* c);
    // Whether the list holds exactly the candidates among these contacts, in their order (for checks).
    bool matches(const ktContact* contactList) const;

private:
    ktContact* head = nullptr;
};
