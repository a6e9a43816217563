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
// owns the spheres' shader programs, one per kind of material, each built
// on the first draw with that kind, and the buffer the squares' corners are
// streamed into each frame, made on the first draw.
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

    // The spheres' program for one kind of material, its shading switches
    // fixed when it is built.
    struct Program
    {
        ShaderProgram shaders;
        bool built = false;
        int sphereLocation = -1;
        int cornerLocation = -1;
    };

    void build(int kind);
    void fillVertices(const ParticleStore& particles, const QMatrix4x4& worldMatrix);

    Program programs[4]; // by ShaderProgram::materialKind()
    QGLBuffer buffer;
    int capacityParticles;
    // This frame's vertices before they go to the buffer; it only grows.
    std::vector<Vertex> vertices;
};

#endif
