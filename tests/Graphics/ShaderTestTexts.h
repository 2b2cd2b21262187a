// GLSL texts of the test shaders, shared by the recording-device and pixel tests.
#pragma once

namespace gfx::shader_texts {

// Row vectors times the matrices as stored (a kind-1 shader gets them transposed into its registers).
inline const char* PASS_VERTEX = R"(
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 tw_Matrices[5];
out vec4 v_colour;
out vec2 v_uv;
void main() {
    gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4];
    v_colour = in_Colour;
    v_uv = in_TextureCoord;
}
)";
// Column vectors: the matrices of another kind arrive as stored, which GL reads transposed.
inline const char* COLUMN_VERTEX = R"(
in vec3 in_Position;
in vec4 in_Colour;
uniform mat4 tw_Matrices[5];
out vec4 v_colour;
void main() {
    gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0);
    v_colour = in_Colour;
}
)";
inline const char* PASS_FRAGMENT = R"(
in vec4 v_colour;
out vec4 fragColour;
void main() { fragColour = v_colour; }
)";
inline const char* TINT_FRAGMENT = R"(
in vec4 v_colour;
uniform vec4 u_tint;
out vec4 fragColour;
void main() { fragColour = v_colour * u_tint; }
)";
inline const char* BROKEN_FRAGMENT = R"(
#error this stage does not build
out vec4 fragColour;
void main() { fragColour = undefinedThing; }
)";

}  // namespace gfx::shader_texts
