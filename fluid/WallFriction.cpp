/*
 * Works out the constants that gather and add share per particle.
 */
#include "fluid/WallFriction.h"

WallFriction::WallFriction(float wallViscosity, float smoothingLength)
    : coefficient(10.0f * wallViscosity)
    , softening(0.01f * smoothingLength * smoothingLength)
{
}
