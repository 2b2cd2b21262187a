// Reads a game description from a manifest, a line-based text (see README.md), into a Form.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormWriter.h"
#include "ManifestAssets.h"

namespace formwriter {

// A code entry as the link table sees it.
struct ManifestCode {
    enum class Kind { Empty, Event, Script };  // Event: (self, other); Script: the script signature
    std::string name{};
    Kind kind = Kind::Empty;
    bool native = false;
};

// One resource table's names in slot order ("" for an empty slot).
struct ManifestTable {
    std::string kind{};  // "object", "sprite", "sound", "background", "font", "room", "path", "script", "timeline"
    std::vector<std::string> names{};
};

// What the generated C++ and the files beside the data file need.
struct ManifestResult {
    std::vector<ManifestTable> tables{};
    std::vector<ManifestCode> codes{};     // in code-index order
    std::vector<std::string> globals{};    // in slot order ("" for a gap)
    std::vector<std::string> variables{};  // the link record's variable names
    std::vector<std::string> functions{};  // the link record's function names
    int32_t instanceSlots = 0;
    std::vector<std::optional<SoundSpec>> sounds{};  // in slot order, their audio made
};

// Adds everything the manifest describes to `form`. On failure returns false and sets `error` to
// "line N: what is wrong"; the form may then hold part of the description. `include` lines and
// relative file paths are taken from the current folder.
bool Manifest_Read(std::string_view text, Form& form, std::string& error, ManifestResult* result = nullptr);

// The same for a manifest file: includes and file paths are relative to the file that names them,
// and an error reads "FILE: line N: what is wrong" with the file that holds the line.
bool Manifest_ReadFile(const std::string& path, Form& form, std::string& error, ManifestResult* result = nullptr);

// The event kinds an `event` line names, by their manifest names, with their numbers.
const std::map<std::string, int32_t>& Manifest_EventKinds();

}  // namespace formwriter
