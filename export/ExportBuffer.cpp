#include "export/ExportBuffer.h"

#include <QSaveFile>

#include <charconv>

void ExportBuffer::appendText(const char* text)
{
    const size_t length = std::strlen(text);
    std::memcpy(extend(length), text, length);
}

void ExportBuffer::appendInteger(long long value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    const size_t length = size_t(end.ptr - digits);
    std::memcpy(extend(length), digits, length);
}

void ExportBuffer::appendReal(double value)
{
    char digits[40];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 9);
    const size_t length = size_t(end.ptr - digits);
    std::memcpy(extend(length), digits, length);
}

char* ExportBuffer::extend(size_t count)
{
    const size_t start = bytes.size();
    bytes.resize(start + count);
    return bytes.data() + start;
}

bool ExportBuffer::saveAs(const QString& path, QString& error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
