/*
 * Copies the mesh into buffers that Embree allocates, so the caller's vectors need not outlive the
 * constructor. The geometry is filled, committed and attached before the scene itself is
 * committed.
 */
#include "Geometry/EmbreeScene.h"

EmbreeScene::EmbreeScene(const EmbreeDevice& device, const std::vector<QVector3D>& vertices,
                         const std::vector<std::array<unsigned int, 3>>& triangles)
    : scene(rtcNewScene(device.handle()))
{
    RTCGeometry geometry = rtcNewGeometry(device.handle(), RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree pads these buffers for its vector loads; the copies fill them.
    float* vertexData = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), vertices.size()));
    for (size_t v = 0; v < vertices.size(); ++v) {
        vertexData[3 * v] = vertices[v].x();
        vertexData[3 * v + 1] = vertices[v].y();
        vertexData[3 * v + 2] = vertices[v].z();
    }
    unsigned int* indexData = static_cast<unsigned int*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned int), triangles.size()));
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            indexData[3 * t + k] = triangles[t][k];
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene took its own reference on attaching, so dropping this one leaves the geometry
    // alive until the scene is released.
    rtcReleaseGeometry(geometry);

    // The flag has to be set before the commit, which builds the scene according to it.
    rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
    rtcCommitScene(scene);
}

EmbreeScene::~EmbreeScene()
{
    rtcReleaseScene(scene);
}
