#pragma once

// The whole public engine in one include.
//
// The user's API: the world, bodies and their definitions, shapes and their definitions, joints and
// their definitions, force generators, the listener and filter interfaces, debug drawing, the range
// helpers, the math and collision records, constants and the version.

#include "kinetra/common/ktConstants.h"
#include "kinetra/common/ktMath.h"
#include "kinetra/collision/ktCollision.h"
#include "kinetra/collision/shapes/ktShapeType.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/collision/shapes/ktEdge.h"
#include "kinetra/collision/shapes/ktFluidParticle.h"
#include "kinetra/dynamics/ktBodyDef.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktGearJoint.h"
#include "kinetra/dynamics/joints/ktLineJoint.h"
#include "kinetra/dynamics/joints/ktMouseJoint.h"
#include "kinetra/dynamics/joints/ktPrismaticJoint.h"
#include "kinetra/dynamics/joints/ktPulleyJoint.h"
#include "kinetra/dynamics/joints/ktRevoluteJoint.h"
#include "kinetra/dynamics/forces/ktForceGenerator.h"
#include "kinetra/dynamics/forces/ktAttractor.h"
#include "kinetra/dynamics/forces/ktBuoyancy.h"
#include "kinetra/ktWorld.h"
#include "kinetra/ktRanges.h"
#include "kinetra/ktDebugDraw.h"
#include "kinetra/ktVersion.h"

// The machinery beneath it: the broad phase, pairwise collision, contacts and their solver, islands,
// the force registry and the fluid simulation. Public for extending and testing the engine; most
// programs never name these. Headers under kinetra/world/ and the detail helpers of the joints and
// contacts are the engine's own.
#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/nbody/ktPair.h"
#include "kinetra/collision/nbody/ktPairManager.h"
#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "kinetra/collision/pairwise/ktDistance.h"
#include "kinetra/collision/pairwise/ktTimeOfImpact.h"
#include "kinetra/dynamics/contact/generator/ktCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktCircleFluidContact.h"
#include "kinetra/dynamics/contact/generator/ktEdgeCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktFluidContact.h"
#include "kinetra/dynamics/contact/generator/ktNullContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyEdgeContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyFluidContact.h"
#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactFactory.h"
#include "kinetra/dynamics/contact/ktContactManager.h"
#include "kinetra/dynamics/contact/ktContactSolver.h"
#include "kinetra/dynamics/fluid/ktSPHSimulation.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKPoly6.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKSpiky.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSKViscosity.h"
#include "kinetra/dynamics/fluid/smoothingKernals/ktSmoothingKernel.h"
#include "kinetra/dynamics/forces/ktForceRegistry.h"
#include "kinetra/dynamics/ktIsland.h"
