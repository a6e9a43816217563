#version 120

// The container as faint glass, blended over the liquid behind it: the far
// wall, seen through the shape, and then the near wall. Head on the wall
// takes little of the light; towards the outline it reflects more of the
// sky (Fresnel) and grows more opaque, so the outline and the curvature
// read.

struct Light
{
    vec3 direction;
};

struct Material
{
    bool isUsingCubemap;
    vec4 diffuse;
    bool enableRefraction;
    float refractiveIndex;
};

uniform Light light;
uniform Material material;
uniform samplerCube environment;

varying vec3 vVertex;
varying vec3 vNormal;
varying vec3 vEyeDirection;

void main()
{
    vec3 N = normalize(vNormal);
    vec3 V = normalize(vEyeDirection);
    // Shaded on the side the eye sees: the far wall from inside.
    float facing = dot(N, V);
    if (facing < 0.0) {
        N = -N;
        facing = -facing;
    }

    // Schlick's approximation for glass of index 1.5:
    //   F = F0 + (1 - F0) (1 - cos theta)^5,  F0 = ((1.5 - 1) / (1.5 + 1))^2 = 0.04
    float fresnel = 0.04 + 0.96 * pow(1.0 - facing, 5.0);
    vec3 sky = textureCube(environment, reflect(-V, N)).rgb;
    float lit = 0.55 + 0.45 * abs(dot(N, light.direction));
    vec3 colour = mix(material.diffuse.rgb * lit, sky, fresnel);
    float alpha = material.diffuse.a + (1.0 - material.diffuse.a) * 0.7 * fresnel;
    gl_FragColor = vec4(colour, alpha);
}
