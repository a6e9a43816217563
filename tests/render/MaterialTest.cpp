/*
 * Checks that each way of constructing a Material, from nothing, a colour or a refractive index,
 * sets the cubemap flag, the diffuse colour and the index together, and that assignment carries
 * all three over.
 */
#include "render/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct MaterialCase
{
    const char* name;
    Material material;
    bool isUsingCubemap;
    QColor diffuse; // invalid when the form takes no colour
    float refractiveIndex;
};

} // namespace

TEST(Material, EachConstructorSetsItsThreeFields)
{
    const QColor grey(128, 128, 128, 255);
    const QColor translucentRed(200, 10, 20, 40);
    // An unset colour still turns the cubemap off, which sets it apart from the default
    // constructor. The index 0.5 must come back unclamped.
    const MaterialCase cases[] = {
        {"sky box", Material(), true, QColor(), 1.0f},
        {"grey diffuse", Material(grey), false, grey, 1.0f},
        {"translucent diffuse", Material(translucentRed), false, translucentRed, 1.0f},
        {"unset colour given", Material(QColor()), false, QColor(), 1.0f},
        {"water", Material(1.33f), false, QColor(), 1.33f},
        {"index one", Material(1.0f), false, QColor(), 1.0f},
        {"index below one", Material(0.5f), false, QColor(), 0.5f},
    };
    for (const MaterialCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.material.isUsingCubemap(), c.isUsingCubemap);
        EXPECT_EQ(c.material.diffuse().isValid(), c.diffuse.isValid());
        // An unset QColor reports the rgba of opaque black, so validity is compared first and
        // rgba, alpha included, only for set colours.
        if (c.diffuse.isValid()) {
            EXPECT_EQ(c.material.diffuse().rgba(), c.diffuse.rgba());
        }
        EXPECT_EQ(c.material.refractiveIndex(), c.refractiveIndex);
    }
}

// Kept out of the table above because NaN compares unequal to itself, so EXPECT_EQ would fail even
// on a correct value.
TEST(Material, NanIndexIsKeptAsGiven)
{
    const Material material(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(material.refractiveIndex()));
    EXPECT_FALSE(material.isUsingCubemap());
    EXPECT_FALSE(material.diffuse().isValid());
}

// Each assignment starts from values the new material must overwrite: first the valid grey, then
// the index 1.33 and the cleared flag.
TEST(Material, AssignmentReplacesEveryField)
{
    Material material(QColor(128, 128, 128, 255));
    material = Material(1.33f);
    EXPECT_FALSE(material.isUsingCubemap());
    EXPECT_FALSE(material.diffuse().isValid());
    EXPECT_EQ(material.refractiveIndex(), 1.33f);

    material = Material();
    EXPECT_TRUE(material.isUsingCubemap());
    EXPECT_FALSE(material.diffuse().isValid());
    EXPECT_EQ(material.refractiveIndex(), 1.0f);
}
