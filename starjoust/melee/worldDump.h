#pragma once

#include <ostream>

class ktWorld;

namespace starjoust {

// Writes every body's position, angle and velocities, one body a line in the world's list order,
// each value as the hexadecimal bits of its float (so equal dumps mean bit-identical worlds)
// followed by its decimal value for reading.
void dumpWorld(std::ostream& out, const ktWorld& world);

}  // namespace starjoust
