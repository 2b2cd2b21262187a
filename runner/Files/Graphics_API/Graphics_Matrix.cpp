// Views, projections, the world transform and its stack, and the cull rectangle.
#include "Files/Graphics_API/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace {

// Holds the matrices, view area, cull rectangle and transform stack in one file-wide state, g_M,
// and passes view, projection and world changes on to the device. Builders fill a local matrix;
// GR_D3D_SetMatrix then flushes pending vertices, stores it, renews the two products and notifies
// device and shaders. Transform calls replace or multiply the world matrix. The cull rectangle is
// lazy: changes mark it stale and GR_D3D_UpdateCullRect recomputes it when asked. The viewport
// must be set before a projection, because its size gives the half-pixel shift.
constexpr double DEG = 3.14159265358979323846 / 180.0;

struct MatrixState {
    // Indexed by MatrixKind: 0 to 2 are set by callers, while 3 and 4 are products that
    // GR_D3D_SetMatrix renews on each accepted call.
    float m[5][16];
    float unshiftedProjection[16];
    ViewPort port;
    ViewArea area;
    int32_t cullLeft = 0, cullTop = 0, cullRight = 0, cullBottom = 0;
    CullRect cull;
    ProjectionRecord projection;
    bool mode3D = false;
    float depth = 0.0f;
    bool cullingOff = false;
    bool halfPixel = true;
    // Turns 1 with the first projection set while halfPixel is on and stays so until
    // GR_D3D_ResetMatrices.
    float pixelOffset = 0.0f;
    float stack[TRANSFORM_STACK_SIZE][16];
    int top = -1;
};

// The matrices have no default initialisers, so they are made identity here. The stack is left
// unset, since top = -1 keeps the stack functions from reading it.
MatrixState Initial() {
    MatrixState s;
    for (auto& m : s.m) Matrix_Identity(m);
    Matrix_Identity(s.unshiftedProjection);
    return s;
}

MatrixState g_M = Initial();

// The cull rectangle is the view box carried back through the world matrix, so a new world matrix
// makes the old rectangle invalid.
void SetWorld(const float m[16]) {
    GR_D3D_SetMatrix(MATRIX_WORLD, m);
    GR_D3D_InvalidateCullRect();
}

void MultiplyWorld(const float by[16]) {
    float out[16];
    // The new transform goes on the right, so with row vectors it acts after those already in
    // place: adding a translation of 10 and then a scaling by 2 moves x = 1 to 22.
    Matrix_Multiply(out, g_M.m[MATRIX_WORLD], by);
    SetWorld(out);
}

void Translation(float out[16], float x, float y, float z) {
    Matrix_Identity(out);
    out[12] = x, out[13] = y, out[14] = z;
}

void Scaling(float out[16], float x, float y, float z) {
    Matrix_Identity(out);
    out[0] = x, out[5] = y, out[10] = z;
}

// Looks from (cx, cy, cz) straight at the same point on the z = 0 plane, so cz must not be 0. The
// up vector is (0, 1, 0) at angle 0 and about (-1, 0, 0) at 90 degrees.
void LookAt(float cx, float cy, float cz, float angle) {
    const double a = -angle * DEG;
    const float eye[3] = {cx, cy, cz}, target[3] = {cx, cy, 0.0f};
    const float up[3] = {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0.0f};
    float view[16];
    Matrix_BuildLookAt(view, eye, target, up);
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
}

