/*
 * Prices a scene in bytes from its preset and holds the result against a cap. estimate()
 * multiplies particles, cells, surface nodes, tap points and triangles by fixed costs, and fits()
 * compares the sum with cap(), putting both into the refusal it writes. The one piece of shared
 * state is statedCap: setCap() writes it and cap() reads it at each call, so a cap has to be
 * stated before the scenes it should govern are checked. Units are decimal throughout, in what is
 * printed and in what parseSize() reads.
 */
#include "scene/SceneMemory.h"

#include "Geometry/TriangleMesh.h"
#include "scene/ScenePreset.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace {

// The control group's memory limit, or -1 without one.
qint64 groupLimit()
{
    QFile file(QStringLiteral("/sys/fs/cgroup/memory.max"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // Without a limit the control group's file holds the word "max", which fails to convert, so ok
    // stays false and the result is -1, as when the file cannot be opened.
    const qint64 limit = file.readLine().trimmed().toLongLong(&ok);
    return ok && limit > 0 ? limit : -1;
}

// Bytes of a "Name:   123 kB" line of /proc/meminfo, or 0.
qint64 meminfoBytes(const char* name)
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

qint64 physicalBytes()
{
    const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    const qint64 limit = groupLimit();
    // A group's limit may be set above what is installed, so the smaller of the two counts.
    return limit > 0 ? std::min(physical, limit) : physical;
}

// The box of a shape as placed: the corners of its unit box (or of its
// mesh's box) through its placement.
double placedDiagonal(const ShapeDescription& shape)
{
    // A shape without a mesh, or with an empty one, is measured as the unit box centred on its
    // origin.
    QVector3D low(-0.5f, -0.5f, -0.5f), high(0.5f, 0.5f, 0.5f);
    if (shape.mesh && !shape.mesh->isEmpty()) {
        low = shape.mesh->boundingBox().min();
        high = shape.mesh->boundingBox().max();
    }
    const QMatrix4x4 placement = shape.placement();
    QVector3D lower(INFINITY, INFINITY, INFINITY), upper(-INFINITY, -INFINITY, -INFINITY);
    // The bits of corner choose low or high for x, y and z: corner 5 (binary 101) is high x, low
    // y, high z. All eight are needed, since a rotation can make any of them the outermost on an
    // axis.
    for (int corner = 0; corner < 8; ++corner) {
        const QVector3D p = placement.map(QVector3D(corner & 1 ? high.x() : low.x(), corner & 2 ? high.y() : low.y(),
                                                    corner & 4 ? high.z() : low.z()));
        for (int a = 0; a < 3; ++a) {
            lower[a] = std::min(lower[a], p[a]);
            upper[a] = std::max(upper[a], p[a]);
        }
    }
    return double((upper - lower).length());
}

} // namespace

// 0 means that no cap has been stated, and cap() then works out the default.
qint64 SceneMemory::statedCap = 0;

QString SceneMemory::Estimate::text() const
{
    // The parts there are; the tap's only when it is large enough to count.
    QStringList parts;
    const std::pair<const char*, double> named[] = { { "particles", particles }, { "neighbour grid", grid },
                                                     { "surface", surface }, { "meshes", meshes } };
    for (const auto& part : named)
        if (part.second > 0.0)
            parts << QStringLiteral("%1 %2").arg(QLatin1String(part.first), bytesText(part.second));
    // A tap below 1 MB goes unlisted but is still in the total.
    if (tap >= 1e6)
        parts << QStringLiteral("tap %1").arg(bytesText(tap));
    return QStringLiteral("%1 (%2)").arg(bytesText(total()), parts.join(QStringLiteral(", ")));
}

SceneMemory::Estimate SceneMemory::estimate(const ScenePreset& preset, long long particles)
{
    // A count passed in changes the particles' part alone; the grids and the tap stay those of the
    // preset's own count, which must be above 0 because the spacing divides by it.
    const double count = double(particles > 0 ? particles : preset.particleCount);
    Estimate e;
    e.particles = bytesPerParticle * count;
    const std::array<unsigned, 3>& g = preset.physics.gridCells;
    const std::array<unsigned, 3>& s = preset.physics.surfaceCells;
    // Multiplied as doubles, since three unsigned cell counts can pass 32 bits.
    e.grid = bytesPerGridCell * double(g[0]) * double(g[1]) * double(g[2]);
    e.surface = bytesPerSurfaceNode * (double(s[0]) + 1.0) * (double(s[1]) + 1.0) * (double(s[2]) + 1.0);

    // The tap's layer: lattice points within the container's box of the
    // particle spacing, a tenth of the starting count a second at 1 m/s
    // (fluid/Tap), and the candidates it sorts them from.
    const double spacing = std::cbrt(double(preset.fluidVolume) / double(preset.particleCount));
    // One layer leaves each time the liquid has moved one spacing. For 3000 particles in 0.5 m^3
    // the spacing is 0.055 m, so a layer wants ceil(300 * 0.055) = 17 points. In a unit cube that
    // gives ceil(sqrt(17)) + 2 = 7 rings, 15 x 15 candidates and 7200 bytes.
    const double wanted = std::max(1.0, std::ceil(double(preset.particleCount) / 10.0 * spacing));
    const double rows = std::ceil(placedDiagonal(preset.container) / (std::sqrt(0.75) * spacing));
    const double rings = std::min(std::ceil(std::sqrt(wanted)), rows) + 2.0;
    e.tap = bytesPerTapPoint * (2.0 * rings + 1.0) * (2.0 * rings + 1.0);

    // Counted per shape, so two obstacles pointing at one mesh pay for it twice.
    auto meshBytes = [](const ShapeDescription& shape) {
        return shape.mesh ? bytesPerTriangle * double(shape.mesh->triangles.size()) : 0.0;
    };
    e.meshes = meshBytes(preset.container);
    for (const ShapeDescription& obstacle : preset.obstacles)
        e.meshes += meshBytes(obstacle);
    return e;
}

qint64 SceneMemory::machineBytes()
{
    const qint64 withSwap = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE)) + meminfoBytes("SwapTotal");
    const qint64 limit = groupLimit();
    return limit > 0 ? std::min(withSwap, limit) : withSwap;
}

