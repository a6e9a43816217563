/*
 * Walks a JSON text once, in the constructor, and records byte offsets by path, which the look-ups
 * then answer from. value() calls itself for members and elements, and all the parsing methods
 * advance the shared position `at`. For {"a":[5]} it records values "" at 0, "a" at 5 and "a/0" at
 * 6, and the name "a" at 1.
 */
#include "scene/JsonSourceMap.h"

// The text is held by reference, and written() reads it again, so it must outlive the map.
JsonSourceMap::JsonSourceMap(const QByteArray& text)
    : source(text)
{
    skipSpace();
    value(QString());
}

int JsonSourceMap::offset(const QString& path, bool name) const
{
    return (name ? names : values).value(path, -1);
}

QString JsonSourceMap::written(const QString& path) const
{
    const int start = values.value(path, -1);
    const int end = valueEnds.value(path, -1);
    if (start < 0 || end <= start)
        return QString();
    return QString::fromUtf8(source.mid(start, end - start)).trimmed();
}

int JsonSourceMap::lineOf(const QByteArray& text, int offset)
{
    int line = 1, column = 1;
    lineAndColumn(text, offset, line, column);
    return line;
}

void JsonSourceMap::lineAndColumn(const QByteArray& text, int offset, int& line, int& column)
{
    line = 1;
    int lineStart = 0;
    const int end = std::min(offset, int(text.size()));
    for (int i = 0; i < end; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    // Columns count characters, not the bytes of UTF-8.
    column = QString::fromUtf8(text.constData() + lineStart, end - lineStart).size() + 1;
}

void JsonSourceMap::skipSpace()
{
    while (at < source.size() && (source[at] == ' ' || source[at] == '\t' || source[at] == '\n' || source[at] == '\r'))
        ++at;
}

QString JsonSourceMap::string()
{
    // At the opening quote; escapes are kept as written except \" and \\,
    // which is enough to name members.
    QByteArray raw;
    ++at;
    while (at < source.size() && source[at] != '"') {
        // Stepping over the backslash first keeps an escaped quote from ending the string.
        if (source[at] == '\\' && at + 1 < source.size()) {
            ++at;
            if (source[at] != '"' && source[at] != '\\')
                raw += '\\';
        }
        raw += source[at];
        ++at;
    }
    ++at;
    return QString::fromUtf8(raw);
}

// Expects `at` on the value's first character and leaves it just past the last one, which becomes
// the value's end.
void JsonSourceMap::value(const QString& path)
{
    if (at >= source.size())
        return;
    values.insert(path, at);
    const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
    const char c = source[at];
    if (c == '{') {
        ++at;
        skipSpace();
        while (at < source.size() && source[at] != '}') {
            const int nameAt = at;
            const QString member = string();
            // The first name's offset stays in `names`, so a third occurrence is paired with the
            // first again. The value's own offsets are overwritten by the later member, matching
            // the one a parser keeps.
            const auto earlier = names.constFind(prefix + member);
            if (earlier != names.constEnd())
                repeated.push_back({ prefix + member, earlier.value(), nameAt });
            else
                names.insert(prefix + member, nameAt);
            skipSpace();
            // Nothing checks that this is a colon; the walk relies on the text being valid JSON.
            ++at; // ':'
            skipSpace();
            value(prefix + member);
            skipSpace();
            if (at < source.size() && source[at] == ',') {
                ++at;
                skipSpace();
            }
        }
        ++at;
    } else if (c == '[') {
        ++at;
        skipSpace();
        for (int index = 0; at < source.size() && source[at] != ']'; ++index) {
            value(prefix + QString::number(index));
            skipSpace();
            if (at < source.size() && source[at] == ',') {
                ++at;
                skipSpace();
            }
        }
        ++at;
    } else if (c == '"') {
        string();
    } else {
        // A number, true, false or null.
        while (at < source.size() && source[at] != ',' && source[at] != '}' && source[at] != ']' && source[at] != ' '
               && source[at] != '\t' && source[at] != '\n' && source[at] != '\r')
            ++at;
    }
    valueEnds.insert(path, at);
}
