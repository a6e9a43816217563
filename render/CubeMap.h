#ifndef LUMEQ_CUBEMAP_H
#define LUMEQ_CUBEMAP_H

#include <QImage>
#include <QString>
#include <qopengl.h>

// The environment: one cube-map texture made from six face images. The
// images are loaded at construction (no GL context needed); the texture is
// made by create() and bound by bind(), both with the view's context current.
class CubeMap
{
public:
    static const int faceCount = 6;
    // File names and GL face targets, in the face order used throughout.
    static const QString faceNames[faceCount];
    static const GLenum faceTargets[faceCount];

    // Loads directory + faceNames[i] for every face; `directory` ends with a
    // slash. A face that cannot be read stays a null image.
    explicit CubeMap(const QString& directory);

    void create();
    void bind();

    const QImage& face(int index) const { return faces[index]; }
    GLuint texture() const { return textureId; }

private:
    QImage faces[faceCount];
    GLuint textureId;
};

#endif
