/*
 * Evaluating a particle pair does nothing and reports nothing.
 */
#include "kinetra/dynamics/contact/generator/ktFluidContact.h"

ktFluidContact::ktFluidContact(ktShape* shape1, ktShape* shape2) : ktContact(shape1, shape2) {}

void ktFluidContact::evaluate(ktContactListener*) {}
