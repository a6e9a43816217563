/*
 * Gives render tests the current context's GL functions, a capture of standard error, a cube map
 * of six flat colours and a text file writer. The capture points descriptor 2 at a temporary file
 * on construction, and finish() points it back and returns the text; the destructor calls finish()
 * if the test has not. The cube map needs a current GL context, as currentGLFunctions() ends the
 * program without one.
 */
#include "tests/render/RenderTestSupport.h"

#include <QFile>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

QOpenGLFunctions* currentGLFunctions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        qFatal("a test asked for GL functions without a current context");
    return context->functions();
}

StderrCapture::StderrCapture()
    : savedDescriptor(-1)
    , file(std::tmpfile())
{
    if (!file)
        qFatal("cannot create a temporary file for standard error");
    // Text buffered earlier must go to the old target, not into the capture.
    std::fflush(stderr);
    savedDescriptor = dup(2);
    dup2(fileno(file), 2);
}

StderrCapture::~StderrCapture()
{
    if (file)
        finish();
}

std::string StderrCapture::finish()
{
    std::string text;
    // A null file marks a finished capture: a second call returns an empty string and leaves
    // descriptor 2 alone.
    if (!file)
        return text;
    std::fflush(stderr);
    dup2(savedDescriptor, 2);
    close(savedDescriptor);
    // Writes through descriptor 2 moved the shared file offset to the end, so reading has to start
    // over.
    std::rewind(file);
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    file = nullptr;
    return text;
}

unsigned int createUniformCubeMap(const FaceColour faces[6])
{
    // Faces large enough that a direction well inside a face samples only
    // that face, even with seamless filtering across the edges.
    const int size = 32;
    QOpenGLFunctions* gl = currentGLFunctions();
    GLuint texture = 0;
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    // Negative comes before positive on each axis, unlike GL's own order: faces[0] colours -X,
    // faces[1] +X.
    const GLenum targets[6] = {
        GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
    };
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 6; ++i) {
        std::vector<unsigned char> pixels;
        pixels.reserve(size * size * 3);
        for (int p = 0; p < size * size; ++p) {
            pixels.push_back(faces[i].r);
            pixels.push_back(faces[i].g);
            pixels.push_back(faces[i].b);
        }
        gl->glTexImage2D(targets[i], 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         pixels.data());
    }
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // The texture is still bound to unit 0, and deleting it is left to the caller.
    return texture;
}

void writeTextFile(const QString& path, const char* text)
{
    QFile out(path);
    // A failed assertion returns from this function only; the calling test runs on unless it
    // checks for the failure.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    out.write(text);
}
