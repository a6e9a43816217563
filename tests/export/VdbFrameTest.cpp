// OpenVDB before Qt: TBB, below it, names a function emit, which Qt's
// headers define as a macro.
#include <openvdb/openvdb.h>
#include <openvdb/io/File.h>
#include <openvdb/points/PointDataGrid.h>

#include "surface/FluidSurface.h"
#include "ExportTestSupport.h"
#include "export/LiquidVdbWriter.h"
#include "export/ParticleVdbWriter.h"
#include "export/RawDensity.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <set>
#include <ostream>
#include <tuple>

// One frame's .vdb files, read back by the readers users have: the liquid
// with Debian's pyopenvdb (read_vdb.py), the points with the OpenVDB
// library that Houdini and Blender read them with (pyopenvdb reads no
// points). Compared with the same frame in memory.

using namespace exporttest;

namespace {

// One row of the parameter table. The scene string must match a preset's name, or SetUp stops the
// case at its null check.
struct VdbCase
{
    const char* scene;
    int steps;
    float tilt; // degrees about z
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// VdbCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const VdbCase& c, std::ostream* os)
{
    *os << c.scene << " steps=" << c.steps << " tilt=" << c.tilt;
}

using Voxel = std::tuple<int, int, int>;

struct FogVoxel
{
    qint32 i, j, k;
    float value;
};

// The voxel centre as the writer places it, in the fluid's own frame.
QVector3D voxelCentre(int i, int j, int k, double voxel, const QMatrix4x4& toFluid)
{
    // Index times voxel size is worked out in double and rounded to float once per axis. The fog
    // values are compared exactly, so rounding at another point, such as a float voxel size, could
    // shift the centre and make equal fields look different.
    return toFluid.map(QVector3D(float(double(i) * voxel), float(double(j) * voxel), float(double(k) * voxel)));
}

} // namespace

// Runs one scene to the state that both tests export, then leaves the simulation alive so that the
// files can be compared with it.
class VdbFrame : public ::testing::TestWithParam<VdbCase>
{
protected:
    // The order matters: the frame is tilted first, the fluid is stepped next, and the surface is
    // rebuilt last. An assertion that fails here is fatal, so the test body does not run on null
    // pointers.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        const VdbCase& c = GetParam();
        scenes = windowScenes();
        const ScenePreset* preset = ScenePreset::find(QString::fromLatin1(c.scene));
        ASSERT_NE(preset, nullptr);
        // The preset's distance from the first one in ScenePreset::all() serves as the index into
        // scenes, so windowScenes() has to return its scenes in the order of the presets.
        scene = scenes[size_t(preset - &ScenePreset::all()[0])].get();
        fluid = &scene->fluid();
        // With a tilt, an exporter that mixed up fluid and world coordinates would put its voxels
        // and points in visibly wrong places.
        fluid->frame().rotate(c.tilt, 0.0f, 0.0f, 1.0f);
        for (int s = 0; s < c.steps; ++s)
            fluid->step(fluid->maxTimeStep());
        // The surface must be rebuilt after the last step, as the comparisons set its field
        // against the particles as they are now. The vertex check keeps an empty surface from
        // passing with nothing compared.
        scene->surface().update();
        ASSERT_GT(scene->surface().polygonizer().vertexCount(), 0);
    }

    QString path(const char* name) const { return temporary.filePath(QString::fromLatin1(name)); }

    QTemporaryDir temporary;
    // Owns the simulations. The two raw pointers below point into it and are valid only as long as
    // it is.
    std::vector<std::unique_ptr<Simulation>> scenes;
    Simulation* scene = nullptr;
    SPH* fluid = nullptr;
};

