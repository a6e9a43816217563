/*
 * Turns a scene file, or a bare mesh, into a checked ScenePreset. open() chooses by suffix; a mesh
 * is wrapped in a small JSON text, so both kinds end in parse() and get the same defaults and
 * checks. There the syntax is read first, then a Reader goes through the values and works out what
 * follows from them: region, volume, sizes and time step, each step relying on the ones before.
 * The first check that fails ends the reading with one message, and the caller's preset is written
 * only when everything has passed.
 */
#include "scene/SceneFile.h"

#include "Geometry/Geometry.h"
#include "Geometry/InputFile.h"
#include "Geometry/MeshReader.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/TriangleMesh.h"
#include "fluid/SPH.h"
#include "scene/JsonSourceMap.h"
#include "scene/JsonSyntax.h"
#include "scene/LiquidLattice.h"
#include "scene/LiquidRegion.h"
#include "scene/ScenePreset.h"
#include "scene/SceneMemory.h"
#include "scene/SceneSizes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Below this share of the container (or boxes) the starting points would
// take too many draws to find.
const double smallestShare = 1e-4;
// How far a divergence-free liquid's volume may exceed the room counted for
// it: the count's own error.
const double roomSlack = 0.01;

// The built-in scenes' longest step, 0.01 s for h = 0.09 m.
const double stepPerH = 0.01 / 0.09;

// The ranges of what a scene file gives. Sizes and places keep the
// geometry's single-precision matrices exact enough to invert; the
// liquid's constants stay far inside what a float holds, so that the
// steps' products of them do too.
const double smallestPositive = 1e-30;
const double largestConstant = 1e30;
const double smallestScale = 1e-6;
// Past 1e5 m a liquid far from its container's centre no longer rounds
// inside its walls.
const double largestScale = 1e5;
// Between about 8.4e6 and 1.7e7 neighbouring floats are 1 apart, so at this bound a place is still
// held to the whole metre.
const double farthestPosition = 1e7;
const double largestTurn = 360.0;

