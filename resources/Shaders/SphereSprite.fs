#version 120

// The sphere seen through one pixel of its point: the ray from the eye
// through the pixel meets the sphere at the exact hit point, normal and
// depth, shaded as every other surface is.

struct Camera
{
    vec3 position;
};

uniform Camera camera;
// The ray from the eye through the window point (x, y) is
// rayStart + x rayPerX + y rayPerY (not of unit length).
uniform vec3 rayStart;
uniform vec3 rayPerX;
uniform vec3 rayPerY;
// Clip z and w along that ray, Rz.ray and Rw.ray (Rz, Rw the matrix rows),
// likewise (start, per x, per y), and the eye's clip z.
uniform vec4 depthZ; // start, per x, per y, eye's clip z
uniform vec3 depthW;

varying vec4 vToCentre;
varying float vBeyond;

// Shading.fs
vec4 shade(vec3 position, vec3 N, vec3 eyeDirection);

void main()
{
    vec3 ray = rayStart + gl_FragCoord.x * rayPerX + gl_FragCoord.y * rayPerY;

    // Solve |t ray - (c - e)|^2 = r^2 for the nearer t:
    //   a t^2 - 2 b t + k = 0,  a = ray.ray,  b = ray.(c - e),
    //   k = |c - e|^2 - r^2.
    float a = dot(ray, ray);
    float b = dot(ray, vToCentre.xyz);
    float discriminant = b * b - a * vBeyond;
    if (discriminant < 0.0)
        discard;
    float t = (b - sqrt(discriminant)) / a;
    vec3 fromEye = t * ray;

    // The eye projects to clip (0, 0, ze, 0), so the hit point's clip z and
    // w are ze + t Rz.ray and t Rw.ray.
    float alongZ = depthZ.x + gl_FragCoord.x * depthZ.y + gl_FragCoord.y * depthZ.z;
    float alongW = depthW.x + gl_FragCoord.x * depthW.y + gl_FragCoord.y * depthW.z;
    float ndcZ = (depthZ.w + t * alongZ) / (t * alongW);
    gl_FragDepth = gl_DepthRange.near + gl_DepthRange.diff * (0.5 * ndcZ + 0.5);

    vec3 normal = (fromEye - vToCentre.xyz) * vToCentre.w;
    gl_FragColor = shade(camera.position + fromEye, normal, -fromEye);
}