// Checks the liquid file in two ways: the Python script judges the level set against the mesh
// vertices, then hands back the fog voxels, which are compared here with the field in memory, both
// in value and in which voxels are active.
TEST_P(VdbFrame, LevelSetMeetsTheSurfaceAndFogIsTheFieldInMemory)
{
    const double time = 0.375;
    LiquidVdbWriter writer;
    ASSERT_TRUE(writer.write(path("liquid.vdb"), *fluid, scene->surface().polygonizer(), time)) << writer.errorText().toStdString();

    const QMatrix4x4& frame = fluid->worldMatrix();
    const SurfacePolygonizer& surface = scene->surface().polygonizer();
    std::vector<float> vertices;
    for (int v = 0; v < surface.vertexCount(); ++v) {
        // The mesh is kept in the fluid's frame while the file is in world space, so each vertex
        // is moved to world space before the script sees it.
        const QVector3D p = frame.map(surface.vertices()[v]);
        vertices.insert(vertices.end(), { p.x(), p.y(), p.z() });
    }
    writeFloats(path("vertices.f32"), vertices);
    const QVector3D cell = surface.cellSize();
    // The shortest edge of a cell gives the script one length scale even when the cells are not
    // cubes.
    const double cellSize = double(std::min({ cell.x(), cell.y(), cell.z() }));

    // The script gets the file, the vertices, the cell size and the time, and writes the fog to
    // the last path. Seventeen significant digits carry a double through text unchanged, so the
    // time can be compared exactly. A nonzero exit status fails the test with the script's own
    // output.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral(LUMEQ_READ_VDB_SCRIPT), path("liquid.vdb"), path("vertices.f32"),
                   QString::number(cellSize, 'g', 17), QString::number(time, 'g', 17), path("fog.bin") });
    const ProgramResult result = resultOf(reader);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.status, 0) << result.out.toStdString() << result.err.toStdString();

    QFile fogFile(path("fog.bin"));
    ASSERT_TRUE(fogFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = fogFile.readAll();
    // A remainder would mean a cut-off file or another record layout, and the copy below would
    // then misread it.
    ASSERT_EQ(bytes.size() % int(sizeof(FogVoxel)), 0);
    std::vector<FogVoxel> fog(size_t(bytes.size()) / sizeof(FogVoxel));
    std::memcpy(fog.data(), bytes.constData(), size_t(bytes.size()));
    // An empty list would let the value loop pass without a single comparison.
    ASSERT_FALSE(fog.empty());

    // Every active voxel holds the surface field plus 0.7, bit for bit.
    const double voxel = LiquidVdbWriter::voxelSize(scene->surface().polygonizer());
    const QMatrix4x4 toFluid = frame.inverted();
    std::set<Voxel> active;
    int differing = 0;
    for (size_t n = 0; n < fog.size(); ++n) {
        const FogVoxel& f = fog[n];
        active.insert(Voxel(f.i, f.j, f.k));
        float value;
        QVector3D gradient;
        scene->surface().field().evaluate(voxelCentre(f.i, f.j, f.k, voxel, toFluid), value, gradient);
        // The fraction is subtracted in double and the result rounded to float once, ready for the
        // exact comparison. The counter goes up on every mismatch, but only the first five are
        // printed, so a wholly wrong grid does not flood the log.
        if (float(double(f.value) - SurfaceField::surfaceDensityFraction) != value && differing++ < 5)
            ADD_FAILURE() << "voxel (" << f.i << ", " << f.j << ", " << f.k << "): fog " << f.value
                          << ", field in memory " << value << " + 0.7";
    }
    EXPECT_EQ(differing, 0) << "of " << fog.size() << " voxels";

    // Active exactly where a particle lies within h of the voxel centre:
    // found the other way round, from each particle's neighbourhood.
    const ParticleStore& store = fluid->particleStore();
    const float hSquared = fluid->kernels().smoothingLengthSquared();
    // Rounding a particle to its nearest voxel shifts it by up to half a voxel on each axis, which
    // the margin covers. With h at 2.5 voxels, reach is 3 + 1 = 4, while a centre within h is at
    // most 3 indices away.
    const int reach = int(std::ceil(double(fluid->smoothingLength()) / voxel)) + 1;
    std::set<Voxel> touched;
    for (int p = 0; p < store.count(); ++p) {
        const QVector3D x = store[p].position;
        const QVector3D w = frame.map(x);
        const int ci = int(std::lround(double(w.x()) / voxel));
        const int cj = int(std::lround(double(w.y()) / voxel));
        const int ck = int(std::lround(double(w.z()) / voxel));
        // Neighbourhoods of nearby particles overlap, and the set keeps each voxel once.
        for (int i = ci - reach; i <= ci + reach; ++i)
            for (int j = cj - reach; j <= cj + reach; ++j)
                for (int k = ck - reach; k <= ck + reach; ++k) {
                    const QVector3D c = voxelCentre(i, j, k, voxel, toFluid);
                    const float dx = c.x() - x.x();
                    const float dy = c.y() - x.y();
                    const float dz = c.z() - x.z();
                    // The comparison is strict, so a voxel centre exactly h from a particle does
                    // not count as touched.
                    if (hSquared > dx * dx + dy * dy + dz * dz)
                        touched.insert(Voxel(i, j, k));
                }
    }
    // Comparing the sizes first puts two numbers in the failure message, where comparing the sets
    // gives only true or false.
    EXPECT_EQ(active.size(), touched.size());
    EXPECT_TRUE(active == touched) << "the fog's active voxels are not those within h of a particle";
}

