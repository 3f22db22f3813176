/*
 * Builds small scenes and checks which shape pairs receive a contact, how contacts are threaded
 * through the world and body lists, and what bodies and listeners notice when one ends. A
 * consistency walker derives the list rules again from the raw pointers; the random editing test
 * runs it after each operation and the filtering cases run it once. Overlapping shapes get their
 * contact as soon as shapes and mass are in place, with no world step. Tests then call collide,
 * update or evaluate directly, so manifolds are filled without the bodies moving, and only
 * afterwards put bodies to sleep, move them or destroy them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactManager.h"
#include "tests/engine/test_scene.h"

using testscene::addBox;
using testscene::addCircle;
using testscene::Scene;

namespace {

// Every contact is in the world list once, hangs once in each of its bodies' edge lists through its own
// nodes, and no edge hangs anywhere else.
::testing::AssertionResult contactsConsistent(const ktWorld& world) {
    // Filled by the walk over the world list, then used to look up the owner of each edge found in
    // the bodies.
    std::set<const ktContact*> contacts;
    std::set<uint32_t> keys;
    int count = 0;
    for (const ktContact* c = world.contactList; c != nullptr; c = c->next) {
        ++count;
        if (c->next != nullptr && c->next->prev != c) {
            return ::testing::AssertionFailure() << "broken prev link in the contact list";
        }
        // A list that loops comes back to a contact already in the set, so this check also ends
        // the walk.
        if (!contacts.insert(c).second) {
            return ::testing::AssertionFailure() << "contact listed twice";
        }
        keys.insert(c->hashKey);
        const ktBody* b1 = c->shape1->body;
        const ktBody* b2 = c->shape2->body;
        // Jointed pairs are not judged here; the filtering cases below cover them.
        if (b1 == b2 || (b1->isStatic && b2->isStatic)) {
            return ::testing::AssertionFailure() << "contact between bodies that must not collide";
        }
    }
    // The loop compares each contact with its successor, which leaves the head's own prev
    // unchecked until here.
    if (world.contactList != nullptr && world.contactList->prev != nullptr) {
        return ::testing::AssertionFailure() << "list head has a predecessor";
    }
    if (count != world.contactCount) {
        return ::testing::AssertionFailure() << "contactCount " << world.contactCount << " but " << count << " listed";
    }
    // A set drops duplicates, so two contacts with the same key leave it smaller than the count.
    if (static_cast<int>(keys.size()) != count) {
        return ::testing::AssertionFailure() << "two live contacts share a hash key";
    }

    // Counts how often each edge is reached through the bodies. A correct world gives exactly one
    // visit per node.
    std::map<const ktContactEdge*, int> seen;
    for (const ktBody* b = world.bodyList; b != nullptr; b = b->next) {
        const ktContactEdge* prev = nullptr;
        for (const ktContactEdge* e = b->contactList; e != nullptr; prev = e, e = e->next) {
            // The first edge must have a null prev and later ones must name the edge just left. A
            // looping list would need one edge to satisfy two different predecessors, so it fails
            // here instead of running forever.
            if (e->prev != prev) {
                return ::testing::AssertionFailure() << "broken prev link in a body's edge list";
            }
            const ktContact* c = e->contact;
            if (contacts.count(c) == 0) {
                return ::testing::AssertionFailure() << "edge of a contact that is not in the world list";
            }
            // The edge is compared by address with the node inside the contact, so a copy with
            // equal fields does not pass. Node 1 belongs to the body of shape1 and names the body
            // of shape2; node 2 is the mirror image.
            bool asNode1 = e == &c->node1 && c->shape1->body == b && e->other == c->shape2->body;
            bool asNode2 = e == &c->node2 && c->shape2->body == b && e->other == c->shape1->body;
            if (!asNode1 && !asNode2) {
                return ::testing::AssertionFailure() << "edge hangs in the wrong body or names the wrong other";
            }
            ++seen[e];
        }
    }
    for (const ktContact* c : contacts) {
        // Looking up a node that was never reached inserts a zero, but that fails the test at
        // once, so the size check below still counts just the edges that were walked.
        if (seen[&c->node1] != 1 || seen[&c->node2] != 1) {
            return ::testing::AssertionFailure() << "a contact's node is linked " << seen[&c->node1] << " and "
                                                 << seen[&c->node2] << " times";
        }
    }
    if (seen.size() != 2 * contacts.size()) {
        return ::testing::AssertionFailure() << "stray edges";
    }
    return ::testing::AssertionSuccess();
}

// Applies 600 random edits to one world and checks the lists after each. The seed is fixed, so a
// failure repeats with the same toolchain; another standard library may draw different values from
// the same generator.
TEST(ContactManager, RandomEditsKeepContactListsConsistent) {
    Scene scene;
    ktContactFilter filter;
    scene.world.setContactFilter(&filter);
    std::mt19937 rng(20240611u);
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Needs n of at least 1: with 0 the upper bound n - 1 would wrap to the largest size.
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::vector<ktBody*> bodies;

    auto addShape = [&](ktBody* body) {
        ktVec2 local(uniform(-1.0f, 1.0f), uniform(-1.0f, 1.0f));
        if (rng() % 2 == 0) {
            addCircle(body, uniform(0.3f, 1.5f), 1.0f, local);
        } else {
            addBox(body, uniform(0.3f, 1.5f), uniform(0.3f, 1.5f), 1.0f, local, uniform(-3.0f, 3.0f));
        }
    };
    // Needs a body with at least one shape, which is why the callers test shapeCount first. It
    // walks a random number of links, from 0 to shapeCount - 1, so it cannot run off the list.
    auto randomShape = [&](ktBody* body) {
        ktShape* s = body->shapeList;
        for (std::size_t i = pick(static_cast<std::size_t>(body->shapeCount)); i > 0; --i) {
            s = s->next;
        }
        return s;
    };

    for (int op = 0; op < 600; ++op) {
        // Creation is twice as likely as destruction, so the scene grows crowded.
        unsigned kind = bodies.empty() ? 0u : rng() % 10u;
        // The pointer is null only while kind is forced to 0, and that branch never reads it. The
        // other kinds can use it without a test.
        ktBody* body = bodies.empty() ? nullptr : bodies[pick(bodies.size())];
        switch (kind) {
        case 0:
        case 1: {
            ktBody* b = scene.body({uniform(-6.0f, 6.0f), uniform(-6.0f, 6.0f)}, uniform(-3.0f, 3.0f));
            for (unsigned n = 1 + rng() % 2u; n > 0; --n) {
                addShape(b);
            }
            // Two bodies in three get mass from their shapes. The rest stay static, so static
            // pairs keep turning up among the edits.
            if (rng() % 3u != 0) {
                b->setMassFromShapes();
            }
            bodies.push_back(b);
            break;
        }
        case 2:
            addShape(body);
            break;
        case 3:
            // A body may lose its last shape and still stay in the scene, so later operations meet
            // bodies with an empty shape list.
            if (body->shapeCount > 0) {
                body->destroyShape(randomShape(body));
            }
            break;
        case 4:
            scene.world.destroyBody(body);
            // The freed pointer is only compared, not followed. Left in the vector, it could be
            // picked by a later operation.
            std::erase(bodies, body);
            break;
        case 5:
            body->setTransform({uniform(-6.0f, 6.0f), uniform(-6.0f, 6.0f)}, uniform(-3.0f, 3.0f));
            break;
        case 6:
            if (body->shapeCount > 0) {
                ktShape* s = randomShape(body);
                // Gives -1, 0 or 1. The new group has to be set before the refilter, or the pairs
                // would be judged by the old value.
                s->groupIndex = static_cast<int>(rng() % 3u) - 1;
                s->refilterProxy(scene.world.broadPhase.get(), body->transform);
            }
            break;
        case 7:
            // Switches a body between mass from its shapes and default mass data. This changes
            // which pairs may hold a contact, because two static bodies must not have one.
            if (body->isStatic) {
                body->setMassFromShapes();
            } else {
                body->setMass(ktMassData());
            }
            break;
        default:
            // Kinds 8 and 9 land here, so about one operation in five moves the whole scene.
            scene.world.step(1.0f / 60.0f, 4, 2);
            break;
        }
        // Checking inside the loop makes the message name the first operation that broke the
        // lists, not a later one that stumbled over the damage.
        ASSERT_TRUE(contactsConsistent(scene.world)) << "after operation " << op << " of kind " << kind;
        for (const ktBody* b : bodies) {
            ASSERT_EQ(b->shapeCount, testscene::listLength(b->shapeList));
        }
    }
}

// One pair of bodies and the verdict expected for it. The name becomes part of the test name, so
// it must be unique and made of letters, digits or underscores.
struct FilterCase {
    const char* name;
    bool sameBody;
    bool firstStatic;
    bool secondStatic;
    int joint;  // 0 none, 1 collideConnected, -1 not
    bool collides;
};

// GoogleTest finds this overload by argument type and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class ContactFiltering : public ::testing::TestWithParam<FilterCase> {};

// Pairs that must not collide keep a pair record whose value is the null contact.
TEST_P(ContactFiltering, DecidesWhetherAPairGetsAContact) {
    const FilterCase& c = GetParam();
    Scene scene;
    ktBody* a = scene.body({0.0f, 0.0f});
    ktBody* b = c.sameBody ? a : scene.body({0.5f, 0.0f});
    // The joint is attached before either shape exists, so the pair is already jointed the first
    // time it is judged.
    if (c.joint != 0) {
        testscene::attachJoint(scene.world, a, b, c.joint > 0);
    }
    ktShape* sa = addCircle(a, 1.0f);
    // Either the body or the local offset puts the centres 0.5 apart. With radii of 1 the circles
    // overlap in each case, so a missing contact can only come from the body rules.
    ktShape* sb = addCircle(b, 1.0f, 1.0f, c.sameBody ? ktVec2(0.5f, 0.0f) : ktVec2());
    // Both shapes were added while their bodies were static, so the contact expected of a dynamic
    // pair has to appear when the mass changes.
    if (!c.firstStatic) {
        a->setMassFromShapes();
    }
    if (!c.secondStatic) {
        b->setMassFromShapes();
    }

    EXPECT_EQ(scene.world.contactCount, c.collides ? 1 : 0);
    // The pair count is 1 even when no contact is expected: a refusal is remembered in the pair,
    // not by leaving the pair out.
    ASSERT_EQ(scene.world.pairCount(), 1);
    ktPair* pair = scene.world.broadPhase->pairManager.find(sa->proxyId, sb->proxyId);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->userData == nullptr, !c.collides);
    EXPECT_TRUE(contactsConsistent(scene.world));
}

INSTANTIATE_TEST_SUITE_P(BodyRules, ContactFiltering,
                         ::testing::Values(FilterCase{"dynamicPair", false, false, false, 0, true},
                                           FilterCase{"staticAndDynamic", false, true, false, 0, true},
                                           FilterCase{"bothStatic", false, true, true, 0, false},
                                           FilterCase{"sameBody", true, false, false, 0, false},
                                           FilterCase{"jointedApart", false, false, false, -1, false},
                                           FilterCase{"jointedTogether", false, false, false, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// shape1 is always of the kind the factory registered first, whichever shape reaches pairAdded first.
TEST(ContactManager, PolygonCircleContactsPutThePolygonFirst) {
    // Creating the shapes in both orders shows that the order inside the contact does not follow
    // the order of creation.
    for (bool polygonFirst : {true, false}) {
        SCOPED_TRACE(polygonFirst);
        Scene scene;
        ktBody* polyBody = scene.dynamicBody({0.0f, 0.0f});
        ktBody* circleBody = scene.dynamicBody({1.0f, 0.0f});
        ktShape* polygon = nullptr;
        ktShape* circle = nullptr;
        if (polygonFirst) {
            polygon = addBox(polyBody, 1.0f, 1.0f);
            circle = addCircle(circleBody, 0.5f);
        } else {
            circle = addCircle(circleBody, 0.5f);
            polygon = addBox(polyBody, 1.0f, 1.0f);
        }
        ASSERT_EQ(scene.world.contactCount, 1);
        ktContact* contact = scene.world.contactList;
        EXPECT_EQ(contact->shape1, polygon);
        EXPECT_EQ(contact->shape2, circle);
        // The edge in each body is the node stored in the contact itself, and it points across to
        // the opposite body.
        EXPECT_EQ(polyBody->contactList, &contact->node1);
        EXPECT_EQ(contact->node1.other, circleBody);
        EXPECT_EQ(circleBody->contactList, &contact->node2);
        EXPECT_EQ(contact->node2.other, polyBody);
    }
}

TEST(ContactManager, KindsWithoutACreatorGetNoContact) {
    Scene scene;
    // The circles stand 10 apart with radius 1, so the broad phase has no pair for them and the
    // calls below are the only requests for a contact.
    ktShape* s1 = addCircle(scene.dynamicBody({20.0f, 0.0f}), 1.0f);
    ktShape* s2 = addCircle(scene.dynamicBody({30.0f, 0.0f}), 1.0f);
    s1->type = ktShapeType::edge;
    s2->type = ktShapeType::edge;
    EXPECT_EQ(scene.world.contactManager->factory.create(s1, s2), nullptr);
    // The manager has to pass the factory's null on without counting or linking anything.
    EXPECT_EQ(scene.world.contactManager->pairAdded(s1, s2), nullptr);
    EXPECT_EQ(scene.world.contactCount, 0);
    // The objects are still circles, so their types are put back before the scene is torn down.
    s1->type = ktShapeType::circle;
    s2->type = ktShapeType::circle;
}

// A sensor still gets a contact like other shapes; only isSolid tells the two apart.
TEST(ContactManager, SensorsGiveContactsThatAreNotSolid) {
    for (bool sensor : {false, true}) {
        Scene scene;
        addCircle(scene.dynamicBody({0.0f, 0.0f}), 1.0f);
        ktCircleDef def(1.0f, 1.0f);
        def.isSensor = sensor;
        scene.dynamicBody({1.0f, 0.0f})->createShape(def);
        ASSERT_EQ(scene.world.contactCount, 1);
        EXPECT_EQ(scene.world.contactList->isSolid(), !sensor);
    }
}

// Two boxes of half width 1 with centres 1.9 apart, so they overlap by 0.1 along x. Friction and
// restitution differ between them to make the mixed values recognisable.
struct Touching {
    Touching() {
        a = scene.body({0.0f, 0.0f});
        b = scene.body({1.9f, 0.0f});
        ktPolyDef def(1.0f, {});
        def.setAsBox(1.0f, 1.0f);
        def.friction = 0.5f;
        def.restitution = 0.1f;
        a->createShape(def);
        def.friction = 0.8f;
        def.restitution = 0.3f;
        b->createShape(def);
        a->setMassFromShapes();
        b->setMassFromShapes();
        // Read only after the masses are set, because two static bodies have no contact. The
        // pointer is valid until either body is destroyed or the pair ends.
        contact = scene.world.contactList;
    }

    Scene scene;
    ktBody* a;
    ktBody* b;
    ktContact* contact;
};

TEST(ContactManager, DestroyingATouchingContactReportsEveryPointRemoved) {
    Touching t;
    testscene::RecordingListener listener;
    t.scene.world.setContactListener(&listener);
    t.scene.world.contactManager->collide();
    ASSERT_EQ(t.contact->manifoldCount, 1);
    // Copied by value, since the contact no longer exists once the body is destroyed.
    const ktManifold m = t.contact->manifold;
    ASSERT_EQ(m.pointCount, 2);
    ASSERT_EQ(listener.added.size(), 2u);

    // Set after collide, so the manifold cannot reflect these speeds. The reported velocities must
    // be worked out at the moment of removal.
    t.a->linearVelocity = {1.0f, 0.0f};
    t.b->angularVelocity = 2.0f;
    ktBody* body1 = t.contact->shape1->body;
    ktBody* body2 = t.contact->shape2->body;
    const ktVec2 centerB = t.b->worldCenter();
    t.scene.world.destroyBody(t.b);

    ASSERT_EQ(listener.removed.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const ktContactPoint& p = listener.removed[static_cast<std::size_t>(i)];
        const ktManifoldPoint& mp = m.points[i];
        // Friction mixes as the geometric mean, sqrt(0.5 * 0.8) = 0.632, and restitution as the
        // larger of 0.1 and 0.3.
        EXPECT_FLOAT_EQ(p.friction, std::sqrt(0.5f * 0.8f));
        EXPECT_FLOAT_EQ(p.restitution, 0.3f);
        EXPECT_EQ(p.id.key, mp.id.key);
        EXPECT_EQ(p.separation, mp.separation);
        EXPECT_EQ(p.normal, m.normal);
        ktVec2 position = body1->worldPoint(mp.localAnchor1);
        EXPECT_EQ(p.position, position);
        ktVec2 spin = cross(2.0f, position - centerB);
        // The reported velocity is body 2 relative to body 1. Body a moves at (1, 0) and b
        // contributes only its spin, so the sign depends on which of them the contact put second.
        ktVec2 expectedVelocity = body2 == t.a ? ktVec2(1.0f, 0.0f) - spin : spin - ktVec2(1.0f, 0.0f);
        EXPECT_NEAR(p.velocity.x, expectedVelocity.x, 1e-5f);
        EXPECT_NEAR(p.velocity.y, expectedVelocity.y, 1e-5f);
    }
    EXPECT_EQ(t.scene.world.contactCount, 0);
    EXPECT_EQ(t.a->contactList, nullptr);
}

// The centres are 1.6 * sqrt(2) = 2.26 apart, more than the radii's sum of 2, while the bounds
// overlap by 0.4 on each axis. The contact therefore exists with an empty manifold.
TEST(ContactManager, DestroyingAContactThatNeverTouchedReportsNothing) {
    Scene scene;
    testscene::RecordingListener listener;
    scene.world.setContactListener(&listener);
    ktBody* a = scene.body({0.0f, 0.0f});
    addCircle(a, 1.0f);
    a->setMassFromShapes();
    ktBody* b = scene.body({1.6f, 1.6f});  // boxes overlap, discs do not
    ktShape* sb = addCircle(b, 1.0f);
    b->setMassFromShapes();
    scene.world.contactManager->collide();
    ASSERT_EQ(scene.world.contactCount, 1);
    EXPECT_EQ(scene.world.contactList->manifoldCount, 0);

    b->destroyShape(sb);
    EXPECT_TRUE(listener.removed.empty());
    EXPECT_EQ(scene.world.contactCount, 0);
}

// Touching ends: both bodies wake on that update. A contact that never touched wakes nobody.
TEST(ContactManager, UpdateWakesBothBodiesWhenTouchingEnds) {
    for (bool wasTouching : {true, false}) {
        SCOPED_TRACE(wasTouching);
        Scene scene;
        ktBody* a = scene.body({0.0f, 0.0f});
        addCircle(a, 1.0f);
        a->setMassFromShapes();
        ktBody* b = scene.body(wasTouching ? ktVec2(1.5f, 0.0f) : ktVec2(1.6f, 1.6f));
        addCircle(b, 1.0f);
        b->setMassFromShapes();
        ktContact* contact = scene.world.contactList;
        ASSERT_NE(contact, nullptr);
        contact->update(nullptr);
        ASSERT_EQ(contact->manifoldCount, wasTouching ? 1 : 0);

        // Sleep comes after the first update and before the move. The case that never touched
        // expects both bodies to remain asleep, so setTransform must not wake them either.
        a->sleep();
        b->sleep();
        ASSERT_TRUE(b->setTransform({1.6f, 1.6f}, 0.0f));
        // The contact must survive the move, so that the end of touching is noticed by update and
        // not by destroying the contact.
        ASSERT_EQ(scene.world.contactList, contact) << "the boxes still overlap";
        contact->update(nullptr);
        EXPECT_EQ(contact->manifoldCount, 0);
        EXPECT_EQ(a->isSleeping(), !wasTouching);
        EXPECT_EQ(b->isSleeping(), !wasTouching);
    }
}

TEST(ContactManager, CollideLeavesSleepingPairsAlone) {
    Touching t;
    t.scene.world.contactManager->collide();
    ASSERT_EQ(t.contact->manifoldCount, 1);
    t.a->sleep();
    t.b->sleep();
    // A box of half width 1 turned by 0.5 reaches cos 0.5 + sin 0.5 = 1.36 from its centre. Its
    // bounds start at 2.2 - 1.36 = 0.84, inside the other box's edge at 1, so the pair is kept.
    ASSERT_TRUE(t.b->setTransform({2.2f, 2.2f}, 0.5f));  // apart, but the boxes still overlap
    ASSERT_EQ(t.scene.world.contactList, t.contact);
    t.scene.world.contactManager->collide();
    // The old manifold is now wrong, and its survival is the proof that the sleeping pair was
    // skipped.
    EXPECT_EQ(t.contact->manifoldCount, 1);
    EXPECT_TRUE(t.a->isSleeping());

    t.a->wake();  // one awake body is enough
    t.scene.world.contactManager->collide();
    EXPECT_EQ(t.contact->manifoldCount, 0);
}

struct SlowCase {
    const char* name;
    bool firstStatic;
    bool firstBullet;
    bool secondBullet;
    bool slow;
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowMark : public ::testing::TestWithParam<SlowCase> {};

// The flag needs both bodies to be dynamic and neither to be a bullet. Each of the other cases
// changes one property of dynamicPair, and that alone must clear it.
TEST_P(SlowMark, OnlyOrdinaryDynamicPairsAreSlow) {
    const SlowCase& c = GetParam();
    Scene scene;
    ktBody* a = scene.body({0.0f, 0.0f});
    addBox(a, 1.0f, 1.0f);
    if (!c.firstStatic) {
        a->setMassFromShapes();
    }
    a->setBullet(c.firstBullet);
    ktBody* b = scene.body({1.0f, 1.0f});
    addCircle(b, 1.0f);
    b->setMassFromShapes();
    b->setBullet(c.secondBullet);
    ktContact* contact = scene.world.contactList;
    ASSERT_NE(contact, nullptr);
    contact->update(nullptr);
    EXPECT_EQ((contact->flags & ktContact::slowFlag) != 0, c.slow);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SlowMark,
                         ::testing::Values(SlowCase{"dynamicPair", false, false, false, true},
                                           SlowCase{"staticFirst", true, false, false, false},
                                           SlowCase{"bulletFirst", false, true, false, false},
                                           SlowCase{"bulletSecond", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses a factory of its own. Neither body is given mass, so both stay static and the world makes
// no contact for the pair; the one created here has to be handed back to the factory by the test.
TEST(ContactFactory, DestroyWakesTheBodiesOfATouchingContact) {
    for (bool touching : {true, false}) {
        SCOPED_TRACE(touching);
        Scene scene;
        ktBody* a = scene.body({40.0f, 0.0f});
        ktShape* sa = addCircle(a, 1.0f);
        ktBody* b = scene.body(touching ? ktVec2(41.0f, 0.0f) : ktVec2(41.6f, 1.6f));
        ktShape* sb = addCircle(b, 1.0f);
        ktContactFactory factory;
        ktContact* contact = factory.create(sa, sb);
        ASSERT_NE(contact, nullptr);
        contact->evaluate(nullptr);
        ASSERT_EQ(contact->manifoldCount, touching ? 1 : 0);
        a->sleep();
        b->sleep();
        // Bodies are woken only if the manifold has content at this point, as they may have been
        // resting on each other.
        factory.destroy(contact);
        EXPECT_EQ(a->isSleeping(), !touching);
        EXPECT_EQ(b->isSleeping(), !touching);
    }
}

}  // namespace
