// Reads a game description from a manifest, a line-based text (see README.md), into a Form.
#pragma once

#include <string>
#include <string_view>

#include "FormWriter.h"

namespace formwriter {

// Adds everything the manifest describes to `form`. On failure returns false and sets `error` to
// "line N: what is wrong"; the form may then hold part of the description.
bool Manifest_Read(std::string_view text, Form& form, std::string& error);

}  // namespace formwriter
