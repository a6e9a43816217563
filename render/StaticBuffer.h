#ifndef LUMEQ_STATICBUFFER_H
#define LUMEQ_STATICBUFFER_H

#include <QGLBuffer>
#include <QVector>

// Fills a GL buffer once with data that never changes: the shape meshes.
// Needs the GL context current.
class StaticBuffer
{
public:
    template <typename T>
    static void upload(QGLBuffer& buffer, const QVector<T>& data)
    {
        upload(buffer, data.constData(), int(data.size() * sizeof(T)));
    }

    static void upload(QGLBuffer& buffer, const void* data, int bytes);
};

#endif
