#ifndef LUMEQ_RENDERTESTSUPPORT_H
#define LUMEQ_RENDERTESTSUPPORT_H

#include <QOpenGLFunctions>
#include <QString>

#include <string>

// The GL 2.0 entry points of the context current on this thread.
QOpenGLFunctions* currentGLFunctions();

// Sends everything written to file descriptor 2 (std::fprintf(stderr, ...)
// and Qt's warnings alike) to a temporary file until finish() is called.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    // Restores standard error and returns what was written meanwhile.
    std::string finish();

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

private:
    int savedDescriptor;
    std::FILE* file;
};

// Red, green and blue bytes of one cube-map face.
struct FaceColour
{
    unsigned char r, g, b;
};

// Creates a cube-map texture whose six faces (order -X, +X, -Y, +Y, -Z, +Z)
// are each filled with one colour, and binds it to texture unit 0.
unsigned int createUniformCubeMap(const FaceColour faces[6]);

// Writes text to a file, for shader sources made up by a test.
void writeTextFile(const QString& path, const char* text);

#endif
