#ifndef LUMEQ_RUNEXPORTER_H
#define LUMEQ_RUNEXPORTER_H

#include "export/ParticlePlyWriter.h"
#include "export/PvdWriter.h"
#include "export/SurfacePlyWriter.h"
#include "export/VtpWriter.h"

#include <QElapsedTimer>
#include <QString>

class SPH;

// The files of one run, in one folder. Frame k is frame_<k>.vtp (the
// particles, for ParaView) and frame_<k>.ply (the same particles as a
// point cloud, for Blender), with surface_<k>.ply beside them when the
// surface is written; k is zero-padded so that the names sort in order.
// frames.pvd lists the .vtp files with their simulated times. It is
// written again with the first frame, then at most once a second, and by
// finish(): rewriting it with every frame would cost a disk sync per frame
// and grow with the run (a 10,000-frame list is 0.7 MB). It never lists a
// frame that is not complete.
class RunExporter
{
public:
    static constexpr int defaultDigits = 6;
    static const char* const indexFileName;

    // The folder must exist. Frame numbers get at least `digits` digits.
    explicit RunExporter(const QString& folder, int digits = defaultDigits);

    // The least time between two writes of the collection while frames
    // come.
    static constexpr int indexIntervalMilliseconds = 1000;

    // Writes the next frame of `fluid` at `time` seconds, with the surface
    // if `withSurface` (extracted by the caller). Positions are in the
    // fluid's world frame as last updated. On failure returns false and
    // errorText() says which file and why; every file under a final name
    // is still complete, and the failed frame's other files are removed.
    bool writeFrame(const SPH& fluid, double time, bool withSurface);
    // Writes the collection if it lacks frames: at the end of a run or
    // recording, also one that failed, so that it lists every complete
    // frame.
    bool finish();

    int frameCount() const { return frames; }
    const QString& folder() const { return directory; }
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
    int digits;
    int frames = 0;
    VtpWriter vtp;
    ParticlePlyWriter particlePly;
    SurfacePlyWriter surfacePly;
    PvdWriter pvd;
    // Since the collection was last written; invalid before the first.
    QElapsedTimer sinceIndex;
    QString error;
};

#endif