// The 2D view (orthographic, room y down when `flipY`) or the 3D one.
void BuildView(float x, float y, float w, float h, float angle, bool perspective, bool flipY) {
    const float cx = x + w / 2, cy = y + h / 2;
    float proj[16];
    // The record is filled in first, so it is already current when GR_D3D_SetMatrix below runs
    // GR_D3D_UpdateFogRange.
    g_M.projection.znear = 1.0f;
    g_M.projection.zfar = 32000.0f;
    if (perspective) {
        // With the eye w away and a near plane 1 wide at distance 1, the visible width at z = 0 is
        // exactly w. For w = 640, a point 320 right of the centre lands at 2 * 320 / 640 = 1, the
        // edge.
        LookAt(cx, cy, -w, angle);
        g_M.projection.kind = 0;
        Matrix_BuildPerspective(proj, 1.0f, w != 0 ? h / w : 0.0f, 1.0f, 32000.0f);
    } else {
        // The eye sits 16000 in front of z = 0, so near 1 and far 32000 make depths from -15999 to
        // 16000 visible.
        LookAt(cx, cy, -16000.0f, angle);
        g_M.projection.kind = 1;
        Matrix_BuildOrtho(proj, w, flipY ? -h : h, 1.0f, 32000.0f);
    }
    GR_D3D_SetMatrix(MATRIX_PROJECTION, proj);
}

}  // namespace

void Matrix_Identity(float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// Sums in double and writes through a local copy, so `out` may be the same array as `a` or `b`.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
    float r[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += static_cast<double>(a[row * 4 + k]) * b[k * 4 + col];
            r[row * 4 + col] = static_cast<float>(s);
        }
    std::memcpy(out, r, sizeof r);
}

// Inverts in place by the adjugate: sixteen cofactors divided by the determinant. When the
// determinant is 0 or not finite it returns false with `m` untouched.
bool Matrix_Invert(float m[16]) {
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0 || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(inv[i] / det);
    return true;
}

void Vec3_Normalise(float v[3]) { Vec3_NormaliseTo(v, v); }

// `v` and `out` may be the same array, since the length is taken before anything is written. For
// example (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
void Vec3_NormaliseTo(const float v[3], float out[3]) {
    const double len = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                                 static_cast<double>(v[2]) * v[2]);
    if (len == 0.0) {  // a zero vector stays zero rather than becoming NaN
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i] / len);
}

// Builds a left-handed view: z points from eye to target, x is up cross z and y is z cross x, so
// `up` need not be perpendicular to z. If it is parallel to z, or eye equals target, x and y come
// out zero.
void Matrix_BuildLookAt(float out[16], const float eye[3], const float target[3], const float up[3]) {
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Vec3_Normalise(z);
    float x[3] = {up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]};
    Vec3_Normalise(x);
    float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    Vec3_Normalise(y);
    std::memset(out, 0, 16 * sizeof(float));
    // The axes go into columns, because with row vectors each output coordinate is the point
    // dotted with a column.
    out[0] = x[0], out[1] = y[0], out[2] = z[0];
    out[4] = x[1], out[5] = y[1], out[6] = z[1];
    out[8] = x[2], out[9] = y[2], out[10] = z[2];
    out[12] = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
    out[13] = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
    out[14] = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
    out[15] = 1.0f;
}

void Matrix_BuildOrtho(float out[16], float w, float h, float znear, float zfar) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f / w;
    out[5] = 2.0f / h;
    out[10] = 1.0f / (zfar - znear);
    out[14] = znear / (znear - zfar);
    out[15] = 1.0f;
}

// w and h are the size of the view at the near plane. Element 11 copies view z into clip w, so the
// later division by w shrinks distant points.
void Matrix_BuildPerspective(float out[16], float w, float h, float znear, float zfar) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f * znear / w;
    out[5] = 2.0f * znear / h;
    out[10] = zfar / (zfar - znear);
    out[11] = 1.0f;
    out[14] = -znear * zfar / (zfar - znear);
}

// The angle is the full vertical one and aspect is width over height. A fov of 90 degrees gives s
// = 1, so an aspect of 2 makes the x scale 0.5.
void Matrix_BuildPerspectiveFov(float out[16], float fov, float aspect, float znear, float zfar) {
    std::memset(out, 0, 16 * sizeof(float));
    const float s = static_cast<float>(1.0 / std::tan(fov / 2.0));
    out[0] = s / aspect;
    out[5] = s;
    out[10] = zfar / (zfar - znear);
    out[11] = 1.0f;
    out[14] = -znear * zfar / (zfar - znear);
}

