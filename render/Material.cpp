/*
 * Sets up the three kinds of material; the two without refraction store exactly 1.
 */
#include "render/Material.h"

Material::Material()
    : usesCubemap(true)
    , index(1.0f)
{
}

Material::Material(const QColor& diffuse)
    : usesCubemap(false)
    , diffuseColour(diffuse)
    , index(1.0f)
{
}

Material::Material(float refractiveIndex)
    : usesCubemap(false)
    , index(refractiveIndex)
{
}
