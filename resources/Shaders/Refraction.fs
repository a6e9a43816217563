#version 120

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

void main()
{
    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);
    vec3 N = normalize(vNormal);

    if (material.isUsingCubemap) {
        // The fragment's world position read as a direction: the sky box is
        // centred on the origin and seen from there.
        colour = textureCube(environment, vVertex);
    } else {
        float d = abs(dot(N, light.direction));
        colour.rgb = material.diffuse.rgb * d;
        colour.a = material.diffuse.a;
    }

    if (material.enableRefraction) {
        vec3 I = normalize(vEyeDirection);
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

    gl_FragColor = colour;
}
