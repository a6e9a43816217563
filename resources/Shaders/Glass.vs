#version 120

// The container's walls for the glass look: the meshes' vertex stage, but
// each vertex moved `lift` metres toward the eye (never more than half
// way). The liquid is drawn up to about h past its particles, which stop
// at the wall, so the near wall must stand that much nearer to show over
// it; a move along the line of sight leaves the picture where it was.

struct Camera
{
    vec3 position;
};

uniform mat4 modelMatrix;
uniform mat3 normalMatrix;
uniform mat4 viewProjectionMatrix;
uniform Camera camera;
uniform float lift;

attribute vec3 vertex;
attribute vec3 normal;

varying vec3 vVertex;
varying vec3 vNormal;
varying vec3 vEyeDirection;

void main()
{
    vVertex = (modelMatrix * vec4(vertex, 1.0)).xyz;
    vNormal = normalize(normalMatrix * normal);
    // From the surface toward the eye; normalised per fragment.
    vEyeDirection = camera.position - vVertex;
    float distance = length(vEyeDirection);
    vec3 lifted = vVertex + vEyeDirection * (min(lift, 0.5 * distance) / max(distance, 1e-6));
    gl_Position = viewProjectionMatrix * vec4(lifted, 1.0);
}