// Matches the points to the particles by their id attribute, because the grid hands them out leaf
// by leaf and not in the store's order.
TEST_P(VdbFrame, PointsHoldEveryParticleWithItsAttributes)
{
    const double time = 1.5;
    ParticleVdbWriter writer;
    const QMatrix4x4& frame = fluid->worldMatrix();
    const ParticleStore& store = fluid->particleStore();
    ASSERT_TRUE(writer.write(path("particles.vdb"), store, frame, fluid->restDensity(),
                             double(fluid->smoothingLength()), time));

    // Registers OpenVDB's grid and attribute types. The file cannot be read before this, and
    // calling it again does no harm.
    openvdb::initialize();
    openvdb::io::File file(path("particles.vdb").toStdString());
    file.open();
    const openvdb::GridPtrVecPtr grids = file.getGrids();
    ASSERT_EQ(grids->size(), 1u);
    // The cast gives a null pointer if the grid is of another type, which the assertion below
    // catches.
    const openvdb::points::PointDataGrid::Ptr points =
        openvdb::GridBase::grid<openvdb::points::PointDataGrid>((*grids)[0]);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->getName(), "points");
    EXPECT_EQ(points->metaValue<double>("time"), time);
    file.close();

    using namespace openvdb::points;
    std::vector<bool> seen(size_t(store.count()), false);
    int count = 0;
    int wrong = 0;
    // Attribute arrays belong to a leaf, so the handles are made anew for each one.
    for (auto leaf = points->tree().cbeginLeaf(); leaf; ++leaf) {
        AttributeHandle<openvdb::Vec3f> position(leaf->constAttributeArray("P"));
        AttributeHandle<openvdb::Vec3f> velocity(leaf->constAttributeArray("v"));
        AttributeHandle<int32_t> id(leaf->constAttributeArray("id"));
        AttributeHandle<float> density(leaf->constAttributeArray("density"));
        AttributeHandle<float> raw(leaf->constAttributeArray("raw_density"));
        AttributeHandle<float> pressure(leaf->constAttributeArray("pressure"));
        AttributeHandle<float> volume(leaf->constAttributeArray("volume"));
        AttributeHandle<float> pscale(leaf->constAttributeArray("pscale"));
        for (auto index = leaf->beginIndexOn(); index; ++index) {
            ++count;
            const int i = id.get(*index);
            // The id comes from the file and indexes both seen and the store, so its range is
            // checked first, with assertions that end the test.
            ASSERT_GE(i, 0);
            ASSERT_LT(i, store.count());
            EXPECT_FALSE(seen[size_t(i)]) << "particle " << i << " twice";
            seen[size_t(i)] = true;
            const Particle& p = store[i];
            // P is kept relative to its voxel's centre.
            const openvdb::Vec3d world =
                points->transform().indexToWorld(position.get(*index) + index.getCoord().asVec3d());
            const QVector3D x = frame.map(p.position);
            // mapVector leaves out the frame's translation, which applies to positions but not to
            // velocities.
            const QVector3D v = frame.mapVector(p.velocity);
            // Only the position gets a tolerance, since it is put together again from a voxel
            // centre and an offset. The other attributes must be equal to the last bit.
            const bool same = std::abs(world.x() - double(x.x())) < 1e-6 && std::abs(world.y() - double(x.y())) < 1e-6
                              && std::abs(world.z() - double(x.z())) < 1e-6
                              && velocity.get(*index) == openvdb::Vec3f(v.x(), v.y(), v.z())
                              && density.get(*index) == p.density
                              && raw.get(*index) == RawDensity::fromPressure(p.pressure, fluid->restDensity())
                              && pressure.get(*index) == p.pressure && volume.get(*index) == p.volume
                              && pscale.get(*index) == ParticleStore::radiusOfVolume(p.volume);
            if (!same && wrong++ < 5)
                ADD_FAILURE() << "particle " << i << " differs from memory";
        }
    }
    // Ids in range, none seen twice and as many points as particles together prove that no
    // particle is left out.
    EXPECT_EQ(count, store.count());
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, VdbFrame,
                         ::testing::Values(VdbCase { "Sphere", 30, 20.0f }, VdbCase { "Cube", 20, 0.0f },
                                           VdbCase { "Cylinder", 40, -15.0f },
                                           VdbCase { "Sphere - High resolution", 5, 10.0f }));
