#include "scene/SceneSphereHighRes.h"

#include "render/Material.h"

SceneSphereHighRes::SceneSphereHighRes(const ScenePreset& preset)
    : Scene(preset)
    , skyBox(this, Material())
    , container(nullptr, Material())
    // The fluid seeds its particles from the container while the container
    // is still unattached; arrange() then puts it below the fluid.
    , sph(preset.makeFluid(this, &container))
{
    arrange(skyBox, container, sph);
}

SceneSphereHighRes::~SceneSphereHighRes() = default;
