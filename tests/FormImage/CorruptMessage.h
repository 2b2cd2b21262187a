// A corrupt-data message turned into an exception, so that a test reads the message of a load that
// would have ended the process.
#pragma once

#include <string>

#include "Files/Base/Form_Image.h"

namespace formimagetest {

struct Corrupt {
    std::string message;
};
[[noreturn]] inline void ThrowCorrupt(const char* message) { throw Corrupt{message}; }

// The message `f` ends with, empty when it returns.
template <class F>
std::string MessageOf(F f) {
    try {
        f();
    } catch (const Corrupt& c) {
        return c.message;
    }
    return "";
}

}  // namespace formimagetest
