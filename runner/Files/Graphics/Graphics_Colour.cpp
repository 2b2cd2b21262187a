/*
 * Converts colours between the game's 0xBBGGRR integer, 32-bit ARGB, byte triples and HSV, blends
 * two colours byte by byte, and rewrites blocks of 4-byte pixels in place. No state is kept, so
 * the calls need no order. The two blends share one per-byte loop and differ in how they form the
 * weight of the first colour. Fractions are bounded before they become bytes, so one channel
 * cannot spill into its neighbour.
 */
#include "Files/Graphics/Graphics_Colour.h"

#include <cmath>
#include <cstddef>

namespace {

// trunc(x) clamped to 0..255; NaN gives 0.
int32_t TruncByte(float x) {
    // The negated test also catches NaN, whose conversion to an integer would be undefined.
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<int32_t>(x);
}

// Nearest with halves to even, clamped to 0..255; NaN gives 0.
int32_t RoundByte(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 255.0) return 255;
    return static_cast<int32_t>(std::nearbyint(x));  // default rounding mode: halves to even
}

// Weighs each byte pair on its own and puts the result back at the same shift. 0x0000FF and
// 0xFF0000 with keep 0.75 and amount 0.25 give 191.25 -> 0xBF low and 63.75 -> 0x40 high, so
// 0x4000BF.
int32_t MergeBytes(int32_t c1, int32_t c2, double keep, double amount) {
    int32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double b1 = (c1 >> shift) & 0xFF, b2 = (c2 >> shift) & 0xFF;
        out |= RoundByte(b1 * keep + b2 * amount) << shift;
    }
    return out;
}

}  // namespace

uint32_t Colour_ToARGB(int32_t colour, float alpha) {
    return Colour_ToARGBByte(colour, TruncByte(alpha * 255.0f));
}

int32_t Colour_AlphaToByte(float alpha) {
    if (!(alpha > 0.0f)) return 0;
    if (alpha > 1.0f) alpha = 1.0f;
    return static_cast<int32_t>(alpha * 255.0f);
}

uint32_t Colour_ToARGBByte(int32_t colour, int32_t alphaByte) {
    const uint32_t c = static_cast<uint32_t>(colour);
    const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    // Masked, not clamped: 256 becomes 0 and -1 becomes 255, so a fraction has to be bounded
    // before it gets here.
    const uint32_t a = static_cast<uint32_t>(alphaByte) & 0xFF;
    // Colour 0x336699 has red 0x99 and blue 0x33; with alpha 0x80 it packs to 0x80996633.
    return ((red | (a << 8)) << 16) | blue | (green << 8);
}

uint32_t Colour_ReplaceAlpha(uint32_t argb, int32_t alphaByte) {
    return (argb & 0x00FFFFFFu) | ((static_cast<uint32_t>(alphaByte) & 0xFF) << 24);
}

int32_t Colour_Merge(int32_t colour1, int32_t colour2, float amount) {
    const float keep = 1.0f - amount;
    return MergeBytes(colour1, colour2, keep, amount);
}

int32_t Colour_Lerp(int32_t colour1, int32_t colour2, float amount) {
    const double keep = 1.0 - static_cast<double>(amount);
    return MergeBytes(colour1, colour2, keep, amount);
}

void Colour_SetRGB(uint8_t out[3], int32_t red, int32_t green, int32_t blue) {
    out[0] = static_cast<uint8_t>(blue);
    out[1] = static_cast<uint8_t>(green);
    out[2] = static_cast<uint8_t>(red);
}

void Colour_SetHSV(uint8_t out[3], int32_t hue, int32_t saturation, int32_t value) {
    out[0] = static_cast<uint8_t>(hue);
    out[1] = static_cast<uint8_t>(saturation);
    out[2] = static_cast<uint8_t>(value);
}

int32_t Colour_RGBToValue(const uint8_t rgb[3]) {
    return (int32_t{rgb[0]} << 16) | (int32_t{rgb[1]} << 8) | int32_t{rgb[2]};
}

void Colour_RGBToHSV(int32_t rgb, uint8_t hsvOut[3]) {
    const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(rgb & 0xFF) / 255.0f;
    const float max = std::fmax(r, std::fmax(g, b));
    const float min = std::fmin(r, std::fmin(g, b));
    float hue = 0.0f, s = 0.0f;
    // Black would divide by a zero max, and a grey by a zero spread below; both keep hue 0.
    if (max != 0.0f) {
        s = (max - min) / max;
        if (s != 0.0f) {
            const float d = max - min;
            if (r == max)
                hue = (g - b) * 60.0f / d;
            else if (g == max)
                hue = (b - r) * 60.0f / d + 120.0f;
            else
                hue = (r - g) * 60.0f / d + 240.0f;
            // Only the red branch can go negative: red 1, green 0, blue 0.5 gives -30, which
            // becomes 330.
            if (hue < 0.0f) hue += 360.0f;
        }
    }
    hsvOut[0] = static_cast<uint8_t>(TruncByte(hue * 255.0f / 360.0f + 0.5f));
    hsvOut[1] = static_cast<uint8_t>(TruncByte(s * 255.0f + 0.5f));
    hsvOut[2] = static_cast<uint8_t>(TruncByte(max * 255.0f + 0.5f));
}

void Colour_ValueToHSV(int32_t colour, uint8_t hsvOut[3]) {
    const int32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    Colour_RGBToHSV(rgb, hsvOut);
}

void Colour_HSVToRGB(const uint8_t hsv[3], uint8_t rgbOut[3]) {
    float h = static_cast<float>(hsv[0]) * 360.0f / 255.0f;
    // Hue byte 255 is exactly 360 degrees, the same as 0. Left alone it would give sector 6, fall
    // into the default case and turn full red into magenta.
    if (h == 360.0f) h = 0.0f;
    const float s = static_cast<float>(hsv[1]) / 255.0f;
    const float v = static_cast<float>(hsv[2]) / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        h /= 60.0f;
        // i is the sixth of the circle and f the way through it. Hue byte 21 at full saturation
        // and value gives h 0.494, so i is 0, t is 0.494 and the green byte is 126.
        const int i = static_cast<int>(h);
        const float f = h - static_cast<float>(i);
        const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    Colour_SetRGB(rgbOut, TruncByte(r * 255.0f + 0.5f), TruncByte(g * 255.0f + 0.5f), TruncByte(b * 255.0f + 0.5f));
}

int32_t Colour_HSVToValue(const uint8_t hsv[3]) {
    uint8_t rgb[3];
    Colour_HSVToRGB(hsv, rgb);
    return Colour_RGBToValue(rgb);
}

// Nothing is masked, so a green of 256 carries into blue and gives 0x010000.
int32_t Colour_FromBytes(int32_t red, int32_t green, int32_t blue) {
    // Unsigned so that out-of-range bytes wrap instead of overflowing.
    const uint32_t v = (static_cast<uint32_t>(blue) * 256u + static_cast<uint32_t>(green)) * 256u +
                       static_cast<uint32_t>(red);
    return static_cast<int32_t>(v);
}

void Graphics_SwapRedBlue(void* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return;
    uint8_t* p = static_cast<uint8_t*>(pixels);
    // Widened before multiplying, so a large block does not overflow 32-bit arithmetic where
    // size_t is wider.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void Graphics_SetOpaque(void* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return;
    uint8_t* p = static_cast<uint8_t*>(pixels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = 255;
}
