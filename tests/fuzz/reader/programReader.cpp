/*
 * Reads a byte string as a program of calls on one physics world. One draw picks an operation,
 * further draws supply its arguments, and the world is then checked for broken structure and
 * non-finite state. An exception out of a call counts as a refusal and the program goes on, so the
 * world has to come through it intact. The world, its listener and the generators and particles
 * lent to it live in one object for the length of one program. Bytes are used up in order, so
 * adding, dropping or moving a draw changes what an input means from there on.
 */
#include "tests/fuzz/reader/programReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kinetra/kinetra.h"
#include "tests/fuzz/reader/finding.h"
#include "tests/fuzz/reader/fuzzInput.h"
#include "tests/fuzz/reader/meddler.h"
#include "tests/fuzz/reader/worldInvariants.h"

namespace {

// Limits that keep one program quick; the engine's own capacities are still reachable.
constexpr int maxBodies = 40;
// Compared with the sum over all bodies before a shape is added, not after.
constexpr int maxShapes = 200;
constexpr int maxJoints = 40;
constexpr int maxParticles = 60;
// Counts single steps over the whole program, not step operations: ten runs of 30 use it up.
constexpr int maxSteps = 300;
constexpr float worldHalfSize = 200.0f;
// Measured from the drawn anchor to each body's centre. With the anchor halfway between them, two
// bodies up to 1000 apart still pass.
constexpr float maxJointArm = 500.0f;

ktAABB worldBox() {
    ktAABB box;
    box.lower = {-worldHalfSize, -worldHalfSize};
    box.upper = {worldHalfSize, worldHalfSize};
    return box;
}

// Growth the equations really have is no finding. A slide's axis is fixed in its body1; when that
// body cannot be turned (zero inverse inertia: static, fixed rotation, or given no inertia) and
// still spins, body2 rides a rod turning for ever at a set rate and is flung out as
// s0 cosh(w t), from any finite start, until it overflows. A static body given a spin turns only
// in the velocity passes, which fling body2 the same way. A prismatic joint also holds the two
// bodies' angles together, so a spinning body2 that cannot be turned drives body1's axis round at
// its rate just the same. Such a program stops where it goes non-finite.
bool hasSpinningRod(const ktWorld& world) {
    // The comparison with zero is exact, so the slightest spin on such a body counts.
    auto spinsUnturnable = [](const ktBody* b) { return b->inverseInertia == 0.0f && b->angularVelocity != 0.0f; };
    for (const ktJoint* j = world.jointList; j != nullptr; j = j->next) {
        if ((j->type == ktJointType::prismatic || j->type == ktJointType::line) && spinsUnturnable(j->body1)) {
            return true;
        }
        // A line joint is not tested here: it takes no reference angle and leaves body2 free to
        // turn, so body2's spin does not drive the axis.
        if (j->type == ktJointType::prismatic && spinsUnturnable(j->body2)) {
            return true;
        }
    }
    return false;
}

// Holds one program's input, world and lent objects. Member order matters: members are built from
// top to bottom and destroyed from bottom to top, so the world is built before the meddler that is
// given it, and is gone before the generators and particles it points to.
class ProgramReader {
public:
    ProgramReader(const uint8_t* data, size_t size)
        : in_(data, size), meddler_(world_) {}

    void run();

private:
    // The numeric value is what the input selects, so inserting or reordering entries gives
    // existing inputs another meaning. The set has 21 operations, drawn as 0 to 20.
    enum class Op {
        createBody,
        addCircle,
        addPolygon,
        addEdgeChain,
        destroyShape,
        destroyBody,
        reMass,
        move,
        push,
        marks,
        createJoint,
        destroyJoint,
        tuneJoint,
        forces,
        fluid,
        listeners,
        raycast,
        query,
        worldSwitches,
        step,
        steps,
        // Not an operation but the bound for the draw in run, so it has to stay last.
        count
    };

    bool perform(Op op);
    void check(const char* after);
    void stepOnce(float dt, int velocityIterations, int positionIterations);

    // Draws
    float coordinate();
    ktVec2 point() { return {coordinate(), coordinate()}; }
    ktVec2 farPoint();
    // Braced lists draw left to right; arguments of a call have no fixed order, so draws that feed one
    // call are made into locals first.
    ktVec2 offset(float reach) { return {in_.range(-reach, reach), in_.range(-reach, reach)}; }
    // The y part is at least 1, which keeps a pulley's ground anchor above its body anchor and its
    // rope side from starting with no length.
    ktVec2 above() { return {in_.range(-5.0f, 5.0f), in_.range(1.0f, 20.0f)}; }
    // Two full turns each way, so angles beyond a single turn reach the engine too.
    float angle() { return in_.range(-4.0f * std::numbers::pi_v<float>, 4.0f * std::numbers::pi_v<float>); }
    // Unit length up to rounding, as the callers that use it for an axis, or scale it to a chosen
    // link length, rely on.
    ktVec2 direction() {
        float a = angle();
        return {std::cos(a), std::sin(a)};
    }
    void material(ktShapeDef& def);
    ktBody* pickBody(bool groundToo);
    ktShape* pickShape(ktBody* body);
    ktJoint* pickJoint();
    ktJoint* pickJoint(ktJointType a, ktJointType b);
    int shapeTotal() const;

