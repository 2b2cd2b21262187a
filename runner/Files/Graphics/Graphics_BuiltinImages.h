// The runner's own images, made once into the built-in image table the device
// textures are created from (GR_Texture_CreateBuiltin): entry 0 a white pixel,
// entries 1 to 14 the particle shapes (pt_shape_ value + 1: pixel, disk,
// square, line, star, circle, ring, sphere, flare, spark, explosion, cloud,
// smoke, snow; 64 x 64, white on transparent), entry 15 the built-in font's
// glyph sheet (256 x 128). Each entry is a "RAW " image.
#pragma once

#include <cstddef>
#include <cstdint>

struct BuiltinImageTable;

constexpr int32_t BUILTIN_IMAGE_SHAPE_SIZE = 64;
constexpr int32_t BUILTIN_IMAGE_SHAPES = 14;
constexpr int32_t BUILTIN_IMAGE_FONT = 15;
constexpr int32_t BUILTIN_IMAGE_COUNT = 16;

// The table and its size in bytes; made at the first call, kept for the process.
const BuiltinImageTable* Graphics_BuiltinImageTable(size_t* bytes);
