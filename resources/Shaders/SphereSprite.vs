#version 120

// One point that stands in for a particle's sphere: a square of pixels
// around the projected centre, just large enough to hold the sphere's
// outline. The renderer draws a sphere this way only when its centre lies
// inside the view, the near plane does not cut it and the square fits the
// driver's largest point.

struct Camera
{
    vec3 position;
};

uniform mat4 viewProjectionMatrix;
uniform Camera camera;
uniform vec4 viewport; // x, y, width, height in pixels

attribute vec4 sphere; // world-space centre, and radius

varying vec4 vToCentre; // from the eye to the centre, and 1 / r
varying float vBeyond;  // |c - e|^2 - r^2

void main()
{
    vec4 clip = viewProjectionMatrix * vec4(sphere.xyz, 1.0);
    gl_Position = clip;
    float r = sphere.w;
    vec3 toCentre = sphere.xyz - camera.position;
    vToCentre = vec4(toCentre, 1.0 / r);
    vBeyond = dot(toCentre, toCentre) - r * r;

    // The sphere's extent on screen, exactly: over its points c + r u,
    // NDC x = (X + r Rx.u) / (W + r Rw.u) (X, W the centre's clip x and w,
    // Rx, Rw the matrix rows) takes the value g only if
    //   |g W - X| <= r |Rx - g Rw|,
    // so its least and greatest values solve
    //   g^2 (W^2 - r^2 Rw.Rw) - 2 g (W X - r^2 Rx.Rw) + X^2 - r^2 Rx.Rx = 0.
    // The point is centred on the centre's projection: half its side is the
    // farther of the two from X / W. Likewise for y.
    mat4 m = viewProjectionMatrix;
    vec3 rowX = vec3(m[0][0], m[1][0], m[2][0]);
    vec3 rowY = vec3(m[0][1], m[1][1], m[2][1]);
    vec3 rowW = vec3(m[0][3], m[1][3], m[2][3]);
    float r2 = r * r;
    float a = clip.w * clip.w - r2 * dot(rowW, rowW);
    float bx = clip.w * clip.x - r2 * dot(rowX, rowW);
    float by = clip.w * clip.y - r2 * dot(rowY, rowW);
    float rootX = sqrt(max(bx * bx - a * (clip.x * clip.x - r2 * dot(rowX, rowX)), 0.0));
    float rootY = sqrt(max(by * by - a * (clip.y * clip.y - r2 * dot(rowY, rowY)), 0.0));
    float halfX = max(abs((bx + rootX) / a - clip.x / clip.w), abs((bx - rootX) / a - clip.x / clip.w));
    float halfY = max(abs((by + rootY) / a - clip.y / clip.w), abs((by - rootY) / a - clip.y / clip.w));
    // The side in pixels (half a side in NDC times half the viewport,
    // twice), and a pixel to spare for the pixel centres on its rim. The
    // renderer checks the same figure against the driver's largest point.
    gl_PointSize = max(halfX * viewport.z, halfY * viewport.w) + 1.0;
}
