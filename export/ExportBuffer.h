#ifndef LUMEQ_EXPORTBUFFER_H
#define LUMEQ_EXPORTBUFFER_H

#include <QString>
#include <QtEndian>

#include <cstring>
#include <vector>

// The bytes of one file, built in memory and then written in one go. The
// storage is kept from file to file, so that a series of frames of one size
// allocates nothing here after the first.
class ExportBuffer
{
public:
    void clear() { bytes.clear(); }
    void truncate(size_t size) { bytes.resize(size); }
    size_t size() const { return bytes.size(); }
    const char* data() const { return bytes.data(); }

    void appendText(const char* text);
    // Decimal, without the locale's digit grouping or decimal comma.
    void appendInteger(long long value);
    // Nine significant digits: enough to tell apart the sums of
    // single-precision steps that simulated times are.
    void appendReal(double value);
    // Makes room for `count` more bytes at the end and returns where they
    // start, for the put() calls that fill them.
    char* extend(size_t count);

    // Stores one value little endian at `at` and returns the byte after it.
    static char* put(char* at, float value)
    {
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return put(at, bits);
    }
    static char* put(char* at, quint32 value)
    {
        qToLittleEndian(value, at);
        return at + sizeof value;
    }
    static char* put(char* at, qint32 value)
    {
        qToLittleEndian(value, at);
        return at + sizeof value;
    }
    static char* put(char* at, quint8 value)
    {
        *at = char(value);
        return at + 1;
    }

    // Writes the bytes to `path` through QSaveFile: under a temporary name
    // that is renamed to `path` only once every byte is written, so that a
    // full disk or a crash never leaves a truncated file under the final
    // name. On failure returns false and says why in `error`.
    bool saveAs(const QString& path, QString& error) const;

private:
    std::vector<char> bytes;
};

#endif
