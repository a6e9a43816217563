#ifndef LUMEQ_SCENESPHERE_H
#define LUMEQ_SCENESPHERE_H

#include "Geometry/Cube.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "scene/Scene.h"

// A ball of liquid half the size of its spherical container.
class SceneSphere : public Scene
{
public:
    explicit SceneSphere(const ScenePreset& preset = ScenePreset::sphere());
    ~SceneSphere() override;

    SPH* fluid() override { return &sph; }

private:
    Cube skyBox;
    Sphere container;
    SPH sph;
};

#endif
