#pragma once

// Range-for over the world's intrusive lists: for (ktBody* b : ktBodies(world)) { ... }.
// Each loop visits the list newest first, as the lists hold it. The next element is read before the
// current one is handed out, so the loop body may destroy the element it is on (and nothing else).

#include <cstddef>
#include <iterator>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

template <typename T>
class ktListRange {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        iterator() = default;
        explicit iterator(T* first) : current(first), following(first != nullptr ? first->next : nullptr) {}
        reference operator*() const { return current; }
        iterator& operator++() {
            current = following;
            following = current != nullptr ? current->next : nullptr;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return current == other.current; }

    private:
        T* current = nullptr;
        T* following = nullptr;
    };

    explicit ktListRange(T* first) : head(first) {}
    iterator begin() const { return iterator(head); }
    iterator end() const { return iterator(); }

private:
    T* head;
};

inline ktListRange<ktBody> ktBodies(const ktWorld& world) { return ktListRange<ktBody>(world.bodyList); }
inline ktListRange<ktJoint> ktJoints(const ktWorld& world) { return ktListRange<ktJoint>(world.jointList); }
inline ktListRange<ktContact> ktContacts(const ktWorld& world) { return ktListRange<ktContact>(world.contactList); }
inline ktListRange<ktShape> ktShapes(const ktBody& body) { return ktListRange<ktShape>(body.shapeList); }
