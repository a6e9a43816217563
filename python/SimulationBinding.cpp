/*
 * Carries calls from Python to a ScriptedRun and turns its outcomes into Python exceptions.
 * Arguments are converted first, while the GIL is held; opening, stepping, polygonising and
 * exporting then run with it released, so that other Python threads go on. Except for opening,
 * those calls raise the `busy` flag meanwhile, and methods that begin with checkIdle refuse a
 * second thread instead of reading a run in mid-change. Results are copied into new numpy arrays
 * once the GIL is back, so no array points into the simulation.
 */
#include "python/SimulationBinding.h"

#include "export/ExportFormats.h"
#include "export/ParticleArrays.h"
#include "export/SurfaceArrays.h"
#include "fluid/SPH.h"
#include "python/ParameterDict.h"
#include "scene/Simulation.h"
#include "surface/SurfacePolygonizer.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <QFile>
#include <QStringList>

#include <chrono>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// How long stepping goes on between two looks for Ctrl+C.
const std::chrono::milliseconds signalInterval(100);

QString qString(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString qString(const py::handle& object)
{
    return QString::fromStdString(py::str(object).cast<std::string>());
}

std::string pythonRepr(const py::handle& object)
{
    return py::repr(object).cast<std::string>();
}

// A point or a direction: any sequence of three numbers.
QVector3D vector(const py::object& value, const char* what)
{
    std::vector<float> v;
    // A value that does not convert is left empty, so it fails the size test below and gets the
    // same message as a sequence of the wrong length, such as (0, 1).
    try {
        v = value.cast<std::vector<float>>();
    } catch (const py::cast_error&) {
        v.clear();
    }
    if (v.size() != 3)
        throw py::value_error(std::string(what) + " " + pythonRepr(value) + " is not three numbers.");
    return QVector3D(v[0], v[1], v[2]);
}

// A new array of `rows` x `columns` (a column of `rows` if columns is 0).
template <typename T>
py::array_t<T> newArray(py::ssize_t rows, py::ssize_t columns)
{
    // Zero columns gives the shape (rows,), not (rows, 0), which would hold no elements.
    return columns > 0 ? py::array_t<T>(std::vector<py::ssize_t> { rows, columns })
                       : py::array_t<T>(std::vector<py::ssize_t> { rows });
}

// Marks the simulation busy while the GIL is let go.
class BusyScope
{
public:
    // Must be declared before the gil_scoped_release beside it. Locals are destroyed in reverse
    // order, so the flag is raised before the GIL goes and lowered after it is back, also when an
    // exception passes through. A plain bool is enough because it is then only touched with the
    // GIL held.
    explicit BusyScope(bool& flag)
        : flag(flag)
    {
        flag = true;
    }
    ~BusyScope() { flag = false; }
    // A copy would lower the flag at its own end, while the first scope is still at work.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag;
};

} // namespace

SimulationBinding::SimulationBinding(const std::filesystem::path& nameOrPath, const py::object& threads)
{
    // Read before the GIL is released, since the cast touches a Python object. Without a value the
    // choice of thread count is left to ScriptedRun::open.
    std::optional<long long> count;
    if (!threads.is_none())
        count = threads.cast<long long>();
    QString error;
    {
        py::gil_scoped_release release;
        run = ScriptedRun::open(qString(nameOrPath), count, error);
    }
    if (!run)
        throw py::value_error(error.toStdString());
}

SimulationBinding::~SimulationBinding() = default;

void SimulationBinding::checkIdle() const
{
    if (busy)
        throw std::runtime_error("this simulation is busy with a call from another thread");
}

// Does not return: every path throws. Python's FloatingPointError and OSError are set by hand and
// then picked up by error_already_set; a refusal leaves the switch and becomes a ValueError.
// Callers test for Done first.
void SimulationBinding::raise(ScriptedRun::Outcome outcome) const
{
    const std::string line = run->errorText().toStdString();
    switch (outcome) {
    case ScriptedRun::Outcome::BlewUp:
        PyErr_SetString(PyExc_FloatingPointError, line.c_str());
        throw py::error_already_set();
    case ScriptedRun::Outcome::WriteFailed:
        PyErr_SetString(PyExc_OSError, line.c_str());
        throw py::error_already_set();
    case ScriptedRun::Outcome::Refused:
    case ScriptedRun::Outcome::Done:
        break;
    }
    throw py::value_error(line);
}

