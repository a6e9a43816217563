#version 120

// One corner of the square that stands in for a particle's sphere. The
// square lies in the plane through the centre square to the line of sight,
// and is just large enough to hold the sphere's tangent cone there: the
// circle inscribed in it is the sphere's outline, wherever perspective puts
// it.

struct Camera
{
    vec3 position;
};

uniform mat4 viewProjectionMatrix;
uniform Camera camera;

attribute vec4 sphere; // world-space centre, and radius
attribute vec2 corner; // (-1, -1) ... (1, 1)

varying vec3 vCorner;     // the corner, and half the eye's clip z
varying vec3 vRay;        // from the eye to this point of the square
varying vec3 vFromCentre; // from the centre to the eye
varying vec4 vShape;      // d^2, d r, s^2 and 1 / r

void main()
{
    vec3 axis = sphere.xyz - camera.position;
    float d2 = dot(axis, axis);
    float r = sphere.w;
    if (d2 <= r * r) {
        // The eye is inside the sphere: nothing sensible to draw. Every
        // corner goes to one point beyond the far plane.
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        return;
    }

    // Two unit vectors square to the line of sight and to each other
    // (Duff et al., "Building an orthonormal basis, revisited").
    float d = sqrt(d2);
    vec3 w = axis / d;
    float sign = w.z >= 0.0 ? 1.0 : -1.0;
    float a = -1.0 / (sign + w.z);
    float b = w.x * w.y * a;
    vec3 u = vec3(1.0 + sign * w.x * w.x * a, sign * b, -sign * w.x);
    vec3 v = vec3(b, sign + w.y * w.y * a, -w.y);

    // The tangent cone's radius at the centre's distance: s = r d / sqrt(d^2 - r^2).
    float s2 = r * r * d2 / (d2 - r * r);
    vec3 point = sphere.xyz + sqrt(s2) * (corner.x * u + corner.y * v);

    vCorner = vec3(corner, 0.5 * (viewProjectionMatrix * vec4(camera.position, 1.0)).z);
    vRay = point - camera.position;
    vFromCentre = -axis;
    vShape = vec4(d2, d * r, s2, 1.0 / r);
    gl_Position = viewProjectionMatrix * vec4(point, 1.0);
}
