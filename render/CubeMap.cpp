#include "render/CubeMap.h"

#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

const QString CubeMap::faceNames[CubeMap::faceCount] = {
    QStringLiteral("XN.png"), QStringLiteral("XP.png"), QStringLiteral("YN.png"),
    QStringLiteral("YP.png"), QStringLiteral("ZN.png"), QStringLiteral("ZP.png"),
};

const GLenum CubeMap::faceTargets[CubeMap::faceCount] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
};

CubeMap::CubeMap(const QString& directory)
    : textureId(0)
{
    for (int i = 0; i < faceCount; ++i)
        faces[i] = QImage(directory + faceNames[i]).convertToFormat(QImage::Format_ARGB32);
}

void CubeMap::create()
{
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_CUBE_MAP, textureId);

    // ARGB32 words lie in memory as blue, green, red, alpha on a
    // little-endian machine. Rows go up top first, unflipped: the first row
    // is t = 0 of the face. A null face uploads as 0 x 0, which leaves the
    // texture incomplete, and GL then samples it as black.
    for (int i = 0; i < faceCount; ++i) {
        const QImage& image = faces[i];
        glTexImage2D(faceTargets[i], 0, GL_RGB, image.width(), image.height(), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, image.isNull() ? nullptr : image.constBits());
    }

    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

void CubeMap::bind()
{
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, textureId);
}
