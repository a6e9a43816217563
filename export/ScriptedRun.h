#ifndef LUMEQ_SCRIPTEDRUN_H
#define LUMEQ_SCRIPTEDRUN_H

#include "export/ExportFormats.h"

#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

#include <map>
#include <memory>
#include <optional>

class RunExporter;
class SPH;
class Simulation;
class SurfacePolygonizer;
struct ScenePreset;

// A scene run call by call from a script, as the Python module runs it:
// stepped, tilted and touched between calls, and written into run folders a
// frame at a time. A script that does what a headless run does (the same
// tilt, the same steps, a frame every so many) gets the same files, byte for
// byte. Bad input is refused with one line, in the command line's words
// where it has them, and changes nothing.
class ScriptedRun
{
public:
    enum class Outcome
    {
        Done,
        Refused,     // bad input; errorText() says what is wrong
        BlewUp,      // the liquid is no longer finite; errorText() names the step
        WriteFailed, // a file or folder could not be written; errorText() says which
    };
    static constexpr int maximumThreads = 1024;

    // A built-in scene by its name, or a scene file or a mesh file by its
    // path (ScenePreset::open), stepped on `threads` threads (none given:
    // as many as OpenMP picks). Null with `error` set if either is wrong.
    static std::unique_ptr<ScriptedRun> open(const QString& nameOrPath, std::optional<long long> threads,
                                             QString& error);
    // `threads` 0: as many as OpenMP picks.
    ScriptedRun(const ScenePreset& preset, int threads);
    // Completes the collection and description of every folder written.
    ~ScriptedRun();

    const Simulation& simulation() const { return *scene; }
    const SPH& fluid() const;
    const QString& errorText() const { return error; }

    // The length of the steps of one call: `dt` seconds, or without it the
    // scene's longest step, or 0 for a divergence-free liquid, whose step
    // is its own at each step, as a headless run takes them. `written` is
    // dt as the user wrote it, for the line that refuses it.
    Outcome stepLength(std::optional<float> dt, const QString& written, float& length);
    // One step of `dt` seconds, or of the liquid's own next step for 0.
    // BlewUp, and no step, once the liquid has stopped being finite.
    Outcome step(float dt);
    // Seconds of liquid since the start: the steps' lengths added up, so
    // that steps of one length give a headless run's step times.
    double time() const;
    long long stepCount() const;

    // Turns the container, and the liquid's frame with it, by `degrees`
    // about `axis` (in the world, through the origin), as dragging with
    // Space held does; a first turn about z is --tilt's.
    Outcome tilt(float degrees, const QVector3D& axis);
    // Opens the tap at `rate` particles per second of liquid, up to the
    // fluid's cap; 0 closes it. The same rate again leaves the tap as it is.
    Outcome pour(float rate);
    void drain(bool on);
    // The pushing ball at `centre` in the world: it appears there if it is
    // not in the liquid yet, else heads there over the scene's longest
    // step, never faster than sound in the liquid, as when the pointer
    // drags it. Its place is kept in the container's frame, so a tilt
    // carries it along. Without a radius it keeps its own, or starts as the
    // window's does, a tenth of the container's largest side.
    Outcome push(const QVector3D& centre, std::optional<float> radius);
    void stopPushing();

    // The surface of the liquid as it stands (polygonised again if the
    // liquid moved since), in the liquid's frame: map it by worldMatrix().
    const SurfacePolygonizer& surface();
    QMatrix4x4 worldMatrix() const;

    // Writes the liquid as it stands as the next frame of the run in
    // `folder`, and puts its number in `frame`. The first call for a folder
    // makes it ready (RunFolder; `overwrite` replaces an earlier run's files)
    // and writes frame 0; each later call for it writes the next number, in
    // the formats of the first. The collection and description follow as in
    // a headless run: at most once a second, and complete when this run ends.
    Outcome exportFrame(const QString& folder, const ExportFormats& formats, bool withSurface, bool overwrite,
                        int& frame);

    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;

private:
    Outcome refuse(const QString& line);
    Outcome blewUp();

    std::unique_ptr<Simulation> scene;
    int threads = 0;
    // The steps' time: stepsAtLength steps of clockLength after baseTime.
    double baseTime = 0.0;
    long long stepsAtLength = 0;
    float clockLength = 0.0f;
    // The exporters by their folders' absolute paths.
    std::map<QString, std::unique_ptr<RunExporter>> exporters;
    QString error;
};

#endif
