/*
 * Declares a doubly linked registry of force generators, whose nodes it allocates and frees
 * itself.
 */
#pragma once

#include <vector>

class ktForceGenerator;

struct ktForceNode {
    explicit ktForceNode(ktForceGenerator* g) : generator(g) {}

    // Not owned: it must stay alive for as long as the node is listed.
    ktForceGenerator* generator = nullptr;
    ktForceNode* prev = nullptr;
    ktForceNode* next = nullptr;
};

// Owns its nodes, not the generators. Newest first.
class ktForceRegistry {
public:
    ktForceRegistry() = default;
    virtual ~ktForceRegistry();
    // A copy would share the nodes, and both destructors would delete them.
    ktForceRegistry(const ktForceRegistry&) = delete;
    ktForceRegistry& operator=(const ktForceRegistry&) = delete;

    virtual void add(ktForceGenerator* generator);
    virtual bool remove(ktForceGenerator* generator);
    virtual void clear();
    virtual void evaluate();
    virtual std::vector<ktForceGenerator*> generators() const;

    ktForceNode* head = nullptr;
};
