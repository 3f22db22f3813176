#include <cmath>
#include <numbers>
#include <vector>

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/ktDebugDraw.h"
#include "kinetra/ktWorld.h"
#include "testbed/scenes/scenes.h"

namespace testbed {
namespace {

constexpr int rayCount = 48;
constexpr float rayLength = 14.0f;
constexpr int samplesPerRay = 200;
constexpr int stepsPerVerification = 10;  // checking every ray's answer point by point is costly

struct Ray {
    ktSegment segment;
    ktShape* hit = nullptr;
    float lambda = 1.0f;
    ktVec2 normal;
};

// Rays fanned from the centre of a ring of slowly turning boxes and discs, cast every step and
// verified every tenth. A ray
// stops at the first surface it meets: the hit lies on the surface of the shape hit, no point of the
// ray before it is inside any shape, the normal is a unit vector facing the ray, and a ray that hits
// nothing crosses no shape at all.
class Raycast final : public Scene {
public:
    explicit Raycast(uint32_t seed) : Scene(seed, boxOf({-60.0f, -60.0f}, {60.0f, 60.0f}), {0.0f, 0.0f}) {
        viewCenter = origin;
        viewHalfWidth = 16.0f;
        for (int i = 0; i < 14; ++i) {
            const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 14.0f + random(-0.1f, 0.1f);
            const float distance = random(5.0f, 11.0f);
            ktBody* body = addBody(origin + distance * ktVec2(std::cos(angle), std::sin(angle)), random(0.0f, 3.0f));
            if (i % 2 == 0) {
                addBox(body, random(0.4f, 1.2f), random(0.3f, 0.9f), 1.0f);
            } else {
                addCircle(body, random(0.4f, 1.0f), 1.0f);
            }
            body->setMassFromShapes();
            body->setAllowSleep(false);
            body->angularVelocity = random(-1.0f, 1.0f);
        }
        rays.resize(rayCount);
    }

    SceneCheck check() const override {
        int hits = 0;
        for (const Ray& ray : rays) {
            hits += ray.hit != nullptr ? 1 : 0;
        }
        return {wrong == 0 && hits > 0,
                printed("%d of %d rays hit now; %d wrong answers in %d casts verified", hits, rayCount, wrong, verified)};
    }

    void drawExtras(ktDebugDraw& draw) const override {
        for (const Ray& ray : rays) {
            const ktVec2 end = ray.segment.start + ray.lambda * (ray.segment.end - ray.segment.start);
            draw.drawSegment(ray.segment.start, end, ray.hit != nullptr ? ktColor{1.0f, 0.8f, 0.2f} : ktColor{0.4f, 0.4f, 0.4f});
            if (ray.hit != nullptr) {
                draw.drawPoint(end, 5.0f, ktColor{1.0f, 0.3f, 0.3f});
                draw.drawSegment(end, end + 0.5f * ray.normal, ktColor{0.3f, 1.0f, 0.3f});
            }
        }
    }

private:
    // Some shape of the world contains p.
    bool covered(ktVec2 p) const {
        for (const ktBody* body = world().bodyList; body != nullptr; body = body->next) {
            for (const ktShape* shape = body->shapeList; shape != nullptr; shape = shape->next) {
                if (shape->testPoint(body->transform, p)) {
                    return true;
                }
            }
        }
        return false;
    }

    bool answerHolds(const Ray& ray) const {
        const ktVec2 d = ray.segment.end - ray.segment.start;
        const float reach = ray.hit != nullptr ? ray.lambda : 1.0f;
        const float margin = 0.002f;  // in lambda: 3 cm of the 14 m ray
        for (int i = 0; i < samplesPerRay; ++i) {
            const float t = (reach - margin) * static_cast<float>(i) / static_cast<float>(samplesPerRay - 1);
            if (covered(ray.segment.start + t * d)) {
                return false;
            }
        }
        if (ray.hit == nullptr) {
            return true;
        }
        // On the surface: a millimetre in against the normal is inside, a millimetre out is not.
        const ktVec2 p = ray.segment.start + ray.lambda * d;
        const ktTransform& xf = ray.hit->body->transform;
        return ray.hit->testPoint(xf, p - 0.001f * ray.normal) && !ray.hit->testPoint(xf, p + 0.001f * ray.normal) &&
               std::abs(length(ray.normal) - 1.0f) < 1e-4f && dot(ray.normal, d) < 0.0f;
    }

    void afterStep() override {
        const float turn = 0.2f * simulatedTime();
        for (int i = 0; i < rayCount; ++i) {
            const float angle = turn + 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / rayCount;
            Ray& ray = rays[i];
            ray.segment.start = origin;
            ray.segment.end = origin + rayLength * ktVec2(std::cos(angle), std::sin(angle));
            ray.lambda = 1.0f;
            ray.hit = world().raycastOne(ray.segment, ray.lambda, ray.normal, false, nullptr);
            if (ray.hit == nullptr) {
                ray.lambda = 1.0f;
            }
            if (stepCount() % stepsPerVerification == 0) {
                ++verified;
                wrong += answerHolds(ray) ? 0 : 1;
            }
        }
    }

    const ktVec2 origin{0.0f, 5.0f};
    std::vector<Ray> rays;
    int verified = 0;
    int wrong = 0;
};

}  // namespace

std::unique_ptr<Scene> makeRaycast(uint32_t seed) { return std::make_unique<Raycast>(seed); }

}  // namespace testbed
