#version 120

// The sphere seen through one pixel of its square: the exact hit point,
// normal and depth, shaded as every other surface is.

struct Camera
{
    vec3 position;
};

uniform mat4 viewProjectionMatrix;
uniform Camera camera;

varying vec3 vQuadPoint;
varying vec3 vCentre;
varying float vRadius;

// Shading.fs
vec4 shade(vec3 position, vec3 N, vec3 eyeDirection);

void main()
{
    // The ray from the eye through this pixel: camera.position + t ray.
    vec3 ray = normalize(vQuadPoint - camera.position);
    vec3 fromCentre = camera.position - vCentre;

    // Solve |fromCentre + t ray|^2 = r^2 through the ray's closest approach
    // to the centre: computed as a vector, it stays exact where the eye is
    // far from a small sphere, which the textbook discriminant is not.
    vec3 closest = fromCentre - dot(fromCentre, ray) * ray;
    float h2 = vRadius * vRadius - dot(closest, closest);
    if (h2 < 0.0)
        discard;
    float h = sqrt(h2);

    // The nearer hit, relative to the centre. Where the near plane cuts it
    // off, the inside of the far side shows, as on a clipped mesh.
    vec3 local = closest - h * ray;
    vec4 clip = viewProjectionMatrix * vec4(vCentre + local, 1.0);
    if (clip.z < -clip.w) {
        local = closest + h * ray;
        clip = viewProjectionMatrix * vec4(vCentre + local, 1.0);
        if (clip.z < -clip.w)
            discard;
    }

    gl_FragDepth = 0.5 * clip.z / clip.w + 0.5;
    vec3 hit = vCentre + local;
    gl_FragColor = shade(hit, normalize(local), camera.position - hit);
}
