/*
 * Declares a scene that holds its container ahead of its fluid, because the fluid is built from
 * the container's address.
 */
#ifndef LUMEQ_SCENECUBE_H
#define LUMEQ_SCENECUBE_H

#include "Geometry/Cube.h"
#include "fluid/SPH.h"
#include "scene/Scene.h"

// Liquid in a box.
class SceneCube : public Scene
{
public:
    explicit SceneCube(const ScenePreset& preset = ScenePreset::cube());
    ~SceneCube() override;

    SPH* fluid() override { return &sph; }

private:
    Cube skyBox;
    Cube container;
    SPH sph;
};

#endif
