// The pages of docs/ as their tests read them: the fenced blocks of a language, and the files a
// page asks the reader to save (a manifest block, and code blocks whose first line, "// NAME",
// names their file).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestProcess.h"

namespace docpage {

// The lines of every fenced block of the language, in page order.
inline std::vector<std::vector<std::string>> FencedBlocks(const std::string& page, const std::string& language) {
    std::istringstream in(page);
    std::vector<std::vector<std::string>> blocks;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!inside && line == "```" + language) {
            inside = true;
            blocks.emplace_back();
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside) {
            blocks.back().push_back(line);
        }
    }
    return blocks;
}

// The lines of the first fenced block of the language, or none.
inline std::vector<std::string> FencedBlock(const std::string& page, const std::string& language) {
    auto blocks = FencedBlocks(page, language);
    return blocks.empty() ? std::vector<std::string>{} : blocks.front();
}

inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Writes the page's first manifest block as `manifest` in `dir` and each code block of `language`
// as the file its first line names; false when a code block names no file.
inline bool WriteFiles(const std::string& page, const std::filesystem::path& dir, const std::string& manifest,
                       const std::string& language = "twk") {
    {
        std::ofstream out(dir / manifest);
        for (const std::string& line : FencedBlock(page, "manifest")) out << line << '\n';
    }
    for (const auto& code : FencedBlocks(page, language)) {
        if (code.empty() || code[0].rfind("// ", 0) != 0) return false;
        std::filesystem::create_directories((dir / code[0].substr(3)).parent_path());
        std::ofstream out(dir / code[0].substr(3));
        for (const std::string& line : code) out << line << '\n';
    }
    return true;
}

// A folder `build/` in `dir` whose runner and mkform are the build's, so that a page's commands,
// which start from the project's folder, run as written.
inline void LinkBuildPrograms(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "build");
    std::filesystem::create_symlink(RUNNER_BINARY, dir / "build" / "runner");
    std::filesystem::create_symlink(MKFORM_BINARY, dir / "build" / "mkform");
}

// Runs a page's shell block as written, with sh -e, in `dir`.
inline testsupport::ProcessResult RunShellBlock(const std::vector<std::string>& block,
                                                const std::filesystem::path& dir) {
    std::string script;
    for (const std::string& line : block) script += line + "\n";
    return testsupport::RunProcess({"/bin/sh", "-e", "-c", script}, dir);
}

}  // namespace docpage
