#include "scene/ScenePreset.h"

#include "fluid/SPH.h"
#include "scene/SceneCube.h"
#include "scene/SceneCylinder.h"
#include "scene/SceneSphere.h"
#include "scene/SceneSphereHighRes.h"

#include <cmath>

namespace {

template <class SceneClass>
std::unique_ptr<Scene> build(const ScenePreset& preset)
{
    return std::make_unique<SceneClass>(preset);
}

} // namespace

const std::vector<ScenePreset>& ScenePreset::all()
{
    using C = Container;
    // label, container, h, grid cells, surface cells, particles, volume, longest step, scene class
    static const std::vector<ScenePreset> presets = {
        { "Sphere", C::Sphere, 0.09f, 20, 30, 3000, 0.5f, 0.01f, build<SceneSphere> },
        { "Cube", C::Cube, 0.09f, 20, 30, 3000, 1.5f, 0.01f, build<SceneCube> },
        { "Cylinder", C::Cylinder, 0.09f, 20, 30, 3000, 1.0f, 0.01f, build<SceneCylinder> },
        { "Sphere - High resolution", C::Sphere, 0.06f, 40, 80, 25000, 0.5f, 0.008f, build<SceneSphereHighRes> },
    };
    return presets;
}

const ScenePreset* ScenePreset::find(const QString& label)
{
    for (const ScenePreset& preset : all())
        if (label == QLatin1String(preset.label))
            return &preset;
    return nullptr;
}

ScenePreset ScenePreset::withParticleCount(int count) const
{
    ScenePreset scaled = *this;
    if (count < 1 || count == particleCount)
        return scaled;
    // Each particle's share of the volume shrinks as 1/count; h follows its
    // cube root. Cells keep their size relative to h, and the longest step
    // shrinks with h as the high-resolution scene's does.
    const double ratio = std::cbrt(double(particleCount) / double(count));
    auto cells = [ratio](unsigned n) { return unsigned(std::max(1L, std::lround(double(n) / ratio))); };
    scaled.particleCount = count;
    scaled.smoothingLength = float(double(smoothingLength) * ratio);
    scaled.gridCells = cells(gridCells);
    scaled.surfaceCells = cells(surfaceCells);
    scaled.maxTimeStep = float(double(maxTimeStep) * ratio);
    return scaled;
}

std::unique_ptr<Scene> ScenePreset::createScene() const
{
    return make(*this);
}

SPH ScenePreset::makeFluid(AbstractObject* parent, Geometry* container) const
{
    return SPH(parent, container, smoothingLength, viscosity, stiffness, surfaceTension, gridCells, gridCells,
               gridCells, surfaceCells, surfaceCells, surfaceCells, particleCount, restDensity, fluidVolume,
               maxTimeStep, gravity());
}
