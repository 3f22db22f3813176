#pragma once

#include <string>

class ktWorld;

// Checks of a world between calls; each returns an empty string when the world is sound, else what
// is wrong with it.

// Counts equal list lengths, lists link both ways, each contact and joint is linked once into each
// of its bodies' edge lists, every proxy belongs to the shape that names it, and every contact is the
// user value of its broad-phase pair, and the pair table's chains and free list are whole.
std::string brokenStructure(ktWorld& world);

// Some body, contact, joint or particle holds a value that is not finite.
std::string nonFiniteState(const ktWorld& world);
