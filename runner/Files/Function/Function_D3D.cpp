// The 3D built-ins: the 3D mode and its render states, the 3D primitive
// builder and shapes, and the lights. None checks its arguments' kinds: they
// are read as reals (flags true from one half, colours and steps rounded).
#include <cstdint>

#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Draw3D.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Light.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Value/Code_Error.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::RoundedNumber;

// Connects the script's 3D functions to the renderer: render states, immediate primitives and
// shapes, projections and transforms, matrices, stored models and lights. Most handlers convert
// their arguments with the small readers at the top and make one call, without looking at the
// argument count. The matrix and frustum handlers, the vertex transform and the alpha blend switch
// check count and kind first. Models differ from direct drawing: their handlers append commands to
// a model, which F_ModelDraw plays back later. The frustum planes are shared state, filled by
// F_FrustumBuild and read by F_FrustumTestSphere.
float F(V* a, int i) { return FloatNumber(a, i); }
// Textures are read as 64-bit values, so a pointer-sized handle is not cut on its way to the draw
// calls.
int64_t Texture(V* a, int i) { return Code_GetArgPointer(a, i); }
// A colour word: the real truncated toward zero to 64 bits, its low 32 bits.
uint32_t ColourWord(V* a, int i) {
    const double d = fnarg::Number(a, i);
    // The bounds keep the cast to int64_t defined; NaN fails both comparisons and gives 0, as do
    // numbers outside them. Within them the low 32 bits are kept, so both -1 and 4294967295 give
    // 0xFFFFFFFF.
    return d >= -9.2e18 && d <= 9.2e18 ? static_cast<uint32_t>(static_cast<int64_t>(d)) : 0;
}
void Result(V* r, double d) { Value_SetReal(r, d); }

// ---- mode and states -------------------------------------------------------

void F_D3DStart(V* r, I*, I*, int, V*) { Result(r, D3D_SetMode(true) ? 1 : 0); }
// Start and end use the same call with true or false, and the script gets 1 or 0 according to what
// D3D_SetMode returns.
void F_D3DEnd(V* r, I*, I*, int, V*) { Result(r, D3D_SetMode(false) ? 1 : 0); }
// The plain state setters here write no result; whatever the caller put there stays.
void F_D3DSetPerspective(V*, I*, I*, int, V* a) { GR_D3D_SetPerspective(FlagFromHalf(a, 0)); }
void F_D3DSetHidden(V*, I*, I*, int, V* a) { GR_D3D_SetHidden(FlagFromHalf(a, 0)); }
void F_D3DSetDepth(V*, I*, I*, int, V* a) { D3D_SetDepth(F(a, 0)); }
void F_D3DSetLighting(V*, I*, I*, int, V* a) {
    // The flag is recorded in the shared light state first and then sent to the device from that
    // record, so the two agree.
    g_Lights.lighting = FlagFromHalf(a, 0);
    GR_D3D_SetLighting(g_Lights.lighting);
}
void F_D3DSetShading(V*, I*, I*, int, V* a) { GR_D3D_SetShading(FlagFromHalf(a, 0)); }
void F_D3DSetFog(V*, I*, I*, int, V* a) {
    // Start and end are cut to signed 16 bits, as the device layer always took them.
    const auto start = static_cast<int16_t>(fnarg::TruncatedNumber(a, 2));
    // The number is truncated before the cut to 16 bits, so 300.9 gives 300, while 40000 does not
    // fit and wraps to -25536.
    const auto end = static_cast<int16_t>(fnarg::TruncatedNumber(a, 3));
    GR_D3D_SetFog(FlagFromHalf(a, 0), static_cast<uint32_t>(RoundedNumber(a, 1)), start, end);
}
void F_D3DSetCulling(V*, I*, I*, int, V* a) { GR_D3D_SetCulling(FlagFromHalf(a, 0)); }
void F_D3DSetZWriteEnable(V*, I*, I*, int, V* a) { GR_D3D_SetZWriteEnable(FlagFromHalf(a, 0)); }

