#ifndef LUMEQ_RUNEXPORTER_H
#define LUMEQ_RUNEXPORTER_H

#include "export/ExportFormats.h"
#include "export/FrameSnapshot.h"
#include "export/LiquidVdbWriter.h"
#include "export/ParticlePlyWriter.h"
#include "export/ParticleVdbWriter.h"
#include "export/PvdWriter.h"
#include "export/RunDescription.h"
#include "export/SurfacePlyWriter.h"
#include "export/VtpWriter.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class SPH;
class SurfacePolygonizer;

// The files of one run, in one folder, in the formats chosen. Frame k is
//   frame_<k>.vtp      the particles, for ParaView (vtp);
//   frame_<k>.ply      the same particles as a point cloud (ply), with
//   surface_<k>.ply    the polygonised surface when it is written (ply);
//   liquid_<k>.vdb     the surface as a level set and the density field as
//                      a fog volume, for Blender and Houdini (vdb);
//   particles_<k>.vdb  the particles as an OpenVDB points grid (vdb);
// k zero-padded so that the names sort in order. frames.pvd lists the .vtp
// files with their simulated times; run.json describes the scene, camera,
// container and frames for a renderer (vdb). Both are written again with
// the first frame, then at most once a second, and by finish(): rewriting
// them with every frame would cost a disk sync per frame and grow with the
// run (a 10,000-frame list is 0.7 MB). Neither ever lists a frame that is
// not complete.
class RunExporter
{
public:
    static constexpr int defaultDigits = 6;
    static const char* const indexFileName;
    static const char* const descriptionFileName;

    // The folder must exist. Frame numbers get at least `digits` digits.
    explicit RunExporter(const QString& folder, const ExportFormats& formats = ExportFormats::defaults(),
                         int digits = defaultDigits);
    ~RunExporter();

    // The least time between two writes of the collection while frames
    // come.
    static constexpr int indexIntervalMilliseconds = 1000;

    // The scene a vdb run describes in run.json, with its camera as it
    // stands now (its placement in the world and its vertical field of view
    // in degrees) and the surface's grid; called before the first frame.
    // Without it no run.json is written.
    void describeScene(const QString& sceneName, const QMatrix4x4& camera, float fieldOfView, const SPH& fluid,
                       const SurfacePolygonizer& surface);

    // Writes the next frame of `fluid` at `time` seconds, with the surface
    // PLY if `withSurface` and PLY is among the formats. Positions are in
    // the fluid's world frame. The surface (for the PLY and for the .vdb)
    // is the one the caller last extracted. On failure returns
    // false and errorText() says which file and why; every file under a
    // final name is still complete, and the failed frame's other files are
    // removed.
    bool writeFrame(const SPH& fluid, const SurfacePolygonizer& surface, double time, bool withSurface);
    // The same from a copy taken with this run's formats, on any thread,
    // one frame at a time.
    bool writeFrame(FrameSnapshot& snapshot);
    // Writes the collection and the description if they lack frames: at
    // the end of a run or recording, also one that failed, so that they
    // list every complete frame.
    bool finish();

    int frameCount() const { return frames; }
    const QString& folder() const { return directory; }
    const ExportFormats& formats() const { return chosen; }
    const QString& errorText() const { return error; }

    // Removes every file this run has written, for a run that failed
    // before it had anything to show.
    void removeWrittenFiles();

    // Whether `name` is one of the names a run writes. Replacing a run
    // folder removes these and leaves every other file alone.
    static bool isRunFile(const QString& name);

private:
    QString fileName(const char* stem, int frame, const char* suffix) const;
    bool saveIndex();

    QString directory;
    ExportFormats chosen;
    int digits;
    int frames = 0;
    VtpWriter vtp;
    ParticlePlyWriter particlePly;
    SurfacePlyWriter surfacePly;
    LiquidVdbWriter liquidVdb;
    ParticleVdbWriter particleVdb;
    PvdWriter pvd;
    // The copy that writing straight from the fluid takes.
    FrameSnapshot copy;
    std::unique_ptr<RunDescription> description;
    bool descriptionUnsaved = false;
    // Since the collection was last written; invalid before the first.
    QElapsedTimer sinceIndex;
    QString error;
};

#endif
