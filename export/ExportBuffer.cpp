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
    // Unbuffered: QSaveFile::commit() misses a failure in flushing its own
    // write buffer (Qt 5.15), and would then put a truncated file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // A write that stops short (the disk filled mid-way) reports no error;
    // writing the rest again does, and says why.
    const char* at = bytes.data();
    for (qint64 left = qint64(bytes.size()); left > 0;) {
        const qint64 written = file.write(at, left);
        if (written <= 0) {
            error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            file.cancelWriting();
            return false;
        }
        at += written;
        left -= written;
    }
    if (!file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