qint64 SceneMemory::cap()
{
    // Dividing before multiplying keeps the product from overflowing.
    return statedCap > 0 ? statedCap : physicalBytes() / 4 * 3;
}

bool SceneMemory::setCap(qint64 bytes, QString& why)
{
    // A refusal leaves the earlier cap in force. A stated cap may pass the default's three
    // quarters, up to all of machineBytes().
    if (bytes > machineBytes()) {
        why = QStringLiteral("%1 is more than this machine has, %2").arg(bytesText(double(bytes)), bytesText(double(machineBytes())));
        return false;
    }
    statedCap = std::max<qint64>(bytes, 0);
    return true;
}

bool SceneMemory::fits(const Estimate& estimate, QString& why)
{
    if (estimate.total() <= double(cap()))
        return true;
    why = QStringLiteral("this scene would hold about %1, more than the %2 a scene may take (%3)")
              .arg(estimate.text(), bytesText(double(cap())),
                   statedCap > 0 ? QStringLiteral("--max-memory")
                                 : QStringLiteral("three quarters of this machine's memory; --max-memory raises it"));
    return false;
}

QString SceneMemory::bytesText(double bytes)
{
    const char* const units[] = { "bytes", "kB", "MB", "GB", "TB" };
    int unit = 0;
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    // Two significant digits below 10, three from there on: 7200 gives "7.2 kB", 480000000 gives
    // "480 MB".
    return QStringLiteral("%1 %2").arg(QString::number(bytes, 'g', bytes < 10.0 ? 2 : 3), QLatin1String(units[unit]));
}

bool SceneMemory::parseSize(const QString& text, qint64& bytes)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*([kKmMgGtT]?)[bB]?\\s*$")).match(text);
    if (!match.hasMatch())
        return false;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2).toUpper();
    // A bare number is in megabytes.
    const double scale = unit == QLatin1String("K")   ? 1e3
                         : unit == QLatin1String("G") ? 1e9
                         : unit == QLatin1String("T") ? 1e12
                                                      : 1e6;
    const double value = number * scale;
    // Zero is refused as a size. The upper bound lies just under the largest qint64, about
    // 9.22e18, so the conversion below cannot overflow; bytes is written only on success.
    if (!(value >= 1.0) || value > 9e18)
        return false;
    bytes = qint64(value);
    return true;
}
