#ifndef LUMEQ_RUNDESCRIPTION_H
#define LUMEQ_RUNDESCRIPTION_H

#include "export/ExportBuffer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMatrix4x4>
#include <QString>

class SPH;

// run.json: what a renderer needs besides the volumes to show a run as the
// window does, as JSON in the world frame (metres, y up): the scene's name,
// the .vdb frames' voxel size, the camera as it stood when the run began (eye, a point it looks at, its
// up direction and vertical field of view), the container's triangle mesh
// in the fluid's own frame, and per frame its file names, time and, where
// it changed since the frame before, the fluid's frame in the world (the
// matrix that places the container; row by row). Like frames.pvd it lives
// in memory and is written whole.
class RunDescription
{
public:
    // The camera by its placement in the world (camera space looks down -z
    // with y up) and its vertical field of view in degrees; the voxel size
    // of the run's .vdb frames.
    RunDescription(const QString& sceneName, const QMatrix4x4& camera, float fieldOfView, const SPH& fluid,
                   double voxelSize);

    void appendFrame(double time, const QMatrix4x4& fluidToWorld, const QString& liquidFile,
                     const QString& particleFile);
    // Writes the description of every frame appended so far to `path`.
    bool save(const QString& path);

    const ExportBuffer& bytes() const { return buffer; }
    const QString& errorText() const { return error; }

private:
    QJsonObject head;
    QJsonArray frames;
    QMatrix4x4 lastMatrix;
    ExportBuffer buffer;
    QString error;
};

#endif
