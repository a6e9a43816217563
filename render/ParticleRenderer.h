#ifndef LUMEQ_PARTICLERENDERER_H
#define LUMEQ_PARTICLERENDERER_H

#include "render/ShaderProgram.h"

#include <QGLBuffer>
#include <QMatrix4x4>

#include <vector>

class Material;
class ParticleStore;

// Draws a fluid's particles as solid spheres, every one traced exactly: the
// exact normal and depth at every pixel come from the ray through it. A
// sphere that lies inside the view, whole beyond the near plane and small
// on screen is one point (a square of pixels around its projected centre);
// the others are squares facing the eye in the world, which a rasteriser
// sets up as two triangles each. At most two draw calls, one per kind. It
// owns both shader programs (each keeps a copy per kind of material, as
// the meshes' does) and the buffer the particles are streamed into each
// frame, all made on the first draw.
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

    // The side in pixels up to which a sphere is drawn as a point (32 unless
    // told otherwise: a larger sphere costs more in its pixels than in its
    // set-up); never more than the driver's largest point allows. 0 draws
    // every sphere as a square.
    void setLargestPoint(float pixels) { pointLimit = pixels; }
    // Whether spheres that nearer spheres hide from the camera are left out
    // (on unless told otherwise): the test only leaves out what no pixel
    // would show.
    void setOcclusionCulling(bool on) { occlusionCulling = on; }
    // How the last draw drew the particles, and how many points it left
    // out as hidden.
    int pointsDrawn() const { return points; }
    int squaresDrawn() const { return squares; }
    int hiddenPoints() const { return hidden; }

    ParticleRenderer(const ParticleRenderer&) = delete;
    ParticleRenderer& operator=(const ParticleRenderer&) = delete;

private:
    // What each of the four corners of a particle's square carries.
    struct Vertex
    {
        float x, y, z, radius; // the sphere in world space
        float cornerX, cornerY;
    };
    // What a particle's point carries.
    struct Point
    {
        float x, y, z, radius;
    };

    // A sphere that may be drawn as a point, and what the occlusion test
    // needs of it: in NDC, the rectangle its point may colour and its
    // nearest depth; a rectangle it surely covers, and a depth its surface
    // there lies nearer than.
    struct Candidate
    {
        Point point;
        float outer[4]; // x least, x greatest, y least, y greatest
        float nearest;
        float inner[4];
        float behind;
    };
    // A coarse depth map of what the points surely cover.
    class Occluders
    {
    public:
        void fill(float width, float height, const Candidate* candidates, int count);
        bool hides(const Candidate& candidate) const;

    private:
        int cellsX = 0;
        int cellsY = 0;
        // NDC to cells: a cell is two pixels on each axis.
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        std::vector<float> depth;
    };

    void build();
    // Sorts the particles into points and squares, culling spheres wholly
    // outside the view.
    void fillVertices(const ParticleStore& particles, const QMatrix4x4& worldMatrix, const ShaderProgram& camera,
                      const int (&viewport)[4]);
    void drawPoints(const Material& material, ShaderProgram* meshes, const int (&viewport)[4]);
    void drawSquares(const Material& material, ShaderProgram* meshes);

    ShaderProgram spheres;
    ShaderProgram sprites;
    QGLBuffer buffer;
    bool programsBuilt;
    int capacityParticles;
    float pointLimit;
    float driverLargestPoint;
    int points;
    int squares;
    int hidden;
    bool occlusionCulling;
    // This frame's points and squares before they go to the buffer; they
    // only grow.
    std::vector<Point> pointVertices;
    std::vector<Vertex> squareVertices;
    std::vector<Candidate> candidates;
    Occluders occluders;
    // The uniforms of points alone, in each copy of their program.
    struct PointUniforms
    {
        GLuint program;
        int viewport;
        int rayStart;
        int rayPerX;
        int rayPerY;
        int depthZ;
        int depthW;
    };
    std::vector<PointUniforms> pointUniforms;
};

#endif
