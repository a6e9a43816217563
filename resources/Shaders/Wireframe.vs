#version 120

// The container's edges as lines. Each end carries the edge's outward
// normal, which tells the near side of the shape from the far one. Like
// the glass (Glass.vs), each end is moved toward the eye so that the edges
// show over the liquid drawn past the wall.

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

// Above 0 where the edge faces the eye.
varying float vFacing;

void main()
{
    vec3 position = (modelMatrix * vec4(vertex, 1.0)).xyz;
    vec3 toEye = camera.position - position;
    float distance = length(toEye);
    vec3 n = normalMatrix * normal;
    float size = length(n);
    // A knife edge faces both ways: it counts as near.
    vFacing = size > 0.0 && distance > 0.0 ? dot(n / size, toEye / distance) : 1.0;
    // The liquid reaches `lift` past the wall; a line of sight that meets
    // the wall at a grazing angle runs lift / cos(angle to the normal)
    // through that, up to five times `lift` at the outline.
    float reach = min(lift / max(abs(vFacing), 0.2), 0.5 * distance);
    gl_Position = viewProjectionMatrix * vec4(position + toEye * (reach / max(distance, 1e-6)), 1.0);
}