// The number of letters to insert, delete or replace to turn `a` into `b`, ignoring case. Swapped
// letters count as two: "partciles" is 2 from "particles". keys() uses it to find the nearest
// known key.
int editDistance(const QString& a, const QString& b)
{
    // One row of the usual table is enough: after round i, row[j] is the distance between the
    // first i letters of `a` and the first j of `b`. It starts as the distance from an empty text,
    // which is j insertions.
    std::vector<int> row(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        // The previous row's value one column back, saved because row[0] is overwritten next.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            const int cost = a[i - 1].toLower() == b[j - 1].toLower() ? 0 : 1;
            // The cheapest of three ways here: drop a letter of `a`, add one of `b`, or match the
            // two, which is free when they are equal.
            row[size_t(j)] = std::min({ above + 1, row[size_t(j - 1)] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A number the program derived or a bound: seven digits, so that a value
// that went through a float shows without its rounding. Numbers the user
// wrote are shown as written (Reader::written).
QString shown(double value)
{
    // A float 0.1 turned into a double is 0.100000001490116; seven digits show it as 0.1.
    return QString::number(value, 'g', 7);
}

// A bound of a range as the docs write it: whole numbers up to ten
// million in full, others as powers of ten.
QString bound(double value)
{
    // The limit on size also keeps the conversion to a whole number within what qlonglong holds.
    if (value == std::floor(value) && std::fabs(value) <= 1e7)
        return QString::number(qlonglong(value));
    QString text = QString::number(value, 'g', 7);
    // 1e30 is printed as "1e+30" and becomes "1e30"; 1e-6 is printed as "1e-06" and the next
    // replacement makes it "1e-6".
    text.replace(QStringLiteral("e+"), QStringLiteral("e"));
    text.replace(QRegularExpression(QStringLiteral("e(-?)0+")), QStringLiteral("e\\1"));
    return text;
}

// The values a key may take. The highest is always allowed; the lowest can be shut out, so that {
// 0.0, 1.0, false } refuses 0 and takes 1.
struct Range
{
    double lowest;
    double highest;
    bool lowestIncluded = true;

    // Comparisons with a NaN are false, so it lies in no range.
    bool holds(double x) const { return (lowestIncluded ? x >= lowest : x > lowest) && x <= highest; }
    QString text() const
    {
        if (lowestIncluded)
            return QStringLiteral("from %1 to %2").arg(bound(lowest), bound(highest));
        return QStringLiteral("more than %1 and at most %2").arg(bound(lowest), bound(highest));
    }
};

// Checks one scene file's JSON and fills in a preset. Every check that
// fails sets `error` and returns false, and nothing after it runs.
class Reader
{
public:
    // Holds on to `text` by reference and to `preread` by pointer, so both must outlive the
    // reader. The source map is built from the same text, so that its offsets fit the lines
    // counted in failAt().
    Reader(const QByteArray& text, const QString& path, const QString& prereadFile, const TriangleMesh* preread)
        : text(text)
        , path(path)
        , folder(QFileInfo(path).absolutePath())
        , prereadFile(prereadFile)
        , preread(preread)
        , map(text)
    {
    }

    bool scene(const QJsonObject& root, ScenePreset& preset);

    // Empty until a check fails; failAt() is the one place that sets it.
    QString error;

private:
    // "obstacles/0/scale" as a user reads it: "obstacles[0].scale".
    static QString display(const QString& where);
    // Reports at the value, or with `atName` at the key, for the cases where the key itself should
    // not be there.
    bool fail(const QString& where, const QString& what, bool atName = false);
    bool failAt(int offset, const QString& where, const QString& what);
    // The value at `where` as the file spells it.
    QString written(const QString& where, double value) const;
    // `kind` picks the list from SceneFile::knownKeys(), while `where` is the object's path for
    // the message.
    bool keys(const QJsonObject& object, const QString& where, const QString& kind);
    bool object(const QJsonValue& value, const QString& where, QJsonObject& result);
    // A top-level object that may be left out ("fluid", "physics",
    // "camera"), its keys checked; empty when left out.
    bool section(const QJsonObject& root, const QString& name, QJsonObject& result);
    // A key left out is no failure and leaves `result` as it was, so the caller puts the default
    // there beforehand. integer() does the same.
    bool number(const QJsonObject& object, const QString& where, const char* key, const Range& range,
                float& result, const char* unit = "");
    bool integer(const QJsonObject& object, const QString& where, const char* key, double lowest, double highest,
                 long long& result);
    bool vector(const QJsonValue& value, const QString& where, const Range& range, QVector3D& result,
                const char* unit = "");
    // `given` tells a count the file wrote from a default, which SceneSizes::resolve() is told
    // later.
    bool cells(const QJsonObject& object, const QString& where, const char* key, std::array<unsigned, 3>& result,
               bool& given);
    bool shape(const QJsonValue& value, const QString& where, ShapeDescription& result);
    bool box(const QJsonValue& value, const QString& where, BoundingBox& result);
    // A string that must be one of `options`; `index` becomes its place
    // there, and stays as it is when the key is left out.
    bool choice(const QJsonObject& object, const QString& where, const char* key, const QStringList& options,
                int& index);
    // The solver, its constants, and how the liquid starts, which follows
    // from it.
    bool solverKeys(const QJsonObject& fluid, const QJsonObject& physics, ScenePreset& preset);

    // A reference, not a copy: see the constructor.
    const QByteArray& text;
    QString path;
    QString folder;
    // A mesh already read by the caller, not to be read again.
    QString prereadFile;
    // Null when the caller has read no mesh.
    const TriangleMesh* preread;
    JsonSourceMap map;
    // The meshes this scene has read, by file and fit (false: as read): a
    // file that several shapes name is read once.
    std::map<std::pair<QString, bool>, std::shared_ptr<const TriangleMesh>> meshes;
};

// Takes the path apart at its slashes and puts a part that reads as a whole number in brackets.
// The root's empty path gives an empty text, which failAt() drops together with its colon.
QString Reader::display(const QString& where)
{
    QString shownPath;
    for (const QString& part : where.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        bool isIndex = false;
        part.toInt(&isIndex);
        if (isIndex)
            shownPath += QLatin1Char('[') + part + QLatin1Char(']');
        else
            shownPath += (shownPath.isEmpty() ? QString() : QStringLiteral(".")) + part;
    }
    return shownPath;
}

// Finds the place to report and passes it to failAt(). It returns false, so that a check can fail
// and leave in one statement.
bool Reader::fail(const QString& where, const QString& what, bool atName)
{
    int offset = map.offset(where, atName);
    // A missing member is reported where its object starts.
    for (QString at = where; offset < 0 && !at.isEmpty();) {
        // Climbs one level a round. For "fluid/fill" in a file without a "fluid", it tries "fluid"
        // and then the empty path of the root, after which the loop ends whether or not a place
        // was found.
        const int cut = at.lastIndexOf(QLatin1Char('/'));
        at = cut < 0 ? QString() : at.left(cut);
        offset = map.offset(at);
    }
    return failAt(offset, where, what);
}

bool Reader::failAt(int offset, const QString& where, const QString& what)
{
    int line = 1, column = 1;
    JsonSourceMap::lineAndColumn(text, std::max(offset, 0), line, column);
    const QString subject = display(where);
    // The subject and the message go in with one arg() call, which fills both places at once. A
    // "%5" inside a key from the file is then not taken for the place of the message.
    error = QStringLiteral("%1:%2:%3: %4%5")
                .arg(path)
                .arg(line)
                .arg(column)
                .arg(subject.isEmpty() ? QString() : subject + QStringLiteral(": "), what);
    return false;
}

// Falls back on seven digits where the source map has no spelling for the path.
QString Reader::written(const QString& where, double value) const
{
    const QString spelled = map.written(where);
    return spelled.isEmpty() ? shown(value) : spelled;
}

// Refuses the first key that the list for `kind` lacks and suggests the closest one. Without this
// a misspelt key would pass for one left out, and its default would be used in silence.
bool Reader::keys(const QJsonObject& object, const QString& where, const QString& kind)
{
    const QStringList known = SceneFile::knownKeys(kind);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (known.contains(it.key()))
            continue;
        QString nearest;
        int best = std::numeric_limits<int>::max();
        for (const QString& candidate : known) {
            const int distance = editDistance(it.key(), candidate);
            // Strictly less, so that of two equally close keys the one listed first is suggested.
            if (distance < best) {
                best = distance;
                nearest = candidate;
            }
        }
        // Paths have no leading slash, so a key of the root stands alone.
        const QString member = where.isEmpty() ? it.key() : where + QLatin1Char('/') + it.key();
        return fail(member,
                    QStringLiteral("unknown key %1; did you mean %2? (the keys here: %3)")
                        .arg(quoted(it.key()), quoted(nearest), known.join(QStringLiteral(", "))),
                    true);
    }
    return true;
}

bool Reader::object(const QJsonValue& value, const QString& where, QJsonObject& result)
{
    if (!value.isObject())
        return fail(where, QStringLiteral("must be an object ({ ... })"));
    result = value.toObject();
    return true;
}

// The name serves three times: as the key, as the path and as the kind for keys(). When the
// section is left out, `result` stays empty, so each later look for a key in it finds nothing and
// the defaults stand.
bool Reader::section(const QJsonObject& root, const QString& name, QJsonObject& result)
{
    if (!root.contains(name))
        return true;
    return object(root.value(name), name, result) && keys(result, name, name);
}

bool Reader::number(const QJsonObject& object, const QString& where, const char* key, const Range& range,
                    float& result, const char* unit)
{
    const QString name = QLatin1String(key);
    if (!object.contains(name))
        return true;
    const QString at = where + QLatin1Char('/') + name;
    const QJsonValue value = object.value(name);
    if (!value.isDouble())
        return fail(at, QStringLiteral("must be a number"));
    const double x = value.toDouble();
    // Checked as a double, before it is narrowed: 1e39 would already be infinite as a float, and
    // the message could not tell what was wrong.
    if (!range.holds(x))
        return fail(at, QStringLiteral("%1 is out of range; it must be %2%3").arg(written(at, x), range.text(), QLatin1String(unit)));
    result = float(x);
    return true;
}

// For whole numbers, which JSON does not tell from others: 3e3 is taken as 3000, 3000.5 is
// refused. The bounds are doubles so that they compare with the value directly.
bool Reader::integer(const QJsonObject& object, const QString& where, const char* key, double lowest,
                     double highest, long long& result)
{
    const QString name = QLatin1String(key);
    if (!object.contains(name))
        return true;
    const QString at = where + QLatin1Char('/') + name;
    const QJsonValue value = object.value(name);
    if (!value.isDouble())
        return fail(at, QStringLiteral("must be a whole number"));
    const double x = value.toDouble();
    if (x != std::floor(x) || x < lowest || x > highest)
        return fail(at, QStringLiteral("%1 is out of range; it must be a whole number from %2 to %3")
                            .arg(written(at, x))
                            .arg(qlonglong(lowest))
                            .arg(qlonglong(highest)));
    // Comes after the range check, since converting a double that does not fit a long long is
    // undefined.
    result = (long long)x;
    return true;
}

// Takes the value itself and not a key, so the caller checks whether it is there. `result` is
// written only when all three numbers hold; until then they gather in `v`.
bool Reader::vector(const QJsonValue& value, const QString& where, const Range& range, QVector3D& result,
                    const char* unit)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != 3)
        return fail(where, QStringLiteral("must be a list of three numbers [x, y, z]"));
    QVector3D v;
    for (int a = 0; a < 3; ++a) {
        const QString at = where + QLatin1Char('/') + QString::number(a);
        if (!array[a].isDouble())
            return fail(at, QStringLiteral("must be a number"));
        const double x = array[a].toDouble();
        if (!range.holds(x))
            return fail(at, QStringLiteral("%1 is out of range; it must be %2%3")
                                .arg(written(at, x), range.text(), QLatin1String(unit)));
        v[a] = float(x);
    }
    result = v;
    return true;
}

// Takes one number for all three axes or a list of three: 20 means the same as [20, 20, 20]. On a
// failure some axes of `result` may already be set, which does no harm because scene() fills a
// preset of its own and drops it.
bool Reader::cells(const QJsonObject& object, const QString& where, const char* key,
                   std::array<unsigned, 3>& result, bool& given)
{
    const QString name = QLatin1String(key);
    given = object.contains(name);
    if (!given)
        return true;
    const QString at = where + QLatin1Char('/') + name;
    const QJsonValue value = object.value(name);
    QJsonArray list;
    if (value.isDouble()) {
        list = QJsonArray { value, value, value };
    } else if (value.isArray() && value.toArray().size() == 3) {
        list = value.toArray();
    } else {
        return fail(at, QStringLiteral("must be a whole number of cells, or a list of three [x, y, z]"));
    }
    for (int a = 0; a < 3; ++a) {
        // Anything that is not a number becomes -1, which is below the lowest count and so is
        // refused.
        const double x = list[a].toDouble(-1.0);
        // A single number stands at one place in the file, so its path gets no axis.
        const QString cellAt = value.isArray() ? at + QLatin1Char('/') + QString::number(a) : at;
        if (!list[a].isDouble() || x != std::floor(x) || x < 1.0 || x > double(SceneSizes::maximumCellsPerAxis))
            return fail(cellAt, QStringLiteral("%1 is out of range; it must be a whole number of cells from 1 to %2")
                                    .arg(list[a].isDouble() ? written(cellAt, x) : QStringLiteral("this"))
                                    .arg(SceneSizes::maximumCellsPerAxis));
        result[size_t(a)] = unsigned(x);
    }
    return true;
}

// Reads the container or one obstacle, told apart by the path, since the container alone may have
// a "show". The result is built in `described`, whose defaults stand for the keys left out, and is
// handed over once everything has passed.
bool Reader::shape(const QJsonValue& value, const QString& where, ShapeDescription& result)
{
    QJsonObject object;
    const bool isContainer = where == QLatin1String("container");
    if (!this->object(value, where, object))
        return false;
    // How the container is drawn is the scene's to say; obstacles are
    // always drawn.
    if (!isContainer && object.contains(QStringLiteral("show")))
        return fail(where + QStringLiteral("/show"),
                    QStringLiteral("only the container has a \"show\"; obstacles are always drawn"), true);
    if (!keys(object, where, isContainer ? QStringLiteral("container") : QStringLiteral("obstacles")))
        return false;
    ShapeDescription described;
    const QString shapeAt = where + QStringLiteral("/shape");
    if (!object.contains(QStringLiteral("shape")))
        return fail(where, QStringLiteral("needs a \"shape\": \"sphere\", \"cube\", \"cylinder\" or \"mesh\""));
    // A value that is not a string gives an empty text, which matches no kind and ends in the last
    // branch.
    const QString kind = object.value(QStringLiteral("shape")).toString();
    if (kind == QLatin1String("sphere"))
        described.kind = ShapeDescription::Kind::Sphere;
    else if (kind == QLatin1String("cube"))
        described.kind = ShapeDescription::Kind::Cube;
    else if (kind == QLatin1String("cylinder"))
        described.kind = ShapeDescription::Kind::Cylinder;
    else if (kind == QLatin1String("mesh"))
        described.kind = ShapeDescription::Kind::Mesh;
    else
        return fail(shapeAt, QStringLiteral("must be \"sphere\", \"cube\", \"cylinder\" or \"mesh\""));

    const QString fileAt = where + QStringLiteral("/file");
    const QString fitAt = where + QStringLiteral("/fit");
    if (described.kind == ShapeDescription::Kind::Mesh) {
        // A "file" that is there but empty or no string is reported at its own place, a missing
        // one at the shape.
        if (!object.value(QStringLiteral("file")).isString() || object.value(QStringLiteral("file")).toString().isEmpty())
            return fail(object.contains(QStringLiteral("file")) ? fileAt : where,
                        QStringLiteral("a mesh needs a \"file\": the path of the mesh, from this file's folder"));
        bool fit = true;
        if (object.contains(QStringLiteral("fit"))) {
            if (!object.value(QStringLiteral("fit")).isBool())
                return fail(fitAt, QStringLiteral("must be true or false"));
            fit = object.value(QStringLiteral("fit")).toBool();
        }
        const QString file = object.value(QStringLiteral("file")).toString();
        // An absolute path stays as it is, a relative one starts from the scene file's folder.
        // Cleaning makes "a/../tank.obj" and "tank.obj" one key, so that the mesh is read once.
        described.file = QDir::cleanPath(QDir(folder).absoluteFilePath(file));
        // The brackets add an empty pointer when the mesh is new. The reference stays valid when
        // the next lookup adds another entry, as a std::map does not move its elements.
        std::shared_ptr<const TriangleMesh>& known = meshes[{ described.file, fit }];
        if (!known) {
            // The mesh as read is kept too, so that a shape that wants it fitted and one that does
            // not share one reading. When `fit` is false this is the same entry as `known`, and
            // filling it fills both.
            std::shared_ptr<const TriangleMesh>& asRead = meshes[{ described.file, false }];
            if (!asRead) {
                TriangleMesh mesh;
                QString why;
                // Reading takes at least the file's own size.
                const qint64 bytes = QFileInfo(described.file).size();
                // Asked before the file is opened, so that a huge mesh is refused without being
                // loaded.
                if (bytes > SceneMemory::cap())
                    return fail(fileAt, QStringLiteral("%1: %2 is more than the %3 a scene may take (--max-memory raises it)")
                                            .arg(file, SceneMemory::bytesText(double(bytes)),
                                                 SceneMemory::bytesText(double(SceneMemory::cap()))));
                // The caller's mesh stands in only for the file it came from. A path spelt
                // differently does not match, and the file is read again with the same result.
                if (preread && described.file == prereadFile)
                    mesh = *preread;
                else if (!MeshReader::read(described.file, mesh, why))
                    return fail(fileAt, QStringLiteral("%1: %2").arg(file, why));
                asRead = std::make_shared<const TriangleMesh>(std::move(mesh));
            }
            if (fit) {
                // Fits a copy, because the mesh as read may still be wanted by another shape.
                TriangleMesh fitted = *asRead;
                fitted.fitIntoUnitBox();
                known = std::make_shared<const TriangleMesh>(std::move(fitted));
            }
        }
        // Shapes with the same file and fit share one mesh, which is const and so cannot change
        // under any of them.
        described.mesh = known;
    } else {
        // These keys would have no effect on the other shapes, so they are refused rather than
        // ignored.
        for (const QString& key : { QStringLiteral("file"), QStringLiteral("fit") })
            if (object.contains(key))
                return fail(where + QLatin1Char('/') + key,
                            QStringLiteral("only a mesh has a %1; this shape is a %2").arg(quoted(key), kind),
                            true);
    }

    const QJsonValue scale = object.value(QStringLiteral("scale"));
    const QString scaleAt = where + QStringLiteral("/scale");
    const Range scales { smallestScale, largestScale };
    // One number scales all the axes alike: 2 means the same as [2, 2, 2]. A missing key gives an
    // undefined value, which passes both branches and leaves the default scale.
    if (scale.isDouble()) {
        const double s = scale.toDouble();
        if (!scales.holds(s))
            return fail(scaleAt, QStringLiteral("%1 is out of range; it must be %2").arg(written(scaleAt, s), scales.text()));
        described.scale = QVector3D(float(s), float(s), float(s));
    } else if (!scale.isUndefined() && !vector(scale, scaleAt, scales, described.scale)) {
        return false;
    }
    if (object.contains(QStringLiteral("rotation"))
        && !vector(object.value(QStringLiteral("rotation")), where + QStringLiteral("/rotation"),
                   { -largestTurn, largestTurn }, described.rotation, " degrees"))
        return false;
    if (object.contains(QStringLiteral("position"))
        && !vector(object.value(QStringLiteral("position")), where + QStringLiteral("/position"),
                   { -farthestPosition, farthestPosition }, described.position, " m"))
        return false;
    result = described;
    return true;
}

// Reads one box where liquid starts, given by two opposite corners. Both are required, as there is
// no sensible default for either.
bool Reader::box(const QJsonValue& value, const QString& where, BoundingBox& result)
{
    QJsonObject object;
    if (!this->object(value, where, object) || !keys(object, where, QStringLiteral("fluid.boxes")))
        return false;
    QVector3D lower, upper;
    for (const char* key : { "min", "max" })
        if (!object.contains(QLatin1String(key)))
            return fail(where, QStringLiteral("a box needs \"min\" and \"max\" corners"));
    const Range places { -farthestPosition, farthestPosition };
    if (!vector(object.value(QStringLiteral("min")), where + QStringLiteral("/min"), places, lower, " m")
        || !vector(object.value(QStringLiteral("max")), where + QStringLiteral("/max"), places, upper, " m"))
        return false;
    // Compares the corners as floats, as they will be used. 1 and 1.00000001 differ in the file
    // but round to the same float, so the box would have no thickness and is refused. The message
    // shows both numbers as the file has them.
    for (int a = 0; a < 3; ++a)
        if (!(upper[a] > lower[a]))
            return fail(where + QStringLiteral("/max/") + QString::number(a),
                        QStringLiteral("%1 is not above min's %2: a box must have room on every axis")
                            .arg(written(where + QStringLiteral("/max/") + QString::number(a), double(upper[a])),
                                 written(where + QStringLiteral("/min/") + QString::number(a), double(lower[a]))));
    result = BoundingBox(lower, upper);
    return true;
}

// Gives the option's place in the list, so the order of `options` at the call decides what the
// index means. The list must not be empty.
bool Reader::choice(const QJsonObject& object, const QString& where, const char* key, const QStringList& options,
                    int& index)
{
    const QString name = QLatin1String(key);
    if (!object.contains(name))
        return true;
    const int found = options.indexOf(object.value(name).toString());
    // The test for a string is separate because toString() turns other values into an empty text,
    // which the list alone would have to refuse.
    if (!object.value(name).isString() || found < 0) {
        QStringList shownOptions;
        for (const QString& option : options)
            shownOptions << quoted(option);
        // Splits off the last option to write "a", "b" or "c" with the right joining word.
        const QString last = shownOptions.takeLast();
        return fail(where + QLatin1Char('/') + name,
                    QStringLiteral("must be %1 or %2").arg(shownOptions.join(QStringLiteral(", ")), last));
    }
    index = found;
    return true;
}

// Sets the solver first, because the arrangement's default depends on it. scene() calls this
// before it chooses the default viscosity and surface tension, which depend on the solver as well.
bool Reader::solverKeys(const QJsonObject& fluid, const QJsonObject& physics, ScenePreset& preset)
{
    const QString p = QStringLiteral("physics");
    // The place of "wcsph" in the list, and so the solver when the key is left out.
    int solver = 0;
    if (!choice(physics, p, "solver", { QStringLiteral("wcsph"), QStringLiteral("dfsph") }, solver))
        return false;
    preset.physics.solver = solver == 1 ? FluidParameters::Solver::Dfsph : FluidParameters::Solver::Wcsph;
    // The tolerances are written in per cent.
    float densityPercent = 0.01f, divergencePercent = 0.1f;
    // The preset's own caps are the defaults. They pass through a long long because integer()
    // fills one.
    long long densityCap = preset.physics.maxDensityIterations, divergenceCap = preset.physics.maxDivergenceIterations;
    if (!number(physics, p, "densityTolerance", { 0.0, 10.0, false }, densityPercent, " %")
        || !number(physics, p, "divergenceTolerance", { 0.0, 10.0, false }, divergencePercent, " %")
        || !integer(physics, p, "maxDensityIterations", 1.0, 10000.0, densityCap)
        || !integer(physics, p, "maxDivergenceIterations", 1.0, 10000.0, divergenceCap)
        || !number(physics, p, "cfl", { 0.0, 1.0, false }, preset.physics.cfl)
        || !number(physics, p, "wallViscosity", { 0.0, largestConstant }, preset.physics.wallViscosity, " m^2/s"))
        return false;
    // 0.01 % becomes 0.0001 and 0.1 % becomes 0.001. The division is done in double, so the result
    // is rounded to a float once.
    preset.physics.densityTolerance = float(double(densityPercent) / 100.0);
    preset.physics.divergenceTolerance = float(double(divergencePercent) / 100.0);
    // At most 10000 after the check above, so it fits an int.
    preset.physics.maxDensityIterations = int(densityCap);
    preset.physics.maxDivergenceIterations = int(divergenceCap);

    // An incompressible liquid starts on the lattice unless told otherwise.
    int arrangement = preset.physics.solver == FluidParameters::Solver::Dfsph ? 1 : 0;
    if (!choice(fluid, QStringLiteral("fluid"), "arrangement", { QStringLiteral("random"), QStringLiteral("lattice") },
                arrangement))
        return false;
    preset.arrangement = arrangement == 1 ? ScenePreset::Arrangement::Lattice : ScenePreset::Arrangement::Random;
    return true;
}

// Reads what the file says first: name, shapes, fluid, physics, camera. Then it works out the rest
// in the order of need: the region gives the volume, the volume and the count give h, and h gives
// the limits on surface tension and time step. Moving a step up would use a value not yet set.
// `out` is assigned in the last step only.
bool Reader::scene(const QJsonObject& root, ScenePreset& out)
{
    // The parser keeps the last of a key given twice; the file's writer may
    // have meant either.
    if (!map.duplicates().isEmpty()) {
        const JsonSourceMap::Duplicate& twice = map.duplicates().front();
        return failAt(twice.second, twice.path,
                      QStringLiteral("given twice, on lines %1 and %2; give each key once")
                          .arg(JsonSourceMap::lineOf(text, twice.first))
                          .arg(JsonSourceMap::lineOf(text, twice.second)));
    }
    // An empty kind stands for the root's own keys.
    if (!keys(root, QString(), QString()))
        return false;
    ScenePreset preset;

    // name
    preset.label = QFileInfo(path).completeBaseName();
    if (root.contains(QStringLiteral("name"))) {
        const QJsonValue name = root.value(QStringLiteral("name"));
        // Trimmed before it is measured, so a name of blanks counts as empty.
        const QString label = name.toString().trimmed();
        if (!name.isString() || label.isEmpty() || label.size() > 100 || label.contains(QLatin1Char('\n')))
            return fail(QStringLiteral("name"), QStringLiteral("must be a name of 1 to 100 characters on one line"));
        preset.label = label;
    }

    // container, obstacles
    if (!root.contains(QStringLiteral("container")))
        return fail(QString(), QStringLiteral("a scene needs a \"container\""));
    if (!shape(root.value(QStringLiteral("container")), QStringLiteral("container"), preset.container))
        return false;
    // Hidden, unless the file says otherwise.
    int show = 0;
    // shape() has just shown that the container is an object, so the conversion here loses
    // nothing.
    if (!choice(root.value(QStringLiteral("container")).toObject(), QStringLiteral("container"), "show",
                { QStringLiteral("hidden"), QStringLiteral("wireframe"), QStringLiteral("glass") }, show))
        return false;
    // The option's index is taken as the enum's value, so the list above must keep the order of
    // ContainerLook.
    preset.containerLook = ScenePreset::ContainerLook(show);
    // Obstacles come from the file alone, whatever a new preset may hold.
    preset.obstacles.clear();
    if (root.contains(QStringLiteral("obstacles"))) {
        if (!root.value(QStringLiteral("obstacles")).isArray())
            return fail(QStringLiteral("obstacles"), QStringLiteral("must be a list of shapes [ { ... }, ... ]"));
        const QJsonArray list = root.value(QStringLiteral("obstacles")).toArray();
        for (int k = 0; k < list.size(); ++k) {
            ShapeDescription obstacle;
            if (!shape(list[k], QStringLiteral("obstacles/%1").arg(k), obstacle))
                return false;
            preset.obstacles.push_back(obstacle);
        }
    }

    // fluid
    QJsonObject fluid;
    if (!section(root, QStringLiteral("fluid"), fluid))
        return false;
    long long count = 3000;
    if (!integer(fluid, QStringLiteral("fluid"), "particles", 1.0, double(SceneFile::maximumParticles), count))
        return false;
    preset.particleCount = int(count);
    // The upper limit below is 2^31 - 1, so each seed converts to unsigned without change. Zero is
    // allowed.
    long long seed = 1;
    if (!integer(fluid, QStringLiteral("fluid"), "seed", 0.0, 2147483647.0, seed))
        return false;
    preset.seed = unsigned(seed);
    preset.fill = SceneFile::meshFill;
    if (!number(fluid, QStringLiteral("fluid"), "fill", { 0.0, 1.0, false }, preset.fill))
        return false;
    preset.boxes.clear();
    if (fluid.contains(QStringLiteral("boxes"))) {
        // Two answers to the same question: boxes would make the fill meaningless, so the pair is
        // refused instead of one being dropped. It is asked of the key, since preset.fill has a
        // value either way.
        if (fluid.contains(QStringLiteral("fill")))
            return fail(QStringLiteral("fluid/boxes"),
                        QStringLiteral("give either \"fill\" or \"boxes\" for where the liquid starts, not both"), true);
        // A value that is not a list gives an empty one here, and the next test refuses both.
        const QJsonArray list = fluid.value(QStringLiteral("boxes")).toArray();
        if (!fluid.value(QStringLiteral("boxes")).isArray() || list.isEmpty())
            return fail(QStringLiteral("fluid/boxes"),
                        QStringLiteral("must be a list of one or more boxes [ { \"min\": [x, y, z], \"max\": [x, y, z] } ]"));
        for (int k = 0; k < list.size(); ++k) {
            BoundingBox b;
            if (!box(list[k], QStringLiteral("fluid/boxes/%1").arg(k), b))
                return false;
            preset.boxes.push_back(b);
        }
    }
    // Zero stands for "not given". The range starts at 1e-30, which a float still holds as more
    // than zero, so a volume from the file cannot be mistaken for it. `h` below works the same
    // way.
    float volume = 0.0f;
    if (!number(fluid, QStringLiteral("fluid"), "volume", { smallestPositive, largestConstant }, volume, " m^3"))
        return false;

    // physics: the constants first, the sizes once the volume is known
    QJsonObject physics;
    if (!section(root, QStringLiteral("physics"), physics))
        return false;
    const QString p = QStringLiteral("physics");
    const Range positive { smallestPositive, largestConstant };
    if (!number(physics, p, "viscosity", { 0.0, largestConstant }, preset.physics.viscosity)
        || !number(physics, p, "stiffness", positive, preset.physics.stiffness)
        || !number(physics, p, "surfaceTension", { 0.0, largestConstant }, preset.physics.surfaceTension)
        || !number(physics, p, "restDensity", positive, preset.physics.restDensity, " kg/m^3"))
        return false;
    if (physics.contains(QStringLiteral("gravity"))
        && !vector(physics.value(QStringLiteral("gravity")), QStringLiteral("physics/gravity"),
                   { -largestConstant, largestConstant }, preset.physics.gravity, " m/s^2"))
        return false;
    float h = 0.0f;
    if (!number(physics, p, "smoothingLength", positive, h, " m"))
        return false;
    bool gridGiven = false, surfaceGiven = false;
    if (!cells(physics, p, "gridCells", preset.physics.gridCells, gridGiven)
        || !cells(physics, p, "surfaceCells", preset.physics.surfaceCells, surfaceGiven))
        return false;
    // Checked against the longest stable step once h is known.
    const QString longestStepAt = QStringLiteral("physics/longestStep");
    // Again zero for "not given", which the check that follows keeps the file from writing.
    double longestStep = 0.0;
    if (physics.contains(QStringLiteral("longestStep"))) {
        const QJsonValue value = physics.value(QStringLiteral("longestStep"));
        if (!value.isDouble())
            return fail(longestStepAt, QStringLiteral("must be a number"));
        longestStep = value.toDouble();
        // Only the lower end is checked here; the upper end depends on h and comes near the end.
        if (!(longestStep > 0.0))
            return fail(longestStepAt, QStringLiteral("%1 is out of range; it must be more than 0 s")
                                           .arg(written(longestStepAt, longestStep)));
    }
    if (!solverKeys(fluid, physics, preset))
        return false;
    const bool dfsph = preset.physics.solver == FluidParameters::Solver::Dfsph;
    // A divergence-free liquid takes its viscosity and surface tension in
    // physical units, water's unless told otherwise.
    if (dfsph && !physics.contains(QStringLiteral("viscosity")))
        preset.physics.viscosity = FluidParameters::waterViscosity;
    if (dfsph && !physics.contains(QStringLiteral("surfaceTension")))
        preset.physics.surfaceTension = FluidParameters::waterSurfaceTension;

    // camera
    QJsonObject camera;
    if (!section(root, QStringLiteral("camera"), camera))
        return false;
    const QString c = QStringLiteral("camera");
    // The elevation stops short of 90 degrees, where the view would run along the (0, 1, 0) that
    // Scene gives the camera as its upward direction and leave the picture's turn undefined.
    if (!number(camera, c, "distance", { 0.1, 45.0 }, preset.cameraDistance, " m")
        || !number(camera, c, "elevation", { -89.0, 89.0 }, preset.cameraElevation, " degrees")
        || !number(camera, c, "azimuth", { -360.0, 360.0 }, preset.cameraAzimuth, " degrees"))
        return false;

    // The meshes' ray scenes are built for the region's count below: their
    // share of the memory is checked first.
    SceneMemory::Estimate meshes;
    // Only this share is filled in, so that fits() weighs the meshes alone; the rest of the
    // estimate needs sizes not worked out yet.
    meshes.meshes = SceneMemory::estimate(preset).meshes;
    QString tooMuch;
    if (!SceneMemory::fits(meshes, tooMuch))
        return fail(SceneSizes::largestMeshKey(preset), tooMuch);

    // Where the liquid starts, and so how much of it there is.
    const std::unique_ptr<Geometry> container = preset.container.makeShape();
    // In the liquid's own frame, centred on the container, as the fluid will
    // see them: a scene far from the origin is counted as one at it.
    const PlacedShape placedContainer(container.get(), preset.placementInLiquid(preset.container));
    // Owns the shapes that placedObstacles points to, and the region refers to that list in turn,
    // so all three have to stay alive for the rest of this function.
    std::vector<std::unique_ptr<Geometry>> obstacleShapes;
    std::vector<PlacedShape> placedObstacles;
    for (const ShapeDescription& described : preset.obstacles) {
        obstacleShapes.push_back(described.makeShape());
        placedObstacles.emplace_back(obstacleShapes.back().get(), preset.placementInLiquid(described));
    }
    // The boxes replace the fill, so a full one goes with them.
    const LiquidRegion region(placedContainer, placedObstacles, preset.boxes.empty() ? preset.fill : 1.0f,
                              preset.boxesInLiquid());
    const LiquidRegion::Estimate room = region.estimate();
    const QString regionAt = preset.boxes.empty() ? QStringLiteral("fluid/fill") : QStringLiteral("fluid/boxes");
    // Three causes are told apart: points in the container but all in obstacles, a fill too low to
    // hold anything, or boxes that miss the container.
    if (room.volume <= 0.0) {
        if (room.meetsContainer && !preset.obstacles.empty())
            return fail(regionAt, QStringLiteral("where the liquid would start lies wholly inside obstacles"));
        return fail(regionAt, preset.boxes.empty() ? QStringLiteral("this fill holds no room in the container")
                                                   : QStringLiteral("the boxes lie outside the container"));
    }
    // At a share of 0.0001 randomPoints() needs about 10000 draws for each particle it keeps;
    // below that the start would take too long.
    if (room.share < smallestShare)
        return fail(regionAt, QStringLiteral("where the liquid would start is too small a part of %1 (%2 %)")
                                  .arg(preset.boxes.empty() ? QStringLiteral("the container") : QStringLiteral("the boxes"))
                                  .arg(shown(100.0 * room.share)));
    // The file's volume wins; otherwise it is the room that was counted.
    preset.fluidVolume = volume > 0.0f ? volume : float(room.volume);
    // An incompressible liquid cannot start compressed. The room is counted
    // to about a per cent, so a volume within that of it passes.
    auto overfilled = [&](double roomVolume) {
        return fail(QStringLiteral("fluid/volume"),
                    QStringLiteral("%1 m^3 of liquid does not fit in the %2 m^3 where it starts; a \"dfsph\" liquid "
                                   "cannot be compressed")
                        .arg(shown(preset.fluidVolume), QString::number(roomVolume, 'g', 3)));
    };
    // With 2 m^3 of room, up to 2.02 m^3 passes.
    if (preset.physics.solver == FluidParameters::Solver::Dfsph && double(preset.fluidVolume) > room.volume * (1.0 + roomSlack))
        return overfilled(room.volume);
    // Nor can it start with particles in its walls: its lattice keeps half
    // a spacing from them, so a curved wall leaves it less room than the
    // region's volume. A volume the file gave must fit that room; one
    // taken from the region shrinks to it.
    if (preset.physics.solver == FluidParameters::Solver::Dfsph && preset.arrangement == ScenePreset::Arrangement::Lattice) {
        // Uses the same region, gravity and clearance that decide which sites are left out, so
        // that the count here matches the room the lattice has.
        const LiquidLattice lattice(region, preset.physics.gravity, preset.latticeClearance());
        const int n = preset.particleCount;
        double v = double(preset.fluidVolume);
        // Shrinks the volume until the lattice holds every particle. For 1.5 m^3 and 3000
        // particles each has 0.0005 m^3; if 2900 fit, the room is 1.45 m^3, which is tried next.
        // The limit of 20 rounds ends the search if the count keeps falling just short.
        for (int round = 0; round < 20; ++round) {
            const double spacing = std::cbrt(v / double(n));
            const int held = lattice.capacity(n, spacing);
            if (held >= n)
                break;
            const double latticeRoom = double(held) * spacing * spacing * spacing;
            if (volume > 0.0f)
                return overfilled(latticeRoom);
            // A little under the room the last spacing found, which a
            // finer lattice holds more of.
            v = std::min(latticeRoom, 0.999 * v);
        }
        preset.fluidVolume = float(v);
    }

    // Sizes: h keeps as many neighbours per particle as the built-in
    // scenes have, the cells keep their size relative to h.
    SceneSizes::Given given;
    // Records which sizes the file wrote, as opposed to those derived, so that SceneSizes can
    // respect them and name the right key in a fault.
    given.volume = volume > 0.0f;
    given.smoothingLength = h > 0.0f;
    given.gridCells = gridGiven;
    given.surfaceCells = surfaceGiven;
    given.containerScale = root.value(QStringLiteral("container")).toObject().contains(QStringLiteral("scale"));
    // Only a length from the file is put in here; otherwise resolve() finds one.
    if (given.smoothingLength)
        preset.physics.smoothingLength = h;
    SceneSizes::Fault fault;
    const BoundingBox bounds = SPH::boundsAround(placedContainer.boundingBox());
    if (!SceneSizes::resolve(preset, given, bounds, fault))
        return fail(fault.key, fault.what);

    // The surface tension the stiffness can hold, once h is known; a
    // divergence-free liquid is held apart by its pressure solve instead.
    if (!dfsph && double(preset.physics.surfaceTension) > preset.strongestSurfaceTension()) {
        // At sigma = 60, for example, the three limits read: sigma at most 56.25, k at least
        // 5333.333, h at least 0.096 m.
        const double k = preset.physics.stiffness, sigma = preset.physics.surfaceTension, hh = preset.physics.smoothingLength;
        const QString what = QStringLiteral("surface tension %1 against stiffness %2 at h = %3 m").arg(shown(sigma), shown(k), shown(hh));
        if (physics.contains(QStringLiteral("surfaceTension")))
            return fail(QStringLiteral("physics/surfaceTension"),
                        QStringLiteral("%1 would squeeze this liquid far past its rest density (%2): at most k h / 8 = %3")
                            .arg(written(QStringLiteral("physics/surfaceTension"), sigma), what, shown(k * hh / 8.0)));
        if (physics.contains(QStringLiteral("stiffness")))
            return fail(QStringLiteral("physics/stiffness"),
                        QStringLiteral("%1 is too soft to hold this liquid apart (%2): at least 8 sigma / h = %3")
                            .arg(written(QStringLiteral("physics/stiffness"), k), what, shown(8.0 * sigma / hh)));
        if (given.smoothingLength)
            return fail(QStringLiteral("physics/smoothingLength"),
                        QStringLiteral("%1 m is too short for this liquid (%2): at least 8 sigma / k = %3 m")
                            .arg(written(QStringLiteral("physics/smoothingLength"), hh), what, shown(8.0 * sigma / k)));
        // None of the three is in the file, so h came from the number of particles and the volume,
        // and those are what the user can change.
        return fail(QStringLiteral("fluid/particles"),
                    QStringLiteral("%1 particles in this container reach h = %2 m, too short for the liquid's surface "
                                   "tension against its stiffness (%3): h must be at least 8 sigma / k = %4 m; use fewer "
                                   "particles or a larger container, or set physics.surfaceTension to %5 or less")
                        .arg(preset.particleCount)
                        .arg(shown(hh), what, shown(8.0 * sigma / k), shown(k * hh / 8.0)));
    }

    const float stable = preset.longestStableStep();
    // A step left out is zero and passes.
    if (longestStep > double(stable))
        return fail(longestStepAt, QStringLiteral("%1 s is longer than this liquid's longest stable step, %2 s")
                                       .arg(written(longestStepAt, longestStep), shown(stable)));
    // The default follows h, so h = 0.045 m gives 0.005 s, but it is never longer than the stable
    // step. A step from the file has just been checked against the same limit.
    preset.physics.maxTimeStep = longestStep > 0.0 ? float(longestStep)
                                           : std::min(float(stepPerH * double(preset.physics.smoothingLength)), stable);

    // Memory, before anything of the liquid is made.
    if (!SceneSizes::fitsMemory(preset, given, bounds, fault))
        return fail(fault.key, fault.what);
    out = preset;
    return true;
}

} // namespace

