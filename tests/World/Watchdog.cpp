// The suite's tests run under the time limit of TestWatchdog.h, also when the suite runs whole.
#include "TestWatchdog.h"

namespace {
[[maybe_unused]] const bool kWatched = testsupport::InstallWatchdog();
}  // namespace
