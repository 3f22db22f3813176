#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "tests/engine/test_scene.h"

using testscene::FreeJoint;
using testscene::Scene;

namespace {

void expectRejected(const ktJointDef& def) {
    try {
        delete buildJoint(def);
        ADD_FAILURE() << "built type " << static_cast<int>(def.type);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown joint type.");
    }
}

class BuildJoint : public ::testing::TestWithParam<int> {};

// Only the distance joint is built so far; every other type value is rejected.
TEST_P(BuildJoint, RejectsTypesItCannotBuild) {
    ktJointDef def;
    def.type = static_cast<ktJointType>(GetParam());
    expectRejected(def);
}

INSTANTIATE_TEST_SUITE_P(TypeValues, BuildJoint, ::testing::Values(-1, 0, 1, 2, 4, 5, 6, 7, 8, 42));

TEST(BuildJointByType, MakesAnUnlinkedJointOfTheNamedClass) {
    Scene scene;
    ktDistanceJointDef def;
    def.type = ktJointType::distance;
    def.body1 = scene.body({0.0f, 0.0f});
    def.body2 = scene.body({1.0f, 0.0f});
    def.length = 1.0f;
    std::unique_ptr<ktJoint> joint(buildJoint(def));
    EXPECT_NE(dynamic_cast<ktDistanceJoint*>(joint.get()), nullptr);
    EXPECT_EQ(joint->getJointType(), ktJointType::distance);
    EXPECT_EQ(joint->getEdge1()->joint, nullptr);
    EXPECT_EQ(def.body1->jointList, nullptr);
}

// A definition of the base class cannot be read as a distance definition, whatever its type says.
TEST(BuildJointByType, RejectsADefinitionOfAnotherClass) {
    ktJointDef def;
    def.type = ktJointType::distance;
    expectRejected(def);
}

TEST(Joint, ConstructionCopiesTheDefinitionAndMakesTwoEmptyEdges) {
    Scene scene;
    int tag = 0;
    ktJointDef def;
    def.type = ktJointType::distance;
    def.userData = &tag;
    def.body1 = scene.body({0.0f, 0.0f});
    def.body2 = scene.body({1.0f, 0.0f});
    def.collideConnected = true;
    auto joint = std::make_unique<FreeJoint>(def);

    EXPECT_EQ(joint->getJointType(), ktJointType::distance);
    EXPECT_EQ(joint->userData, &tag);
    EXPECT_EQ(joint->getBody1(), def.body1);
    EXPECT_EQ(joint->getBody2(), def.body2);
    EXPECT_TRUE(joint->getCollideConnected());
    EXPECT_FALSE(joint->getIslandFlag());
    EXPECT_EQ(joint->prev, nullptr);
    EXPECT_EQ(joint->next, nullptr);

    ASSERT_NE(joint->getEdge1(), nullptr);
    ASSERT_NE(joint->getEdge2(), nullptr);
    EXPECT_NE(joint->getEdge1(), joint->getEdge2());
    for (const ktJointEdge* e : {joint->getEdge1(), joint->getEdge2()}) {
        EXPECT_EQ(e->joint, nullptr);
        EXPECT_EQ(e->other, nullptr);
        EXPECT_EQ(e->prev, nullptr);
        EXPECT_EQ(e->next, nullptr);
    }
    // Working copies stay unset for kinds that read the bodies directly.
    EXPECT_TRUE(std::isnan(joint->invMass1));
    EXPECT_TRUE(std::isnan(joint->invInertia2));
    EXPECT_EQ(joint->localCenter1, ktVec2());

    EXPECT_EQ(def.body1->jointList, nullptr) << "a new joint is unlinked";
}

TEST(Joint, WorldIsUnchangedWhenTheTypeIsUnknown) {
    Scene scene;
    ktJointDef def;
    def.body1 = scene.body({0.0f, 0.0f});
    def.body2 = scene.body({1.0f, 0.0f});
    EXPECT_THROW(scene.world.createJoint(def), std::runtime_error);
    EXPECT_EQ(scene.world.jointCount, 0);
    EXPECT_EQ(scene.world.jointList, nullptr);
    EXPECT_EQ(def.body1->jointList, nullptr);
    EXPECT_EQ(def.body2->jointList, nullptr);
}

}  // namespace
