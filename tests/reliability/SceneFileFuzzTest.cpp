#include "ReliabilitySupport.h"

#include "scene/Simulation.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include <random>

// Random mutations of valid scene files through the loader: every one is
// either read or refused with one line that names the file, and what is
// read builds a scene that steps. LUMEQ_SCENE_FUZZ_CASES sets the number of
// mutations (`make soak` runs many more), LUMEQ_SOAK_SEED the seed.

namespace {

std::vector<QByteArray> seedFiles()
{
    std::vector<QByteArray> files;
    for (const char* name : { "sphere", "cube", "cylinder", "sphere-high-resolution" }) {
        QFile file(QStringLiteral(":/Scenes/%1.json").arg(QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly))
            files.push_back(file.readAll());
    }
    files.push_back(R"({
    "name": "Everything",
    "container": { "shape": "cylinder", "scale": [1.2, 1, 0.9], "rotation": [0, 10, 5], "position": [0, 0.05, 0] },
    "obstacles": [
        { "shape": "sphere", "scale": 0.25, "position": [0.2, -0.2, 0] },
        { "shape": "cube", "scale": [0.1, 0.6, 0.1], "rotation": [15, 0, 0], "position": [-0.2, 0, 0] }
    ],
    "fluid": { "particles": 900, "boxes": [ { "min": [-0.4, -0.5, -0.3], "max": [0.3, 0, 0.3] } ], "seed": 4 },
    "physics": { "viscosity": 25, "stiffness": 4000, "surfaceTension": 0.2, "restDensity": 1000,
                 "gravity": [0, -9.81, 0.5], "smoothingLength": 0.1, "gridCells": [18, 16, 14],
                 "surfaceCells": 24, "longestStep": 0.008 },
    "camera": { "distance": 2.5, "elevation": 30, "azimuth": -40 }
})");
    files.push_back(R"({
    "name": "On a lattice",
    "container": { "shape": "cube", "scale": [1.6, 0.6, 0.6] },
    "obstacles": [ { "shape": "cylinder", "scale": [0.1, 0.6, 0.1], "position": [0.3, 0, 0] } ],
    "fluid": { "particles": 1000, "volume": 0.016, "arrangement": "lattice",
               "boxes": [ { "min": [-0.8, -0.3, -0.3], "max": [-0.6, 0.1, -0.1] } ] },
    "physics": { "solver": "dfsph", "densityTolerance": 0.05, "divergenceTolerance": 0.5,
                 "maxDensityIterations": 50, "maxDivergenceIterations": 20, "cfl": 0.4 }
})");
    return files;
}

const char* const tokens[] = { "{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "-1", "0", "1e308",
                               "-1e308", "1e-308", "2.5", "\"mesh\"", "\"file\"", "\"sphere\"", "99999999",
                               "\"fill\"", "\"boxes\"", "[0, 0, 0]", "{}", "[]", "\"\\u0000\"", "1e39", "-0" };

// Numbers at and beyond the edges of what a scene file allows.
const char* const numbers[] = { "0", "-1", "1e308", "1e-30", "2.5", "1e39", "100000", "0.5", "-0", "1024", "3e38",
                                "1e-6", "10000001", "45.1", "89", "-90", "1e7", "7e-45", "0.3", "12", "1", "0.2",
                                "1500" };

// Half the mutants keep their JSON whole and change one number, so that
// the checks of values and of the scene's sizes get their share.
QByteArray swapNumber(QByteArray text, std::mt19937& random)
{
    static const QRegularExpression number(QStringLiteral("-?[0-9][0-9.eE+-]*"));
    const QString source = QString::fromUtf8(text);
    std::vector<QRegularExpressionMatch> found;
    for (auto it = number.globalMatch(source); it.hasNext();)
        found.push_back(it.next());
    if (found.empty())
        return text;
    const QRegularExpressionMatch& pick = found[random() % found.size()];
    return source.left(pick.capturedStart()).toUtf8() + numbers[random() % (sizeof(numbers) / sizeof(numbers[0]))]
        + source.mid(pick.capturedEnd()).toUtf8();
}

