/*
 * Checks how a scene file's "show" key sets the look a container starts with, and how wrong uses
 * of it are reported. Scenes are parsed from one-line texts under the name show.json, so an
 * error's line is 1 and its column can be found by searching the text. Presets are filled with a
 * telltale value beforehand, which shows whether the parser replaced a field or left it alone.
 */
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

bool parse(const QByteArray& text, ScenePreset& preset, QString& error)
{
    return SceneFile::parse(text, QStringLiteral("show.json"), preset, error);
}

// The one-line text's 1-based column of the first occurrence of `at`.
int columnOf(const char* text, const char* at)
{
    // A text that lacks `at` gives column 0, as indexOf returns -1. Columns are counted in bytes,
    // which equal characters in these ASCII texts.
    return int(QByteArray(text).indexOf(at)) + 1;
}

} // namespace

TEST(ContainerShow, EachWordStartsTheContainerInItsLook)
{
    const struct
    {
        const char* container;
        ScenePreset::ContainerLook look;
    } cases[] = {
        { R"({ "shape": "cube" })", ScenePreset::ContainerLook::Hidden },
        { R"({ "shape": "cube", "show": "hidden" })", ScenePreset::ContainerLook::Hidden },
        { R"({ "shape": "sphere", "show": "wireframe" })", ScenePreset::ContainerLook::Wireframe },
        { R"({ "show": "glass", "shape": "cylinder", "scale": 1.5 })", ScenePreset::ContainerLook::Glass },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        ScenePreset preset;
        // Starting from Glass makes the case without "show" meaningful: Hidden must come from the
        // parser, not from what the preset held before.
        preset.containerLook = ScenePreset::ContainerLook::Glass;
        QString error;
        ASSERT_TRUE(parse(QByteArray(R"({ "container": )") + cases[n].container + " }", preset, error))
            << "case " << n << ": " << error.toStdString();
        EXPECT_EQ(preset.containerLook, cases[n].look) << "case " << n;
    }
    // The built-in scenes start with the container hidden, as they always did.
    for (const ScenePreset& builtIn : ScenePreset::all())
        EXPECT_EQ(builtIn.containerLook, ScenePreset::ContainerLook::Hidden) << builtIn.label.toStdString();
}

TEST(ContainerShow, OnlyTheThreeWordsAndOnlyOnTheContainer)
{
    // Each file, what its one line says, and where it points.
    const struct
    {
        const char* text;
        const char* says;
        // The first occurrence counts, so `at` must not appear earlier in the text. A bad value is
        // pointed at itself, a misplaced or unknown key at the key.
        const char* at;
    } cases[] = {
        { R"({ "container": { "shape": "cube", "show": "solid" } })",
          "container.show: must be \"hidden\", \"wireframe\" or \"glass\"", "\"solid\"" },
        { R"({ "container": { "shape": "cube", "show": true } })", "container.show: must be \"hidden\"", "true" },
        { R"({ "container": { "shape": "cube", "show": "Glass" } })", "container.show: must be \"hidden\"",
          "\"Glass\"" },
        { R"({ "container": { "shape": "cube" }, "obstacles": [ { "shape": "sphere", "scale": 0.2, "show": "glass" } ] })",
          "obstacles[0].show: only the container has a \"show\"; obstacles are always drawn", "\"show\"" },
        { R"({ "container": { "shape": "cube" }, "obstacles": [ { "shape": "sphere", "scael": 0.2 } ] })",
          "(the keys here: shape, file, fit, scale, rotation, position)", "\"scael\"" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        ScenePreset preset;
        // A failed parse must leave the caller's preset as it was; the label stands in for the
        // whole preset.
        preset.label = QStringLiteral("untouched");
        QString error;
        EXPECT_FALSE(parse(QByteArray(cases[n].text), preset, error)) << "case " << n;
        EXPECT_EQ(preset.label, QStringLiteral("untouched")) << "case " << n;
        // In the first case "solid" with its quotes starts at column 43, so the error must begin
        // with "show.json:1:43: ".
        EXPECT_TRUE(error.startsWith(QStringLiteral("show.json:1:%1: ").arg(columnOf(cases[n].text, cases[n].at))))
            << "case " << n << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(cases[n].says))) << "case " << n << ": " << error.toStdString();
    }
    // An obstacle knows every key of a shape but the container's look.
    QStringList shapeKeys = SceneFile::knownKeys(QStringLiteral("container"));
    // removeOne is true only if the container really knows "show". The lists are then compared in
    // order, so the remaining keys must also come in the same sequence.
    EXPECT_TRUE(shapeKeys.removeOne(QStringLiteral("show")));
    EXPECT_EQ(SceneFile::knownKeys(QStringLiteral("obstacles")), shapeKeys);
}

TEST(ContainerShow, MeshOpenedOnItsOwnStartsHidden)
{
    ScenePreset preset;
    // A mesh file has no "show" key to read, so opening it has to reset this look by itself.
    preset.containerLook = ScenePreset::ContainerLook::Glass;
    QString error;
    ASSERT_TRUE(SceneFile::open(QStringLiteral(LUMEQ_SOURCE_DIR "/examples/bowl.stl"), preset, error))
        << error.toStdString();
    EXPECT_EQ(preset.containerLook, ScenePreset::ContainerLook::Hidden);
}
