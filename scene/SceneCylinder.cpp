#include "scene/SceneCylinder.h"

#include "render/Material.h"

SceneCylinder::SceneCylinder(const ScenePreset& preset)
    : Scene(preset)
    , skyBox(this, Material())
    , container(nullptr, Material())
    // The fluid seeds its particles from the container while the container
    // is still unattached; arrange() then puts it below the fluid.
    , sph(preset.makeFluid(this, &container))
{
    arrange(skyBox, container, sph);
}

SceneCylinder::~SceneCylinder() = default;