void F_DrawEnableAlphaBlend(V* r, I*, I*, int argc, V* a) {
    Result(r, 0);
    if (argc != 1) return Error_ShowAction("Illegal argument count", false);
    if (a[0].Kind() != VALUE_REAL) return Error_ShowAction("Illegal argument type: true/false expected", false);
    // The number is truncated and not read as a flag from one half, so 0.7 turns blending off here
    // although it would turn on a state such as d3d_set_fog.
    g_RenderStateCache.SetRenderState(RS_ALPHABLEND, static_cast<uint32_t>(fnarg::TruncatedNumber(a, 0)));
}
// The graphics flush comes before the texture flush; keep that order. F_DrawFlush does the first
// step alone.
void F_DrawTextureFlush(V* r, I*, I*, int, V*) {
    Result(r, 0);
    GraphicsFlush();
    Texture_Flush();
}
void F_DrawFlush(V* r, I*, I*, int, V*) {
    Result(r, 0);
    GraphicsFlush();
}

// ---- primitives --------------------------------------------------------------

void F_PrimitiveBegin(V*, I*, I*, int, V* a) { D3D_PrimitiveBegin(RoundedNumber(a, 0), -1); }
// Same call as F_PrimitiveBegin, which passes -1 in place of a texture.
void F_PrimitiveBeginTexture(V*, I*, I*, int, V* a) { D3D_PrimitiveBegin(RoundedNumber(a, 0), Texture(a, 1)); }
// Closes what a begin call opened; the vertex handlers below add points between the two.
void F_PrimitiveEnd(V*, I*, I*, int, V*) { D3D_PrimitiveEnd(); }
void F_Vertex(V*, I*, I*, int, V* a) { D3D_Vertex(F(a, 0), F(a, 1), F(a, 2)); }
// In the vertex handlers that take a colour, it is the one rounded integer and is followed by a
// last float. The other arguments are floats.
void F_VertexColour(V*, I*, I*, int, V* a) { D3D_VertexColour(F(a, 0), F(a, 1), F(a, 2), RoundedNumber(a, 3), F(a, 4)); }
void F_VertexTexture(V*, I*, I*, int, V* a) { D3D_VertexTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_VertexTextureColour(V*, I*, I*, int, V* a) {
    D3D_VertexTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), RoundedNumber(a, 5), F(a, 6));
}
void F_VertexNormal(V*, I*, I*, int, V* a) { D3D_VertexNormal(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5)); }
void F_VertexNormalColour(V*, I*, I*, int, V* a) {
    D3D_VertexNormalColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), RoundedNumber(a, 6), F(a, 7));
}
// The order is position, then normal, then texture coordinates, so those coordinates are arguments
// 6 and 7 here but 3 and 4 in F_VertexTexture.
void F_VertexNormalTexture(V*, I*, I*, int, V* a) {
    D3D_VertexNormalTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
// The fullest vertex: three floats of position, three of normal and two of texture coordinates,
// then the colour at index 8 and the last float at 9.
void F_VertexNormalTextureColour(V*, I*, I*, int, V* a) {
    D3D_VertexNormalTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7),
                                  RoundedNumber(a, 8), F(a, 9));
}

// ---- shapes -------------------------------------------------------------------

void F_DrawBlock(V*, I*, I*, int, V* a) {
    // The shapes share this layout: six floats for the two corners, the texture at 6, and the two
    // texture repeats at 7 and 8.
    D3D_DrawBlock(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Texture(a, 6), F(a, 7), F(a, 8));
}
// Adds two arguments to the common layout: the closed flag at 9 and the step count at 10.
// F_DrawCone takes the same eleven.
void F_DrawCylinder(V*, I*, I*, int, V* a) {
    D3D_DrawCylinder(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Texture(a, 6), F(a, 7), F(a, 8),
                     FlagFromHalf(a, 9), RoundedNumber(a, 10));
}
void F_DrawCone(V*, I*, I*, int, V* a) {
    D3D_DrawCone(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Texture(a, 6), F(a, 7), F(a, 8),
                 FlagFromHalf(a, 9), RoundedNumber(a, 10));
}
// Has no closed flag, so the step count sits at 9 and not at 10 as for the cylinder and cone.
void F_DrawEllipsoid(V*, I*, I*, int, V* a) {
    D3D_DrawEllipsoid(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Texture(a, 6), F(a, 7), F(a, 8),
                      RoundedNumber(a, 9));
}
void F_DrawWall(V*, I*, I*, int, V* a) {
    D3D_DrawWall(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Texture(a, 6), F(a, 7), F(a, 8));
}
void F_DrawFloor(V*, I*, I*, int, V* a) {
    D3D_DrawFloor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Texture(a, 6), F(a, 7), F(a, 8));
}

