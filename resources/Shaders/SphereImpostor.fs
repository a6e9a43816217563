#version 120

// The sphere seen through one pixel of its square: the exact hit point,
// normal and depth, shaded as every other surface is.

struct Camera
{
    vec3 position;
};

uniform Camera camera;

varying vec3 vCorner;
varying vec3 vRay;
varying vec3 vFromCentre;
varying vec4 vShape;

// Shading.fs
vec4 shade(vec3 position, vec3 N, vec3 eyeDirection);

void main()
{
    // Solve |vFromCentre + t vRay|^2 = r^2; the ray meets the square at
    // t = 1. In the square's frame this is
    //   a t^2 - 2 d^2 t + d^2 - r^2 = 0,  a = s^2 rho^2 + d^2,
    // rho the distance from the square's middle in corner units. Its
    // discriminant is d^2 r^2 (1 - rho^2): the ray meets the sphere where
    // rho <= 1, at t = (d^2 -+ d r sqrt(1 - rho^2)) / a.
    float rho2 = dot(vCorner.xy, vCorner.xy);
    if (rho2 > 1.0)
        discard;
    float dr = vShape.y * sqrt(1.0 - rho2);
    float a = vShape.z * rho2 + vShape.x;
    float t = (vShape.x - dr) / a;

    // The eye projects to clip w = 0, so along the ray clip z and w are
    // (1 - t) z_eye + t z and t w of the square's point: the window depth
    // is the square's plus (z_eye / 2) (1/t - 1) / w.
    float depth = gl_FragCoord.z + vCorner.z * gl_FragCoord.w * (1.0 / t - 1.0);
    if (depth < 0.0) {
        // The near plane cuts the front away: the inside of the far side
        // shows, as on a clipped mesh.
        t = (vShape.x + dr) / a;
        depth = gl_FragCoord.z + vCorner.z * gl_FragCoord.w * (1.0 / t - 1.0);
        if (depth < 0.0)
            discard;
    }
    gl_FragDepth = depth;

    vec3 towardEye = -t * vRay;
    vec3 normal = (vFromCentre + t * vRay) * vShape.w;
    gl_FragColor = shade(camera.position - towardEye, normal, towardEye);
}
