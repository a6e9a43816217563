#include "scene/SceneCube.h"

#include "render/Material.h"

#include <QVector3D>

SceneCube::SceneCube()
    : skyBox(this, Material())
    , container(nullptr, Material())
    // The fluid seeds its particles from the container while the container
    // is still unattached, then takes it as its only child below.
    , sph(this, &container,
          0.09f,        // smoothing length
          20.0f,        // viscosity
          5000.0f,      // stiffness
          0.3f,         // surface tension
          20, 20, 20,   // neighbour-grid cells
          30, 30, 30,   // surface cells
          3000,
          998.29f,      // rest density
          1.5f,         // fluid volume
          0.01f,        // longest time step
          QVector3D(0.0f, -9.81f, 0.0f))
{
    skyBox.localMatrix().scale(100.0f);
    // The container turns with the fluid: its space is the fluid's frame.
    container.setParent(&sph);
    camera()->lookAt(QVector3D(0.0f, 2.0f, -2.0f), QVector3D(0.0f, 0.0f, 0.0f), QVector3D(0.0f, 1.0f, 0.0f));
}

SceneCube::~SceneCube() = default;
