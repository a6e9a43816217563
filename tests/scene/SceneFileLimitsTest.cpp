#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "tests/scene/DocumentedRange.h"
#include "tests/scene/MarkdownTables.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

// docs/scene-files.md is what users write scene files from: every limit in
// its "Allowed" column is tried at the limit and just past it, so that the
// loader refuses exactly what the docs forbid. A cell the test cannot read
// fails it, so that docs and loader cannot drift apart unseen.

namespace {

// Where each table's keys go in a file, and whose keys the loader knows
// there.
const struct
{
    const char* heading;
    const char* keysOf;
    std::vector<const char*> places;
} sections[] = {
    { "Top level", "", {} },
    { "Shapes (`container` and each of `obstacles`)", "container", { "container", "obstacles/0" } },
    { "`fluid`", "fluid", { "fluid" } },
    { "`physics`", "physics", { "physics" } },
    { "`camera`", "camera", { "camera" } },
};

// Keys whose "Allowed" cell is no range, as the docs word it now.
const std::vector<std::pair<QString, QString>> notRanges = {
    { QStringLiteral("shape"), QStringLiteral("`sphere`, `cube`, `cylinder`, `mesh`") },
    { QStringLiteral("file"), QStringLiteral("a path, relative to the scene file's folder, or absolute") },
    { QStringLiteral("fit"), QStringLiteral("only for `mesh`") },
    { QStringLiteral("boxes"),
      QStringLiteral("at least one; each corner \u221210,000,000 to 10,000,000 on each axis; `max` above `min` on every axis") },
};

// Every file is this one with one key set.
const char* const base = R"({ "container": { "shape": "cube" },
                              "obstacles": [ { "shape": "sphere", "scale": 0.2, "position": [0.3, -0.3, 0.3] } ],
                              "fluid": { "particles": 100 } })";

// What else a key's limits need so that no other limit of the file is met
// first.
const std::vector<std::pair<QString, const char*>> contexts = {
    // Ten million particles make h so small that the default polygoniser
    // grid would pass 2^26 nodes.
    { QStringLiteral("fluid/particles"), R"({ "physics": { "surfaceCells": 100 } })" },
    // h may span at most 8 cells: 1024 cells over the 1.2 m box need
    // h <= 8 x 1.2 / 1024 = 0.009375 m.
    { QStringLiteral("physics/gridCells"), R"({ "physics": { "smoothingLength": 0.009 } })" },
    // A liquid whose longest stable step is a binary fraction (below).
    { QStringLiteral("physics/longestStep"),
      R"({ "physics": { "restDensity": 1024, "smoothingLength": 0.125, "viscosity": 256 } })" },
    // The surface tension the stiffness holds, sigma <= k h / 8, binds as
    // soon as h is small (a tiny container, volume or h) or k is: without
    // it, the limits of the keys themselves are what is tried.
    { QStringLiteral("container/scale"), R"({ "physics": { "surfaceTension": 0 } })" },
    { QStringLiteral("fluid/volume"), R"({ "physics": { "surfaceTension": 0 } })" },
    { QStringLiteral("physics/stiffness"), R"({ "physics": { "surfaceTension": 0 } })" },
    { QStringLiteral("physics/smoothingLength"), R"({ "physics": { "surfaceTension": 0 } })" },
    // The strongest surface tension needs k h / 8 >= 1e30: the stiffest
    // liquid with an h of 8 m, which the unit box's 1.2 m may take.
    { QStringLiteral("physics/surfaceTension"), R"({ "physics": { "stiffness": 1e30, "smoothingLength": 8 } })" },
    // The largest obstacle, far from the container, leaves the liquid room;
    // the smallest obstacle needs no other change.
    { QStringLiteral("obstacles/0/scale"),
      R"({ "obstacles": [ { "shape": "sphere", "position": [9000000, 0, 0] } ], "physics": { "surfaceTension": 0 } })" },
};

// The shortest of 0.3 h / sqrt(k / rho0) = 0.01697 s, 0.25 sqrt(h / |g|)
// = 0.02822 s and 0.125 rho0 h^2 / mu = 0.0078125 s, for the liquid above.
const double stableStep = std::min({ 0.3 * 0.125 / std::sqrt(5000.0 / 1024.0), 0.25 * std::sqrt(0.125 / 9.81),
                                     0.125 * 1024.0 * 0.125 * 0.125 / 256.0 });

