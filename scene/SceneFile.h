#ifndef LUMEQ_SCENEFILE_H
#define LUMEQ_SCENEFILE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TriangleMesh;
struct ScenePreset;

// Scene files: one scene per JSON file (docs/scene-files.md lists every
// key), or a mesh file, which makes a scene of its own. Every way of
// making a scene goes through here, the built-in scenes included.
//
// A file that cannot be used leaves the preset untouched and gives one
// line: the file, for a fault in the JSON its line and column, and what is
// wrong ("scene.json:7:18: fluid.particles: 0 is out of range, ...").
class SceneFile
{
public:
    // Larger files are refused unread: no scene needs more.
    static constexpr qint64 maximumBytes = 1024 * 1024;
    static constexpr int maximumParticles = 10000000;
    // A mesh opened on its own is filled this far with this many particles.
    static constexpr float meshFill = 0.5f;
    static constexpr int meshParticles = 3000;

    // A .json file as a scene file, any other file as a mesh.
    static bool open(const QString& path, ScenePreset& preset, QString& error);
    static bool read(const QString& path, ScenePreset& preset, QString& error);
    // Scene text from anywhere; `path` names it in errors, and relative
    // mesh paths start from its folder.
    static bool parse(const QByteArray& text, const QString& path, ScenePreset& preset, QString& error);
    // The mesh fitted into the unit box as the container, filled to
    // meshFill of its height with meshParticles of the default liquid.
    static bool readMesh(const QString& path, ScenePreset& preset, QString& error);

    // Every key a scene file may hold, by the object it belongs in ("" the
    // top level, "container", "obstacles" (each of them), "fluid",
    // "fluid.boxes", ...).
    static QStringList knownKeys(const QString& object);
    // The patterns for a file dialog: scene files and the mesh formats.
    static QStringList nameFilters();

private:
    static bool parse(const QByteArray& text, const QString& path, const QString& prereadFile,
                      const TriangleMesh* preread, ScenePreset& preset, QString& error);
};

#endif
