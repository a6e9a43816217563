#ifndef LUMEQ_RUNEXPORTER_H
#define LUMEQ_RUNEXPORTER_H

#include "export/ParticlePlyWriter.h"
#include "export/PvdWriter.h"
#include "export/SurfacePlyWriter.h"
#include "export/VtpWriter.h"

#include <QString>

class SPH;

// The files of one run, in one folder. Frame k is frame_<k>.vtp (the
// particles, for ParaView) and frame_<k>.ply (the same particles as a
// point cloud, for Blender), with surface_<k>.ply beside them when the
// surface is written; k is zero-padded so that the names sort in order.
// frames.pvd lists every .vtp with its simulated time and is rewritten
// with each frame.
class RunExporter
{
public:
    static constexpr int defaultDigits = 6;
    static const char* const indexFileName;

    // The folder must exist. Frame numbers get at least `digits` digits.
    explicit RunExporter(const QString& folder, int digits = defaultDigits);

    // Writes the next frame of `fluid` at `time` seconds, with the surface
    // if `withSurface` (extracted by the caller). Positions are in the
    // fluid's world frame as last updated. On failure returns false and
    // errorText() says which file and why; every file under a final name
    // is still complete, and the collection lists the frames before.
    bool writeFrame(const SPH& fluid, double time, bool withSurface);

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

    QString directory;
    int digits;
    int frames = 0;
    VtpWriter vtp;
    ParticlePlyWriter particlePly;
    SurfacePlyWriter surfacePly;
    PvdWriter pvd;
    QString error;
};

#endif