struct Trial
{
    QString at;   // "physics/gridCells"
    QJsonValue value;
    bool accepted;
    QString what;
};

// `value` put at `path` ("obstacles/0/scale") in `root`.
QJsonValue setAt(QJsonValue root, const QStringList& path, const QJsonValue& value)
{
    if (path.isEmpty())
        return value;
    bool isIndex = false;
    const int index = path.front().toInt(&isIndex);
    if (isIndex) {
        QJsonArray array = root.toArray();
        array[index] = setAt(array[index], path.mid(1), value);
        return array;
    }
    QJsonObject object = root.toObject();
    object[path.front()] = setAt(object[path.front()], path.mid(1), value);
    return object;
}

// "obstacles/0/scale" as the loader's messages name it.
QString shown(const QString& at)
{
    QString name = at;
    name.replace(QRegularExpression(QStringLiteral("/([0-9]+)")), QStringLiteral("[\\1]"));
    return name.replace(QLatin1Char('/'), QLatin1Char('.'));
}

// Each number tried bare, where the key takes one, and in each place of a
// list, the other places holding `neutral`.
void addTrials(std::vector<Trial>& trials, const QString& at, bool bare, bool list, double neutral, double value,
               bool accepted, const QString& what)
{
    if (bare)
        trials.push_back({ at, value, accepted, what });
    // A value equal to the neutral one is the same list in every place.
    for (int a = 0; list && a < (value == neutral ? 1 : 3); ++a) {
        QJsonArray components { neutral, neutral, neutral };
        components[a] = value;
        trials.push_back({ at, components, accepted, what + QStringLiteral(" in place %1").arg(a) });
    }
}

// The values to try for one key with a documented range.
std::vector<Trial> trialsFor(const QString& at, const QString& type, const DocumentedRange& range)
{
    std::vector<Trial> trials;
    const bool whole = type.startsWith(QLatin1String("whole number"));
    const bool list = type.contains(QLatin1String("`[x, y, z]`"));
    const bool bare = (whole || type.startsWith(QLatin1String("number"))) && range.total == 0.0;
    const auto past = [whole](double limit) { return whole ? 1.0 : 1e-4 * (limit == 0.0 ? 1.0 : std::fabs(limit)); };
    // A value inside the range for the other places of a list: the limit
    // tried itself where it is allowed, so that a list never mixes the
    // smallest and the largest (a container a millionth across on one axis
    // and a million on another is refused for its shape alone).
    double neutral = 0.0;
    if (range.lower.given)
        neutral = range.lower.included ? range.lower.value : range.lower.value + 1.0;
    if (range.lower.given) {
        const double limit = range.lower.value;
        addTrials(trials, at, bare, list, neutral, limit, range.lower.included, QStringLiteral("the lower limit"));
        addTrials(trials, at, bare, list, neutral, limit - past(limit), false, QStringLiteral("just below it"));
    }
    if (range.upper.given) {
        const double limit = range.upperIsStableStep ? stableStep : range.upper.value;
        const double near = range.upper.included && range.total == 0.0 ? limit : neutral;
        addTrials(trials, at, bare, list, near, limit, range.upper.included, QStringLiteral("the upper limit"));
        addTrials(trials, at, bare, list, near, limit + past(limit), false, QStringLiteral("just above it"));
    }
    if (range.total > 0.0) {
        // The most on two axes and what is left of the total on the third.
        const double perAxis = range.upper.value;
        const double left = range.total / (perAxis * perAxis);
        if (!range.upper.given || left != std::floor(left)) {
            ADD_FAILURE() << shown(at).toStdString() << ": no whole numbers of at most " << perAxis << " make "
                          << range.total;
            return trials;
        }
        const double most = perAxis - (range.totalOfNodes ? 1.0 : 0.0);
        const double third = left - (range.totalOfNodes ? 1.0 : 0.0);
        trials.push_back({ at, QJsonArray { most, most, third }, true, QStringLiteral("the total") });
        trials.push_back({ at, QJsonArray { most, most, third + 1.0 }, false, QStringLiteral("just past the total") });
    }
    if (range.finite)
        addTrials(trials, at, bare, list, neutral, 1e39, false, QStringLiteral("a number beyond any float"));
    return trials;
}

} // namespace

