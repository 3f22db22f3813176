#pragma once

// The whole public engine in one include.

#include "kinetra/common/ktConstants.h"
#include "kinetra/common/ktMath.h"

#include "kinetra/collision/ktCollision.h"
#include "kinetra/collision/nbody/ktBroadPhase.h"
#include "kinetra/collision/nbody/ktPair.h"
#include "kinetra/collision/nbody/ktPairManager.h"
#include "kinetra/collision/pairwise/ktCollideCircle.h"
#include "kinetra/collision/pairwise/ktCollidePoly.h"
#include "kinetra/collision/pairwise/ktDistance.h"
#include "kinetra/collision/pairwise/ktTimeOfImpact.h"
#include "kinetra/collision/shapes/ktCircle.h"
#include "kinetra/collision/shapes/ktPolygon.h"
#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/collision/shapes/ktShapeType.h"

#include "kinetra/dynamics/contact/ktContact.h"
#include "kinetra/dynamics/contact/ktContactFactory.h"
#include "kinetra/dynamics/contact/ktContactManager.h"
#include "kinetra/dynamics/contact/ktContactSolver.h"
#include "kinetra/dynamics/forces/ktAttractor.h"
#include "kinetra/dynamics/forces/ktBuoyancy.h"
#include "kinetra/dynamics/forces/ktForceGenerator.h"
#include "kinetra/dynamics/forces/ktForceRegistry.h"
#include "kinetra/dynamics/joints/ktDistanceJoint.h"
#include "kinetra/dynamics/joints/ktJoint.h"
#include "kinetra/dynamics/ktBody.h"
#include "kinetra/dynamics/ktBodyDef.h"
#include "kinetra/dynamics/ktIsland.h"
#include "kinetra/dynamics/ktWorldCallbacks.h"

#include "kinetra/ktWorld.h"
