/*
 * Checks how ktContactFilter decides whether two shapes may collide, asked directly, through a ray
 * query and through a world. An equal nonzero group decides by its sign; otherwise each mask must
 * contain the other shape's category bit. The world test counts contacts straight after the shapes
 * are created, without taking a step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "tests/engine/test_scene.h"

using testscene::Scene;

namespace {

struct Filter {
    int category;
    int mask;
    int group;
};

// The shape is created without a body, so the returned pointer is its owner.
std::unique_ptr<ktShape> circleWith(const Filter& f) {
    ktCircleDef def(1.0f, 1.0f);
    def.categoryBits = f.category;
    def.maskBits = f.mask;
    def.groupIndex = f.group;
    return std::unique_ptr<ktShape>(ktShape::create(def));
}

struct FilterCase {
    const char* name;
    Filter first;
    Filter second;
    bool collides;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class DefaultFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DefaultFilter, AppliesGroupsThenCategoryBits) {
    const FilterCase& c = GetParam();
    auto s1 = circleWith(c.first);
    auto s2 = circleWith(c.second);
    ktContactFilter filter;
    EXPECT_EQ(filter.shouldCollide(s1.get(), s2.get()), c.collides);
    EXPECT_EQ(filter.shouldCollide(s2.get(), s1.get()), c.collides) << "the rule is symmetric";
}

// In oneSideRefuses the first mask accepts category 2 (0xFFFF & 2), but the second rejects
// category 1 (2 & 1 is 0), and one refusal is enough. Groups 1 and -1 are not equal, so neither
// sign counts and the bits decide.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DefaultFilter,
    ::testing::Values(FilterCase{"defaults", {1, 0xFFFF, 0}, {1, 0xFFFF, 0}, true},
                      FilterCase{"positiveGroupOverridesBits", {1, 0, 3}, {2, 0, 3}, true},
                      FilterCase{"negativeGroupOverridesBits", {1, 0xFFFF, -2}, {1, 0xFFFF, -2}, false},
                      FilterCase{"differentGroupsUseBits", {1, 0xFFFF, 1}, {1, 0xFFFF, -1}, true},
                      FilterCase{"differentGroupsMaskedOut", {1, 2, 1}, {1, 0xFFFF, 2}, false},
                      FilterCase{"oneSideRefuses", {1, 0xFFFF, 0}, {2, 2, 0}, false},
                      FilterCase{"disjointCategories", {4, 4, 0}, {8, 8, 0}, false},
                      FilterCase{"crossedCategories", {4, 8, 0}, {8, 4, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContactFilter, RayCollideAcceptsEverythingWithoutUserData) {
    ktContactFilter filter;
    EXPECT_TRUE(filter.rayCollide(nullptr, nullptr)) << "must not look at the shape";

    // The user data is read as a shape here: a and b share group -1 and are refused, while c has
    // group 0, so a and c fall back to their bits.
    auto a = circleWith({1, 0xFFFF, -1});
    auto b = circleWith({1, 0xFFFF, -1});
    auto c = circleWith({1, 0xFFFF, 0});
    EXPECT_FALSE(filter.rayCollide(a.get(), b.get()));
    EXPECT_TRUE(filter.rayCollide(a.get(), c.get()));
}

struct RefuseAll : ktContactFilter {
    bool shouldCollide(ktShape*, ktShape*) override {
        ++calls;
        return false;
    }
    int calls = 0;
};

// The filter is asked only for pairs that pass the body rules; without one every such pair collides.
TEST(ContactFilter, WorldConsultsTheInstalledFilter) {
    struct Setup {
        const char* name;
        bool install;
        bool refuseAll;
        int contacts;
    };
    for (const Setup& s : {Setup{"none", false, false, 5}, Setup{"default", true, false, 0},
                           Setup{"refuseAll", true, true, 0}}) {
        SCOPED_TRACE(s.name);
        Scene scene;
        ktContactFilter defaults;
        RefuseAll refuse;
        // The filter has to be in place before the shapes, because pairs are judged as shapes are
        // created.
        if (s.install) {
            scene.world.setContactFilter(s.refuseAll ? &refuse : &defaults);
        }
        ktCircleDef def(1.0f, 1.0f);
        def.groupIndex = -1;
        scene.dynamicBody({0.0f, 0.0f})->createShape(def);
        ktBody* b = scene.dynamicBody({1.0f, 0.0f});
        b->createShape(def);
        b->createShape(def);  // same body: refused before the filter is asked
        scene.body({0.5f, 0.0f})->createShape(def);  // static, against two dynamic shapes

        // Four overlapping circles form six pairs. The pair on b is dropped, which leaves 5: the
        // first circle against both of b's, and the static one against all three dynamic ones.
        EXPECT_EQ(scene.world.contactCount, s.contacts);
        if (s.refuseAll) {
            EXPECT_EQ(refuse.calls, 5);
        }
    }
}

}  // namespace
