#ifndef LUMEQ_EMBREESCENE_H
#define LUMEQ_EMBREESCENE_H

#include "Geometry/EmbreeDevice.h"

#include <QVector3D>

#include <array>
#include <vector>

// Owns a committed Embree scene of one triangle geometry, built in robust
// mode so that no ray slips through the edge between two triangles. Once
// built it answers queries from any number of threads at once. Geometry
// IDs are 0; primitive IDs are indices into `triangles`.
class EmbreeScene
{
public:
    EmbreeScene(const EmbreeDevice& device, const std::vector<QVector3D>& vertices,
                const std::vector<std::array<unsigned int, 3>>& triangles);
    ~EmbreeScene();
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;

    RTCScene handle() const { return scene; }

private:
    RTCScene scene;
};

#endif
