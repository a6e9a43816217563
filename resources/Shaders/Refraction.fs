#version 120

varying vec3 vVertex;
varying vec3 vNormal;
varying vec3 vEyeDirection;

// Shading.fs
vec4 shade(vec3 position, vec3 N, vec3 eyeDirection);

void main()
{
    gl_FragColor = shade(vVertex, normalize(vNormal), vEyeDirection);
}
