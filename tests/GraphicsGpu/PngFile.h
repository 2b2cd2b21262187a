// Test helper: a PNG file read back as 0xRRGGBB pixels, for probing what a game saved.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

struct RgbPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // empty when the file could not be read
    uint32_t at(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

inline RgbPicture ReadPng(const std::filesystem::path& path) {
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba = std::move(rgba);
    return picture;
}

}  // namespace testsupport
