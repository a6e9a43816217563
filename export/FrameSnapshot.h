#ifndef LUMEQ_FRAMESNAPSHOT_H
#define LUMEQ_FRAMESNAPSHOT_H

#include "Geometry/NodeLattice.h"
#include "export/ExportFormats.h"
#include "export/FluidDensityField.h"
#include "fluid/ParticleStore.h"

#include <QMatrix4x4>
#include <QVector>
#include <QVector3D>

#include <cstddef>

class SPH;
class SurfacePolygonizer;

// What one frame's files are made of, copied out of the fluid and its
// surface, so that the files can be written on another thread while the
// liquid steps on. It holds only what the chosen formats need:
//   the particles, the fluid's world matrix, rest density and smoothing
//   length, always;
//   the surface's triangles and normals, for the surface PLY and the .vdb;
//   the polygoniser's node values and lattice, and the density field's
//   copy of the particles in walk order, for the .vdb.
// A snapshot is filled again and again; its storage is kept.
class FrameSnapshot
{
public:
    FrameSnapshot();

    // Copies the frame at `time` seconds. The surface is the one the
    // caller last extracted; `withSurface` asks for the surface PLY.
    void capture(const SPH& fluid, const SurfacePolygonizer& surface, double time, bool withSurface,
                 const ExportFormats& formats);

    double time() const { return seconds; }
    bool hasSurfacePly() const { return surfacePly; }
    const ParticleStore& particles() const { return store; }
    const QMatrix4x4& frame() const { return worldMatrix; }
    float restDensity() const { return rho0; }
    float smoothingLength() const { return h; }

    // The triangle soup as the polygoniser left it: vertices 3t, 3t + 1
    // and 3t + 2 make triangle t. Empty unless the formats need it; the
    // normals only for the surface PLY.
    const QVector<QVector3D>& surfaceVertices() const { return vertices; }
    const QVector<QVector3D>& surfaceNormals() const { return normals; }
    // The polygoniser's grid and its samples at the nodes (.vdb only).
    const NodeLattice& lattice() const { return nodes; }
    const QVector<float>& nodeValues() const { return values; }
    // The fog's source; sampling it keeps scratch in it.
    FluidDensityField& densityField() { return field; }

    // The bytes this snapshot holds, as the writer's queue counts them.
    std::size_t byteSize() const;

private:
    double seconds = 0.0;
    bool surfacePly = false;
    ParticleStore store;
    QMatrix4x4 worldMatrix;
    float rho0 = 0.0f;
    float h = 0.0f;
    QVector<QVector3D> vertices;
    QVector<QVector3D> normals;
    NodeLattice nodes;
    QVector<float> values;
    FluidDensityField field;
    bool volumes = false;
};

#endif
