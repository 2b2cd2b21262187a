// The files a manifest names: regular files of a bounded size, read whole.
#include "ManifestFile.h"

#include <filesystem>
#include <fstream>

namespace formwriter {

std::string ManifestFile_Check(const std::string& path) {
    const std::string refused = "cannot read " + path;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return refused;
    if (std::filesystem::is_directory(status)) return refused + ": it is a folder";
    if (!std::filesystem::is_regular_file(status)) return refused + ": it is not a regular file";
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return refused;
    if (size > kMostFileBytes) return refused + ": it is larger than 256 MiB";
    if (!std::ifstream(path, std::ios::binary)) return refused;
    return "";
}

std::string ManifestFile_Read(const std::string& path, std::string& out) {
    if (std::string e = ManifestFile_Check(path); !e.empty()) return e;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    std::error_code ec;
    out.clear();
    out.reserve(static_cast<size_t>(std::filesystem::file_size(path, ec)));
    // Read to the end, but never past the bound: a file that grew since the check is refused too.
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        out.append(block, static_cast<size_t>(in.gcount()));
        if (out.size() > kMostFileBytes) return "cannot read " + path + ": it is larger than 256 MiB";
    }
    if (in.bad()) return "cannot read " + path;
    return "";
}

}  // namespace formwriter
