#version 120

// One corner of the square that stands in for a particle's sphere. The
// square lies in the plane through the centre square to the line of sight,
// and is just large enough to hold the sphere's tangent cone there, so it
// covers the sphere's outline wherever perspective puts it.

struct Camera
{
    vec3 position;
};

uniform mat4 viewProjectionMatrix;
uniform Camera camera;

attribute vec4 sphere; // world-space centre, and radius
attribute vec2 corner; // (-1, -1) ... (1, 1)

varying vec3 vQuadPoint;
varying vec3 vCentre;
varying float vRadius;

void main()
{
    vCentre = sphere.xyz;
    vRadius = sphere.w;
    vec3 axis = sphere.xyz - camera.position;
    float d2 = dot(axis, axis);
    float r2 = sphere.w * sphere.w;
    if (d2 <= r2) {
        // The eye is inside the sphere: nothing sensible to draw. Every
        // corner goes to one point beyond the far plane.
        vQuadPoint = sphere.xyz;
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        return;
    }

    // Two unit vectors square to the line of sight and to each other
    // (Duff et al., "Building an orthonormal basis, revisited").
    vec3 w = axis / sqrt(d2);
    float s = w.z >= 0.0 ? 1.0 : -1.0;
    float a = -1.0 / (s + w.z);
    float b = w.x * w.y * a;
    vec3 u = vec3(1.0 + s * w.x * w.x * a, s * b, -s * w.x);
    vec3 v = vec3(b, s + w.y * w.y * a, -w.y);

    // The tangent cone's radius at the centre's distance d: r d / sqrt(d^2 - r^2).
    float halfSize = sphere.w * sqrt(d2 / (d2 - r2));
    vQuadPoint = sphere.xyz + halfSize * (corner.x * u + corner.y * v);
    gl_Position = viewProjectionMatrix * vec4(vQuadPoint, 1.0);
}
