// Loading a data-file image as the start-up does, inside a death test: a corrupt file must end
// the process with code 1 before the load returns.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Files/Runner/Runner_Load.h"
#include "Files/Value/Code_Function.h"

namespace testsupport {

// Header pre-scan and chunk walk of `image`; exits with 0 when the load comes back.
[[noreturn]] inline void LoadImageAndExit(std::vector<uint8_t>& image) {
    Code_Function_Free();
    Form_GetHeaderInformation(image.data(), image.size());
    Form_ProcessChunks(image.data(), image.size());
    std::exit(0);
}

}  // namespace testsupport