// With row vectors the turning part equals B about y, then A about x, then C about z. Each scale
// factor multiplies a whole column, so it stretches the turned result along the output axes; the
// translation is not scaled.
void Matrix_BuildTransform(float out[16], float x, float y, float z, float a, float b, float c, float sx, float sy,
                           float sz) {
    auto sn = [](float t) { return static_cast<double>(static_cast<float>(std::sin(static_cast<double>(t)))); };
    auto cs = [](float t) { return static_cast<double>(static_cast<float>(std::cos(static_cast<double>(t)))); };
    const double sA = sn(a), cA = cs(a), sB = sn(b), cB = cs(b), sC = sn(c), cC = cs(c);
    const double sAsC = static_cast<float>(sA * sC), sAcC = static_cast<float>(sA * cC);
    const double m[16] = {(cC * cB - sB * sAsC) * sx, (sA * sB * cC + sC * cB) * sy, -sB * cA * sz, 0,
                          -sC * cA * sx,             cC * cA * sy,                  sA * sz,       0,
                          (sAsC * cB + cC * sB) * sx, (sC * sB - sAcC * cB) * sy,   cB * cA * sz,  0,
                          x,                          y,                             z,             1};
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
}

// A point is inside when -w <= x <= w, -w <= y <= w and 0 <= z <= w in clip space. Each clip
// coordinate is the point dotted with a matrix column, so sums and differences of columns give the
// planes, positive towards the inside.
void Frustum_ExtractPlanes(const float m[16], float planes[6][4]) {
    auto at = [&](int r, int col) { return static_cast<double>(m[r * 4 + col]); };
    for (int k = 0; k < 4; ++k) {
        const double c0 = at(k, 0), c1 = at(k, 1), c2 = at(k, 2), c3 = at(k, 3);
        // Near is column 2 alone because clip depth starts at 0, not at -w.
        const double values[6] = {c0 + c3, c3 - c0, c3 - c1, c1 + c3, c2, c3 - c2};
        for (int p = 0; p < 6; ++p) planes[p][k] = static_cast<float>(values[p]);
    }
    for (int p = 0; p < 6; ++p) {
        float* q = planes[p];
        const auto sum = static_cast<float>(static_cast<double>(q[0]) * q[0] + static_cast<double>(q[1]) * q[1] +
                                            static_cast<double>(q[2]) * q[2]);
        if (sum <= 0.0f) continue;  // a degenerate plane stays as formed
        const auto factor = static_cast<float>(1.0 / static_cast<double>(static_cast<float>(std::sqrt(sum))));
        for (int k = 0; k < 4; ++k) q[k] *= factor;
    }
}

// t is the signed distance of the centre, so the planes must be normalised. A centre 3 outside
// passes with radius 5 (2) and fails with radius 2 (-1). Planes are judged one by one, so a sphere
// near a corner can pass while outside the frustum.
bool Frustum_TestSphere(const float planes[6][4], float x, float y, float z, float radius) {
    for (int p = 0; p < 6; ++p) {
        const float* q = planes[p];
        float t = static_cast<float>(static_cast<double>(q[0]) * x + static_cast<double>(q[1]) * y);
        t = static_cast<float>(t + static_cast<double>(q[2]) * z);
        t = static_cast<float>(static_cast<double>(t) + q[3]);
        if (static_cast<float>(t + radius) < 0.0f) return false;
    }
    return true;
}

