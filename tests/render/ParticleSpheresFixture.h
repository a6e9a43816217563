#ifndef LUMEQ_PARTICLESPHERESFIXTURE_H
#define LUMEQ_PARTICLESPHERESFIXTURE_H

#include "fluid/ParticleStore.h"
#include "render/CubeMap.h"
#include "render/Material.h"
#include "render/ParticleRenderer.h"
#include "render/ShaderProgram.h"
#include "tests/render/SphereViewSupport.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QColor>

#include <vector>

// A window with the meshes' program bound and the bundled environment, as
// the view has them, and a fresh particle renderer per test.
class ParticleSpheres : public ::testing::Test
{
protected:
    static constexpr int width = 120;
    static constexpr int height = 80;

    static void SetUpTestSuite()
    {
        context = new GLTestContext(width, height);
        context->makeCurrent();
        environment = new CubeMap(QStringLiteral(":/Images/Checker/"));
        environment->create();
    }
    static void TearDownTestSuite()
    {
        delete environment;
        environment = nullptr;
        delete context;
        context = nullptr;
    }

    void SetUp() override
    {
        context->makeCurrent();
        glEnable(GL_DEPTH_TEST);
        meshes.build();
        ASSERT_TRUE(meshes.isLinked());
        meshes.bind();
        environment->bind();
        clear();
        clearColour = readFrame(1, 1)[0];
    }

    // A colour no grey shade and no refraction of the sky can make.
    void clear()
    {
        glClearColor(0.1f, 0.9f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Draws spheres, given in the fluid's frame, as particles into the
    // present frame.
    void drawSpheres(const SphereView& view, const std::vector<Sphere>& spheres, const Material& material,
                     const QMatrix4x4& world = QMatrix4x4())
    {
        ParticleStore store(int(spheres.size()));
        placeParticles(store, spheres);
        meshes.setCamera(view.camera);
        renderer.draw(store, world, material, &meshes);
    }

    // A fresh frame of just the spheres.
    std::vector<QRgb> frameOfSpheres(const SphereView& view, const std::vector<Sphere>& spheres,
                                     const Material& material = Material(QColor(128, 128, 128)),
                                     const QMatrix4x4& world = QMatrix4x4())
    {
        clear();
        drawSpheres(view, spheres, material, world);
        return readFrame(width, height);
    }

    static inline GLTestContext* context = nullptr;
    static inline CubeMap* environment = nullptr;
    ShaderProgram meshes;
    ParticleRenderer renderer;
    QRgb clearColour = 0;
};

#endif
