#include "scene/ScenePreset.h"

#include "scene/SceneFile.h"
#include "scene/SceneSizes.h"
#include "scene/Simulation.h"

#include <QFileInfo>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

const char* const builtInFiles[] = { "sphere", "cube", "cylinder", "sphere-high-resolution" };

}

int ScenePreset::builtInCount()
{
    return int(std::size(builtInFiles));
}

const std::vector<ScenePreset>& ScenePreset::all()
{
    static const std::vector<ScenePreset> presets = [] {
        std::vector<ScenePreset> list;
        for (const char* name : builtInFiles) {
            ScenePreset preset;
            QString error;
            // The program's own files: a failure is a fault of the build.
            if (!SceneFile::read(QStringLiteral(":/Scenes/%1.json").arg(QLatin1String(name)), preset, error))
                qFatal("%s", qPrintable(error));
            list.push_back(preset);
        }
        return list;
    }();
    return presets;
}

const ScenePreset* ScenePreset::find(const QString& label)
{
    for (const ScenePreset& preset : all())
        if (label == preset.label)
            return &preset;
    return nullptr;
}

const ScenePreset* ScenePreset::findBuiltIn(const QString& name, QString& error)
{
    for (const ScenePreset& preset : all())
        if (name.compare(preset.label, Qt::CaseInsensitive) == 0)
            return &preset;
    error = QStringLiteral("there is no scene '%1'; the scenes are %2.").arg(name, builtInNames());
    return nullptr;
}

