// Views, projections, the world transform and its stack, the visible-area cull
// rectangle, and the matrix and vector helpers they are built from. A matrix is
// 16 floats row by row (element 4r + c); points are row vectors (v' = v x M), so a
// product A x B applies A first and translation sits in elements 12..14.
#pragma once

#include <cstdint>

enum MatrixKind : int { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3,
                        MATRIX_WORLD_VIEW_PROJECTION = 4 };

struct CullRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool stale = true;
};

struct ViewPort {
    int32_t x = -1, y = -1, width = -1, height = -1;
};
struct ViewArea {
    float x = -1.0f, y = -1.0f, width = -1.0f, height = -1.0f, angle = -1.0f;
};
struct ProjectionRecord {
    int kind = 1;  // 1 orthographic, 0 perspective
    float znear = 1.0f, zfar = 32000.0f;
};

constexpr int TRANSFORM_STACK_SIZE = 51;

// Matrix and vector helpers (angles in degrees unless said otherwise).
void Matrix_Identity(float out[16]);
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
bool Matrix_Invert(float m[16]);
void Matrix_BuildLookAt(float out[16], const float eye[3], const float target[3], const float up[3]);
void Matrix_BuildOrtho(float out[16], float w, float h, float znear, float zfar);
void Matrix_BuildPerspective(float out[16], float w, float h, float znear, float zfar);
void Matrix_BuildPerspectiveFov(float out[16], float fovRadians, float aspect, float znear, float zfar);
void Matrix_BuildRotationX(float out[16], float angle);
void Matrix_BuildRotationY(float out[16], float angle);
void Matrix_BuildRotationZ(float out[16], float angle);
void Matrix_BuildRotationAxis(float out[16], float axis[3], float angle);
void Vec3_Normalise(float v[3]);
// Scale, then rotations (radians) A about x, B about y, C about z as one matrix,
// then the translation in row 3.
void Matrix_BuildTransform(float out[16], float x, float y, float z, float a, float b, float c, float sx, float sy,
                           float sz);
// The six clip planes (a, b, c, d) of a view x projection matrix: left, right,
// top, bottom, near, far, each scaled so that (a, b, c) has length 1 (d with it,
// so that the plane gives true distances).
void Frustum_ExtractPlanes(const float m[16], float planes[6][4]);
// False when the sphere lies wholly outside one of the planes.
bool Frustum_TestSphere(const float planes[6][4], float x, float y, float z, float radius);
void Vec3_NormaliseTo(const float v[3], float out[3]);

// Puts the view, matrices, cull state, 3D switch and transform stack back to
// their start (start-up of the device).
void GR_D3D_ResetMatrices();

void GR_D3D_SetMatrix(int kind, const float m[16]);
void GR_D3D_GetMatrix(int kind, float out[16]);
// The five matrices as the device has them (view, projection without the
// half-pixel shift, world, world x view, world x view x projection), 80 floats.
void GR_D3D_GetDeviceMatrices(float out[80]);
void GR_D3D_SetViewPort(int32_t x, int32_t y, int32_t width, int32_t height);
const ViewPort& GR_D3D_GetViewPort();
void GR_D3D_SetViewArea(float x, float y, float width, float height, float angle);
const ViewArea& GR_D3D_GetViewArea();
// The integer bounding box of the view area (turned when its angle is not near 0).
void GR_D3D_GetViewAreaBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
// The cull corners: that box, as the last view area set made it.
void GR_D3D_GetCullCorners(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
void GR_D3D_InvalidateCullRect();
// Makes a rectangle of room coordinates the cull rectangle as it is (the room
// drawing's passes).
void GR_D3D_SetCullRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void GR_D3D_UpdateCullRect();
const CullRect& GR_D3D_GetCullRect();
const ProjectionRecord& GR_D3D_GetProjectionRecord();
// The pixel offsets of the primitives: 1.0 once a shifted projection is set.
float GR_D3D_GetPixelOffset();
// The quad clear sets an identity projection without the half-pixel shift.
void GR_D3D_SetHalfPixelShift(bool on);
bool GR_D3D_CullingOff();
void GR_D3D_SetCullingOff(bool off);

bool D3D_SetMode(bool on);
bool D3D_GetMode();
void D3D_SetDepth(float depth);
float D3D_GetDepth();

void D3D_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz);
void D3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                          float angle, float aspect, float znear, float zfar);
void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void D3D_TransformSetIdentity();
void D3D_TransformSetTranslation(float x, float y, float z);
void D3D_TransformSetScaling(float x, float y, float z);
void D3D_TransformSetRotationX(float angle);
void D3D_TransformSetRotationY(float angle);
void D3D_TransformSetRotationZ(float angle);
void D3D_TransformSetRotationAxis(float x, float y, float z, float angle);
void D3D_TransformAddTranslation(float x, float y, float z);
void D3D_TransformAddScaling(float x, float y, float z);
void D3D_TransformAddRotationX(float angle);
void D3D_TransformAddRotationY(float angle);
void D3D_TransformAddRotationZ(float angle);
void D3D_TransformAddRotationAxis(float x, float y, float z, float angle);
void D3D_TransformStackClear();
bool D3D_TransformStackEmpty();
bool D3D_TransformStackPush();
bool D3D_TransformStackPop();
bool D3D_TransformStackTop();
bool D3D_TransformStackDiscard();
void D3D_TransformVertex(float& x, float& y, float& z);
