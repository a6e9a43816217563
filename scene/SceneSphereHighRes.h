#ifndef LUMEQ_SCENESPHEREHIGHRES_H
#define LUMEQ_SCENESPHEREHIGHRES_H

#include "Geometry/Cube.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "scene/Scene.h"

// The sphere scene with many more, smaller particles, a finer neighbour grid
// and a finer surface; the shorter step keeps the stiffer fluid stable.
class SceneSphereHighRes : public Scene
{
public:
    explicit SceneSphereHighRes(const ScenePreset& preset = ScenePreset::sphereHighResolution());
    ~SceneSphereHighRes() override;

    SPH* fluid() override { return &sph; }

private:
    Cube skyBox;
    Sphere container;
    SPH sph;
};

#endif
