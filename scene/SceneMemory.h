#ifndef LUMEQ_SCENEMEMORY_H
#define LUMEQ_SCENEMEMORY_H

#include <QString>
#include <QtGlobal>

struct ScenePreset;

// What a scene will hold in memory, estimated from its preset before
// anything of it is made, and the most a scene may hold: three quarters of
// the machine's memory unless the user states another cap (--max-memory),
// never more than the machine has. The figures per particle, grid cell,
// surface node and mesh triangle are the program's measured peaks
// (docs/benchmarks.md), rounded up.
class SceneMemory
{
public:
    static constexpr double bytesPerParticle = 480.0;  // the step's arrays, the start's copy, drawing
    static constexpr double bytesPerGridCell = 16.0;
    static constexpr double bytesPerSurfaceNode = 80.0; // samples, gradients, positions and the walk's scratch
    static constexpr double bytesPerTriangle = 600.0;   // per shape: the mesh, its ray scene and occupancy
    static constexpr double bytesPerTapPoint = 32.0;

    struct Estimate
    {
        double particles = 0.0;
        double grid = 0.0;
        double surface = 0.0;
        double tap = 0.0;
        double meshes = 0.0;
        double total() const { return particles + grid + surface + tap + meshes; }
        // "9.3 GB (particles 4.8 GB, neighbour grid 0.43 GB, surface 5.1 GB)"
        QString text() const;
    };

    // The scene at its starting particle count, or at `particles` if that
    // is more than 0 (a count the tap may pour up to).
    static Estimate estimate(const ScenePreset& preset, long long particles = 0);

    // Physical memory and swap, or the control group's limit if lower.
    static qint64 machineBytes();
    // The most a scene may hold.
    static qint64 cap();
    // A stated cap in bytes; 0 goes back to the default. False with `why`
    // set when the machine has less.
    static bool setCap(qint64 bytes, QString& why);
    // Whether `estimate` stays within the cap; if not, `why` says so with
    // the estimate and the cap ("this scene would hold about ...").
    static bool fits(const Estimate& estimate, QString& why);

    // "512 MB", "9.3 GB".
    static QString bytesText(double bytes);
    // "8G", "512M", "2048" (megabytes), "1.5T": false if not a size.
    static bool parseSize(const QString& text, qint64& bytes);

private:
    static qint64 statedCap;
};

#endif
