#ifndef LUMEQ_MESHDATA_H
#define LUMEQ_MESHDATA_H

#include <QVector>
#include <QVector3D>

// The three lists a shape's mesh is uploaded from: one normal per vertex, in
// vertex order, and three indices per triangle. Kept apart from the upload
// so that the tables can be checked without a GL context.
struct MeshData
{
    QVector<QVector3D> vertices;
    QVector<QVector3D> normals;
    QVector<unsigned int> indices;
};

#endif
