// The C++ that a game's manifest gives its compiled code: the index constants and the link tables.
#pragma once

#include <string>

#include "Manifest.h"

namespace formwriter {

// The header of index constants (`constexpr int o_player = 0;`, counts, GLOBAL_<name> slots,
// VAR_<name> and FUNC_<name> rows of the link tables) and the declarations of every native code
// entry. Empty, with `error` set, when a name cannot be a C++ name or two constants share one.
std::string Manifest_IndexHeader(const ManifestResult& manifest, const std::string& source, std::string& error);

// The link record's source: Link_FillRecord, the data file `imagePath` embedded in the program,
// the variable, function and code tables and a weak empty definition of every native code entry.
// `header` is the include name of the index header. Empty, with `error` set, for bytecode entries.
std::string Manifest_LinkSource(const ManifestResult& manifest, const std::string& source, const std::string& header,
                                const std::string& imagePath, std::string& error);

}  // namespace formwriter
