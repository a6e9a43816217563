#version 120

// The container's walls for the glass look: the meshes' vertex stage, but
// each vertex moved toward the eye (never more than half way). The liquid
// is drawn up to about `lift` past the wall that stops its particles; a
// line of sight that meets the wall at a grazing angle runs
// lift / cos(angle to the normal) through that, up to five times `lift`
// at the outline, and the near wall must stand in front of it. A move
// along the line of sight leaves the picture where it was.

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
    float facing = distance > 0.0 ? abs(dot(vNormal, vEyeDirection / distance)) : 1.0;
    float reach = min(lift / max(facing, 0.2), 0.5 * distance);
    gl_Position = viewProjectionMatrix * vec4(vVertex + vEyeDirection * (reach / max(distance, 1e-6)), 1.0);
}
