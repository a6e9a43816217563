#include "scene/Simulation.h"

#include "Geometry/Geometry.h"
#include "Geometry/PlacedShape.h"
#include "fluid/SPH.h"
#include "scene/LiquidLattice.h"
#include "scene/LiquidRegion.h"
#include "surface/FluidSurface.h"

#include <QVector3D>

#include <cstdlib>

Simulation::Simulation(const ScenePreset& preset)
    : scenePreset(preset)
    , containerShape(preset.container.makeShape())
{
    std::vector<PlacedShape> placedObstacles;
    for (const ShapeDescription& described : preset.obstacles) {
        obstacles.push_back(described.makeShape());
        placedObstacles.emplace_back(obstacles.back().get(), preset.placementInLiquid(described));
    }

    // Each scene draws its starting points from its own seed, so that a
    // scene starts the same whatever was built before it.
    const PlacedShape placedContainer(containerShape.get(), preset.placementInLiquid(preset.container));
    const LiquidRegion region(placedContainer, placedObstacles, preset.fill, preset.boxesInLiquid());
    std::srand(preset.seed);
    const QVector<QVector3D> start =
        preset.arrangement == ScenePreset::Arrangement::Lattice
            ? LiquidLattice(region, preset.physics.gravity, preset.latticeClearance())
                  .layout(preset.particleCount, preset.fluidVolume)
                  .points
            : region.randomPoints(preset.particleCount);

    liquid = std::make_unique<SPH>(preset.physics, placedContainer, start, preset.fluidVolume);
    for (const PlacedShape& obstacle : placedObstacles)
        liquid->addObstacle(obstacle);
    liquid->setOrigin(preset.liquidOrigin());
    fluidSurface = std::make_unique<FluidSurface>(*liquid, preset.physics.surfaceCells);
}

Simulation::~Simulation()
{
    // What is made from the fluid goes first, then the fluid, then the
    // shapes it refers to.
    fluidSurface.reset();
    liquid.reset();
}
