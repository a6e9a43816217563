/*
 * Draws the surface unindexed, each three consecutive vertices making one triangle.
 */
#include "render/SurfaceRenderer.h"

#include "render/ShaderProgram.h"
#include "surface/SurfacePolygonizer.h"

void SurfaceRenderer::draw(const SurfacePolygonizer& surface, const QMatrix4x4& modelMatrix, ShaderProgram* program)
{
    program->setModelMatrix(modelMatrix);
    program->enableVertexArray();
    program->enableNormalArray();
    // GL reads through these pointers during glDrawArrays, so the surface must stay unchanged
    // until then.
    program->setVertexArray(surface.vertices().constData());
    program->setNormalArray(surface.normals().constData());
    glDrawArrays(GL_TRIANGLES, 0, surface.vertexCount());
    program->disableVertexArray();
    program->disableNormalArray();
}
