// mkform: builds a game data file from a manifest (see README.md), and for a game of compiled code
// the index header and the link-table source.
//
//     mkform MANIFEST OUTPUT [--header FILE.h] [--link FILE.cpp] [--files FILE]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FormWriter.h"
#include "Manifest.h"
#include "ManifestAssets.h"
#include "ManifestFile.h"
#include "ManifestGenerate.h"
#include "encoder/ManifestOgg.h"

namespace {

// Writes a file through a temporary one renamed over it; an unchanged file is left alone, so that
// what is compiled from it is not rebuilt.
bool WriteIfChanged(const std::string& path, const std::string& bytes) {
    if (std::string old; formwriter::ManifestFile_Read(path, old).empty() && old == bytes) return true;
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

int Usage() {
    std::fprintf(stderr, "usage: mkform MANIFEST OUTPUT [--header FILE.h] [--link FILE.cpp] [--files FILE]\n");
    return 2;
}

// A game starts in the first room of its room order: without one the runner could only show an
// empty window. An error text, or "".
std::string CheckRooms(formwriter::Form& form, const formwriter::ManifestResult& result) {
    std::vector<std::string> rooms;
    for (const formwriter::ManifestTable& t : result.tables)
        if (t.kind == "room") rooms = t.names;
    if (std::all_of(rooms.begin(), rooms.end(), [](const std::string& name) { return name.empty(); }))
        return "the game has no room: a game starts in the first room of its room order (add a room line)";
    const auto& order = form.header().roomOrder;
    if (!order) return "";
    if (order->empty()) return "the room order names no room: a game starts in its first room";
    for (int32_t room : *order)
        if (room < 0 || static_cast<size_t>(room) >= rooms.size() || rooms[static_cast<size_t>(room)].empty())
            return "the room order names room " + std::to_string(room) + ", which is not a room";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    formwriter::Assets_SetOggEncoder(formwriter::Assets_EncodeToneOgg);
    if (argc < 3) return Usage();
    const std::string manifest = argv[1], output = argv[2];
    std::string header, link, files;
    for (int i = 3; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--header") == 0) header = argv[++i];
        else if (i + 1 < argc && std::strcmp(argv[i], "--link") == 0) link = argv[++i];
        else if (i + 1 < argc && std::strcmp(argv[i], "--files") == 0) files = argv[++i];
        else return Usage();
    }
    formwriter::Form form;
    formwriter::ManifestResult result;
    std::string error;
    if (!formwriter::Manifest_ReadFile(manifest, form, error, &result)) {
        std::fprintf(stderr, "mkform: %s\n", error.c_str());
        return 1;
    }
    if (error = CheckRooms(form, result); !error.empty()) {
        std::fprintf(stderr, "mkform: %s: %s\n", manifest.c_str(), error.c_str());
        return 1;
    }
    std::string headerText, linkText;
    if (!header.empty() && (headerText = formwriter::Manifest_IndexHeader(result, manifest, error)).empty()) {
        std::fprintf(stderr, "mkform: %s: %s\n", manifest.c_str(), error.c_str());
        return 1;
    }
    if (!link.empty()) {
        std::string image = std::filesystem::absolute(output).lexically_normal().string();
        std::string include = header.empty() ? "game_index.h" : std::filesystem::path(header).filename().string();
        if ((linkText = formwriter::Manifest_LinkSource(result, manifest, include, image, error)).empty()) {
            std::fprintf(stderr, "mkform: %s: %s\n", manifest.c_str(), error.c_str());
            return 1;
        }
    }
    if (!form.write(output)) {
        std::fprintf(stderr, "mkform: %s\n", form.error().c_str());
        return 1;
    }
    // Streamed tracks lie beside the data file, where the runner opens them.
    const std::filesystem::path beside = std::filesystem::absolute(output).parent_path();
    std::string written;  // their names, one a line, for --files
    for (const auto& sound : result.sounds) {
        if (!sound || !sound->streamed) continue;
        std::string bytes(sound->audio.begin(), sound->audio.end());
        if (!WriteIfChanged((beside / sound->fileName).string(), bytes)) {
            std::fprintf(stderr, "mkform: cannot write %s\n", (beside / sound->fileName).c_str());
            return 1;
        }
        written += sound->fileName + "\n";
    }
    if (!files.empty() && !WriteIfChanged(files, written)) {
        std::fprintf(stderr, "mkform: cannot write %s\n", files.c_str());
        return 1;
    }
    if (!header.empty() && !WriteIfChanged(header, headerText)) {
        std::fprintf(stderr, "mkform: cannot write %s\n", header.c_str());
        return 1;
    }
    if (!link.empty() && !WriteIfChanged(link, linkText)) {
        std::fprintf(stderr, "mkform: cannot write %s\n", link.c_str());
        return 1;
    }
    return 0;
}
