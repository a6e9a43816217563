/*
 * Drives one simulation step by step and exports it on request. Calls that can be refused check
 * their arguments before they change the liquid, and return an Outcome with the reason in error.
 * step() advances the liquid and the clock whose time is stamped on exported frames. Exporters are
 * kept by folder for the life of the run, so repeated exports to one folder continue its
 * numbering, and the destructor has them finish their lists.
 */
#include "export/ScriptedRun.h"

#include "export/RunExporter.h"
#include "export/RunFolder.h"
#include "export/ThreadScope.h"
#include "fluid/SPH.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

bool finite(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

} // namespace

std::unique_ptr<ScriptedRun> ScriptedRun::open(const QString& nameOrPath, std::optional<long long> threads,
                                               QString& error)
{
    // Checked while the count is still a long long, before it is narrowed to int below, and before
    // the scene is opened.
    if (threads && *threads < 1) {
        error = QStringLiteral("threads: %1 is not a count; it must be 1 or more.").arg(*threads);
        return nullptr;
    }
    if (threads && *threads > maximumThreads) {
        error = QStringLiteral("threads: %1 is more than the most allowed, %2.").arg(*threads).arg(maximumThreads);
        return nullptr;
    }
    ScenePreset preset;
    if (!ScenePreset::open(nameOrPath, preset, error))
        return nullptr;
    return std::make_unique<ScriptedRun>(preset, threads ? int(*threads) : 0);
}

ScriptedRun::ScriptedRun(const ScenePreset& preset, int threads)
    : threads(threads)
{
    // The starting positions come from the scene's own seed, so the liquid
    // starts where the window's and a headless run's does.
    const ThreadScope scope(threads);
    scene = preset.createSimulation();
}

ScriptedRun::~ScriptedRun()
{
    // Frames written within the last interval may not be in the lists on disk yet. The result is
    // dropped, as a destructor has no caller to report it to.
    for (auto& [folder, exporter] : exporters)
        exporter->finish();
}

const SPH& ScriptedRun::fluid() const
{
    return scene->fluid();
}

ScriptedRun::Outcome ScriptedRun::refuse(const QString& line)
{
    error = line;
    return Outcome::Refused;
}

ScriptedRun::Outcome ScriptedRun::blewUp()
{
    error = QStringLiteral("the liquid blew up at step %1 (a particle's position or velocity is no longer finite): "
                           "stopped.")
                .arg(fluid().failedStep());
    return Outcome::BlewUp;
}

// Sets length only when the result is Done; a refusal leaves the caller's value as it was.
ScriptedRun::Outcome ScriptedRun::stepLength(std::optional<float> dt, const QString& written, float& length)
{
    if (!dt) {
        // A divergence-free liquid's own step follows its speed: 0 asks
        // step() for it each time, as --headless does.
        length = fluid().hasFixedStep() ? scene->preset().physics.maxTimeStep : 0.0f;
        return Outcome::Done;
    }
    const QString why = scene->preset().stepRefusal(*dt, written);
    if (!why.isEmpty())
        return refuse(QStringLiteral("dt: ") + why);
    length = *dt;
    return Outcome::Done;
}

ScriptedRun::Outcome ScriptedRun::step(float dt)
{
    // A liquid that is already broken reports so again and is not stepped further.
    if (!fluid().isFinite())
        return blewUp();
    // A dt of 0 asks for the liquid's own step, which may differ from call to call.
    const float length = dt > 0.0f ? dt : fluid().nextStepLength();
    // Time is a product of count and length, so equal steps do not pile up rounding as a running
    // sum would. When the length changes, time() must be read before the count and length are
    // replaced, as it uses both. After 100 steps of 0.001 s baseTime becomes about 0.1, and 50
    // steps of 0.002 s then bring time() to about 0.2.
    if (length != clockLength) {
        baseTime = time();
        stepsAtLength = 0;
        clockLength = length;
    }
    {
        const ThreadScope scope(threads);
        scene->fluid().step(length);
    }
    ++stepsAtLength;
    return fluid().isFinite() ? Outcome::Done : blewUp();
}

double ScriptedRun::time() const
{
    return baseTime + double(stepsAtLength) * double(clockLength);
}

long long ScriptedRun::stepCount() const
{
    return fluid().stepCount();
}

ScriptedRun::Outcome ScriptedRun::tilt(float degrees, const QVector3D& axis)
{
    if (!std::isfinite(degrees))
        return refuse(QStringLiteral("tilt: %1 degrees is not a finite angle.").arg(double(degrees)));
    if (!finite(axis) || axis.isNull())
        return refuse(QStringLiteral("tilt: the axis (%1, %2, %3) has no direction.")
                          .arg(double(axis.x()))
                          .arg(double(axis.y()))
                          .arg(double(axis.z())));
    // The turn comes before the frame, as the world turns it on screen.
    QMatrix4x4 turn;
    turn.rotate(degrees, axis);
    // A reference to the liquid's own frame, so turns add up: two tilts of 30 degrees about one
    // axis make 60.
    QMatrix4x4& frame = scene->fluid().frame();
    frame = turn * frame;
    return Outcome::Done;
}