QByteArray mutate(QByteArray text, std::mt19937& random)
{
    if (random() % 2 == 0)
        return swapNumber(text, random);
    const int edits = 1 + int(random() % 3);
    for (int e = 0; e < edits && !text.isEmpty(); ++e) {
        const int at = int(random() % unsigned(text.size()));
        const int span = 1 + int(random() % 12);
        switch (random() % 5) {
        case 0: // a byte flipped
            text[at] = char(text[at] ^ char(1 << (random() % 8)));
            break;
        case 1: // a piece cut out
            text.remove(at, span);
            break;
        case 2: // a piece doubled
            text.insert(at, text.mid(at, span));
            break;
        case 3: // a token dropped in
            text.insert(at, tokens[random() % (sizeof(tokens) / sizeof(tokens[0]))]);
            break;
        default: { // a number swapped for another
            const int digit = text.indexOf(QByteArray("0123456789").at(int(random() % 10)), at);
            if (digit >= 0)
                text.replace(digit, 1, tokens[10 + random() % 10]);
            break;
        }
        }
    }
    return text;
}

} // namespace

TEST(SceneFileFuzz, MutatedFilesAreReadOrRefusedWithOneLineAndWhatIsReadSteps)
{
    const unsigned seed = unsigned(environmentNumber("LUMEQ_SOAK_SEED", 1));
    const int cases = environmentNumber("LUMEQ_SCENE_FUZZ_CASES", 300);
    std::printf("[ fuzz     ] %d mutated scene files, seed %u (replay: LUMEQ_SOAK_SEED=%u)\n", cases, seed, seed);
    std::fflush(stdout);
    const std::vector<QByteArray> files = seedFiles();
    ASSERT_EQ(files.size(), 6u);
    std::mt19937 random(seed);
    int read = 0, built = 0;
    for (int n = 0; n < cases; ++n) {
        const QByteArray text = mutate(files[size_t(random() % files.size())], random);
        ScenePreset preset;
        QString error;
        const QString path = QStringLiteral("mutant.json");
        if (!SceneFile::parse(text, path, preset, error)) {
            ASSERT_TRUE(error.startsWith(path + QLatin1Char(':'))) << "case " << n << ": " << error.toStdString();
            ASSERT_FALSE(error.contains(QLatin1Char('\n'))) << "case " << n << ": " << error.toStdString();
            continue;
        }
        ++read;
        ASSERT_GE(preset.particleCount, 1) << "case " << n;
        ASSERT_LE(preset.physics.maxTimeStep, preset.longestStableStep()) << "case " << n;
        ASSERT_GT(preset.fluidVolume, 0.0f) << "case " << n;
        // Build and step what stays small enough for a test.
        double cells = 1.0;
        for (int a = 0; a < 3; ++a)
            cells *= double(preset.physics.gridCells[size_t(a)]) * double(preset.physics.surfaceCells[size_t(a)]);
        if (preset.particleCount > 20000 || cells > 1e9)
            continue;
        const std::unique_ptr<Simulation> scene = preset.createSimulation();
        SPH& fluid = scene->fluid();
        ASSERT_EQ(fluid.particleStore().count(), preset.particleCount) << "case " << n;
        for (int s = 0; s < 2; ++s)
            fluid.step(fluid.maxTimeStep());
        // A finite liquid keeps its grid; a stopped one says when it stopped.
        if (fluid.isFinite())
            ASSERT_EQ(gridMismatch(fluid), std::string()) << "case " << n;
        else
            ASSERT_GE(fluid.failedStep(), 1) << "case " << n;
        ++built;
    }
    std::printf("[ fuzz     ] %d read, %d built and stepped\n", read, built);
    // Mutations must sometimes leave a usable file, or the test shows nothing.
    EXPECT_GT(read, 0);
}
