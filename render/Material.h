#ifndef LUMEQ_MATERIAL_H
#define LUMEQ_MATERIAL_H

#include <QColor>

// How a drawn surface is shaded: the environment cube map, a lit colour, and
// optionally Fresnel reflection and refraction of the environment.
class Material
{
public:
    // The sky box look: the environment itself, no refraction.
    Material();
    // A lit, flat colour without refraction.
    explicit Material(const QColor& diffuse);
    // Refraction with the given index; the base colour stays unset (black).
    explicit Material(float refractiveIndex);

    bool isUsingCubemap() const { return usesCubemap; }
    const QColor& diffuse() const { return diffuseColour; }
    float refractiveIndex() const { return index; }
    // Only an index of exactly 1 switches refraction off; a NaN index
    // counts as different.
    bool refracts() const { return !(index == 1.0f); }

private:
    bool usesCubemap;
    QColor diffuseColour;
    float index;
};

#endif
