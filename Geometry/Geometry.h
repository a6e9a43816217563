#ifndef LUMEQ_GEOMETRY_H
#define LUMEQ_GEOMETRY_H

#include "Geometry/BoundingBox.h"
#include "Geometry/MeshData.h"
#include "render/Material.h"
#include "scene/AbstractObject.h"

#include <QGLBuffer>
#include <QVector>
#include <QVector3D>

class Intersection;
class Ray;

// Base of the unit shapes centred on the origin of their own space. The mesh
// is uploaded on the first draw, where a GL context is current, so a shape
// that is never drawn owns no GL objects.
class Geometry : public AbstractObject
{
public:
    Geometry(AbstractObject* parent, const Material& material);
    ~Geometry() override;

    void draw(ShaderProgram* program) override;
    // The shape's mesh alone, placed by `world` and shaded with `material`
    // instead of its own; its children are not drawn.
    void drawMesh(ShaderProgram* program, const QMatrix4x4& world, const Material& material);

    // Called from every thread of the fluid's integration pass at once: an
    // override may read only the shape and its arguments.
    virtual bool intersect(const Ray& ray, Intersection& intersection) const;
    // The same hit if it lies on the segment from the origin to origin +
    // direction (t <= 1), else false with `intersection` untouched. A
    // shape may answer this much faster than the unbounded query.
    virtual bool intersectSegment(const Ray& ray, Intersection& intersection) const;
    // Whether the point lies inside the shape or on its boundary; the same
    // threads call it.
    virtual bool contains(const QVector3D& point) const = 0;
    // Whether every segment between two points of the shape stays inside
    // it: then the line from the centre out to a point crosses the
    // boundary once.
    virtual bool isConvex() const { return false; }
    virtual BoundingBox boundingBox() const = 0;
    // The point of the shape farthest along `direction`: where liquid
    // pools when `direction` is down. Where a face or an edge is farthest,
    // its middle.
    virtual QVector3D farthestPoint(const QVector3D& direction) const = 0;
    virtual QVector3D randomPoint() const = 0;
    virtual void buildMesh() = 0;
    // The lists buildMesh uploads, in the shape's own space: for drawing
    // the shape elsewhere (a film of the liquid).
    virtual MeshData drawnMesh() const = 0;

    const Material& material() const { return shapeMaterial; }
    int indexCount() const { return indices; }
    bool hasMesh() const { return indexBuffer.isCreated(); }

protected:
    void uploadVertices(const QVector<QVector3D>& data);
    void uploadNormals(const QVector<QVector3D>& data);
    void uploadIndices(const QVector<unsigned int>& data);

    // Maps a value of rand() to [-1, 1); the scale is 2^-31, not 1/RAND_MAX.
    static double unitRandom(int r) { return 2.0 * double(r) * (1.0 / 2147483648.0) - 1.0; }

private:
    Material shapeMaterial;
    QGLBuffer vertexBuffer;
    QGLBuffer normalBuffer;
    QGLBuffer indexBuffer;
    int indices;
};

#endif
