/*
 * Keeps the entries in a dense vector, which iteration follows, and a hash index from key to
 * position, which lookups use.
 */
#include "kinetra/world/ktFluidContactMap.h"

ktContact*& ktFluidContactMap::operator[](uint32_t key) {
    auto [slot, inserted] = indices.try_emplace(key, entries.size());
    if (inserted) {
        entries.emplace_back(key, nullptr);
    }
    return entries[slot->second].second;
}

size_t ktFluidContactMap::erase(uint32_t key) {
    auto slot = indices.find(key);
    if (slot == indices.end()) {
        return 0;
    }
    const size_t index = slot->second;
    indices.erase(slot);
    // When another entry fills the gap, its index must follow it.
    if (index + 1 != entries.size()) {
        entries[index] = entries.back();
        indices[entries[index].first] = index;
    }
    entries.pop_back();
    return 1;
}
