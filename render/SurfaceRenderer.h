#ifndef LUMEQ_SURFACERENDERER_H
#define LUMEQ_SURFACERENDERER_H

#include <QMatrix4x4>

class ShaderProgram;
class SurfacePolygonizer;

// Draws a polygonised surface's triangles from client memory with the
// program's present material. Needs the GL context current and the
// program bound.
class SurfaceRenderer
{
public:
    static void draw(const SurfacePolygonizer& surface, const QMatrix4x4& modelMatrix, ShaderProgram* program);
};

#endif