QString ScenePreset::builtInNames()
{
    QStringList names;
    for (const ScenePreset& preset : all())
        names << QStringLiteral("'%1'").arg(preset.label);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

bool ScenePreset::open(const QString& nameOrPath, ScenePreset& preset, QString& error)
{
    QString unknown;
    if (const ScenePreset* builtIn = findBuiltIn(nameOrPath, unknown)) {
        preset = *builtIn;
        return true;
    }
    // "Cbue" is a name gone wrong; "cbue.json" or "./cbue" a missing file.
    const bool word = !nameOrPath.contains(QLatin1Char('/')) && !nameOrPath.contains(QLatin1Char('.'));
    if (word && !QFileInfo::exists(nameOrPath)) {
        error = unknown;
        return false;
    }
    return SceneFile::open(nameOrPath, preset, error);
}

ScenePreset ScenePreset::withParticleCount(int count) const
{
    ScenePreset scaled = *this;
    if (count < 1 || count == particleCount)
        return scaled;
    // Each particle's share of the volume shrinks as 1/count; h follows its
    // cube root. Cells keep their size relative to h, and the longest step
    // shrinks with h as the high-resolution scene's does.
    const double ratio = std::cbrt(double(particleCount) / double(count));
    auto cells = [ratio](unsigned n) { return unsigned(std::max(1L, std::lround(double(n) / ratio))); };
    scaled.particleCount = count;
    scaled.physics.smoothingLength = float(double(physics.smoothingLength) * ratio);
    for (int a = 0; a < 3; ++a) {
        scaled.physics.gridCells[size_t(a)] = cells(physics.gridCells[size_t(a)]);
        scaled.physics.surfaceCells[size_t(a)] = cells(physics.surfaceCells[size_t(a)]);
    }
    // Coarser grids, alike on every axis, where they would pass their
    // limits; coarser cells never put a neighbour out of reach.
    scaled.physics.gridCells = SceneSizes::fitted(scaled.physics.gridCells, false);
    scaled.physics.surfaceCells = SceneSizes::fitted(scaled.physics.surfaceCells, true);
    scaled.physics.maxTimeStep = std::min(float(double(physics.maxTimeStep) * ratio), scaled.longestStableStep());
    return scaled;
}

float ScenePreset::longestStableStep() const
{
    const FluidParameters& p = physics;
    const double h = p.smoothingLength;
    if (p.solver == FluidParameters::Solver::Dfsph)
        return longestDivergenceFreeStep();
    // dt <= 0.3 h / c with c = sqrt(k / rho0)
    double longest = 0.3 * h / std::sqrt(double(p.stiffness) / double(p.restDensity));
    // dt <= 0.25 sqrt(h / |g|)
    const double g = double(p.gravity.length());
    if (g > 0.0)
        longest = std::min(longest, 0.25 * std::sqrt(h / g));
    // dt <= rho0 h^2 / (16 mu). A randomly started liquid has close pairs
    // and crowded neighbourhoods whose viscous pull overshoots at 1/8: a
    // 1 cm cube of the default liquid reached 65 times its free-fall speed.
    if (p.viscosity > 0.0f)
        longest = std::min(longest, 0.0625 * double(p.restDensity) * h * h / double(p.viscosity));
    // dt <= sqrt(h^3 / sigma): the cohesive pull, about sigma / h^2 over a
    // neighbour's reach, must not carry a particle across h in a step.
    if (p.surfaceTension > 0.0f)
        longest = std::min(longest, std::sqrt(h * h * h / double(p.surfaceTension)));
    return float(longest);
}

QString ScenePreset::stepRefusal(float dt, const QString& written) const
{
    if (!(dt > 0.0f))
        return QStringLiteral("a step must be longer than 0 seconds, not %1.").arg(written);
    const float stable = longestStableStep();
    if (dt > stable)
        return QStringLiteral("%1 s is longer than the longest stable step of this scene, %2 s.")
            .arg(written)
            .arg(double(stable), 0, 'g', 4);
    return QString();
}

float ScenePreset::longestDivergenceFreeStep() const
{
    // The pressure solves hold any step; the CFL step keeps the fastest
    // particle within a share of a spacing. What is left are the forces
    // added explicitly.
    const FluidParameters& p = physics;
    const double h = p.smoothingLength;
    const double spacing = std::cbrt(double(fluidVolume) / double(std::max(1, particleCount)));
    double longest = std::numeric_limits<double>::infinity();
    // dt <= 0.25 sqrt(h / |g|): gravity moves a particle from rest by at
    // most h / 32.
    const double g = double(p.gravity.length());
    if (g > 0.0)
        longest = std::min(longest, 0.25 * std::sqrt(h / g));
    // dt <= 0.125 h^2 / nu: viscosity does not damp a velocity difference
    // past its reversal.
    if (p.viscosity > 0.0f)
        longest = std::min(longest, 0.125 * h * h / double(p.viscosity));
    if (p.wallViscosity > 0.0f)
        longest = std::min(longest, 0.125 * h * h / double(p.wallViscosity));
    // dt <= sqrt(rho0 s^3 / (2 pi sigma)): the shortest capillary wave,
    // one spacing long, moves less than a spacing (Brackbill, Kothe and
    // Zemach 1992).
    if (p.surfaceTension > 0.0f)
        longest = std::min(longest, std::sqrt(double(p.restDensity) * spacing * spacing * spacing
                                              / (2.0 * 3.141592653589793 * double(p.surfaceTension))));
    return float(std::min(longest, 3600.0));
}

QVector3D ScenePreset::cameraEye() const
{
    const double elevation = qDegreesToRadians(double(cameraElevation));
    const double azimuth = qDegreesToRadians(double(cameraAzimuth));
    const double d = cameraDistance;
    return QVector3D(float(d * std::sin(azimuth) * std::cos(elevation)), float(d * std::sin(elevation)),
                     float(-d * std::cos(azimuth) * std::cos(elevation)));
}

QMatrix4x4 ScenePreset::cameraPlacement() const
{
    QMatrix4x4 view;
    view.lookAt(cameraEye(), QVector3D(0.0f, 0.0f, 0.0f), QVector3D(0.0f, 1.0f, 0.0f));
    return view.inverted();
}

QMatrix4x4 ScenePreset::placementInLiquid(const ShapeDescription& shape) const
{
    const QVector3D origin = liquidOrigin();
    if (origin.isNull())
        return shape.placement();
    QMatrix4x4 back;
    back.translate(-origin);
    return back * shape.placement();
}

std::vector<BoundingBox> ScenePreset::boxesInLiquid() const
{
    const QVector3D origin = liquidOrigin();
    std::vector<BoundingBox> moved;
    for (const BoundingBox& box : boxes)
        moved.emplace_back(box.min() - origin, box.max() - origin);
    return moved;
}

std::unique_ptr<Simulation> ScenePreset::createSimulation() const
{
    return std::make_unique<Simulation>(*this);
}
