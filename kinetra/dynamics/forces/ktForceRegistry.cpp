/*
 * Keeps force generators in a linked list and evaluates the active ones from the head. Each add
 * allocates a node, and remove or clear frees it. Duplicates are not detected: a generator added
 * twice is evaluated twice per pass and needs two removals.
 */
#include "kinetra/dynamics/forces/ktForceRegistry.h"

#include "kinetra/common/ktIntrusiveList.h"
#include "kinetra/dynamics/forces/ktForceGenerator.h"

// Inside a destructor the call reaches this class's clear, even for a derived object.
ktForceRegistry::~ktForceRegistry() { clear(); }

void ktForceRegistry::add(ktForceGenerator* generator) {
    kinetra::detail::pushFront(head, new ktForceNode(generator));
}

bool ktForceRegistry::remove(ktForceGenerator* generator) {
    for (ktForceNode* node = head; node != nullptr; node = node->next) {
        if (node->generator != generator) {
            continue;
        }
        kinetra::detail::unlink(head, node);
        delete node;
        return true;
    }
    return false;
}

// The nodes belong to the registry; the generators do not.
void ktForceRegistry::clear() {
    ktForceNode* node = head;
    head = nullptr;
    while (node != nullptr) {
        // Read before the delete, which ends the node's life.
        ktForceNode* next = node->next;
        delete node;
        node = next;
    }
}

void ktForceRegistry::evaluate() {
    for (ktForceNode* node = head; node != nullptr; node = node->next) {
        if (node->generator->active) {
            // The node's next is read after this call, so a generator must stay registered while
            // it evaluates.
            node->generator->evaluate();
        }
    }
}

std::vector<ktForceGenerator*> ktForceRegistry::generators() const {
    std::vector<ktForceGenerator*> result;
    for (ktForceNode* node = head; node != nullptr; node = node->next) {
        result.push_back(node->generator);
    }
    return result;
}
