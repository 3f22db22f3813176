/*
 * Chooses the creator function for a contact from a square table indexed by the two shape kinds.
 * addCreator fills the registered cell and its mirror, and create swaps the shapes when it lands
 * on a mirror. A combination without an entry, such as edge with edge, gives null, which the
 * caller has to handle.
 */
#include "kinetra/dynamics/contact/ktContactFactory.h"

#include "kinetra/collision/shapes/ktShape.h"
#include "kinetra/dynamics/contact/generator/ktCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktCircleFluidContact.h"
#include "kinetra/dynamics/contact/generator/ktEdgeCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyCircleContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyEdgeContact.h"
#include "kinetra/dynamics/contact/generator/ktPolyFluidContact.h"
#include "kinetra/dynamics/ktBody.h"

ktContactFactory::ktContactFactory() { registerCreators(); }

void ktContactFactory::registerCreators() {
    addCreator(createCircleContact, ktShapeType::circle, ktShapeType::circle);
    addCreator(createCircleFluidContact, ktShapeType::circle, ktShapeType::fluidParticle);
    addCreator(createEdgeCircleContact, ktShapeType::edge, ktShapeType::circle);
    addCreator(createPolyCircleContact, ktShapeType::polygon, ktShapeType::circle);
    addCreator(createPolyContact, ktShapeType::polygon, ktShapeType::polygon);
    addCreator(createPolyEdgeContact, ktShapeType::polygon, ktShapeType::edge);
    addCreator(createPolyFluidContact, ktShapeType::polygon, ktShapeType::fluidParticle);
    initialized = true;
}

void ktContactFactory::addCreator(ktContactCreator creator, ktShapeType a, ktShapeType b) {
    auto ia = static_cast<int>(a);
    auto ib = static_cast<int>(b);
    registers[ia][ib] = {creator, true};
    // A pair of equal kinds has a single cell, and the mirror write would replace its primary mark
    // with false. For circle and particle there are two cells, so create(particle, circle) calls
    // the creator with (circle, particle).
    if (ia != ib) {
        registers[ib][ia] = {creator, false};
    }
}

ktContact* ktContactFactory::create(ktShape* shape1, ktShape* shape2) {
    if (!initialized) {
        registerCreators();
    }
    const Register& r = registers[static_cast<int>(shape1->type)][static_cast<int>(shape2->type)];
    if (r.creator == nullptr) {
        return nullptr;
    }
    // A mirrored entry swaps the shapes, so shape1 is always of the kind registered first.
    return r.primary ? r.creator(shape1, shape2) : r.creator(shape2, shape1);
}

void ktContactFactory::destroy(ktContact* contact) {
    // Removing a touching contact can take away a body's support, so both bodies wake.
    // ktContactManager::destroy deletes contacts itself and does not pass through here.
    if (contact->manifoldCount > 0) {
        contact->shape1->body->wake();
        contact->shape2->body->wake();
    }
    delete contact;
}
