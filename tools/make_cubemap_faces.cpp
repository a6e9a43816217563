// Renders the six faces of the environment cube map: a deep blue sky with
// white clouds over a blue-and-white checkerboard floor reaching to the
// horizon, the sun low over the horizon on the +x side.
//
// Every texel is shaded from its direction alone, so texels on either side of
// a cube edge see nearly the same directions and the faces join without
// seams. The texel-to-direction mapping is OpenGL's cube-map convention with
// the first image row at t = 0 (the program uploads the rows unflipped).
//
// Usage: make_cubemap_faces <output directory>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

struct Vec3
{
    double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalized(Vec3 a) { return (1.0 / std::sqrt(dot(a, a))) * a; }
Vec3 mix(Vec3 a, Vec3 b, double f) { return a + f * (b - a); }

double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
double smoothstep(double e0, double e1, double x)
{
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

const int faceSize = 512;
// Sub-samples per texel along each axis.
const int supersampling = 4;

// Floor plane below the eye, cloud layer above it, both in eye heights.
const double floorDepth = 1.0;
const double cloudHeight = 1.5;
const double checkSize = 0.35;
// Distances at which the haze has swallowed 63 % of the floor and clouds.
const double floorFog = 18.0;
const double cloudFog = 14.0;

const Vec3 zenithBlue = {0.06, 0.20, 0.52};
const Vec3 horizonBlue = {0.45, 0.62, 0.86};
const Vec3 haze = {0.78, 0.84, 0.92};
const Vec3 checkBlue = {0.10, 0.28, 0.68};
const Vec3 checkWhite = {0.93, 0.95, 0.98};
const Vec3 cloudWhite = {0.98, 0.98, 0.99};
const Vec3 cloudShade = {0.72, 0.76, 0.84};
const Vec3 sunColour = {1.0, 0.93, 0.78};
const Vec3 sunDirection = normalized({1.0, 0.10, 0.0});

// Hash of a lattice point to [0, 1).
double latticeValue(int ix, int iy)
{
    std::uint32_t h = std::uint32_t(ix) * 0x8da6b343u ^ std::uint32_t(iy) * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h & 0xffffffu) / double(0x1000000u);
}

// Value noise with quintic fade: continuous with continuous slope.
double valueNoise(double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const double u = x - fx, v = y - fy;
    const double su = u * u * u * (u * (u * 6.0 - 15.0) + 10.0);
    const double sv = v * v * v * (v * (v * 6.0 - 15.0) + 10.0);
    const double a = latticeValue(ix, iy), b = latticeValue(ix + 1, iy);
    const double c = latticeValue(ix, iy + 1), d = latticeValue(ix + 1, iy + 1);
    return a + (b - a) * su + (c - a) * sv + (a - b - c + d) * su * sv;
}

// Fractal sum of octaves; an octave whose features are smaller than the
// footprint fades to its mean (0.5) so that distant clouds do not alias.
double fbm(double x, double y, double footprint)
{
    double sum = 0.0, amplitude = 0.5, frequency = 1.0, weight = 0.0;
    for (int octave = 0; octave < 6; ++octave) {
        const double detail = 1.0 - smoothstep(0.25, 1.0, footprint * frequency);
        const double n = 0.5 + (valueNoise(x * frequency + 17.3 * octave, y * frequency - 9.1 * octave) - 0.5) * detail;
        sum += amplitude * n;
        weight += amplitude;
        amplitude *= 0.5;
        frequency *= 2.03;
    }
    return sum / weight;
}

// Square wave of period 2 (+1 on even cells, -1 on odd ones) averaged over a
// box of width w around p; it fades to 0 as the box covers many cells.
double filteredSquareWave(double p, double w)
{
    // Integral of the square wave (+1/-1, period 2) from 0 to x.
    auto integral = [](double x) {
        const double f = x / 2.0 - std::floor(x / 2.0);
        return 2.0 * (f < 0.5 ? f : 1.0 - f);
    };
    if (w < 1e-9)
        return (std::fmod(std::floor(p), 2.0) == 0.0) ? 1.0 : -1.0;
    return (integral(p + 0.5 * w) - integral(p - 0.5 * w)) / w;
}

// Box-filtered checkerboard: 0 on blue, 1 on white, in between where the
// footprint (wx by wz checks) straddles several checks.
double checker(double x, double z, double wx, double wz)
{
    const double sx = filteredSquareWave(x, wx);
    const double sz = filteredSquareWave(z, wz);
    return 0.5 + 0.5 * sx * sz;
}

Vec3 sunGlare(Vec3 d)
{
    const double c = std::max(0.0, dot(d, sunDirection));
    const double glare = 0.25 * std::pow(c, 6.0) + 0.45 * std::pow(c, 60.0) + 0.9 * std::pow(c, 800.0);
    const double disc = smoothstep(0.99965, 0.99985, c);
    return (glare + disc) * sunColour;
}

Vec3 skyColour(Vec3 d, double footprint)
{
    const double up = std::max(0.0, d.y);
    Vec3 colour = mix(horizonBlue, zenithBlue, std::pow(up, 0.55));

    if (up > 1e-6) {
        // Clouds on a flat layer above the eye, thinning into the haze.
        const double distance = cloudHeight / up;
        const double cx = d.x * distance * 0.55, cz = d.z * distance * 0.55;
        const double n = fbm(cx, cz, footprint * distance * 0.55 / up);
        const double coverage = smoothstep(0.46, 0.70, n);
        const double shading = smoothstep(0.50, 0.80, fbm(cx + 0.35, cz + 0.1, footprint * distance * 0.55 / up));
        const Vec3 cloud = mix(cloudShade, cloudWhite, 0.35 + 0.65 * (1.0 - shading));
        colour = mix(colour, cloud, coverage * std::exp(-distance / cloudFog));
    }
    // Haze along the horizon, where the sky meets the fogged floor.
    colour = mix(haze, colour, smoothstep(0.0, 0.22, up));
    return colour + sunGlare(d);
}

Vec3 floorColour(Vec3 d, Vec3 dS, Vec3 dT)
{
    const double distance = floorDepth / -d.y;
    const double x = d.x * distance / checkSize, z = d.z * distance / checkSize;

    // Footprint of the sample on the floor, from its neighbours in s and t.
    double wx = 1e6, wz = 1e6;
    if (dS.y < -1e-9 && dT.y < -1e-9) {
        const double xs = dS.x * floorDepth / -dS.y / checkSize, zs = dS.z * floorDepth / -dS.y / checkSize;
        const double xt = dT.x * floorDepth / -dT.y / checkSize, zt = dT.z * floorDepth / -dT.y / checkSize;
        wx = std::max(std::abs(xs - x), std::abs(xt - x));
        wz = std::max(std::abs(zs - z), std::abs(zt - z));
    }
    Vec3 colour = mix(checkBlue, checkWhite, checker(x, z, wx, wz));
    // Sunlight brightens the floor a little; distance fog takes it to haze.
    colour = (0.9 + 0.1 * std::max(0.0, -dot(d, sunDirection))) * colour;
    const double fog = 1.0 - std::exp(-distance / floorFog);
    return mix(colour, haze, fog) + fog * sunGlare(Vec3{d.x, 0.0, d.z});
}

// Direction of face coordinates (s, t) in [0, 1] for each face in the order
// XN, XP, YN, YP, ZN, ZP: ma is the major axis, sc = 2s - 1, tc = 2t - 1.
Vec3 faceDirection(int face, double s, double t)
{
    const double sc = 2.0 * s - 1.0, tc = 2.0 * t - 1.0;
    switch (face) {
    case 0: return {-1.0, -tc, sc};  // -x: sc = +z, tc = -y
    case 1: return {1.0, -tc, -sc};  // +x: sc = -z, tc = -y
    case 2: return {sc, -1.0, -tc};  // -y: sc = +x, tc = -z
    case 3: return {sc, 1.0, tc};    // +y: sc = +x, tc = +z
    case 4: return {-sc, -tc, -1.0}; // -z: sc = -x, tc = -y
    default: return {sc, -tc, 1.0};  // +z: sc = +x, tc = -y
    }
}

Vec3 shade(int face, double s, double t, double step)
{
    const Vec3 raw = faceDirection(face, s, t);
    const Vec3 d = normalized(raw);
    // Angular size of the sample: its step on the face over its distance.
    const double footprint = 2.0 * step / std::sqrt(dot(raw, raw));
    if (d.y >= 0.0)
        return skyColour(d, footprint);
    const Vec3 dS = normalized(faceDirection(face, s + step, t));
    const Vec3 dT = normalized(faceDirection(face, s, t + step));
    return floorColour(d, dS, dT);
}

QImage renderFace(int face)
{
    QImage image(faceSize, faceSize, QImage::Format_RGB888);
    const double step = 1.0 / (faceSize * supersampling);
#pragma omp parallel for schedule(dynamic, 8)
    for (int row = 0; row < faceSize; ++row) {
        uchar* line = image.scanLine(row);
        for (int column = 0; column < faceSize; ++column) {
            Vec3 sum = {0.0, 0.0, 0.0};
            for (int j = 0; j < supersampling; ++j) {
                for (int i = 0; i < supersampling; ++i) {
                    const double s = (column + (i + 0.5) / supersampling) / faceSize;
                    const double t = (row + (j + 0.5) / supersampling) / faceSize;
                    sum = sum + shade(face, s, t, step);
                }
            }
            const Vec3 c = (1.0 / (supersampling * supersampling)) * sum;
            line[3 * column + 0] = uchar(std::lround(255.0 * clamp01(c.x)));
            line[3 * column + 1] = uchar(std::lround(255.0 * clamp01(c.y)));
            line[3 * column + 2] = uchar(std::lround(255.0 * clamp01(c.z)));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const char* names[6] = {"XN.png", "XP.png", "YN.png", "YP.png", "ZN.png", "ZP.png"};
    for (int face = 0; face < 6; ++face) {
        const QString path = directory.filePath(QString::fromLatin1(names[face]));
        if (!renderFace(face).save(path, "PNG")) {
            std::fprintf(stderr, "make_cubemap_faces: could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
