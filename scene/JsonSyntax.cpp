/*
 * Lets Qt parse the text and, where that fails or gives no object, picks the most helpful
 * explanation. Blank text is ruled out first, then a comment is looked for, then a bare value, and
 * Qt's own message is the last resort.
 */
#include "scene/JsonSyntax.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// On success only `object` is set; on failure only `what` and `offset` are.
bool JsonSyntax::read(const QByteArray& text, QJsonObject& object, QString& what, int& offset)
{
    int first = 0;
    while (first < text.size() && isSpace(text[first]))
        ++first;
    // Past this check `first` is a valid index, which the look at text[first] further down needs.
    if (first == text.size()) {
        offset = 0;
        what = text.isEmpty() ? QStringLiteral("the file is empty; a scene file holds one JSON object { ... }")
                              : QStringLiteral("the file holds only blank space; a scene file holds one JSON object { ... }");
        return false;
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        // Looked for only after a failed parse, and no further than the error, so a later comment
        // is not blamed for an earlier fault.
        const int comment = commentBefore(text, error.offset);
        if (comment >= 0) {
            offset = comment;
            what = QStringLiteral("comments are not allowed in JSON; remove this one (or put the note in the "
                                  "scene's \"name\")");
            return false;
        }
        // A bare value where the object should be: name what it is.
        if (text[first] != '{' && text[first] != '[') {
            // Quotes at most 20 bytes, stopping at the first blank.
            int end = first;
            while (end < text.size() && !isSpace(text[end]) && end - first < 20)
                ++end;
            offset = first;
            what = QStringLiteral("a scene file holds one JSON object { ... }, not %1")
                       .arg(QString::fromUtf8(text.mid(first, end - first)));
            return false;
        }
        offset = error.offset;
        what = QStringLiteral("not valid JSON: %1").arg(error.errorString());
        return false;
    }
    // Qt's parser has already refused a bare value, so what remains here is an array.
    if (!document.isObject()) {
        offset = first;
        what = QStringLiteral("a scene file holds one JSON object { ... }, not a list [ ... ]");
        return false;
    }
    object = document.object();
    return true;
}

// Tracks whether it is inside a string, so in {"a#b": 1 // x the # at 3 is passed over and 10 is
// returned, given a `before` of at least 10.
int JsonSyntax::commentBefore(const QByteArray& text, int before)
{
    bool inString = false;
    for (int i = 0; i < text.size() && i <= before; ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character too, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            return i;
        } else if (c == '#') {
            return i;
        }
    }
    return -1;
}