TEST(SceneFileLimits, EveryDocumentedLimitIsTheLoaders)
{
    MarkdownTables docs;
    QString error;
    ASSERT_TRUE(docs.read(QStringLiteral(LUMEQ_SOURCE_DIR "/docs/scene-files.md"), error)) << error.toStdString();

    std::vector<Trial> trials;
    QMap<QString, QStringList> documented;
    for (const MarkdownTables::Row& row : docs.rows()) {
        if (!row.cells.contains(QStringLiteral("Key")))
            continue;
        const auto section = std::find_if(std::begin(sections), std::end(sections),
                                          [&](const auto& s) { return row.heading == QLatin1String(s.heading); });
        if (section == std::end(sections)) {
            ADD_FAILURE() << "a table of keys under \"" << row.heading.toStdString()
                          << "\" that this test does not place";
            continue;
        }
        const QString key = QString(row.cells[QStringLiteral("Key")]).remove(QLatin1Char('`'));
        documented[QLatin1String(section->keysOf)] << key;
        if (!row.cells.contains(QStringLiteral("Allowed")))
            continue;
        const QString allowed = row.cells[QStringLiteral("Allowed")];
        if (std::find(notRanges.begin(), notRanges.end(), std::make_pair(key, allowed)) != notRanges.end())
            continue;
        // A choice of words: each is taken, and a word not among them is not.
        static const QRegularExpression choices(QStringLiteral("^`\\w+`(, `\\w+`)+$"));
        if (choices.match(allowed).hasMatch() && row.cells[QStringLiteral("Type")] == QLatin1String("string")) {
            for (const char* place : section->places) {
                const QString at = QLatin1String(place) + QLatin1Char('/') + key;
                for (QString word : allowed.split(QStringLiteral(", ")))
                    trials.push_back({ at, word.remove(QLatin1Char('`')), true, QStringLiteral("a documented choice") });
                trials.push_back({ at, QStringLiteral("none-of-these"), false, QStringLiteral("an undocumented word") });
            }
            continue;
        }
        DocumentedRange range;
        QString why;
        if (!DocumentedRange::parse(allowed, range, why)) {
            ADD_FAILURE() << key.toStdString() << ": " << why.toStdString();
            continue;
        }
        const QString type = row.cells[QStringLiteral("Type")];
        for (const char* place : section->places) {
            const std::vector<Trial> more = trialsFor(QLatin1String(place) + QLatin1Char('/') + key, type, range);
            if (more.empty())
                ADD_FAILURE() << key.toStdString() << ": no way to write a " << type.toStdString();
            trials.insert(trials.end(), more.begin(), more.end());
        }
    }
    // Every table was found, and lists the keys the loader knows.
    for (const auto& s : sections) {
        QStringList known = SceneFile::knownKeys(QLatin1String(s.keysOf));
        QStringList listed = documented.value(QLatin1String(s.keysOf));
        known.sort();
        listed.sort();
        EXPECT_EQ(listed, known) << "the keys under \"" << s.heading << "\"";
    }

    for (size_t n = 0; n < trials.size(); ++n) {
        const Trial& t = trials[n];
        QJsonValue file = QJsonDocument::fromJson(base).object();
        for (const auto& context : contexts) {
            if (context.first != t.at)
                continue;
            const QJsonObject extra = QJsonDocument::fromJson(context.second).object();
            for (const QString& object : extra.keys()) {
                // A list (the obstacles) is taken whole, an object key by key.
                if (extra.value(object).isArray()) {
                    file = setAt(file, { object }, extra.value(object));
                    continue;
                }
                for (const QString& key : extra.value(object).toObject().keys())
                    file = setAt(file, { object, key }, extra.value(object).toObject().value(key));
            }
        }
        file = setAt(file, t.at.split(QLatin1Char('/')), t.value);
        const QByteArray text = QJsonDocument(file.toObject()).toJson(QJsonDocument::Compact);
        ScenePreset preset;
        const bool read = SceneFile::parse(text, QStringLiteral("limits.json"), preset, error);
        const std::string trial = "trial " + std::to_string(n) + ", " + shown(t.at).toStdString() + " at "
            + t.what.toStdString() + ": " + text.toStdString();
        if (t.accepted) {
            EXPECT_TRUE(read) << trial << "\nrefused: " << error.toStdString();
        } else {
            EXPECT_FALSE(read) << trial << "\nwas accepted";
            EXPECT_TRUE(read || error.contains(shown(t.at))) << trial << "\nthe refusal does not name the key: "
                                                             << error.toStdString();
        }
    }
}
