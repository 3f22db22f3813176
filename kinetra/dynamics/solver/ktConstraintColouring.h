#pragma once

#include <cstdint>
#include <vector>

// Groups constraints so that no two of a group share a body that moves. Greedy in constraint order,
// each constraint taking the lowest group free for both its bodies, so the grouping depends only on
// the constraints and their order. Storage is kept between calls.
class ktConstraintColouring {
public:
    // Bodies are numbered 0 .. bodyCount - 1; a negative number is a body that never moves and
    // links nothing.
    void colour(const int* bodies1, const int* bodies2, int constraintCount, int bodyCount);

    int colourCount() const { return static_cast<int>(colourStart.size()) - 1; }
    // The constraints of colour c are order[colourStart[c]] .. order[colourStart[c + 1] - 1], in
    // their original order.
    std::vector<int> order;
    std::vector<int> colourStart;

private:
    // Beyond this many colours a body's constraints each get a colour of their own.
    static constexpr int maskedColours = 64;
    std::vector<uint64_t> usedColours;
    std::vector<int> constraintColour;
    std::vector<int> cursor;
};
