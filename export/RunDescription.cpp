/*
 * Builds the run's JSON in two parts: the constructor fills head with what stays fixed for the
 * run, and appendFrame() adds one object per frame to frames. save() joins them in a temporary
 * document, so neither part changes and more frames can follow a save. Coordinates and matrix
 * entries are widened from float to double, the number type JSON values hold in Qt.
 */
#include "export/RunDescription.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/MeshData.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "fluid/SurfaceField.h"

#include <QJsonDocument>

namespace {

QJsonArray vector(const QVector3D& v)
{
    return QJsonArray { double(v.x()), double(v.y()), double(v.z()) };
}

// A shape as triangles in the fluid's frame: placed as it stands there.
QJsonObject shapeMesh(const PlacedShape& placed)
{
    const Geometry* shape = placed.shape();
    QJsonObject object;
    // The name is only a label: the triangles are written for each kind of shape, and one that
    // matches none of the three casts is called a mesh.
    const char* name = dynamic_cast<const Sphere*>(shape)     ? "sphere"
                       : dynamic_cast<const Cylinder*>(shape) ? "cylinder"
                       : dynamic_cast<const Cube*>(shape)     ? "cube"
                                                              : "mesh";
    object.insert(QStringLiteral("shape"), QLatin1String(name));
    const MeshData mesh = shape->drawnMesh();
    const QMatrix4x4& placement = placed.placement();
    QJsonArray vertices;
    // The triangles refer to vertices by position in this array, so the mesh's order must be kept.
    for (const QVector3D& v : mesh.vertices)
        vertices.append(vector(placement.map(v)));
    QJsonArray triangles;
    // Indices that do not fill a last triple are left out: with 7 of them t takes 0 and 3, and the
    // seventh is ignored.
    for (int t = 0; t + 2 < mesh.indices.size(); t += 3)
        triangles.append(QJsonArray { int(mesh.indices[t]), int(mesh.indices[t + 1]), int(mesh.indices[t + 2]) });
    object.insert(QStringLiteral("vertices"), vertices);
    object.insert(QStringLiteral("triangles"), triangles);
    return object;
}

} // namespace

RunDescription::RunDescription(const QString& sceneName, const QMatrix4x4& camera, float fieldOfView,
                               const SPH& fluid, double voxelSize)
{
    // Camera space looks down -z with y up.
    const QMatrix4x4& eye = camera;
    const QVector3D position = eye.map(QVector3D(0.0f, 0.0f, 0.0f));
    QJsonObject view;
    view.insert(QStringLiteral("eye"), vector(position));
    // mapVector() leaves out the translation, so it gives a direction, and the eye's position has
    // to be added to get a point. An unrotated camera at (0, 1, 5) looks at (0, 1, 4).
    view.insert(QStringLiteral("look_at"), vector(position + eye.mapVector(QVector3D(0.0f, 0.0f, -1.0f))));
    view.insert(QStringLiteral("up"), vector(eye.mapVector(QVector3D(0.0f, 1.0f, 0.0f))));
    view.insert(QStringLiteral("vertical_fov_degrees"), double(fieldOfView));

    head.insert(QStringLiteral("format"), QStringLiteral("lumeq run 1"));
    head.insert(QStringLiteral("scene"), sceneName);
    head.insert(QStringLiteral("units"), QStringLiteral("metres, seconds, kg/m^3; y up"));
    head.insert(QStringLiteral("rest_density"), double(fluid.restDensity()));
    head.insert(QStringLiteral("surface_level"), SurfaceField::surfaceDensityFraction);
    head.insert(QStringLiteral("voxel_size"), voxelSize);
    head.insert(QStringLiteral("camera"), view);
    head.insert(QStringLiteral("container"), shapeMesh(fluid.placedContainer()));
    QJsonArray obstacles;
    for (const PlacedShape& obstacle : fluid.obstacles())
        obstacles.append(shapeMesh(obstacle));
    head.insert(QStringLiteral("obstacles"), obstacles);
}

void RunDescription::appendFrame(double time, const QMatrix4x4& fluidToWorld, const QString& liquidFile,
                                 const QString& particleFile)
{
    QJsonObject frame;
    frame.insert(QStringLiteral("time"), time);
    frame.insert(QStringLiteral("liquid"), liquidFile);
    frame.insert(QStringLiteral("particles"), particleFile);
    // The first frame needs its own test: lastMatrix starts as the identity, so a fluid that is
    // not tilted would otherwise never get a matrix. For matrices A, A, B, frames 0 and 2 carry
    // one, and a reader keeps A for frame 1.
    if (frames.isEmpty() || fluidToWorld != lastMatrix) {
        QJsonArray rows;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                rows.append(double(fluidToWorld(r, c)));
        frame.insert(QStringLiteral("fluid_to_world"), rows);
        lastMatrix = fluidToWorld;
    }
    frames.append(frame);
}

bool RunDescription::save(const QString& path)
{
    QJsonObject document = head;
    document.insert(QStringLiteral("frames"), frames);
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // Each save writes the whole document anew, so the text of the save before has to go first.
    buffer.clear();
    std::memcpy(buffer.extend(size_t(json.size())), json.constData(), size_t(json.size()));
    return buffer.saveAs(path, error);
}