// Turns the opposite way to Matrix_BuildRotationAxis for the same angle; the Y and Z builders do
// too. At 90 degrees (0, 1, 0) goes to (0, 0, -1).
void Matrix_BuildRotationX(float out[16], float angle) {
    const double a = angle * DEG;
    Matrix_Identity(out);
    out[5] = static_cast<float>(std::cos(a)), out[6] = static_cast<float>(-std::sin(a));
    out[9] = static_cast<float>(std::sin(a)), out[10] = static_cast<float>(std::cos(a));
}

void Matrix_BuildRotationY(float out[16], float angle) {
    const double a = angle * DEG;
    Matrix_Identity(out);
    out[0] = static_cast<float>(std::cos(a)), out[2] = static_cast<float>(std::sin(a));
    out[8] = static_cast<float>(-std::sin(a)), out[10] = static_cast<float>(std::cos(a));
}

void Matrix_BuildRotationZ(float out[16], float angle) {
    const double a = angle * DEG;
    Matrix_Identity(out);
    out[0] = static_cast<float>(std::cos(a)), out[1] = static_cast<float>(-std::sin(a));
    out[4] = static_cast<float>(std::sin(a)), out[5] = static_cast<float>(std::cos(a));
}

// Normalises the caller's axis in place, so `axis` comes back changed. A zero axis stays zero and
// leaves a plain scale by cos(angle).
void Matrix_BuildRotationAxis(float out[16], float axis[3], float angle) {
    Vec3_Normalise(axis);
    const double a = angle * DEG, c = std::cos(a), s = std::sin(a), t = 1 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = static_cast<float>(t * x * x + c), out[1] = static_cast<float>(t * x * y + s * z);
    out[2] = static_cast<float>(t * x * z - s * y);
    out[4] = static_cast<float>(t * x * y - s * z), out[5] = static_cast<float>(t * y * y + c);
    out[6] = static_cast<float>(t * y * z + s * x);
    out[8] = static_cast<float>(t * x * z + s * y), out[9] = static_cast<float>(t * y * z - s * x);
    out[10] = static_cast<float>(t * z * z + c);
    out[15] = 1.0f;
}

void GR_D3D_ResetMatrices() { g_M = Initial(); }

void GR_D3D_SetMatrix(int kind, const float m[16]) {
    if (!g_GpuDevice || kind < 0 || kind > 2) return;
    // Vertices still in the batch belong to the old matrices, so they must be drawn before
    // anything is overwritten.
    GraphicsFlush();
    std::memcpy(g_M.m[kind], m, 16 * sizeof(float));
    if (kind == MATRIX_PROJECTION) {
        std::memcpy(g_M.unshiftedProjection, m, 16 * sizeof(float));
        if (g_M.halfPixel) {
            g_M.pixelOffset = 1.0f;
            // Direct3D 9 puts pixel centres on integers: the stored projection is
            // shifted by half a pixel. The device (pixel centres at +0.5) is given
            // the matrix without it, which covers the same pixels.
            if (g_M.port.width > 0) g_M.m[kind][12] -= 1.0f / static_cast<float>(g_M.port.width);
            // Clip space is 2 units high, so a pixel of a 480 high viewport is 2/480 and half of
            // it 1/480. The sign is opposite to x because clip y runs up while pixel rows run
            // down. An unset viewport has size -1 and gives no shift.
            if (g_M.port.height > 0) g_M.m[kind][13] += 1.0f / static_cast<float>(g_M.port.height);
        }
    }
    // World comes first in row-vector order. The world-view must be ready before the next line
    // uses it, and the full product takes the stored projection with any shift in it.
    Matrix_Multiply(g_M.m[MATRIX_WORLD_VIEW], g_M.m[MATRIX_WORLD], g_M.m[MATRIX_VIEW]);
    Matrix_Multiply(g_M.m[MATRIX_WORLD_VIEW_PROJECTION], g_M.m[MATRIX_WORLD_VIEW], g_M.m[MATRIX_PROJECTION]);
    static constexpr uint32_t KIND[3] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD};
    g_GpuDevice->SetTransform(KIND[kind], kind == MATRIX_PROJECTION ? g_M.unshiftedProjection : g_M.m[kind]);
    if (kind == MATRIX_PROJECTION) GR_D3D_UpdateFogRange();
    Shader_MatricesChanged();
}

