// Colour forms and the conversions between them.
//
// Game code carries a colour as one integer 0xBBGGRR (red in the low byte, bits
// 24-31 ignored) with a separate alpha 0..1. Vertices and pixel blocks carry
// 32-bit ARGB (alpha bits 24-31, red 16-23, green 8-15, blue 0-7). An RGB triple
// is three bytes in the order blue, green, red; an HSV triple is hue, saturation,
// value, each 0..255 (hue 255 is a full turn).
#pragma once

#include <cstdint>

// ARGB of a colour value with alpha 0..1: alpha byte = trunc(alpha*255) clamped to
// 0..255 (NaN gives 0), red and blue swapped.
uint32_t Colour_ToARGB(int32_t colour, float alpha);
// Alpha 0..1 (clamped; NaN as 0) as a byte, truncated toward zero: 0.5 -> 127.
int32_t Colour_AlphaToByte(float alpha);
// ARGB of a colour value with an alpha byte (only its low 8 bits are used).
uint32_t Colour_ToARGBByte(int32_t colour, int32_t alphaByte);
// `argb` with its alpha byte replaced (low 24 bits kept).
uint32_t Colour_ReplaceAlpha(uint32_t argb, int32_t alphaByte);
// Each of the low three bytes: round(b1*(1-amount) + b2*amount), halves to even,
// 1-amount formed in single precision. Byte positions are kept, so it works on
// either layout; the top byte of the result is 0. A result outside 0..255 (amount
// outside 0..1) is clamped so it never spills into the next byte.
int32_t Colour_Merge(int32_t colour1, int32_t colour2, float amount);
// As Colour_Merge with 1-amount formed in double precision.
int32_t Colour_Lerp(int32_t colour1, int32_t colour2, float amount);

// Triples.
void Colour_SetRGB(uint8_t out[3], int32_t red, int32_t green, int32_t blue);  // stores blue, green, red
void Colour_SetHSV(uint8_t out[3], int32_t hue, int32_t saturation, int32_t value);
int32_t Colour_RGBToValue(const uint8_t rgb[3]);  // blue<<16 | green<<8 | red
// `rgb` is 0xRRGGBB here (red in bits 16-23).
void Colour_RGBToHSV(int32_t rgb, uint8_t hsvOut[3]);
void Colour_ValueToHSV(int32_t colour, uint8_t hsvOut[3]);
void Colour_HSVToRGB(const uint8_t hsv[3], uint8_t rgbOut[3]);
int32_t Colour_HSVToValue(const uint8_t hsv[3]);
// (blue*256 + green)*256 + red, each byte taken as given.
int32_t Colour_FromBytes(int32_t red, int32_t green, int32_t blue);

// Passes over blocks of 32-bit pixels (width*height of them, rows without padding).
// Non-positive sizes do nothing.
void Graphics_SwapRedBlue(void* pixels, int32_t width, int32_t height);  // bytes 0 and 2 of every pixel
void Graphics_SetOpaque(void* pixels, int32_t width, int32_t height);    // byte 3 of every pixel = 255
