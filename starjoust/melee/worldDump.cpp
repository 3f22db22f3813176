/*
 * Prints a world as text: two header lines, then one line per body that gives the same six floats
 * twice. The two forms grow in separate buffers so that the hexadecimal words all precede the #
 * and the decimals follow it.
 */
#include "starjoust/melee/worldDump.h"

#include <bit>
#include <cstdint>
#include <cstdio>

#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktWorld.h"

namespace starjoust {

void dumpWorld(std::ostream& out, const ktWorld& world) {
    out << "bodies " << world.bodyCount << "\n# x y angle vx vy omega\n";
    for (const ktBody* body = world.bodyList; body != nullptr; body = body->next) {
        const ktVec2 p = body->position();
        const float values[] = {p.x, p.y, body->angle(), body->linearVelocity.x, body->linearVelocity.y,
                                body->angularVelocity};
        // A hexadecimal field takes 9 characters and a decimal one at most 16, so both buffers
        // have room for the terminator.
        char bits[12 * std::size(values)];
        char readable[20 * std::size(values)];
        int b = 0;
        int r = 0;
        for (const float v : values) {
            b += std::snprintf(bits + b, sizeof bits - b, "%08x ", std::bit_cast<uint32_t>(v));
            r += std::snprintf(readable + r, sizeof readable - r, " %.9g", static_cast<double>(v));
        }
        out << bits << '#' << readable << '\n';
    }
}

}  // namespace starjoust