    void createBody();
    void addCircle(ktBody* body);
    void addPolygon(ktBody* body);
    void addEdgeChain(ktBody* body);
    void destroyBody(ktBody* body);
    void reMass(ktBody* body);
    void move(ktBody* body);
    void push(ktBody* body);
    void marks(ktBody* body);
    void createJoint();
    void tuneJoint(ktJoint* joint);
    void forces();
    void fluid();
    void listeners();
    void raycast();
    void query();
    void worldSwitches();

    FuzzInput in_;
    // Declared before the world: the world refers to them until it is gone.
    std::vector<std::unique_ptr<ktFluidParticle>> particles_;
    // Entries are never erased, even once their body is gone or they are unregistered. Each one is
    // its own heap object, so the raw pointers given to the world stay good when the vector grows.
    std::vector<std::unique_ptr<ktForceGenerator>> generators_;
    ktWorld world_{worldBox(), {0.0f, -10.0f}, true};
    Meddler meddler_;
    // Starts at 1 so that no shape or particle carries a null tag. A refused definition still uses
    // up its number.
    int nextTag_ = 1;
    int steps_ = 0;
    // Set once and never cleared: destroying the joint does not take back the speed a body has
    // already gained.
    bool spinningRod_ = false;
    // Set by check alone; it ends both the loop in run and a batch of steps under way.
    bool stopped_ = false;
};

// Mostly inside the world box, sometimes outside it, now and then far outside.
float ProgramReader::coordinate() {
    // Of the 32 values, three give up to 300 either way (the world box ends at 200), two give up
    // to 10000, and the other 27 stay within 30, where bodies are close enough to meet.
    switch (in_.pick(32)) {
        case 0:
        case 1:
        case 2:
            return in_.range(-1.5f * worldHalfSize, 1.5f * worldHalfSize);
        case 3:
        case 4:
            return in_.range(-1e4f, 1e4f);
        default:
            return in_.range(-30.0f, 30.0f);
    }
}

// Rays and query boxes may reach where squares of coordinates overflow; bodies stay where they do not.
ktVec2 ProgramReader::farPoint() {
    if (in_.pick(8) != 0) {
        return point();
    }
    // The square of 2e19 is 4e38, above the largest float of about 3.4e38, so a squared length can
    // become infinite here although the coordinates themselves are finite.
    float x = in_.range(-2e19f, 2e19f);
    return {x, in_.range(-2e19f, 2e19f)};
}

// Fills the fields that circles, polygons, edge chains and fluid particles have in common. It
// makes its draws after the caller's geometry draws.
void ProgramReader::material(ktShapeDef& def) {
    // The tag is a plain number stored in a pointer, there to tell shapes apart; it must not be
    // dereferenced.
    def.userData = reinterpret_cast<void*>(static_cast<uintptr_t>(nextTag_++));
    def.friction = in_.unit();
    def.restitution = in_.unit();
    def.isSensor = in_.pick(8) == 0;
    // One of the four lowest bits: 1, 2, 4 or 8. The mask below is either full or 16 drawn bits,
    // which may leave out some or all of these four.
    def.categoryBits = 1 << in_.pick(4);
    def.maskBits = in_.flag() ? 0xFFFF : static_cast<int>(in_.u16());
    // Runs from -2 to 2, so negative, zero and positive groups all come up and few enough values
    // exist for shapes to share one.
    def.groupIndex = in_.pick(5) - 2;
}

// Walks k links down the body list, so bodyCount has to match the list and be at least 1. The
// ground body keeps that true, as destroyBody is only given bodies picked with groundToo false.
// When the ground is drawn but not wanted the result is null, not a second draw, so a pick costs
// one draw either way.
ktBody* ProgramReader::pickBody(bool groundToo) {
    int k = in_.pick(world_.bodyCount);
    ktBody* b = world_.bodyList;
    for (; k > 0; --k) {
        b = b->next;
    }
    return groundToo || b != world_.groundBody ? b : nullptr;
}

// Takes a null body, so a pickBody result can be passed straight in. With no shape to choose it
// returns before drawing.
ktShape* ProgramReader::pickShape(ktBody* body) {
    if (body == nullptr || body->shapeCount == 0) {
        return nullptr;
    }
    ktShape* s = body->shapeList;
    for (int k = in_.pick(body->shapeCount); k > 0; --k) {
        s = s->next;
    }
    return s;
}

ktJoint* ProgramReader::pickJoint() {
    if (world_.jointCount == 0) {
        return nullptr;
    }
    ktJoint* j = world_.jointList;
    for (int k = in_.pick(world_.jointCount); k > 0; --k) {
        j = j->next;
    }
    return j;
}

// A joint of one of two kinds whose first body is static, as a gear needs; null when there is none.
ktJoint* ProgramReader::pickJoint(ktJointType a, ktJointType b) {
    // The fitting joints are gathered first, so a single draw chooses among them alone and pick is
    // never asked to choose from zero.
    std::vector<ktJoint*> fit;
    for (ktJoint* j = world_.jointList; j != nullptr; j = j->next) {
        if ((j->type == a || j->type == b) && j->body1->isStatic) {
            fit.push_back(j);
        }
    }
    return fit.empty() ? nullptr : fit[in_.pick(static_cast<int>(fit.size()))];
}

// Summed afresh on each use, so there is no counter to keep in step when shapes or whole bodies
// are destroyed.
int ProgramReader::shapeTotal() const {
    int total = 0;
    for (const ktBody* b = world_.bodyList; b != nullptr; b = b->next) {
        total += b->shapeCount;
    }
    return total;
}

// Looks at structure first and then at the numbers. A spinning rod excuses only non-finite
// numbers; broken lists or counts are reported whether there is a rod or not.
void ProgramReader::check(const char* after) {
    if (std::string broken = brokenStructure(world_); !broken.empty()) {
        reportFinding(std::string("after ") + after + ": " + broken);
    }
    if (std::string broken = nonFiniteState(world_); !broken.empty()) {
        // The flag still holds what earlier checks saw, so the rod must have been there before the
        // numbers went bad. If a rod is seen after step 5 and step 6 overflows, the program ends
        // quietly; with no rod seen by then, the overflow is a finding.
        if (spinningRod_) {
            stopped_ = true;
            return;
        }
        reportFinding(std::string("after ") + after + ": " + broken);
    }
    // Updated last, for the next check to use. Moving it above the test would let a rod that first
    // shows up in the non-finite state itself excuse that state.
    spinningRod_ = spinningRod_ || hasSpinningRod(world_);
}

// Checks the new world before touching it, so a fault of construction is not blamed on the first
// call. The loop ends when the bytes run out, when check stops it, or when the step budget is
// spent.
void ProgramReader::run() {
    check("construction");
    while (!in_.exhausted() && !stopped_ && steps_ < maxSteps) {
        auto op = static_cast<Op>(in_.pick(static_cast<int>(Op::count)));
        bool rejected = false;
        try {
            // The result only changes the wording of a finding; a rejected call is checked just as
            // strictly as one that worked.
            rejected = !perform(op);
        } catch (const std::exception&) {
            // Rejected by the engine (an illegal definition, a full pool) or thrown by a listener.
            rejected = true;
        }
        // Tested after exceptions too: a listener that throws in the middle of a step must not
        // leave the world locked, or later calls would be refused for the wrong reason.
        if (world_.isLocked()) {
            reportFinding("the world stays locked after a call returned");
        }
        check(rejected ? "a rejected call" : "a call");
    }
}

// The count goes up before the call, so a step that throws is still charged to the budget and a
// program of throwing steps comes to an end.
void ProgramReader::stepOnce(float dt, int velocityIterations, int positionIterations) {
    ++steps_;
    world_.step(dt, velocityIterations, positionIterations);
}

// False when the call did nothing because nothing fit it.
bool ProgramReader::perform(Op op) {
    switch (op) {
        // Helpers that return nothing may still decide to do nothing, as at the body limit or on a
        // null body. That counts as a call made, and the checks run all the same.
        case Op::createBody:
            createBody();
            return true;
        case Op::addCircle:
        case Op::addPolygon:
        case Op::addEdgeChain: {
            // With the ground allowed the pick is never null, so the add functions use the body
            // without a test. It is drawn before the shape limit is tested, so the draw is spent
            // even when the limit refuses the shape.
            ktBody* body = pickBody(true);
            if (shapeTotal() >= maxShapes) {
                return false;
            }
            if (op == Op::addCircle) {
                addCircle(body);
            } else if (op == Op::addPolygon) {
                addPolygon(body);
            } else {
                addEdgeChain(body);
            }
            return true;
        }
        case Op::destroyShape: {
            ktBody* body = pickBody(true);
            ktShape* shape = pickShape(body);
            if (shape == nullptr) {
                return false;
            }
            body->destroyShape(shape);
            return true;
        }
        case Op::destroyBody: {
            // The ground is left out, so it outlives every program and pickBody always has a body
            // to find.
            ktBody* body = pickBody(false);
            if (body == nullptr) {
                return false;
            }
            destroyBody(body);
            return true;
        }
        case Op::reMass:
            reMass(pickBody(false));
            return true;
        case Op::move:
            move(pickBody(false));
            return true;
        case Op::push:
            push(pickBody(false));
            return true;
        case Op::marks:
            marks(pickBody(false));
            return true;
        case Op::createJoint:
            createJoint();
            return true;
        case Op::destroyJoint: {
            ktJoint* joint = pickJoint();
            if (joint == nullptr) {
                return false;
            }
            world_.destroyJoint(joint);
            return true;
        }
        case Op::tuneJoint: {
            ktJoint* joint = pickJoint();
            if (joint == nullptr) {
                return false;
            }
            tuneJoint(joint);
            return true;
        }
        case Op::forces:
            forces();
            return true;
        case Op::fluid:
            fluid();
            return true;
        case Op::listeners:
            listeners();
            return true;
        case Op::raycast:
            raycast();
            return true;
        case Op::query:
            query();
            return true;
        case Op::worldSwitches:
            worldSwitches();
            return true;
        case Op::step:
        case Op::steps: {
            static constexpr float fixedSteps[] = {0.0f, 1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 120.0f};
            int kind = in_.pick(8);
            // Kinds 0 to 3 index the table, a zero step included; kind 4 gives a tiny step and
            // kinds 5 to 7 anything up to 0.1. So kind 2 is 1/30, and kind 6 draws its length.
            float dt = kind < 4 ? fixedSteps[kind] : kind == 4 ? in_.range(1e-5f, 1e-3f) : in_.range(0.0f, 0.1f);
            // Zero to 20 velocity passes and, below, zero to 10 position passes; a step with no
            // passes at all is a legal program.
            int velocityIterations = in_.pick(21);
            int positionIterations = in_.pick(11);
            int count = op == Op::steps ? 1 + in_.pick(30) : 1;
            // The budget and the stop flag are tested between steps: with 290 steps done and a
            // count of 25, only 10 more run. Checking after each one ties a finding to the first
            // step that went wrong, not to the end of the batch.
            for (int k = 0; k < count && steps_ < maxSteps && !stopped_; ++k) {
                stepOnce(dt, velocityIterations, positionIterations);
                check("a step");
            }
            return true;
        }
        // Not reachable from run, whose draw stays below count; it leads to the false at the end.
        case Op::count:
            break;
    }
    return false;
}

void ProgramReader::createBody() {
    // Returns before any further draw, so at the limit the following bytes go to the next
    // operation.
    if (world_.bodyCount >= maxBodies) {
        return;
    }
    ktVec2 position = point();
    ktBodyDef def(position, angle());
    if (in_.flag()) {
        def.linearDamping = in_.unit();
        def.angularDamping = in_.unit();
    }
    def.allowSleep = in_.pick(4) != 0;
    def.isSleeping = in_.pick(8) == 0;
    def.allowFreeze = in_.flag();
    def.fixedRotation = in_.pick(4) == 0;
    def.isBullet = in_.pick(4) == 0;
    if (in_.flag()) {
        // With mass 2 and centre (1, 2) the centre's share is 2 * 5 = 10, so the inertia drawn
        // lies between 10 and 15. Without this block the definition keeps its default mass data.
        ktMassData& m = def.massData;
        m.mass = in_.range(0.0f, 5.0f);
        m.center = offset(2.0f);
        // About the body origin, so never less than the centre's share.
        m.inertia = m.mass * dot(m.center, m.center) + in_.range(0.0f, 5.0f);
    }
    // An illegal definition arrives as an exception and is caught in run. Operations run between
    // steps, when the world is not locked, so null has no excuse here.
    if (world_.createBody(def) == nullptr) {
        reportFinding("createBody returned null outside a step");
    }
}

void ProgramReader::addCircle(ktBody* body) {
    float density = in_.range(0.0f, 3.0f);
    ktCircleDef def(density, in_.range(0.05f, 4.0f));
    // One circle in four may sit up to 20 off the body's origin on each axis, which gives lopsided
    // bodies with a long reach.
    def.localPosition = in_.pick(4) == 0 ? offset(20.0f) : offset(2.0f);
    material(def);
    body->createShape(def);
}

void ProgramReader::addPolygon(ktBody* body) {
    ktPolyDef def(in_.range(0.0f, 3.0f), {});
    // Either a turned box or a polygon of 3 to 10 corners around a centre.
    if (in_.flag()) {
        float halfWidth = in_.range(0.05f, 5.0f);
        float halfHeight = in_.range(0.05f, 5.0f);
        ktVec2 center = offset(3.0f);
        def.setAsBox(halfWidth, halfHeight, center, angle());
    } else {
        // Corners on an ellipse in order, convex unless the jitter breaks it.
        int n = 3 + in_.pick(8);
        float rx = in_.range(0.05f, 5.0f);
        float ry = in_.range(0.05f, 5.0f);
        float jitter = in_.pick(4) == 0 ? in_.range(0.0f, 0.5f) : 0.0f;
        ktVec2 center = offset(3.0f);
        for (int i = 0; i < n; ++i) {
            // Corner i sits at (i + jitter * draw) / n of a full turn. With n = 4, i = 1, jitter
            // 0.5 and a draw of 0.8 that is 1.4 / 4 = 0.35 of a turn, or 126 degrees in place of
            // 90. The draw is made even when jitter is 0, so both cases use up the input alike.
            float a = 2.0f * std::numbers::pi_v<float> * (static_cast<float>(i) + jitter * in_.unit()) /
                      static_cast<float>(n);
            def.vertices.push_back(center + ktVec2(rx * std::cos(a), ry * std::sin(a)));
        }
    }
    material(def);
    body->createShape(def);
}

void ProgramReader::addEdgeChain(ktBody* body) {
    ktEdgeDef def;
    // Two to six vertices, each reached from the one before by a drawn direction and length, so a
    // chain may cross itself.
    int n = 2 + in_.pick(5);
    ktVec2 p = offset(10.0f);
    for (int i = 0; i < n; ++i) {
        def.vertices.push_back(p);
        // Links are at least 0.1 long: a chain has no zero-length edge.
        ktVec2 step = direction();
        p += in_.range(0.1f, 15.0f) * step;
    }
    // A loop needs three vertices. The flag is drawn only when there are that many, so a chain of
    // two leaves it for the next draw.
    def.isLoop = n >= 3 && in_.flag();
    def.density = in_.range(0.0f, 1.0f);
    material(def);
    body->createShape(def);
}

void ProgramReader::destroyBody(ktBody* body) {
    // The world drops the body's generator from its registry; the generator is not used again.
    for (auto& g : generators_) {
        // Cleared while the body still exists. The forces function takes a null body as the sign
        // that a generator is finished; a stale pointer would pass that test and the generator
        // could be registered again.
        if (g->body == body) {
            g->body = nullptr;
        }
    }
    world_.destroyBody(body);
}

// Body is null when the ground was picked; the operation then ends without further draws, as it
// does in move, push and marks.
void ProgramReader::reMass(ktBody* body) {
    if (body == nullptr) {
        return;
    }
    if (in_.flag()) {
        body->setMassFromShapes();
        return;
    }
    ktMassData m;
    // Mass and inertia each turn to zero on their own in one case of four. A body can thus have
    // mass but no inertia, which makes it move without turning, one of the ways to get the rod
    // that hasSpinningRod looks for.
    m.mass = in_.pick(4) == 0 ? 0.0f : in_.range(0.0f, 10.0f);
    m.center = offset(2.0f);
    m.inertia = in_.pick(4) == 0 ? 0.0f : m.mass * dot(m.center, m.center) + in_.range(0.0f, 10.0f);
    body->setMass(m);
}

// Places a body by its origin and angle, by its centre, or by its angle alone. Positions come from
// point, so a body may land on top of others or outside the world box.
void ProgramReader::move(ktBody* body) {
    if (body == nullptr) {
        return;
    }
    switch (in_.pick(3)) {
        case 0: {
            ktVec2 position = point();
            body->setTransform(position, angle());
            break;
        }
        case 1:
            body->setCenterPosition(point());
            break;
        default:
            body->setAngle(angle());
            break;
    }
}

void ProgramReader::push(ktBody* body) {
    if (body == nullptr) {
        return;
    }
    // Drawn ahead of the switch, so it is spent even where no point is needed. A point off the
    // centre makes a force or impulse turn the body as well as move it.
    ktVec2 at = body->worldCenter() + offset(3.0f);
    switch (in_.pick(4)) {
        case 0:
            // Written straight to the fields, so a body that forces cannot turn can still be given
            // a spin.
            body->linearVelocity = offset(60.0f);
            body->angularVelocity = in_.range(-60.0f, 60.0f);
            break;
        case 1:
            body->applyForce(offset(1000.0f), at);
            break;
        case 2:
            body->applyTorque(in_.range(-1000.0f, 1000.0f));
            break;
        default:
            body->applyImpulse(offset(50.0f), at);
            break;
    }
}

// Changes one state at a time; mixtures such as a sleeping bullet that may not sleep build up over
// several operations.
void ProgramReader::marks(ktBody* body) {
    if (body == nullptr) {
        return;
    }
    switch (in_.pick(6)) {
        case 0:
            body->wake();
            break;
        case 1:
            body->sleep();
            break;
        case 2:
            body->setBullet(in_.flag());
            break;
        case 3:
            body->setAllowSleep(in_.flag());
            break;
        case 4:
            body->setAllowFreeze(in_.flag());
            break;
        default:
            body->unfreeze();
            break;
    }
}

void ProgramReader::createJoint() {
    // With one body the two picks could only be the same, so this returns before drawing them.
    if (world_.jointCount >= maxJoints || world_.bodyCount < 2) {
        return;
    }
    ktBody* body1 = pickBody(true);
    ktBody* body2 = pickBody(true);
    // The same body drawn twice gives no joint and no second try, so the number of draws stays
    // bounded.
    if (body1 == body2) {
        return;
    }
    // Anchors near either body or between them, sometimes anywhere.
    ktVec2 c1 = body1->worldCenter();
    ktVec2 c2 = body2->worldCenter();
    ktVec2 anchor;
    switch (in_.pick(4)) {
        case 0:
            anchor = c1 + offset(3.0f);
            break;
        case 1:
            anchor = c2 + offset(3.0f);
            break;
        case 2:
            anchor = 0.5f * (c1 + c2);
            break;
        default:
            anchor = point();
            break;
    }
    bool collideConnected = in_.flag();
    float lower = in_.range(-3.0f, 1.0f);
    // One time in four the range is a single value, which locks the joint. As lower reaches up to
    // 1, a range such as 0.5 to 2 leaves out zero, the pose the joint is created in, so the joint
    // starts outside its limits.
    float upper = lower + (in_.pick(4) == 0 ? 0.0f : in_.range(0.0f, 3.0f));
    bool limit = in_.flag();
    bool motor = in_.flag();
    // Limits, motor and drive are drawn before the kind is known, so they are spent even for kinds
    // that have no use for them.
    float speed = in_.range(-20.0f, 20.0f);
    float maxDrive = in_.range(0.0f, 1000.0f);

    // Joints hold their bodies within reach: no arm longer than maxJointArm.
    if (length(anchor - c1) > maxJointArm || length(anchor - c2) > maxJointArm) {
        return;
    }
    // Fills what the kinds between two bodies share and creates the joint. The gear does not use
    // it, since it links two joints and is given no bodies here.
    auto finish = [&](ktJointDef& def, ktJointType type) {
        def.type = type;
        def.body1 = body1;
        def.body2 = body2;
        def.collideConnected = collideConnected;
        world_.createJoint(def);
    };
    switch (in_.pick(7)) {
        case 0: {
            ktRevoluteJointDef def;
            def.localAnchor1 = body1->localPoint(anchor);
            def.localAnchor2 = body2->localPoint(anchor);
            // Makes the present pose the joint's zero angle, so the limits count from here. Both
            // local anchors come from the same world point, so the joint starts closed.
            def.referenceAngle = body2->angle() - body1->angle();
            def.enableLimit = limit;
            def.lowerAngle = lower;
            def.upperAngle = upper;
            def.enableMotor = motor;
            def.motorSpeed = speed;
            def.maxMotorTorque = maxDrive;
            finish(def, ktJointType::revolute);
            break;
        }
        case 1:
        case 2: {
            bool prismatic = in_.flag();
            // Turned into body1's frame because the axis is fixed in body1 and moves round with
            // it.
            ktVec2 axis = body1->localVector(direction());
            if (prismatic) {
                ktPrismaticJointDef def;
                def.localAnchor1 = body1->localPoint(anchor);
                def.localAnchor2 = body2->localPoint(anchor);
                def.localAxis1 = axis;
                def.referenceAngle = body2->angle() - body1->angle();
                def.enableLimit = limit;
                // Three times the angle limits, as these are distances: lower runs from -9 to 3
                // and upper up to 12.
                def.lowerTranslation = 3.0f * lower;
                def.upperTranslation = 3.0f * upper;
                def.enableMotor = motor;
                def.motorSpeed = speed;
                def.maxMotorForce = maxDrive;
                finish(def, ktJointType::prismatic);
            } else {
                ktLineJointDef def;
                def.localAnchor1 = body1->localPoint(anchor);
                def.localAnchor2 = body2->localPoint(anchor);
                def.localAxis1 = axis;
                def.enableLimit = limit;
                def.lowerTranslation = 3.0f * lower;
                def.upperTranslation = 3.0f * upper;
                def.enableMotor = motor;
                def.motorSpeed = speed;
                def.maxMotorForce = maxDrive;
                finish(def, ktJointType::line);
            }
            break;
        }
        case 3: {
            ktDistanceJointDef def;
            ktVec2 a1 = c1 + offset(2.0f);
            ktVec2 a2 = c2 + offset(2.0f);
            def.localAnchor1 = body1->localPoint(a1);
            def.localAnchor2 = body2->localPoint(a2);
            // Half the time the joint starts at its natural length; otherwise it starts stretched
            // or squeezed, possibly towards length zero.
            def.length = in_.flag() ? length(a2 - a1) : in_.range(0.0f, 30.0f);
            def.frequencyHz = in_.flag() ? in_.range(0.1f, 30.0f) : 0.0f;
            def.dampingRatio = in_.range(0.0f, 2.0f);
            finish(def, ktJointType::distance);
            break;
        }
        case 4: {
            ktPulleyJointDef def;
            ktVec2 a1 = c1 + offset(2.0f);
            ktVec2 a2 = c2 + offset(2.0f);
            def.groundAnchor1 = a1 + above();
            def.groundAnchor2 = a2 + above();
            def.localAnchor1 = body1->localPoint(a1);
            def.localAnchor2 = body2->localPoint(a2);
            def.ratio = in_.range(0.2f, 5.0f);
            // Measured from the anchors just chosen, so the pulley starts with its rope exactly
            // taken up.
            def.length1 = length(a1 - def.groundAnchor1);
            def.length2 = length(a2 - def.groundAnchor2);
            // Neither side can be longer than when the other has none left, hence the caps below.
            // With lengths 4 and 6 and ratio 2 the rope is 4 + 2 * 6 = 16, so side 1 may reach 16
            // at most and side 2 only 16 / 2 = 8.
            float rope = def.length1 + def.ratio * def.length2;
            def.maxLength1 = std::min(def.length1 + in_.range(0.0f, 10.0f), rope);
            def.maxLength2 = std::min(def.length2 + in_.range(0.0f, 10.0f), rope / def.ratio);
            finish(def, ktJointType::pulley);
            break;
        }
        case 5: {
            // Pulls body2 only; it must have mass to be pulled.
            if (body2->inverseMass == 0.0f) {
                return;
            }
            ktMouseJointDef def;
            def.target = body2->worldCenter() + offset(5.0f);
            // Scaled by the mass, so light and heavy bodies are pulled with the same range of
            // acceleration.
            def.maxForce = in_.range(0.0f, 1e4f) * body2->mass;
            def.frequencyHz = in_.range(0.1f, 30.0f);
            def.dampingRatio = in_.range(0.0f, 2.0f);
            def.ignoreRotation = in_.flag();
            finish(def, ktJointType::mouse);
            break;
        }
        default: {
            ktJoint* joint1 = pickJoint(ktJointType::revolute, ktJointType::prismatic);
            ktJoint* joint2 = pickJoint(ktJointType::revolute, ktJointType::prismatic);
            // Too few fitting joints, or the same one drawn twice, means no gear.
            if (joint1 == nullptr || joint2 == nullptr || joint1 == joint2) {
                return;
            }
            ktGearJointDef def;
            def.joint1 = joint1;
            def.joint2 = joint2;
            float sign = in_.flag() ? 1.0f : -1.0f;
            // The size stays between 0.2 and 5 and only the sign varies, so the ratio is never
            // zero.
            def.ratio = sign * in_.range(0.2f, 5.0f);
            def.collideConnected = collideConnected;
            world_.createJoint(def);
            break;
        }
    }
}

// The shared values are drawn before the kind is looked at, so they cost the same whichever joint
// was picked. Kinds with no branch below are left as they are.
void ProgramReader::tuneJoint(ktJoint* joint) {
    float lower = in_.range(-3.0f, 1.0f);
    float upper = lower + (in_.pick(4) == 0 ? 0.0f : in_.range(0.0f, 3.0f));
    int what = in_.pick(5);
    bool flag = in_.flag();
    float value = in_.range(-20.0f, 20.0f);
    float drive = in_.range(0.0f, 1000.0f);
    if (joint->type == ktJointType::revolute) {
        auto* j = static_cast<ktRevoluteJoint*>(joint);
        switch (what) {
            case 0: j->enableLimit(flag); break;
            case 1: j->setLimits(lower, upper); break;
            case 2: j->enableMotor(flag); break;
            case 3: j->setMotorSpeed(value); break;
            default: j->setMaxMotorTorque(drive); break;
        }
    } else if (joint->type == ktJointType::prismatic) {
        auto* j = static_cast<ktPrismaticJoint*>(joint);
        switch (what) {
            case 0: j->enableLimit(flag); break;
            // Distances again, with the same factor of 3 as in createJoint.
            case 1: j->setLimits(3.0f * lower, 3.0f * upper); break;
            case 2: j->enableMotor(flag); break;
            case 3: j->setMotorSpeed(value); break;
            default: j->setMaxMotorForce(drive); break;
        }
    } else if (joint->type == ktJointType::line) {
        auto* j = static_cast<ktLineJoint*>(joint);
        switch (what) {
            case 0: j->enableLimit(flag); break;
            case 1: j->setLimits(3.0f * lower, 3.0f * upper); break;
            case 2: j->enableMotor(flag); break;
            case 3: j->setMotorSpeed(value); break;
            default: j->setMaxMotorForce(drive); break;
        }
    } else if (joint->type == ktJointType::mouse) {
        // Moves the target away from where the body is now, so the pull does not fade as the body
        // catches up with an old target.
        static_cast<ktMouseJoint*>(joint)->setTarget(joint->body2->worldCenter() + offset(10.0f));
    }
}

void ProgramReader::forces() {
    switch (in_.pick(4)) {
        case 0:
        case 1: {
            ktBody* body = pickBody(false);
            // A body takes one generator at a time, so one that already has its own is left alone.
            if (body == nullptr || body->forceGenerator != nullptr) {
                return;
            }
            if (in_.flag()) {
                ktVec2 center = point();
                float strength = in_.range(0.0f, 100.0f);
                float minRadius = in_.range(0.0f, 5.0f);
                // At least 0.1 beyond the inner radius, so the band between the two is never
                // empty.
                float maxRadius = minRadius + in_.range(0.1f, 50.0f);
                generators_.push_back(std::make_unique<ktAttractor>(body, center, strength, minRadius, maxRadius));
            } else {
                auto buoyancy = std::make_unique<ktBuoyancy>();
                buoyancy->body = body;
                buoyancy->active = true;
                buoyancy->density = in_.range(0.0f, 5.0f);
                buoyancy->linearDrag = in_.range(0.0f, 5.0f);
                buoyancy->angularDrag = in_.range(0.0f, 1.0f);
                buoyancy->velocity = offset(5.0f);
                buoyancy->liftDirection = in_.flag() ? ktVec2(0.0f, 1.0f) : direction();
                buoyancy->surfaceLevel = in_.range(-30.0f, 30.0f);
                // Both links, generator to body and body to generator, are set by hand here. This
                // one has to come before the move below, which leaves buoyancy null.
                body->forceGenerator = buoyancy.get();
                generators_.push_back(std::move(buoyancy));
            }
            // Whichever branch ran, the last entry is the new generator; the vector owns it and
            // the world gets only a pointer.
            world_.addForceGenerator(generators_.back().get());
            return;
        }
        case 2: {
            if (generators_.empty()) {
                return;
            }
            ktForceGenerator* g = generators_[in_.pick(static_cast<int>(generators_.size()))].get();
            // A generator whose body is gone is never registered again.
            if (g->body == nullptr) {
                return;
            }
            // The world is asked, not a flag kept here, because it also drops generators by itself
            // when their body is destroyed.
            std::vector<ktForceGenerator*> registered = world_.forceGenerators();
            if (std::find(registered.begin(), registered.end(), g) != registered.end()) {
                world_.removeForceGenerator(g);
            } else {
                world_.addForceGenerator(g);
            }
            return;
        }
        default:
            if (!generators_.empty()) {
                ktForceGenerator* g = generators_[in_.pick(static_cast<int>(generators_.size()))].get();
                // Applies to unregistered generators as well, so one may come back into the world
                // switched off.
                g->active = !g->active;
            }
            return;
    }
}

void ProgramReader::fluid() {
    switch (in_.pick(4)) {
        case 0:
        case 1: {
            // Counts the particles now in the world. The owning vector is no measure, as it keeps
            // removed ones too.
            if (world_.fluidParticles().size() >= maxParticles) {
                return;
            }
            ktShapeDef def;
            material(def);
            particles_.push_back(std::make_unique<ktFluidParticle>(def));
            ktFluidParticle* p = particles_.back().get();
            p->position = in_.pick(8) == 0 ? point() : offset(20.0f);
            // At most 0.05 apart on each axis, so any motion worked out from the two positions
            // starts small.
            p->previousPosition = p->position + offset(0.05f);
            p->radius = in_.range(0.05f, 0.3f);
            p->setMass(in_.range(0.1f, 2.0f));
            world_.addFluidParticle(p);
            p->createProxy(world_.broadPhase.get(), ktTransform());
            return;
        }
        case 2: {
            const std::vector<ktFluidParticle*>& registered = world_.fluidParticles();
            if (registered.empty()) {
                return;
            }
            ktFluidParticle* p = registered[in_.pick(static_cast<int>(registered.size()))];
            // Undoes the adding in reverse: first the broad-phase proxy, then the place in the
            // simulation. The particle object itself stays in particles_, so nothing that still
            // points to it dangles.
            p->destroyProxy(world_.broadPhase.get());
            world_.fluidSimulation->removeParticle(p);
            return;
        }
        default: {
            // Only particles may join the fluid; anything else is refused.
            ktShape* shape = pickShape(pickBody(true));
            if (shape != nullptr) {
                world_.addFluidParticle(shape);
            }
            return;
        }
    }
}

void ProgramReader::listeners() {
    // One object fills every listener role, so its settings and its call count are shared by
    // whichever roles are switched on.
    Meddler* m = &meddler_;
    switch (in_.pick(6)) {
        case 0:
            world_.setContactListener(in_.flag() ? m : nullptr);
            break;
        case 1:
            world_.setBoundaryListener(in_.flag() ? m : nullptr);
            break;
        case 2:
            world_.setDestructionListener(in_.flag() ? m : nullptr);
            break;
        case 3:
            world_.setContactFilter(in_.flag() ? m : nullptr);
            meddler_.antics.filterModulus = in_.pick(5);
            break;
        case 4:
            meddler_.antics.tryRefused = in_.flag();
            meddler_.antics.jointsToCreate = in_.pick(3);
            break;
        default:
            // Counted from the calls made so far, so the chosen call still lies ahead: with 100
            // calls counted and a draw of 10 the value is 110.
            meddler_.antics.throwAtCall = in_.flag() ? meddler_.callsWhileLocked + in_.pick(64) : -1;
            break;
    }
}

void ProgramReader::raycast() {
    ktSegment segment;
    segment.start = farPoint();
    segment.end = in_.flag() ? farPoint() : segment.start + offset(100.0f);
    bool solid = in_.flag();
    // May be null even when wanted, if the body picked has no shapes; the cast then runs without a
    // filter shape.
    ktShape* filterShape = in_.flag() ? pickShape(pickBody(true)) : nullptr;
    if (in_.flag()) {
        float lambda = 0.5f;
        ktVec2 normal;
        ktShape* hit = world_.raycastOne(segment, lambda, normal, solid, filterShape);
        // The range test is written as a negated "inside" because both comparisons are false for
        // NaN, so NaN is reported. Testing for below 0 or above 1 would let it through.
        if (hit != nullptr && (!(lambda >= 0.0f && lambda <= 1.0f) || !std::isfinite(normal.x) ||
                               !std::isfinite(normal.y))) {
            reportFinding("raycastOne reports a hit with lambda " + std::to_string(lambda) +
                          " or a normal that is not finite");
        }
        return;
    }
    // Room for one to six shapes, filled with null so that slots the engine does not write can be
    // told apart.
    std::vector<ktShape*> found(1 + in_.pick(6), nullptr);
    int count = world_.raycast(segment, found, solid, filterShape);
    if (count < 0 || count > static_cast<int>(found.size())) {
        reportFinding("raycast returns a count outside its room");
    }
    for (int k = 0; k < static_cast<int>(found.size()); ++k) {
        // Slots below count must hold a shape that has a body, and the rest must still be null.
        // With room for 4 and a count of 2, slots 0 and 1 are filled and slots 2 and 3 are null.
        if ((k < count) != (found[k] != nullptr) || (found[k] != nullptr && found[k]->body == nullptr)) {
            reportFinding("raycast fills its room wrongly");
        }
    }
}

void ProgramReader::query() {
    ktVec2 a = farPoint();
    ktVec2 b = in_.flag() ? farPoint() : a + offset(50.0f);
    ktAABB box;
    // The two points come in no order, so the corners are sorted per axis; a box with lower above
    // upper would not be a valid query.
    box.lower = ktMin(a, b);
    box.upper = ktMax(a, b);
    int maxCount = 1 + in_.pick(64);
    std::vector<ktShape*> found = world_.query(box, maxCount);
    if (static_cast<int>(found.size()) > maxCount) {
        reportFinding("query returns more shapes than asked for");
    }
    // The shapes found come first; the rest of the room stays null.
    bool ended = false;
    for (const ktShape* s : found) {
        // Once a null is seen this stays true, so a shape, a null and another shape is reported at
        // the third entry. It also guards the next line, which reads proxyId only while s is not
        // null.
        ended = ended || s == nullptr;
        if (ended ? s != nullptr : s->proxyId == nullProxy) {
            reportFinding("query returns a shape without a proxy, or a shape after a null");
        }
    }
}

void ProgramReader::worldSwitches() {
    switch (in_.pick(6)) {
        case 0:
            world_.setWarmStarting(in_.flag());
            break;
        case 4: {
            ktSolverMode mode = in_.flag() ? ktSolverMode::fast : ktSolverMode::exact;
            // The second argument is 1 or 2.
            world_.setSolver(mode, 1 + in_.pick(2));
            break;
        }
            break;
        case 1:
            world_.setContinuousPhysics(in_.flag());
            break;
        case 2:
            world_.setAllowSleep(in_.flag());
            break;
        case 3:
            // Replaces the downward pull of 10 with up to 20 on either axis in any direction, so
            // bodies may fall upwards or sideways, or hardly at all.
            world_.setGravity(offset(20.0f));
            break;
        default:
            world_.validate();
            break;
    }
}

}  // namespace

// Builds a new reader and world for each input and destroys them before returning, so nothing held
// in the reader carries over to the next one.
void runProgram(const uint8_t* data, size_t size) { ProgramReader(data, size).run(); }
