/*
 * Creates a buffer object and fills it in one allocation, leaving none bound.
 */
#include "render/StaticBuffer.h"

void StaticBuffer::upload(QGLBuffer& buffer, const void* data, int bytes)
{
    buffer.create();
    buffer.bind();
    buffer.setUsagePattern(QGLBuffer::StaticDraw);
    buffer.allocate(data, bytes);
    buffer.release();
}
