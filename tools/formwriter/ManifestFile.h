// The files a manifest names (the manifest itself, its includes, source texts, pictures, fonts and
// sounds): each must be a regular file of a bounded size, so that a folder, a device that never
// ends (/dev/zero) or a mistyped path is refused with its name instead of read without end.
#pragma once

#include <cstdint>
#include <string>

namespace formwriter {

// The most bytes one file may hold: 256 MiB, far more than any picture, font, sound or source
// text of a game.
constexpr uint64_t kMostFileBytes = uint64_t{1} << 28;

// "" when `path` names a regular file (a link to one counts) of at most kMostFileBytes; otherwise
// "cannot read PATH", followed by why when it exists ("it is a folder", "it is not a regular file",
// "it is larger than 256 MiB").
std::string ManifestFile_Check(const std::string& path);

// Reads the file whole after that check: "" and `out` filled, or the error text.
std::string ManifestFile_Read(const std::string& path, std::string& out);

}  // namespace formwriter
