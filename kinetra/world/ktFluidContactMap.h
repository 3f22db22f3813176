#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class ktContact;

// The world's fluid-versus-rigid contacts keyed by their hashKey. The keys are identity hashes, so a
// hash map would visit the contacts in an order that depends on heap addresses and differ from run
// to run; this one visits them in the order of its insertions and erasures, the same in every run.
class ktFluidContactMap {
public:
    using Entry = std::pair<uint32_t, ktContact*>;

    // The contact stored under key, inserted as null at the end when the key is new.
    ktContact*& operator[](uint32_t key);
    // Removes the entry of key, moving the last entry into its place; returns how many were removed.
    size_t erase(uint32_t key);

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries.end(); }

private:
    std::vector<Entry> entries;
    std::unordered_map<uint32_t, size_t> indices;
};