// ---- projections and the world transform ----------------------------------------

void F_SetProjection(V*, I*, I*, int, V* a) {
    D3D_SetProjection(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8));
}
// Takes the nine numbers of F_SetProjection plus four more, all as floats; its table row must
// therefore say 13.
void F_SetProjectionExt(V*, I*, I*, int, V* a) {
    D3D_SetProjectionExt(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                         F(a, 10), F(a, 11), F(a, 12));
}
// Takes five floats, the same number as F_SetProjectionPerspective.
void F_SetProjectionOrtho(V*, I*, I*, int, V* a) { D3D_SetProjectionOrtho(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_SetProjectionPerspective(V*, I*, I*, int, V* a) {
    D3D_SetProjectionPerspective(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_SetIdentity(V*, I*, I*, int, V*) { D3D_TransformSetIdentity(); }
void F_SetTranslation(V*, I*, I*, int, V* a) { D3D_TransformSetTranslation(F(a, 0), F(a, 1), F(a, 2)); }
void F_SetScaling(V*, I*, I*, int, V* a) { D3D_TransformSetScaling(F(a, 0), F(a, 1), F(a, 2)); }
void F_SetRotationX(V*, I*, I*, int, V* a) { D3D_TransformSetRotationX(F(a, 0)); }
void F_SetRotationY(V*, I*, I*, int, V* a) { D3D_TransformSetRotationY(F(a, 0)); }
void F_SetRotationZ(V*, I*, I*, int, V* a) { D3D_TransformSetRotationZ(F(a, 0)); }
void F_SetRotationAxis(V*, I*, I*, int, V* a) { D3D_TransformSetRotationAxis(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
// The add handlers take the same arguments in the same order as their set counterparts above.
void F_AddTranslation(V*, I*, I*, int, V* a) { D3D_TransformAddTranslation(F(a, 0), F(a, 1), F(a, 2)); }
void F_AddScaling(V*, I*, I*, int, V* a) { D3D_TransformAddScaling(F(a, 0), F(a, 1), F(a, 2)); }
void F_AddRotationX(V*, I*, I*, int, V* a) { D3D_TransformAddRotationX(F(a, 0)); }
void F_AddRotationY(V*, I*, I*, int, V* a) { D3D_TransformAddRotationY(F(a, 0)); }
void F_AddRotationZ(V*, I*, I*, int, V* a) { D3D_TransformAddRotationZ(F(a, 0)); }
void F_AddRotationAxis(V*, I*, I*, int, V* a) { D3D_TransformAddRotationAxis(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_StackClear(V*, I*, I*, int, V*) { D3D_TransformStackClear(); }
// The stack handlers, apart from clear, return the call's outcome as 1 or 0, so a script can test
// whether a push or pop worked.
void F_StackEmpty(V* r, I*, I*, int, V*) { Result(r, D3D_TransformStackEmpty() ? 1 : 0); }
void F_StackPush(V* r, I*, I*, int, V*) { Result(r, D3D_TransformStackPush() ? 1 : 0); }
void F_StackPop(V* r, I*, I*, int, V*) { Result(r, D3D_TransformStackPop() ? 1 : 0); }
void F_StackTop(V* r, I*, I*, int, V*) { Result(r, D3D_TransformStackTop() ? 1 : 0); }
void F_StackDiscard(V* r, I*, I*, int, V*) { Result(r, D3D_TransformStackDiscard() ? 1 : 0); }

// ---- matrices and the frustum ---------------------------------------------------

constexpr double RADIANS = 0.01745329238474369;  // pi / 180 as a 32-bit float
// Six planes of four floats. They stay all zero until frustum_build first runs, then keep the
// values of the latest build.
float g_Frustum[6][4] = {};

// A fatal error ends the game as every fatal error does (exit 255).
void Fatal(const char* message) { Error_Raise("%s", message); }

// Returns m[0] to m[15] in order as one row of 16 reals, the shape MatrixArg accepts. Widening
// float to double loses nothing, so a matrix can go from matrix_get back into matrix_set
// unchanged.
void SetMatrixResult(V* r, const float m[16]) {
    Value_SetRealArray(r, 16, double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]),
                       double(m[6]), double(m[7]), double(m[8]), double(m[9]), double(m[10]), double(m[11]),
                       double(m[12]), double(m[13]), double(m[14]), double(m[15]));
}

// The 16 elements of an array argument as floats; false unless its first row has exactly 16.
bool MatrixArg(V* a, int i, float out[16]) {
    // Callers must have checked that the argument is a VALUE_ARRAY, since `arr` is read without
    // looking at the kind.
    const ValueArray* array = a[i].arr;
    // rowCount is tested before rows[0] is read, so an array with no rows is refused without
    // touching it. Further rows are allowed and ignored.
    if (!array || array->rowCount < 1 || array->rows[0].length != 16) return false;
    for (int k = 0; k < 16; ++k) {
        // Starts at 0 so that an element for which Value_GetNumber stores nothing still gives a
        // defined number.
        double d = 0;
        Value_GetNumber(&array->rows[0].elements[k], &d);
        out[k] = static_cast<float>(d);
    }
    return true;
}

// The matrix kind argument: 0 view, 1 projection, 2 world; -1 (reported) otherwise.
int MatrixType(V* a) {
    // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, which is
    // above 2. Fractions are cut first, so 2.9 selects 2.
    const auto type = static_cast<uint32_t>(fnarg::TruncatedNumber(a, 0));
    if (type <= 2) return static_cast<int>(type);
    Fatal("Illegal matrix type");
    return -1;
}

void F_MatrixGet(V* r, I*, I*, int argc, V* a) {
    // The count is tested before the kind because a[0] can only be read once it is known to exist.
    // The other checked handlers keep this order.
    if (argc != 1) return Fatal("Illegal argument count");
    if (a[0].Kind() != VALUE_REAL) return Fatal("Illegal argument type");
    const int type = MatrixType(a);
    // MatrixType has already reported the error, so this only stops the work.
    if (type < 0) return;
    float m[16];
    GR_D3D_GetMatrix(type, m);
    SetMatrixResult(r, m);
}

void F_MatrixSet(V*, I*, I*, int argc, V* a) {
    if (argc != 2) return Fatal("Illegal argument count");
    // Makes sure argument 1 really is an array before MatrixArg reads its `arr` field.
    if (a[0].Kind() != VALUE_REAL || a[1].Kind() != VALUE_ARRAY) return Fatal("Illegal argument type");
    const int type = MatrixType(a);
    if (type < 0) return;
    float m[16];
    // The whole matrix is converted into a local first, so a refused array leaves the current
    // matrix as it was.
    if (!MatrixArg(a, 1, m)) return Fatal("Illegal matrix");
    GR_D3D_SetMatrix(type, m);
}

void F_MatrixBuild(V* r, I*, I*, int argc, V* a) {
    if (argc != 9) return Fatal("Illegal argument count or type");
    // All nine must be plain reals; the loop stops at the first that is not.
    for (int i = 0; i < 9; ++i)
        if (a[i].Kind() != VALUE_REAL) return Fatal("Illegal argument type");
    float m[16];
    // Turns the script's degrees into radians with the sign reversed: 90 becomes about -1.5708.
    // The product is worked out in double and narrowed to float once, at the end.
    auto angle = [&](int i) { return static_cast<float>(-static_cast<double>(F(a, i)) * RADIANS); };
    Matrix_BuildTransform(m, F(a, 0), F(a, 1), F(a, 2), angle(3), angle(4), angle(5), F(a, 6), F(a, 7), F(a, 8));
    SetMatrixResult(r, m);
}

// The first argument is the left operand of Matrix_Multiply. The product goes into its own array,
// so neither input is overwritten while it is still being read.
void F_MatrixMultiply(V* r, I*, I*, int argc, V* a) {
    if (argc != 2) return Fatal("Illegal argument count");
    if (a[0].Kind() != VALUE_ARRAY || a[1].Kind() != VALUE_ARRAY) return Fatal("Illegal argument type");
    float x[16], y[16], m[16];
    if (!MatrixArg(a, 0, x) || !MatrixArg(a, 1, y)) return Fatal("Illegal matrix");
    Matrix_Multiply(m, x, y);
    SetMatrixResult(r, m);
}

void F_FrustumBuild(V* r, I*, I*, int argc, V*) {
    if (argc != 0) return Fatal("Illegal argument count or type");
    float view[16], projection[16], m[16];
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    // The planes come from view times projection, in that order; swapping the operands would give
    // a different matrix and wrong planes.
    Matrix_Multiply(m, view, projection);
    // The planes are a snapshot: changing the view or projection later does not update them until
    // frustum_build is called again.
    Frustum_ExtractPlanes(m, g_Frustum);
    Result(r, 0);
}

void F_FrustumTestSphere(V* r, I*, I*, int argc, V* a) {
    if (argc != 4) return Fatal("Illegal argument count");
    if (a[0].Kind() != VALUE_REAL) return Fatal("Illegal argument type");
    // Tests against the planes stored by the last frustum_build and returns 1 or 0. The four
    // floats are the centre and the radius.
    Result(r, Frustum_TestSphere(g_Frustum, F(a, 0), F(a, 1), F(a, 2), F(a, 3)) ? 1 : 0);
}

void F_TransformVertex(V* r, I*, I*, int argc, V* a) {
    if (argc != 3) return Fatal("Illegal argument count or type");
    for (int i = 0; i < 3; ++i)
        if (a[i].Kind() != VALUE_REAL) return Fatal("Illegal argument type");
    // The coordinates are copied into locals for the transform to work on, and the script gets
    // those three back as an array; its own arguments are not changed.
    float x = F(a, 0), y = F(a, 1), z = F(a, 2);
    D3D_TransformVertex(x, y, z);
    Value_SetRealArray(r, 3, double(x), double(y), double(z));
}

// ---- models ---------------------------------------------------------------------

using Slot = ModelCommand::Slot;
// Makes a slot holding a float. A slot does not record which of its fields was set, so the
// command's kind and the slot's position must tell a reader whether to use `f` or `i`.
Slot S(V* a, int i) {
    Slot s;
    s.f = F(a, i);
    return s;
}
// The integer counterpart of S, used for colours, flags and step counts.
Slot N(int32_t i) {
    Slot s;
    s.i = i;
    return s;
}
Slot Colour(V* a, int i) { return N(RoundedNumber(a, i)); }
// The model of the first argument (rounded), null for none.
C3DModel* Model(V* a) { return D3DModel_Get(RoundedNumber(a, 0)); }
// Appends one vertex command to a model. `Values` counts the slots and leaves out the model index,
// so the registered argument count is always one more: MODEL_VERTEX has 3 slots and its row says
// 4.
template <int32_t Kind, int Values>
void F_ModelAdd(V*, I*, I*, int, V* a) {
    C3DModel* m = Model(a);
    // An index with no model behind it is ignored without a message; the other handlers that look
    // a model up do the same.
    if (!m) return;
    ModelCommand c;
    c.kind = Kind;
    // Slot s is filled from argument s + 1, since argument 0 is the model.
    // ModelCommand_IsIntegerSlot decides which slots hold a colour, so the handler and that
    // function must agree on the layout of each kind.
    for (int s = 0; s < Values; ++s) c.values[s] = ModelCommand_IsIntegerSlot(Kind, s) ? Colour(a, 1 + s) : S(a, 1 + s);
    m->commands.push_back(c);
}
// The shapes: corners and repeats as floats, the closed flag and step count as integers.
template <int32_t Kind, int Values>
void F_ModelShape(V*, I*, I*, int, V* a) {
    C3DModel* m = Model(a);
    if (!m) return;
    ModelCommand c;
    c.kind = Kind;
    for (int s = 0; s < Values; ++s) {
        const int arg = 1 + s;
        // Cylinder and cone have ten slots: 0 to 5 for the corners, 6 and 7 for the repeats, 8 for
        // the closed flag and 9 for the steps. The flag is therefore read from argument 9 and the
        // steps from argument 10.
        if (Kind == MODEL_CYLINDER || Kind == MODEL_CONE) {
            if (s == 8) c.values[s] = N(FlagFromHalf(a, arg) ? 1 : 0);
            else if (s == 9) c.values[s] = N(RoundedNumber(a, arg));
            else c.values[s] = S(a, arg);
        } else if (Kind == MODEL_ELLIPSOID && s == 8) {
            // The ellipsoid has no closed flag, so its step count takes slot 8, read from argument
            // 9.
            c.values[s] = N(RoundedNumber(a, arg));
        } else {
            // Block, wall and floor always land here: their eight slots are six corner numbers and
            // two repeats, all floats. No texture is stored, as F_ModelDraw supplies it.
            c.values[s] = S(a, arg);
        }
    }
    m->commands.push_back(c);
}
// Returns the index of the new model, which the other model functions take as their first
// argument.
void F_ModelCreate(V* r, I*, I*, int, V*) { Result(r, D3DModel_Create()); }
void F_ModelDestroy(V*, I*, I*, int, V* a) { D3DModel_Destroy(RoundedNumber(a, 0)); }
void F_ModelClear(V*, I*, I*, int, V* a) {
    if (C3DModel* m = Model(a)) m->Clear();
}
void F_ModelLoad(V* r, I*, I*, int, V* a) {
    Result(r, -1);
    // The kinds are checked before `str` is read, and -1 stays as the result when they do not
    // match. A string value with no text is passed on as an empty name.
    if (a[0].Kind() != VALUE_REAL || a[1].Kind() != VALUE_STRING) return;
    Result(r, D3DModel_Load(RoundedNumber(a, 0), a[1].str ? a[1].str : ""));
}
void F_ModelSave(V* r, I*, I*, int, V* a) {
    Result(r, -1);
    if (a[0].Kind() != VALUE_REAL || a[1].Kind() != VALUE_STRING) return;
    D3DModel_Save(RoundedNumber(a, 0), a[1].str ? a[1].str : "");
}
// The position and the texture are given at draw time, so one model can be drawn in several places
// and with different textures.
void F_ModelDraw(V*, I*, I*, int, V* a) {
    if (C3DModel* m = Model(a)) m->Draw(F(a, 1), F(a, 2), F(a, 3), Texture(a, 4));
}
// The primitive kind is stored as a float slot, although F_PrimitiveBegin rounds it to an integer
// for direct drawing. Code that reads MODEL_BEGIN must take it from `f`.
void F_ModelPrimitiveBegin(V*, I*, I*, int, V* a) {
    if (C3DModel* m = Model(a)) m->AddCommand(MODEL_BEGIN, {S(a, 1)});
}
// Adds an end command with no values, closing the run of vertices started by MODEL_BEGIN.
void F_ModelPrimitiveEnd(V*, I*, I*, int, V* a) {
    if (C3DModel* m = Model(a)) m->AddCommand(MODEL_END, {});
}

// ---- lights -------------------------------------------------------------------

constexpr const char* LIGHT_INDEX = "Light index out of range - must be between 0 and 7 (inclusive)";

// The light index argument; -1 (reported) outside 0 .. 7.
int32_t LightIndex(V* a) {
    // Truncation happens before the range test, so 7.9 selects light 7 and -0.5 selects light 0,
    // while 8 and -1 are refused.
    const int32_t index = fnarg::TruncatedNumber(a, 0);
    if (index >= 0 && index < LIGHT_COUNT) return index;
    Error_ShowAction(LIGHT_INDEX, false);
    return -1;
}
// Does nothing when the argument is not a real. There is one ambient colour and no light index.
void F_LightDefineAmbient(V*, I*, I*, int, V* a) {
    if (a[0].Kind() == VALUE_REAL) Light_DefineAmbient(ColourWord(a, 0));
}
// Three floats for the direction, then the colour at 4. Nothing is defined when the index is
// refused.
void F_LightDefineDirection(V* r, I*, I*, int, V* a) {
    Result(r, -1);
    const int32_t i = LightIndex(a);
    if (i >= 0) Light_DefineDirection(i, F(a, 1), F(a, 2), F(a, 3), ColourWord(a, 4));
}
// One float more than the directional light, the range after the position, which moves the colour
// to argument 5.
void F_LightDefinePoint(V* r, I*, I*, int, V* a) {
    Result(r, -1);
    const int32_t i = LightIndex(a);
    if (i >= 0) Light_DefinePoint(i, F(a, 1), F(a, 2), F(a, 3), F(a, 4), ColourWord(a, 5));
}
// Switches an existing slot on or off by its index; the light's other settings are not passed
// here.
void F_LightEnable(V* r, I*, I*, int, V* a) {
    Result(r, -1);
    const int32_t i = LightIndex(a);
    if (i >= 0) Light_Enable(i, FlagFromHalf(a, 1));
}

}  // namespace

void InitD3DFunctions() {
    // Braced rows belong to the handlers that test argc themselves. Function_Row entries belong to
    // handlers that ignore it, so their count must cover the highest argument index the handler
    // reads, such as 13 for F_SetProjectionExt, which reads up to a[12]. Names with "color" and
    // "colour" are registered as separate rows with the same handler and count, so a change to one
    // must be repeated in the other.
    Function_Register({
        Function_Row<F_D3DStart, 0>("d3d_start"),
        Function_Row<F_D3DEnd, 0>("d3d_end"),
        Function_Row<F_D3DSetPerspective, 1>("d3d_set_perspective"),
        Function_Row<F_D3DSetHidden, 1>("d3d_set_hidden"),
        Function_Row<F_D3DSetDepth, 1>("d3d_set_depth"),
        Function_Row<F_D3DSetLighting, 1>("d3d_set_lighting"),
        Function_Row<F_D3DSetShading, 1>("d3d_set_shading"),
        Function_Row<F_D3DSetFog, 4>("d3d_set_fog"),
        Function_Row<F_D3DSetCulling, 1>("d3d_set_culling"),
        Function_Row<F_D3DSetZWriteEnable, 1>("d3d_set_zwriteenable"),
        Function_Row<F_PrimitiveBegin, 1>("d3d_primitive_begin"),
        Function_Row<F_PrimitiveBeginTexture, 2>("d3d_primitive_begin_texture"),
        Function_Row<F_PrimitiveEnd, 0>("d3d_primitive_end"),
        Function_Row<F_Vertex, 3>("d3d_vertex"),
        Function_Row<F_VertexColour, 5>("d3d_vertex_color"),
        Function_Row<F_VertexColour, 5>("d3d_vertex_colour"),
        Function_Row<F_VertexTexture, 5>("d3d_vertex_texture"),
        Function_Row<F_VertexTextureColour, 7>("d3d_vertex_texture_color"),
        Function_Row<F_VertexTextureColour, 7>("d3d_vertex_texture_colour"),
        Function_Row<F_VertexNormal, 6>("d3d_vertex_normal"),
        Function_Row<F_VertexNormalColour, 8>("d3d_vertex_normal_color"),
        Function_Row<F_VertexNormalColour, 8>("d3d_vertex_normal_colour"),
        Function_Row<F_VertexNormalTexture, 8>("d3d_vertex_normal_texture"),
        Function_Row<F_VertexNormalTextureColour, 10>("d3d_vertex_normal_texture_color"),
        Function_Row<F_VertexNormalTextureColour, 10>("d3d_vertex_normal_texture_colour"),
        Function_Row<F_DrawBlock, 9>("d3d_draw_block"),
        Function_Row<F_DrawCylinder, 11>("d3d_draw_cylinder"),
        Function_Row<F_DrawCone, 11>("d3d_draw_cone"),
        Function_Row<F_DrawEllipsoid, 10>("d3d_draw_ellipsoid"),
        Function_Row<F_DrawWall, 9>("d3d_draw_wall"),
        Function_Row<F_DrawFloor, 9>("d3d_draw_floor"),
        Function_Row<F_SetProjection, 9>("d3d_set_projection"),
        Function_Row<F_SetProjectionExt, 13>("d3d_set_projection_ext"),
        Function_Row<F_SetProjectionOrtho, 5>("d3d_set_projection_ortho"),
        Function_Row<F_SetProjectionPerspective, 5>("d3d_set_projection_perspective"),
        Function_Row<F_SetIdentity, 0>("d3d_transform_set_identity"),
        Function_Row<F_SetTranslation, 3>("d3d_transform_set_translation"),
        Function_Row<F_SetScaling, 3>("d3d_transform_set_scaling"),
        Function_Row<F_SetRotationX, 1>("d3d_transform_set_rotation_x"),
        Function_Row<F_SetRotationY, 1>("d3d_transform_set_rotation_y"),
        Function_Row<F_SetRotationZ, 1>("d3d_transform_set_rotation_z"),
        Function_Row<F_SetRotationAxis, 4>("d3d_transform_set_rotation_axis"),
        Function_Row<F_AddTranslation, 3>("d3d_transform_add_translation"),
        Function_Row<F_AddScaling, 3>("d3d_transform_add_scaling"),
        Function_Row<F_AddRotationX, 1>("d3d_transform_add_rotation_x"),
        Function_Row<F_AddRotationY, 1>("d3d_transform_add_rotation_y"),
        Function_Row<F_AddRotationZ, 1>("d3d_transform_add_rotation_z"),
        Function_Row<F_AddRotationAxis, 4>("d3d_transform_add_rotation_axis"),
        Function_Row<F_StackClear, 0>("d3d_transform_stack_clear"),
        Function_Row<F_StackEmpty, 0>("d3d_transform_stack_empty"),
        Function_Row<F_StackPush, 0>("d3d_transform_stack_push"),
        Function_Row<F_StackPop, 0>("d3d_transform_stack_pop"),
        Function_Row<F_StackTop, 0>("d3d_transform_stack_top"),
        Function_Row<F_StackDiscard, 0>("d3d_transform_stack_discard"),
        {"d3d_transform_vertex", F_TransformVertex, 3},
        {"matrix_get", F_MatrixGet, 1},
        {"matrix_set", F_MatrixSet, 2},
        {"matrix_build", F_MatrixBuild, 9},
        {"matrix_multiply", F_MatrixMultiply, 2},
        {"frustum_build", F_FrustumBuild, 0},
        {"frustum_test_sphere", F_FrustumTestSphere, 4},
        Function_Row<F_LightDefineAmbient, 1>("d3d_light_define_ambient"),
        Function_Row<F_LightDefineDirection, 5>("d3d_light_define_direction"),
        Function_Row<F_LightDefinePoint, 6>("d3d_light_define_point"),
        Function_Row<F_LightEnable, 2>("d3d_light_enable"),
        Function_Row<F_ModelCreate, 0>("d3d_model_create"),
        Function_Row<F_ModelDestroy, 1>("d3d_model_destroy"),
        Function_Row<F_ModelClear, 1>("d3d_model_clear"),
        Function_Row<F_ModelLoad, 2>("d3d_model_load"),
        Function_Row<F_ModelSave, 2>("d3d_model_save"),
        Function_Row<F_ModelDraw, 5>("d3d_model_draw"),
        Function_Row<F_ModelPrimitiveBegin, 2>("d3d_model_primitive_begin"),
        Function_Row<F_ModelPrimitiveEnd, 1>("d3d_model_primitive_end"),
        Function_Row<F_ModelAdd<MODEL_VERTEX, 3>, 4>("d3d_model_vertex"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_COLOUR, 5>, 6>("d3d_model_vertex_color"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_COLOUR, 5>, 6>("d3d_model_vertex_colour"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_TEXTURE, 5>, 6>("d3d_model_vertex_texture"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_TEXTURE_COLOUR, 7>, 8>("d3d_model_vertex_texture_color"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_TEXTURE_COLOUR, 7>, 8>("d3d_model_vertex_texture_colour"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_NORMAL, 6>, 7>("d3d_model_vertex_normal"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_NORMAL_COLOUR, 8>, 9>("d3d_model_vertex_normal_color"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_NORMAL_COLOUR, 8>, 9>("d3d_model_vertex_normal_colour"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_NORMAL_TEXTURE, 8>, 9>("d3d_model_vertex_normal_texture"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, 10>, 11>("d3d_model_vertex_normal_texture_color"),
        Function_Row<F_ModelAdd<MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, 10>, 11>("d3d_model_vertex_normal_texture_colour"),
        Function_Row<F_ModelShape<MODEL_BLOCK, 8>, 9>("d3d_model_block"),
        Function_Row<F_ModelShape<MODEL_CYLINDER, 10>, 11>("d3d_model_cylinder"),
        Function_Row<F_ModelShape<MODEL_CONE, 10>, 11>("d3d_model_cone"),
        Function_Row<F_ModelShape<MODEL_ELLIPSOID, 9>, 10>("d3d_model_ellipsoid"),
        Function_Row<F_ModelShape<MODEL_WALL, 8>, 9>("d3d_model_wall"),
        Function_Row<F_ModelShape<MODEL_FLOOR, 8>, 9>("d3d_model_floor"),
        {"Vovo_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1},
        {"draw_enable_alphablend", F_DrawEnableAlphaBlend, 1},
        Function_Row<F_DrawTextureFlush, 0>("draw_texture_flush"),
        Function_Row<F_DrawFlush, 0>("draw_flush"),
    });
}
