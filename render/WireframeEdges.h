#ifndef LUMEQ_WIREFRAMEEDGES_H
#define LUMEQ_WIREFRAMEEDGES_H

#include "Geometry/MeshData.h"

#include <QVector>
#include <QVector3D>

// The lines a shape is drawn with as a wireframe: the edges of its drawn
// triangles where the surface bends, so that a flat face split into
// triangles shows as one polygon (a cube's twelve edges, a cylinder's
// rims and side lines, a sphere's rings and meridians). Corners that the
// mesh repeats for each face are joined by position first. Each line's two
// ends carry the outward normal of the edge, the mean of its triangles'
// normals, so that the drawing can tell the edges on the near side of the
// shape from those on the far side. Pure geometry: no GL.
class WireframeEdges
{
public:
    // Two triangles that meet at less than this angle count as one flat
    // face. The drawn shapes turn by 6 degrees or more from one band of
    // triangles to the next, and the two triangles of a band's quad lie in
    // one plane.
    static constexpr float flatDegrees = 1.0f;

    explicit WireframeEdges(const MeshData& mesh);

    // Two ends per line.
    const QVector<QVector3D>& ends() const { return lineEnds; }
    // The edge's outward unit normal at each end; zero where its two
    // triangles face opposite ways (a knife edge).
    const QVector<QVector3D>& normals() const { return lineNormals; }
    int lineCount() const { return lineEnds.size() / 2; }

private:
    QVector<QVector3D> lineEnds;
    QVector<QVector3D> lineNormals;
};

#endif
