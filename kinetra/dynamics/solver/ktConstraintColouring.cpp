/*
 * Gives each constraint a colour in one greedy pass, then sorts the constraint indices by colour.
 * A 64-bit mask per body records the colours its constraints already hold, so a constraint's free
 * colours are the zero bits of its two bodies' masks combined.
 */
#include "kinetra/dynamics/solver/ktConstraintColouring.h"

#include <algorithm>

void ktConstraintColouring::colour(const int* bodies1, const int* bodies2, int constraintCount, int bodyCount) {
    usedColours.assign(static_cast<size_t>(bodyCount), 0);
    constraintColour.resize(static_cast<size_t>(constraintCount));
    int colours = 0;
    int overflow = maskedColours;
    for (int k = 0; k < constraintCount; ++k) {
        const int a = bodies1[k];
        const int b = bodies2[k];
        const uint64_t used = (a >= 0 ? usedColours[a] : 0) | (b >= 0 ? usedColours[b] : 0);
        int c = 0;
        if (used == ~uint64_t{0}) {
            // Overflow colours start at 64 and hold one constraint each, so they need no bit in
            // the masks.
            c = overflow++;
        } else {
            // The lowest zero bit: used = 0b1011 gives colour 2.
            c = __builtin_ctzll(~used);
            const uint64_t bit = uint64_t{1} << c;
            if (a >= 0) {
                usedColours[a] |= bit;
            }
            if (b >= 0) {
                usedColours[b] |= bit;
            }
        }
        constraintColour[k] = c;
        colours = std::max(colours, c + 1);
    }

    // A stable counting sort by colour. Unused colours below the overflow ones stay empty.
    colourStart.assign(static_cast<size_t>(colours) + 1, 0);
    // Counts go one place up so that the running sum turns them into starts: colours 0, 1, 0 count
    // to {0, 2, 1}, sum to {0, 2, 3}, and order becomes 0, 2, 1.
    for (int k = 0; k < constraintCount; ++k) {
        ++colourStart[constraintColour[k] + 1];
    }
    for (int c = 0; c < colours; ++c) {
        colourStart[c + 1] += colourStart[c];
    }
    order.resize(static_cast<size_t>(constraintCount));
    cursor.assign(colourStart.begin(), colourStart.end() - 1);
    for (int k = 0; k < constraintCount; ++k) {
        order[cursor[constraintColour[k]]++] = k;
    }
}
