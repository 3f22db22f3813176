/*
 * Evaluation does nothing, whatever the two shapes are.
 */
#include "kinetra/dynamics/contact/generator/ktNullContact.h"

ktNullContact::ktNullContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktNullContact::evaluate(ktContactListener*) {}
