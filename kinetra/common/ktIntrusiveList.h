#pragma once

// Splicing of the engine's doubly linked lists (bodies, joints, contacts, their edges, force nodes):
// items carry their own prev and next, and new items go to the head, so lists hold newest first.

#include <type_traits>

namespace kinetra::detail {

template <typename T>
void pushFront(T*& head, std::type_identity_t<T>* item) {
    item->prev = nullptr;
    item->next = head;
    if (head != nullptr) {
        head->prev = item;
    }
    head = item;
}

// Leaves the item unlinked (prev and next null), so it can be pushed again.
template <typename T>
void unlink(T*& head, std::type_identity_t<T>* item) {
    if (item->prev != nullptr) {
        item->prev->next = item->next;
    }
    if (item->next != nullptr) {
        item->next->prev = item->prev;
    }
    if (item == head) {
        head = item->next;
    }
    item->prev = nullptr;
    item->next = nullptr;
}

}  // namespace kinetra::detail