void SimulationBinding::step(long long count, const py::object& dt)
{
    checkIdle();
    if (count < 0)
        throw py::value_error(QStringLiteral("n: %1 is not a count; it must be 0 or more.").arg(count).toStdString());
    std::optional<float> given;
    if (!dt.is_none())
        given = float(dt.cast<double>());
    float length = 0.0f;
    // Settled before the loop, so an unusable dt is refused even for n = 0, and before any step is
    // made. The repr hands over dt as the caller wrote it.
    ScriptedRun::Outcome outcome = run->stepLength(given, dt.is_none() ? QString() : qString(py::repr(dt)), length);
    for (long long done = 0; outcome == ScriptedRun::Outcome::Done && done < count;) {
        {
            const BusyScope scope(busy);
            const py::gil_scoped_release release;
            const auto start = std::chrono::steady_clock::now();
            // At least one step per round, so steps longer than the interval still make progress.
            // With steps of 30 ms a round makes four: 90 ms have passed after the third, 120 after
            // the fourth.
            do {
                outcome = run->step(length);
                ++done;
            } while (outcome == ScriptedRun::Outcome::Done && done < count
                     && std::chrono::steady_clock::now() - start < signalInterval);
        }
        // Needs the GIL, hence outside the block above. A pending Ctrl+C leaves here as
        // KeyboardInterrupt; the steps already made stay made, and it takes precedence over a
        // failed outcome of the same round.
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    if (outcome != ScriptedRun::Outcome::Done)
        raise(outcome);
}

double SimulationBinding::time() const
{
    checkIdle();
    return run->time();
}

long long SimulationBinding::stepCount() const
{
    checkIdle();
    return run->stepCount();
}

int SimulationBinding::particleCount() const
{
    checkIdle();
    return run->fluid().particleStore().count();
}

std::string SimulationBinding::name() const
{
    return run->simulation().name().toStdString();
}

py::array_t<float> SimulationBinding::positions() const
{
    checkIdle();
    // The array is sized for the present count and filled without letting the GIL go, so that no
    // other thread steps or pours in between.
    py::array_t<float> array = newArray<float>(particleCount(), 3);
    ParticleArrays::positions(run->fluid(), array.mutable_data());
    return array;
}

py::array_t<float> SimulationBinding::velocities() const
{
    checkIdle();
    py::array_t<float> array = newArray<float>(particleCount(), 3);
    ParticleArrays::velocities(run->fluid(), array.mutable_data());
    return array;
}

py::array_t<float> SimulationBinding::densities() const
{
    checkIdle();
    py::array_t<float> array = newArray<float>(particleCount(), 0);
    ParticleArrays::rawDensities(run->fluid(), array.mutable_data());
    return array;
}

py::array_t<float> SimulationBinding::pressures() const
{
    checkIdle();
    py::array_t<float> array = newArray<float>(particleCount(), 0);
    ParticleArrays::pressures(run->fluid(), array.mutable_data());
    return array;
}

void SimulationBinding::tilt(float degrees, const py::object& axis)
{
    checkIdle();
    const ScriptedRun::Outcome outcome = run->tilt(degrees, vector(axis, "tilt: the axis"));
    if (outcome != ScriptedRun::Outcome::Done)
        raise(outcome);
}

void SimulationBinding::pour(float rate)
{
    checkIdle();
    const ScriptedRun::Outcome outcome = run->pour(rate);
    if (outcome != ScriptedRun::Outcome::Done)
        raise(outcome);
}

void SimulationBinding::drain(bool on)
{
    checkIdle();
    run->drain(on);
}

void SimulationBinding::push(const py::object& centre, const py::object& radius)
{
    checkIdle();
    // Comes before the radius is looked at: push(None) ignores one.
    if (centre.is_none()) {
        run->stopPushing();
        return;
    }
    std::optional<float> size;
    if (!radius.is_none())
        size = float(radius.cast<double>());
    const ScriptedRun::Outcome outcome = run->push(vector(centre, "push: the centre"), size);
    if (outcome != ScriptedRun::Outcome::Done)
        raise(outcome);
}

py::object SimulationBinding::surface()
{
    checkIdle();
    const SurfacePolygonizer* polygonizer = nullptr;
    {
        const BusyScope scope(busy);
        const py::gil_scoped_release release;
        // Only a pointer into the run. The arrays below are filled from it before the import at
        // the end, which may run other Python code.
        polygonizer = &run->surface();
    }
    const QMatrix4x4 frame = run->worldMatrix();
    const py::ssize_t vertexCount = polygonizer->vertexCount();
    py::array_t<float> vertices = newArray<float>(vertexCount, 3);
    py::array_t<float> normals = newArray<float>(vertexCount, 3);
    py::array_t<qint32> triangles = newArray<qint32>(vertexCount / 3, 3);
    SurfaceArrays::vertices(*polygonizer, frame, vertices.mutable_data());
    SurfaceArrays::normals(*polygonizer, frame, normals.mutable_data());
    SurfaceArrays::triangles(*polygonizer, frame, triangles.mutable_data());
    return py::module_::import("lumeq").attr("Surface")(vertices, triangles, normals);
}

int SimulationBinding::exportFrame(const std::filesystem::path& folder, const py::object& formats, bool withSurface,
                                   bool overwrite)
{
    checkIdle();
    ExportFormats chosen = ExportFormats::defaults();
    if (!formats.is_none()) {
        // "vtp,ply" as on the command line, or ["vtp", "ply"].
        QStringList names;
        // Tested first because a string is iterable too: 'vtp' would otherwise come apart into
        // 'v', 't' and 'p'.
        if (py::isinstance<py::str>(formats))
            names << qString(formats);
        else
            for (const py::handle item : formats)
                names << QString::fromStdString(item.cast<std::string>());
        QString why;
        if (!ExportFormats::parse(names.join(QLatin1Char(',')), chosen, why))
            throw py::value_error("formats: " + why.toStdString());
    }
    int frame = -1;
    ScriptedRun::Outcome outcome;
    {
        const BusyScope scope(busy);
        const py::gil_scoped_release release;
        outcome = run->exportFrame(qString(folder), chosen, withSurface, overwrite, frame);
    }
    if (outcome != ScriptedRun::Outcome::Done)
        raise(outcome);
    return frame;
}

py::dict SimulationBinding::parameters() const
{
    checkIdle();
    return ParameterDict::of(run->fluid().parameters());
}

std::string SimulationBinding::repr() const
{
    // Answers instead of raising, so printing works from another thread during a step; the counts,
    // which the step is changing, are left out.
    if (busy)
        return QStringLiteral("<lumeq.Simulation '%1': busy>").arg(run->simulation().name()).toStdString();
    return QStringLiteral("<lumeq.Simulation '%1': %2 particles, step %3, %4 s>")
        .arg(run->simulation().name())
        .arg(run->fluid().particleStore().count())
        .arg(run->stepCount())
        .arg(run->time(), 0, 'g', 6)
        .toStdString();
}
