#ifndef LUMEQ_PARTICLERENDERER_H
#define LUMEQ_PARTICLERENDERER_H

#include "render/ShaderProgram.h"

#include <QGLBuffer>
#include <QMatrix4x4>

#include <vector>

class Material;
class ParticleStore;

// Draws a fluid's particles as solid spheres, all of them with one draw call:
// each particle is a square facing the eye whose fragment shader traces the
// particle's sphere, giving the exact normal and depth at every pixel. It
// owns the spheres' shader program (which keeps a copy per kind of
// material, as the meshes' does) and the buffer the squares' corners are
// streamed into each frame, both made on the first draw.
class ParticleRenderer
{
public:
    ParticleRenderer();
    ~ParticleRenderer();

    // Draws every particle as the sphere of its volume around its position
    // mapped by worldMatrix, shaded with `material` and seen by the camera
    // `meshes` was last given; then binds `meshes` again for what follows.
    // Needs the GL context current.
    void draw(const ParticleStore& particles, const QMatrix4x4& worldMatrix, const Material& material,
              ShaderProgram* meshes);

    // Whether the first draw has made the buffer.
    bool isBuilt() const { return buffer.isCreated(); }
    // Particles the stream buffer holds without growing.
    int capacity() const { return capacityParticles; }

    ParticleRenderer(const ParticleRenderer&) = delete;
    ParticleRenderer& operator=(const ParticleRenderer&) = delete;

private:
    // What each of the four corners of a particle's square carries.
    struct Vertex
    {
        float x, y, z, radius; // the sphere in world space
        float cornerX, cornerY;
    };

    void fillVertices(const ParticleStore& particles, const QMatrix4x4& worldMatrix);

    ShaderProgram spheres;
    QGLBuffer buffer;
    bool programBuilt;
    int capacityParticles;
    // This frame's vertices before they go to the buffer; it only grows.
    std::vector<Vertex> vertices;
};

#endif
