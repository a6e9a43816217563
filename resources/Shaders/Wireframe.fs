#version 120

// The container's lines in the material's colour; those on the far side
// of the shape fainter, so that the near side reads in front of them.

struct Material
{
    bool isUsingCubemap;
    vec4 diffuse;
    bool enableRefraction;
    float refractiveIndex;
};

uniform Material material;

varying float vFacing;

void main()
{
    float weight = mix(0.3, 1.0, smoothstep(-0.05, 0.05, vFacing));
    gl_FragColor = vec4(material.diffuse.rgb, material.diffuse.a * weight);
}