// The suffix is compared without regard to case, so "TANK.JSON" is a scene too. Any other file is
// tried as a mesh, and the mesh reader says what is wrong with it.
bool SceneFile::open(const QString& path, ScenePreset& preset, QString& error)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        return read(path, preset, error);
    return readMesh(path, preset, error);
}

// Checks the file from the outside before opening it, each step with its own message, and then
// passes the bytes to parse().
bool SceneFile::read(const QString& path, ScenePreset& preset, QString& error)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone ends up here as well and gets a
    // message of its own.
    if (!info.exists()) {
        const QString link = InputFile::brokenLink(path);
        error = link.isEmpty() ? QStringLiteral("%1: no such file").arg(path) : QStringLiteral("%1: %2").arg(path, link);
        return false;
    }
    // Only plain files: a device or a pipe could be read forever.
    if (!info.isFile()) {
        error = QStringLiteral("%1: not a file").arg(path);
        return false;
    }
    // Refuses by the size on disk, before anything is read.
    if (info.size() > maximumBytes) {
        error = QStringLiteral("%1: %2 bytes is too large for a scene file (at most %3)")
                    .arg(path)
                    .arg(info.size())
                    .arg(maximumBytes);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // Asks for one byte more than is allowed, so that a file that grew after the size check is
    // noticed and refused instead of being cut off.
    const QByteArray text = file.read(maximumBytes + 1);
    if (text.size() > maximumBytes) {
        error = QStringLiteral("%1: too large for a scene file (at most %2 bytes)").arg(path).arg(maximumBytes);
        return false;
    }
    return parse(text, path, preset, error);
}

