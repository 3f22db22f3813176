#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/engine/fluid_rig.h"

namespace {

struct BodyState {
    ktVec2 position;
    float angle = 0.0f;
    ktVec2 linearVelocity;
    float angularVelocity = 0.0f;

    bool operator==(const BodyState& o) const { return std::memcmp(this, &o, sizeof(BodyState)) == 0; }
};

// A dynamic box sinking into a block of fluid: every particle touching it pushes it, so its motion
// sums many contact forces, in the order the world visits its fluid contacts.
BodyState boxInFluid(int paddingBlocks) {
    // Blocks of odd sizes shift where the contacts of this world land on the heap.
    std::vector<std::unique_ptr<char[]>> padding;
    for (int i = 0; i < paddingBlocks; ++i) {
        padding.push_back(std::make_unique<char[]>(static_cast<size_t>(24 + 40 * (i % 13))));
    }
    fluidrig::FluidScene s({0.0f, -10.0f});
    for (int i = 0; i < 14; ++i) {
        for (int j = 0; j < 8; ++j) {
            s.particle({-1.6f + 0.23f * static_cast<float>(i), 0.23f * static_cast<float>(j)});
            padding.push_back(std::make_unique<char[]>(static_cast<size_t>(8 + 16 * ((i * 7 + j * paddingBlocks) % 11))));
        }
    }
    ktBody* box = s.scene.dynamicBody({0.1f, 1.2f}, 0.2f);
    testscene::addBox(box, 0.6f, 0.4f);
    box->setMassFromShapes();
    s.step(30);
    return {box->position(), box->angle(), box->linearVelocity, box->angularVelocity};
}

TEST(World, FluidContactsAreVisitedInAnOrderIndependentOfHeapAddresses) {
    const BodyState reference = boxInFluid(0);
    for (int padding : {1, 7, 50}) {
        SCOPED_TRACE(padding);
        EXPECT_TRUE(boxInFluid(padding) == reference);
    }
}

}  // namespace