void GR_D3D_GetMatrix(int kind, float out[16]) {
    if (kind < 0 || kind > 4) return;
    std::memcpy(out, g_M.m[kind], 16 * sizeof(float));
}

void GR_D3D_GetDeviceMatrices(float out[80]) {
    std::memcpy(out, g_M.m[MATRIX_VIEW], 16 * sizeof(float));
    std::memcpy(out + 16, g_M.unshiftedProjection, 16 * sizeof(float));
    std::memcpy(out + 32, g_M.m[MATRIX_WORLD], 16 * sizeof(float));
    std::memcpy(out + 48, g_M.m[MATRIX_WORLD_VIEW], 16 * sizeof(float));
    // The stored product may have the half-pixel shift in it, so this one is multiplied afresh
    // from the unshifted projection.
    Matrix_Multiply(out + 64, g_M.m[MATRIX_WORLD_VIEW], g_M.unshiftedProjection);
}

void GR_D3D_SetViewPort(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_GpuDevice) return;
    GraphicsFlush();
    g_M.port = ViewPort{x, y, width, height};
    g_GpuDevice->SetViewport(x, y, width, height);
}

const ViewPort& GR_D3D_GetViewPort() { return g_M.port; }
const ViewArea& GR_D3D_GetViewArea() { return g_M.area; }

void GR_D3D_GetViewAreaBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    const ViewArea& a = g_M.area;
    const float x = a.x, y = a.y, w = a.width, h = a.height;
    // Pushing by 0.999 before truncation rounds outwards: x = 10.5 with width 100 gives 9 to 111,
    // so partly covered pixels at the edges are kept.
    if (std::fabs(a.angle) < 0.001f) {
        left = static_cast<int32_t>(x - 0.999f);
        top = static_cast<int32_t>(y - 0.999f);
        right = static_cast<int32_t>(x + w + 0.999f);
        bottom = static_cast<int32_t>(y + h + 0.999f);
    } else {
        // The turned rectangle keeps its centre. A 100 x 100 area at (0, 0) turned by 45 degrees
        // has a box 141.42 wide, from -20.71 to 120.71, which truncates to -20 and 120.
        const double s = std::fabs(std::sin(a.angle * DEG)), c = std::fabs(std::cos(a.angle * DEG));
        const double rw = c * w + s * h, rh = s * w + c * h;
        left = static_cast<int32_t>(x + (w - rw) / 2);
        top = static_cast<int32_t>(y + (h - rh) / 2);
        right = static_cast<int32_t>(x + (w + rw) / 2);
        bottom = static_cast<int32_t>(y + (h + rh) / 2);
    }
}

void GR_D3D_SetViewArea(float x, float y, float w, float h, float angle) {
    g_M.area = ViewArea{x, y, w, h, angle};
    GR_D3D_GetViewAreaBounds(g_M.cullLeft, g_M.cullTop, g_M.cullRight, g_M.cullBottom);
    // Perspective needs both 3D mode and the render setting. An orthographic view in 3D mode has y
    // up, as the flip applies only outside it.
    BuildView(x, y, w, h, angle, g_M.mode3D && g_RenderSettings.perspective, !g_M.mode3D);
}

void GR_D3D_GetCullCorners(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    left = g_M.cullLeft, top = g_M.cullTop, right = g_M.cullRight, bottom = g_M.cullBottom;
}

void GR_D3D_InvalidateCullRect() { g_M.cull.stale = true; }

// Clearing the stale mark makes GR_D3D_UpdateCullRect keep this rectangle until the next
// invalidation.
void GR_D3D_SetCullRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    g_M.cull = CullRect{left, top, right, bottom, false};
}

