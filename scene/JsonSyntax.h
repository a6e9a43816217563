#ifndef LUMEQ_JSONSYNTAX_H
#define LUMEQ_JSONSYNTAX_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Reads the one JSON object of a scene file, saying in a user's words what
// keeps a text from being one: an empty file, a comment (which JSON does
// not allow, though many editors write them), a bare value such as null,
// or what Qt's parser found. A fault comes with the byte offset it is at.
class JsonSyntax
{
public:
    static bool read(const QByteArray& text, QJsonObject& object, QString& what, int& offset);

private:
    // The offset of the first comment outside a string at or before
    // `before`, or -1.
    static int commentBefore(const QByteArray& text, int before);
};

#endif
