#ifndef LUMEQ_JSONSOURCEMAP_H
#define LUMEQ_JSONSOURCEMAP_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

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

    // The value at `path` as the text spells it ("1e7", "1.0000001"), so
    // that a message can show a number as the user wrote it; empty if
    // there is no such value.
    QString written(const QString& path) const;

    // A member name given twice in one object: JSON parsers keep the last
    // silently, so the map notes each such pair of byte offsets.
    struct Duplicate
    {
        QString path;
        int first;
        int second;
    };
    const QVector<Duplicate>& duplicates() const { return repeated; }

    // 1-based line and column (in characters) of a byte offset.
    static void lineAndColumn(const QByteArray& text, int offset, int& line, int& column);
    static int lineOf(const QByteArray& text, int offset);

private:
    void skipSpace();
    void value(const QString& path);
    QString string();

    const QByteArray& source;
    int at = 0;
    QHash<QString, int> values;
    QHash<QString, int> valueEnds;
    QHash<QString, int> names;
    QVector<Duplicate> repeated;
};

#endif