// Takes the four corners of the view box back through the inverse world matrix and boxes the
// results, ignoring z. With a world translation of 100 in x, a box from 0 to 640 becomes -100 to
// 540.
void GR_D3D_UpdateCullRect() {
    if (!g_M.cull.stale) return;
    float inv[16];
    std::memcpy(inv, g_M.m[MATRIX_WORLD], sizeof inv);
    // A world matrix without an inverse, such as one scaled by 0, is used as it is.
    if (!Matrix_Invert(inv)) std::memcpy(inv, g_M.m[MATRIX_WORLD], sizeof inv);
    const float cx[4] = {float(g_M.cullLeft), float(g_M.cullRight), float(g_M.cullRight), float(g_M.cullLeft)};
    const float cy[4] = {float(g_M.cullTop), float(g_M.cullTop), float(g_M.cullBottom), float(g_M.cullBottom)};
    for (int i = 0; i < 4; ++i) {
        const int32_t x = static_cast<int32_t>(cx[i] * inv[0] + cy[i] * inv[4] + inv[12]);
        const int32_t y = static_cast<int32_t>(cx[i] * inv[1] + cy[i] * inv[5] + inv[13]);
        // The first corner seeds all four sides, since the old rectangle would otherwise widen the
        // new one.
        if (i == 0 || x < g_M.cull.left) g_M.cull.left = x;
        if (i == 0 || x > g_M.cull.right) g_M.cull.right = x;
        if (i == 0 || y < g_M.cull.top) g_M.cull.top = y;
        if (i == 0 || y > g_M.cull.bottom) g_M.cull.bottom = y;
    }
    g_M.cull.stale = false;
}

const CullRect& GR_D3D_GetCullRect() { return g_M.cull; }
const ProjectionRecord& GR_D3D_GetProjectionRecord() { return g_M.projection; }
float GR_D3D_GetPixelOffset() { return g_M.pixelOffset; }
void GR_D3D_SetHalfPixelShift(bool on) { g_M.halfPixel = on; }
bool GR_D3D_CullingOff() { return g_M.cullingOff; }
void GR_D3D_SetCullingOff(bool off) { g_M.cullingOff = off; }

bool D3D_SetMode(bool on) {
    if (on == g_M.mode3D) return true;
    GraphicsFlush();
    g_M.mode3D = on;
    GR_D3D_SetPerspective(on);
    GR_D3D_SetHidden(on);
    return true;
}

bool D3D_GetMode() { return g_M.mode3D; }

// Outside 3D mode the depth is forced to 0; inside it is clamped, so 20000 becomes 16000.
void D3D_SetDepth(float depth) {
    if (!g_M.mode3D) {
        g_M.depth = 0.0f;
        return;
    }
    g_M.depth = depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

float D3D_GetDepth() { return g_M.depth; }

void D3D_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz) {
    const float eye[3] = {fx, fy, fz}, target[3] = {tx, ty, tz}, up[3] = {ux, uy, uz};
    float view[16];
    Matrix_BuildLookAt(view, eye, target, up);
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    GR_D3D_InvalidateCullRect();
}

void D3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                          float angle, float aspect, float znear, float zfar) {
    D3D_SetProjection(fx, fy, fz, tx, ty, tz, ux, uy, uz);
    g_M.projection = ProjectionRecord{0, znear, zfar};
    float proj[16];
    Matrix_BuildPerspectiveFov(proj, static_cast<float>(angle * DEG), aspect, znear, zfar);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, proj);
    g_M.cullingOff = false;
}

void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    BuildView(x, y, w, h, angle, false, true);
    GR_D3D_InvalidateCullRect();
    g_M.cullingOff = true;
}

void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    BuildView(x, y, w, h, angle, true, false);
    GR_D3D_InvalidateCullRect();
    g_M.cullingOff = false;
}

