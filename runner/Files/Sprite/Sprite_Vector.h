// Vector sprite data in memory: shapes of triangles with their fill and line
// styles, bitmap items, frames of placements, and the routines that read the
// vector data format and build gradient lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DeviceTexture;

// Vector coordinates are twentieths of a pixel.
constexpr float VECTOR_UNIT = 0.05f;

enum : int32_t { VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };
enum : int32_t { VECTOR_FILL_NONE = 0, VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };
enum : int32_t { VECTOR_GRADIENT_LINEAR = 0, VECTOR_GRADIENT_RADIAL = 1 };

struct VectorGradientStop {
    int32_t position = 0;  // 0..255
    uint32_t colour = 0;   // ARGB
};

struct VectorFill {
    int32_t type = VECTOR_FILL_NONE;
    uint32_t colour = 0;  // solid: ARGB
    int32_t gradientKind = 0;
    // The six file values a, c, tx, b, d, ty: (x, y) maps to (a x + c y + tx, b x + d y + ty).
    float matrix[6] = {1, 0, 0, 0, 1, 0};
    std::vector<VectorGradientStop> stops;
    int32_t texture = -1;  // a gradient's lookup texture id
    DeviceTexture* device = nullptr;
    uint32_t flags = 0;      // bitmap fills
    int32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // index of the bitmap item in the item array, -1 none
};

// Points and offsets are (x, y) pairs; index arrays hold 16-bit point indices.
struct VectorGeometry {
    int32_t fill = -1, line = -1;
    std::vector<float> points;
    std::vector<uint16_t> pairs, triangles;
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringeEdges;
    std::vector<float> fillFringeOffsets;
    std::vector<uint16_t> lineFringeEdges;
    std::vector<float> lineFringeOffsets;
};

struct VectorSubShape {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;  // ARGB
    std::vector<VectorGeometry> geometry;
};

struct VectorItem {
    int32_t kind = 0;
    int32_t id = 0;
    float bounds[4] = {};  // kept, not used
    std::vector<VectorSubShape> shapes;
    int32_t texture = -1;  // bitmap items
    DeviceTexture* device = nullptr;
    int32_t width = 0, height = 0;
};

struct VectorPlacement {
    bool draw = false;
    int32_t item = 0, depth = 0, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha; 256 = 1.0
    int32_t add[4] = {};
    float bounds[4] = {};  // pixels
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
};

struct VectorFrame {
    std::vector<VectorPlacement> placements;
    float bounds[4] = {};  // min x, max x, min y, max y in pixels
};

struct VectorMaskRuns {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

struct VectorData {
    std::vector<VectorItem> items;
    std::vector<VectorFrame> frames;
    uint32_t unused = 0;
    float bounds[4] = {};  // min x, max x, min y, max y in pixels
    int32_t frameCount = 0;
    int32_t version = 4;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<VectorMaskRuns> masks;  // point into the bytes that were read
};

// Reads vector data from [data, data + size). Every count, index and length is
// checked against what is left: on bad data returns null and `error` names what
// was wrong. Gradient lookups and bitmap textures are made as items are read.
VectorData* Vector_Read(const uint8_t* data, size_t size, const char** error);
// Releases the textures of the data and deletes it.
void Vector_Free(VectorData* data);

// The colour of a gradient at position 0..255 (clamped).
uint32_t Vector_GradientColour(const VectorFill& gradient, int32_t position);
// The lookup texture of a gradient fill: 256 x 1 linear, 64 x 64 radial.
void Vector_BuildGradientTexture(VectorFill& fill);
// A bitmap item's pixels as a texture; -1 when the format is unknown or the data
// does not decode.
int32_t Vector_DecodeBitmap(int32_t format, int32_t width, int32_t height, const uint8_t* a, size_t aSize,
                            const uint8_t* b, size_t bSize, const uint8_t* c, size_t cSize, const uint8_t* shared,
                            size_t sharedSize);
// value mod period into [0, period) in 32-bit floats; the value itself when the
// period is not above 0.
float Sprite_WrapOffset(float value, float period);
