#version 120

// The one shading rule of every drawn surface, linked into each program that
// draws one: the meshes' program and the particle spheres' program.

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

// A program that draws with one kind of material only may fix its two
// switches when it is built. A software rasteriser runs both sides of a
// branch for every pixel, cube-map look-ups included; a fixed switch leaves
// the side that is never taken out of the program. Unfixed, they are the
// material's uniforms.
#ifndef MATERIAL_USES_CUBEMAP
#define MATERIAL_USES_CUBEMAP material.isUsingCubemap
#endif
#ifndef MATERIAL_REFRACTS
#define MATERIAL_REFRACTS material.enableRefraction
#endif

// Fresnel split of light arriving along -incom at a surface with the given
// normal: the reflected and refracted directions and the share of each. Both
// polarisations' amplitude ratios are clamped at 0, squared and averaged.
void computeRefraction(vec3 incom, vec3 normal, float indexExternal, float indexInternal,
                       out vec3 reflection, out vec3 refraction,
                       out float reflectance, out float transmittance)
{
    float eta = indexExternal / indexInternal;
    float cosTheta1 = max(0.0, dot(incom, normal));
    float disc = max(0.0, 1.0 - eta * eta * (1.0 - cosTheta1 * cosTheta1));
    float cosTheta2 = sqrt(disc);

    reflection = 2.0 * cosTheta1 * normal - incom;
    refraction = (eta * cosTheta1 - cosTheta2) * normal - eta * incom;

    float fresnelRS = max(0.0, (indexExternal * cosTheta1 - indexInternal * cosTheta2)
                             / (indexExternal * cosTheta1 + indexInternal * cosTheta2));
    float fresnelRP = max(0.0, (indexInternal * cosTheta1 - indexExternal * cosTheta2)
                             / (indexInternal * cosTheta1 + indexExternal * cosTheta2));

    reflectance = (fresnelRS * fresnelRS + fresnelRP * fresnelRP) / 2.0;
    transmittance = ((1.0 - fresnelRS) * (1.0 - fresnelRS)
                     + (1.0 - fresnelRP) * (1.0 - fresnelRP)) / 2.0;
}

// The colour of a surface point in world space: its position, unit normal,
// and the (unnormalised) direction from it toward the eye.
vec4 shade(vec3 position, vec3 N, vec3 eyeDirection)
{
    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);

    if (MATERIAL_USES_CUBEMAP) {
        // The position read as a direction: the sky box is centred on the
        // origin and seen from there.
        colour = textureCube(environment, position);
    } else {
        float d = abs(dot(N, light.direction));
        colour.rgb = material.diffuse.rgb * d;
        colour.a = material.diffuse.a;
    }

    if (MATERIAL_REFRACTS) {
        vec3 I = normalize(eyeDirection);
        vec3 reflection;
        vec3 refraction;
        float reflectance;
        float transmittance;
        computeRefraction(I, N, 1.0, material.refractiveIndex,
                          reflection, refraction, reflectance, transmittance);
        colour.rgb += textureCube(environment, reflection).rgb * reflectance
                    + textureCube(environment, refraction).rgb * transmittance;

        // A blue tint that grows where the surface turns edge-on to the light.
        float d = abs(dot(N, light.direction));
        colour.rgb = colour.rgb * 0.9 + vec3(0.0, 0.0, 0.1) * (1.0 - d);
    }

    return colour;
}
