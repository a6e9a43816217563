#ifndef LUMEQ_SCENESIZES_H
#define LUMEQ_SCENESIZES_H

#include "Geometry/BoundingBox.h"

#include <QString>

#include <array>

struct ScenePreset;

// The sizes a scene derives from its liquid: the smoothing length h and the
// cells of both grids. What the user left out is derived so that it fits
// the grids' limits; a limit that what the user gave makes unreachable is
// reported against the key the user wrote, with a value that would fit.
class SceneSizes
{
public:
    // Grids larger than these would take gigabytes for their lists.
    static constexpr unsigned maximumCellsPerAxis = 1024;
    static constexpr double maximumCells = 67108864.0; // 2^26, cells or surface nodes
    // The most neighbour cells h may span on an axis.
    static constexpr int maximumReach = 8;

    // Which sizes the scene file gave, and the values as written there.
    struct Given
    {
        bool volume = false;
        bool smoothingLength = false;
        bool gridCells = false;
        bool surfaceCells = false;
        bool containerScale = false;
    };

    // A limit missed: the key to blame ("physics/gridCells") and the line.
    struct Fault
    {
        QString key;
        QString what;
    };

    // Fills in preset.smoothingLength (unless given) from its particle
    // count and fluidVolume, and the grids' cells that were not given, over
    // `liquidBox` (the box both grids cover). False with `fault` set when
    // a limit cannot be met.
    static bool resolve(ScenePreset& preset, const Given& given, const BoundingBox& liquidBox, Fault& fault);

    // Whether the scene's memory estimate (SceneMemory) stays within the
    // cap. If not, the fault names the larger part's key: the mesh file,
    // the cells the file gave, or else fluid.particles with the most
    // particles that fit, their sizes derived anew.
    static bool fitsMemory(const ScenePreset& preset, const Given& given, const BoundingBox& liquidBox, Fault& fault);

    // The key of the file of the shape with the most triangles:
    // "container/file" or "obstacles/2/file".
    static QString largestMeshKey(const ScenePreset& preset);

    // The largest cells no more than `cells` on each axis, in the same
    // proportions, whose total (of cells, or of nodes, one more on each
    // axis) is at most maximumCells.
    static std::array<unsigned, 3> fitted(std::array<unsigned, 3> cells, bool nodes);
    // The total of cells, or of nodes.
    static double total(const std::array<unsigned, 3>& cells, bool nodes);

    // h for `volume` m^3 shared by `particles`: as many neighbours per
    // particle as the built-in scenes have.
    static double defaultSmoothingLength(double volume, double particles);
};

#endif