// For text alone, with no mesh read beforehand. `path` need not be opened: it names the text in
// messages and gives the folder that mesh files are looked up from.
bool SceneFile::parse(const QByteArray& text, const QString& path, ScenePreset& preset, QString& error)
{
    return parse(text, path, QString(), nullptr, preset, error);
}

// Syntax first, then meaning, since the Reader needs a whole object to work on. `text` and
// `preread` are used during the call only.
bool SceneFile::parse(const QByteArray& text, const QString& path, const QString& prereadFile,
                      const TriangleMesh* preread, ScenePreset& preset, QString& error)
{
    QJsonObject root;
    QString what;
    int offset = 0;
    // The syntax reader gives an offset, which becomes a line and column here in the same form
    // that failAt() uses.
    if (!JsonSyntax::read(text, root, what, offset)) {
        int line = 1, column = 1;
        JsonSourceMap::lineAndColumn(text, offset, line, column);
        error = QStringLiteral("%1:%2:%3: %4").arg(path).arg(line).arg(column).arg(what);
        return false;
    }
    Reader reader(text, path, prereadFile, preread);
    if (!reader.scene(root, preset)) {
        error = reader.error;
        return false;
    }
    return true;
}

// Reads the mesh first, so that an unreadable one is reported by its own path, and then describes
// it as a scene in JSON. The mesh goes along to parse(), so it is not read twice.
bool SceneFile::readMesh(const QString& path, ScenePreset& preset, QString& error)
{
    ScenePreset made;
    made.label = QFileInfo(path).completeBaseName();
    made.container.kind = ShapeDescription::Kind::Mesh;
    // Absolute, because the scene's text would otherwise have it looked up from the folder of
    // `path` a second time.
    made.container.file = QFileInfo(path).absoluteFilePath();
    TriangleMesh mesh;
    QString why;
    if (!MeshReader::read(made.container.file, mesh, why)) {
        error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    // The same defaults as a scene file that names only the mesh.
    const QByteArray text = QJsonDocument(QJsonObject {
                                              { QStringLiteral("name"), made.label },
                                              { QStringLiteral("container"),
                                                QJsonObject { { QStringLiteral("shape"), QStringLiteral("mesh") },
                                                              { QStringLiteral("file"), made.container.file } } },
                                              { QStringLiteral("fluid"),
                                                QJsonObject { { QStringLiteral("particles"), meshParticles },
                                                              { QStringLiteral("fill"), double(meshFill) } } },
                                          })
                                .toJson();
    return parse(text, path, made.container.file, &mesh, preset, error);
}

// The keys each kind of object may have, which Reader::keys() checks against and suggests from. A
// key newly read in Reader has to be added here too, or every file that uses it is refused. A kind
// that is not listed gives an empty list.
QStringList SceneFile::knownKeys(const QString& object)
{
    if (object.isEmpty())
        return { QStringLiteral("name"), QStringLiteral("container"), QStringLiteral("obstacles"),
                 QStringLiteral("fluid"), QStringLiteral("physics"), QStringLiteral("camera") };
    // Container and obstacles share their keys except "show", which is added for the container
    // alone.
    if (object == QLatin1String("container") || object == QLatin1String("obstacles")) {
        QStringList shape = { QStringLiteral("shape"), QStringLiteral("file"), QStringLiteral("fit"),
                              QStringLiteral("scale"), QStringLiteral("rotation"), QStringLiteral("position") };
        if (object == QLatin1String("container"))
            shape << QStringLiteral("show");
        return shape;
    }
    if (object == QLatin1String("fluid"))
        return { QStringLiteral("particles"), QStringLiteral("fill"), QStringLiteral("boxes"),
                 QStringLiteral("volume"), QStringLiteral("seed"), QStringLiteral("arrangement") };
    if (object == QLatin1String("fluid.boxes"))
        return { QStringLiteral("min"), QStringLiteral("max") };
    if (object == QLatin1String("physics"))
        return { QStringLiteral("viscosity"), QStringLiteral("stiffness"), QStringLiteral("surfaceTension"),
                 QStringLiteral("restDensity"), QStringLiteral("gravity"), QStringLiteral("longestStep"),
                 QStringLiteral("smoothingLength"), QStringLiteral("gridCells"), QStringLiteral("surfaceCells"),
                 QStringLiteral("solver"), QStringLiteral("densityTolerance"), QStringLiteral("divergenceTolerance"),
                 QStringLiteral("maxDensityIterations"), QStringLiteral("maxDivergenceIterations"),
                 QStringLiteral("cfl"), QStringLiteral("wallViscosity") };
    if (object == QLatin1String("camera"))
        return { QStringLiteral("distance"), QStringLiteral("elevation"), QStringLiteral("azimuth") };
    return {};
}

// In the form Qt's file dialogs take: a name, then the patterns in parentheses with spaces between
// them. The first entry joins scenes and meshes.
QStringList SceneFile::nameFilters()
{
    // Taken from the mesh reader, so that the dialog offers each format it lists; an extension
    // "obj" becomes "*.obj".
    QStringList meshes;
    for (const QString& extension : MeshReader::extensions())
        meshes << QStringLiteral("*.") + extension;
    return { QStringLiteral("Scenes and meshes (*.json %1)").arg(meshes.join(QLatin1Char(' '))),
             QStringLiteral("Scene files (*.json)"), QStringLiteral("Meshes (%1)").arg(meshes.join(QLatin1Char(' '))),
             QStringLiteral("All files (*)") };
}