void D3D_TransformSetIdentity() {
    float m[16];
    Matrix_Identity(m);
    SetWorld(m);
}

void D3D_TransformSetTranslation(float x, float y, float z) {
    float m[16];
    Translation(m, x, y, z);
    SetWorld(m);
}

void D3D_TransformSetScaling(float x, float y, float z) {
    float m[16];
    Scaling(m, x, y, z);
    SetWorld(m);
}

void D3D_TransformSetRotationX(float angle) {
    float m[16];
    Matrix_BuildRotationX(m, angle);
    SetWorld(m);
}

void D3D_TransformSetRotationY(float angle) {
    float m[16];
    Matrix_BuildRotationY(m, angle);
    SetWorld(m);
}

void D3D_TransformSetRotationZ(float angle) {
    float m[16];
    Matrix_BuildRotationZ(m, angle);
    SetWorld(m);
}

void D3D_TransformSetRotationAxis(float x, float y, float z, float angle) {
    float axis[3] = {x, y, z}, m[16];
    // Negated to turn the same way as the X, Y and Z functions: axis (1, 0, 0) with 30 gives the
    // matrix of D3D_TransformSetRotationX with 30.
    Matrix_BuildRotationAxis(m, axis, -angle);
    SetWorld(m);
}

void D3D_TransformAddTranslation(float x, float y, float z) {
    float m[16];
    Translation(m, x, y, z);
    MultiplyWorld(m);
}

void D3D_TransformAddScaling(float x, float y, float z) {
    float m[16];
    Scaling(m, x, y, z);
    MultiplyWorld(m);
}

void D3D_TransformAddRotationX(float angle) {
    float m[16];
    Matrix_BuildRotationX(m, angle);
    MultiplyWorld(m);
}

void D3D_TransformAddRotationY(float angle) {
    float m[16];
    Matrix_BuildRotationY(m, angle);
    MultiplyWorld(m);
}

void D3D_TransformAddRotationZ(float angle) {
    float m[16];
    Matrix_BuildRotationZ(m, angle);
    MultiplyWorld(m);
}

void D3D_TransformAddRotationAxis(float x, float y, float z, float angle) {
    float axis[3] = {x, y, z}, m[16];
    Matrix_BuildRotationAxis(m, axis, -angle);
    MultiplyWorld(m);
}

void D3D_TransformStackClear() { g_M.top = -1; }
bool D3D_TransformStackEmpty() { return g_M.top < 0; }

// Saves a copy of the world matrix; when the stack is full it returns false and changes nothing.
bool D3D_TransformStackPush() {
    if (g_M.top + 1 >= TRANSFORM_STACK_SIZE) return false;
    ++g_M.top;
    std::memcpy(g_M.stack[g_M.top], g_M.m[MATRIX_WORLD], 16 * sizeof(float));
    return true;
}

bool D3D_TransformStackPop() {
    if (g_M.top < 0) return false;
    float m[16];
    std::memcpy(m, g_M.stack[g_M.top--], sizeof m);
    SetWorld(m);
    return true;
}

bool D3D_TransformStackTop() {
    if (g_M.top < 0) return false;
    GR_D3D_SetMatrix(MATRIX_WORLD, g_M.stack[g_M.top]);
    return true;
}

bool D3D_TransformStackDiscard() {
    if (g_M.top < 0) return false;
    --g_M.top;
    return true;
}

void D3D_TransformVertex(float& x, float& y, float& z) {
    const float* w = g_M.m[MATRIX_WORLD];
    // Copies are needed because x, y and z are overwritten one by one while later lines still need
    // the old values.
    const double px = x, py = y, pz = z;
    x = static_cast<float>(px * w[0] + py * w[4] + pz * w[8] + w[12]);
    y = static_cast<float>(px * w[1] + py * w[5] + pz * w[9] + w[13]);
    z = static_cast<float>(px * w[2] + py * w[6] + pz * w[10] + w[14]);
}