ScriptedRun::Outcome ScriptedRun::pour(float rate)
{
    // Written as a negated comparison so that NaN is refused too; rate < 0 would be false for it.
    // Infinity fails the upper bound.
    if (!(rate >= 0.0f) || rate > 1e7f)
        return refuse(QStringLiteral("pour: a rate of %1 particles per second is not between 0 and 10000000.")
                          .arg(double(rate)));
    SPH& liquid = scene->fluid();
    // Rate 0 closes the tap and never reaches setPourRate().
    if (rate == 0.0f) {
        liquid.setPouring(false);
        return Outcome::Done;
    }
    // A new tap starts its clock afresh; the same rate keeps what it owes.
    if (!liquid.isPouring() || liquid.tap().rate() != rate)
        liquid.setPourRate(rate);
    liquid.setPouring(true);
    return Outcome::Done;
}

void ScriptedRun::drain(bool on)
{
    scene->fluid().setDraining(on);
}

ScriptedRun::Outcome ScriptedRun::push(const QVector3D& centre, std::optional<float> size)
{
    SPH& liquid = scene->fluid();
    Pusher& ball = liquid.pusher();
    const BoundingBox box = liquid.placedContainer().boundingBox();
    const QVector3D sides = box.max() - box.min();
    // A given size wins, then the size of a ball already there, then a tenth of the container's
    // longest side: a box of 1 by 2 by 0.5 m gives 0.2 m.
    const float radius =
        size ? *size : ball.isActive() ? ball.radius() : 0.1f * std::max({ sides.x(), sides.y(), sides.z() });
    if (!finite(centre))
        return refuse(QStringLiteral("push: the centre (%1, %2, %3) is not a point.")
                          .arg(double(centre.x()))
                          .arg(double(centre.y()))
                          .arg(double(centre.z())));
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return refuse(QStringLiteral("push: a radius of %1 m is not a size; it must be more than 0.").arg(double(radius)));
    // The centre arrives in world coordinates, but the ball is kept in the fluid's own frame,
    // which tilt() turns; without the inverse a tilted container would get it in the wrong place.
    const QVector3D local = liquid.worldMatrix().inverted().map(centre);
    // The first push puts the ball straight at the centre. Later ones hand an active ball a target
    // instead of starting it again.
    if (!ball.isActive()) {
        ball.start(local, radius);
        return Outcome::Done;
    }
    ball.setRadius(radius);
    // The square root of stiffness over rest density: 100000 over 1000 gives 10.
    const float soundSpeed = std::sqrt(liquid.parameters().stiffness / liquid.restDensity());
    ball.setTarget(local, liquid.maxTimeStep(), soundSpeed);
    return Outcome::Done;
}

void ScriptedRun::stopPushing()
{
    scene->fluid().pusher().stop();
}

// Updates the surface to the liquid's present state first. The reference is to the scene's own
// polygonizer, which later updates work on as well, so it holds this surface only until then.
const SurfacePolygonizer& ScriptedRun::surface()
{
    const ThreadScope scope(threads);
    scene->surface().update();
    return scene->surface().polygonizer();
}

QMatrix4x4 ScriptedRun::worldMatrix() const
{
    return fluid().worldMatrix();
}

ScriptedRun::Outcome ScriptedRun::exportFrame(const QString& folder, const ExportFormats& formats, bool withSurface,
                                              bool overwrite, int& frame)
{
    if (folder.isEmpty())
        return refuse(QStringLiteral("folder: the folder name is empty."));
    if (withSurface && !formats.ply)
        return refuse(QStringLiteral("surface=True writes the surface as PLY, which formats %1 leaves out; add ply to "
                                     "it (the .vdb frames hold the surface anyway).")
                          .arg(formats.names()));
    // One folder must have one exporter however its name is spelled: "out", "./out" and "out/"
    // give the same key. Links are not resolved, so a link and its target count as two folders.
    const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    auto found = exporters.find(key);
    if (found != exporters.end() && found->second->formats() != formats)
        return refuse(QStringLiteral("formats: the frames in %1 are %2; a folder's frames keep the formats of its "
                                     "first.")
                          .arg(folder, found->second->formats().names()));
    // A liquid that blew up is never written.
    if (!fluid().isFinite())
        return blewUp();

    // Only a folder's first frame prepares it. Later calls skip this, so overwrite=True on each
    // call does not remove the frames this run has already written.
    if (found == exporters.end()) {
        QString why;
        switch (RunFolder::prepare(folder, overwrite, QStringLiteral("overwrite=True"), why)) {
        case RunFolder::Result::Ready:
            break;
        case RunFolder::Result::Refused:
            return refuse(QStringLiteral("folder: ") + why);
        case RunFolder::Result::Failed:
            error = why;
            return Outcome::WriteFailed;
        }
        auto exporter = std::make_unique<RunExporter>(folder, formats);
        exporter->describeScene(scene->name(), scene->cameraWorldMatrix(), ScenePreset::cameraFieldOfView, fluid(),
                                scene->surface().polygonizer());
        // Entered only after the folder was Ready, so a refused folder leaves no exporter behind
        // and can be tried again with overwrite or other formats.
        found = exporters.emplace(key, std::move(exporter)).first;
    }

    RunExporter& exporter = *found->second;
    const ThreadScope scope(threads);
    // The surface PLY and the .vdb frames are cut from the surface as the
    // liquid stands.
    if (withSurface || formats.vdb)
        scene->surface().update();
    if (!exporter.writeFrame(fluid(), scene->surface().polygonizer(), time(), withSurface)) {
        error = exporter.errorText();
        return Outcome::WriteFailed;
    }
    // The count already includes the frame just written, so its number is one less: the first
    // frame is 0.
    frame = exporter.frameCount() - 1;
    return Outcome::Done;
}
