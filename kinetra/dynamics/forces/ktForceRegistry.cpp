#include "kinetra/dynamics/forces/ktForceRegistry.h"

#include "kinetra/dynamics/forces/ktForceGenerator.h"

ktForceRegistry::~ktForceRegistry() { clear(); }

void ktForceRegistry::add(ktForceGenerator* generator) {
    auto* node = new ktForceNode(generator);
    node->next = head;
    if (head != nullptr) {
        head->prev = node;
    }
    head = node;
}

bool ktForceRegistry::remove(ktForceGenerator* generator) {
    for (ktForceNode* node = head; node != nullptr; node = node->next) {
        if (node->generator != generator) {
            continue;
        }
        if (node->prev != nullptr) {
            node->prev->next = node->next;
        }
        if (node->next != nullptr) {
            node->next->prev = node->prev;
        }
        if (node == head) {
            head = node->next;
        }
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
        ktForceNode* next = node->next;
        delete node;
        node = next;
    }
}

void ktForceRegistry::evaluate() {
    for (ktForceNode* node = head; node != nullptr; node = node->next) {
        if (node->generator->active) {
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
