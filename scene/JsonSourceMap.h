#ifndef LUMEQ_JSONSOURCEMAP_H
#define LUMEQ_JSONSOURCEMAP_H

#include <QByteArray>
#include <QHash>
#include <QString>

// Where each value of a JSON text starts, so that an error about a value
// can give its line and column (Qt's JSON classes keep no positions).
// Values are named by their path: member names and array indices joined by
// '/', for example "obstacles/0/scale/2"; the text itself is "". The text
// must already be valid JSON.
class JsonSourceMap
{
public:
    explicit JsonSourceMap(const QByteArray& text);

    // Byte offset of the value at `path`, or of the member's name when
    // `name` is true; -1 if there is no such value.
    int offset(const QString& path, bool name = false) const;

    // 1-based line and column (in characters) of a byte offset.
    static void lineAndColumn(const QByteArray& text, int offset, int& line, int& column);

private:
    void skipSpace();
    void value(const QString& path);
    QString string();

    const QByteArray& source;
    int at = 0;
    QHash<QString, int> values;
    QHash<QString, int> names;
};

#endif
