/*
 * Declares a scene with a cylinder for its container, held ahead of the fluid so that it exists
 * first and is destroyed last.
 */
#ifndef LUMEQ_SCENECYLINDER_H
#define LUMEQ_SCENECYLINDER_H

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "fluid/SPH.h"
#include "scene/Scene.h"

// Liquid in an upright cylinder.
class SceneCylinder : public Scene
{
public:
    explicit SceneCylinder(const ScenePreset& preset = ScenePreset::cylinder());
    ~SceneCylinder() override;

    SPH* fluid() override { return &sph; }

private:
    Cube skyBox;
    Cylinder container;
    SPH sph;
};

#endif
