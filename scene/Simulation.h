#ifndef LUMEQ_SIMULATION_H
#define LUMEQ_SIMULATION_H

#include "scene/ScenePreset.h"

#include <QMatrix4x4>
#include <QString>

#include <memory>
#include <vector>

class FluidSurface;
class Geometry;
class SPH;

// One scene made into a liquid that can run: the container and the
// obstacles placed in the liquid's frame, the fluid seeded in them, its
// surface, and where the scene's camera starts. It draws nothing: the
// window draws it, and runs without a window, the files and the Python
// module use it as it is.
class Simulation
{
public:
    explicit Simulation(const ScenePreset& preset);
    ~Simulation();

    SPH& fluid() { return *liquid; }
    const SPH& fluid() const { return *liquid; }
    FluidSurface& surface() { return *fluidSurface; }
    const FluidSurface& surface() const { return *fluidSurface; }
    const Geometry& container() const { return *containerShape; }
    const std::vector<std::unique_ptr<Geometry>>& obstacleShapes() const { return obstacles; }

    // The numbers the scene was built from, its name among them.
    const ScenePreset& preset() const { return scenePreset; }
    const QString& name() const { return scenePreset.label; }
    // Where the scene's camera starts, in the world, as a scene graph under
    // the world's identity places it.
    QMatrix4x4 cameraWorldMatrix() const { return QMatrix4x4() * scenePreset.cameraPlacement(); }

    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

private:
    ScenePreset scenePreset;
    std::unique_ptr<Geometry> containerShape;
    std::vector<std::unique_ptr<Geometry>> obstacles;
    std::unique_ptr<SPH> liquid;
    std::unique_ptr<FluidSurface> fluidSurface;
};

#endif
