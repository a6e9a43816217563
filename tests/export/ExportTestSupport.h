#ifndef LUMEQ_EXPORTTESTSUPPORT_H
#define LUMEQ_EXPORTTESTSUPPORT_H

#include "export/RawDensity.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"
#include "surface/FluidSurface.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporttest {

struct ProgramResult
{
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// The built program in a process of its own, without a display, with
// limits set in the child before it starts.
class ProgramProcess : public QProcess
{
public:
    // RLIMIT_FSIZE in bytes for the child; negative: none. The child's
    // SIGXFSZ keeps its default (killing) disposition: the program itself
    // must make a limited write fail instead.
    long long fileSizeLimit = -1;
    // Run as the unprivileged user "nobody" when the test runs as root,
    // for whom permissions would not apply.
    bool unprivileged = false;

protected:
    void setupChildProcess() override
    {
        signal(SIGXFSZ, SIG_DFL);
        if (fileSizeLimit >= 0) {
            const rlimit limit { rlim_t(fileSizeLimit), rlim_t(fileSizeLimit) };
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(127);
        }
    }
};

// Waits for a started process and takes what it said.
inline ProgramResult resultOf(QProcess& process)
{
    ProgramResult result;
    result.finished = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit;
    result.status = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

inline ProgramResult runProgram(const QStringList& arguments, long long fileSizeLimit = -1, bool unprivileged = false,
                                const QString& workingDirectory = QString())
{
    ProgramProcess process;
    process.fileSizeLimit = fileSizeLimit;
    process.unprivileged = unprivileged;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // The user the run drops to must reach the program, and the build tree
    // may lie in a folder only its owner can enter (a clone in mktemp -d):
    // that run starts a copy in a folder anyone can enter.
    QString program = QStringLiteral(LUMEQ_EXECUTABLE);
    QTemporaryDir reachable;
    if (unprivileged && geteuid() == 0) {
        const QString copy = reachable.filePath(QStringLiteral("lumeq"));
        if (reachable.isValid() && chmod(QFile::encodeName(reachable.path()).constData(), 0755) == 0 &&
            QFile::copy(program, copy))
            program = copy;
    }
    process.start(program, arguments);
    return resultOf(process);
}

// Every file and folder below `path`, relative to it, sorted.
inline QStringList listTree(const QString& path)
{
    QStringList names;
    QDir root(path);
    for (const QString& name :
         root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        names << name;
        const QFileInfo info(root.filePath(name));
        if (info.isDir() && !info.isSymLink())
            for (const QString& below : listTree(info.filePath()))
                names << name + QLatin1Char('/') + below;
    }
    return names;
}

// The four scenes as the window builds them at start, each from its own
// seed.
inline std::vector<std::unique_ptr<Simulation>> windowScenes()
{
    std::vector<std::unique_ptr<Simulation>> scenes;
    for (const ScenePreset& preset : ScenePreset::all())
        scenes.push_back(preset.createSimulation());
    return scenes;
}

inline void writeFloats(const QString& path, const std::vector<float>& values)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(values.data()), qint64(values.size() * sizeof(float)));
}

// What the read-back script compares a frame's files with: the particles
// (and the surface) in memory, in the fluid's world frame as the window
// places them.
inline void dumpFrame(const QString& folder, const QString& frameName, const QString& surfaceName, const SPH& fluid,
                      const SurfacePolygonizer& surface, bool withSurface)
{
    const QMatrix4x4 frame = fluid.worldMatrix();
    std::vector<float> particles;
    const ParticleStore& store = fluid.particleStore();
    for (int i = 0; i < store.count(); ++i) {
        const QVector3D p = frame.map(store[i].position);
        const QVector3D v = frame.mapVector(store[i].velocity);
        particles.insert(particles.end(),
                         { p.x(), p.y(), p.z(), v.x(), v.y(), v.z(), store[i].density,
                           RawDensity::fromPressure(store[i].pressure, fluid.restDensity()), store[i].pressure,
                           store[i].volume });
    }
    writeFloats(folder + QLatin1Char('/') + frameName + QStringLiteral(".particles.f32"), particles);
    if (!withSurface)
        return;
    std::vector<float> vertices;
    for (int v = 0; v < surface.vertexCount(); ++v) {
        const QVector3D p = frame.map(surface.vertices()[v]);
        const QVector3D n = frame.mapVector(surface.normals()[v]);
        vertices.insert(vertices.end(), { p.x(), p.y(), p.z(), n.x(), n.y(), n.z() });
    }
    writeFloats(folder + QLatin1Char('/') + surfaceName + QStringLiteral(".triangles.f32"), vertices);
}

// Runs the read-back script on a run folder with Debian's own python3 (a
// python3 earlier on PATH may lack Debian's VTK).
inline ProgramResult readBack(const QString& runFolder, const QString& expectedFolder = QString())
{
    QProcess process;
    QStringList arguments { QStringLiteral(LUMEQ_READ_BACK_SCRIPT), runFolder };
    if (!expectedFolder.isEmpty())
        arguments << expectedFolder;
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    return resultOf(process);
}

} // namespace exporttest

#endif
