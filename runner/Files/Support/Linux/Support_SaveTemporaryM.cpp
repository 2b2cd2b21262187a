// Temporary files of whole-file writes on POSIX.
#include "Files/Support/Support_SaveTemporary.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = ".tmp-save.";

// The digits at *p up to `stop`, as a number; false when there are none or
// something else comes first.
bool ReadNumber(const char** p, char stop, unsigned long long* value) {
    const char* start = *p;
    *value = 0;
    while (**p >= '0' && **p <= '9') {
        if (*value > 1000000000000ull) return false;
        *value = *value * 10 + static_cast<unsigned>(**p - '0');
        ++*p;
    }
    if (*p == start || **p != stop) return false;
    return true;
}

// The process id a temporary's name carries, or 0 when it is not one.
pid_t WriterOf(const char* name) {
    if (!name || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
    const char* p = name + sizeof kPrefix - 1;
    unsigned long long pid, counter;
    if (!ReadNumber(&p, '.', &pid) || pid == 0 || pid > 0x7FFFFFFF) return 0;
    ++p;
    if (!ReadNumber(&p, '\0', &counter)) return 0;
    return static_cast<pid_t>(pid);
}

// A process that is gone: no signal can reach it (a process of another user
// still exists and refuses the signal).
bool ProcessEnded(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string File_SaveTemporaryName(unsigned counter) {
    return std::string(kPrefix) + std::to_string(getpid()) + "." + std::to_string(counter);
}

bool File_IsSaveTemporary(const char* name) { return WriterOf(name) != 0; }

int File_RemoveStaleSaveTemporaries(const std::string& folder) {
    if (folder.empty()) return 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    int removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        const pid_t writer = WriterOf(name.c_str());
        if (writer == 0 || writer == getpid()) continue;
        std::error_code statusError;
        if (!fs::is_regular_file(it->symlink_status(statusError)) || statusError) continue;
        if (!ProcessEnded(writer)) continue;  // another runner is still writing it
        if (unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}
