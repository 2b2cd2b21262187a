// File-name resolution and whole-file operations on POSIX.
#include "Files/IO/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "Files/Base/Console.h"
#include "Files/IO/File_Whitelist.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_SaveTemporary.h"
#include "Platform/Process.h"
#include "Platform/MemoryManager.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t READ_BUFFER_SIZE = 32 * 1024;
constexpr size_t NO_MATCH = std::string::npos;

std::string CurrentDirectory() {
    char* dir = File_GetCurrentDirectory();
    std::string text(dir);
    MemoryManager_Free(dir);
    return text;
}

// A known folder in the form the prefix tests use: its full form without the
// trailing separator (the root becomes the empty text, which every path extends).
// An unset folder gives `known` false.
struct Folder {
    std::string text;
    bool known = false;
};

Folder MakeFolder(const std::string& dir) {
    Folder f;
    if (dir.empty()) return f;
    f.text = LoadSave_FullPath(dir.c_str());
    while (!f.text.empty() && f.text.back() == '/') f.text.pop_back();
    f.known = true;
    return f;
}

// How many bytes of `full` the folder covers: the folder is a prefix that ends at
// a separator boundary ("/home/u/game" does not cover "/home/u/game2").
size_t Covers(const std::string& full, const Folder& folder) {
    if (!folder.known) return NO_MATCH;
    const std::string& d = folder.text;
    if (full.compare(0, d.size(), d) != 0) return NO_MATCH;
    if (full.size() != d.size() && full[d.size()] != '/') return NO_MATCH;
    return d.size();
}

// The longest of several cover lengths: the nearest folder; NO_MATCH when none covers.
size_t Nearest(std::initializer_list<size_t> lengths) {
    size_t best = NO_MATCH;
    for (size_t length : lengths)
        if (length != NO_MATCH && (best == NO_MATCH || length > best)) best = length;
    return best;
}

// The part of `full` below a folder it is covered by, without a leading separator.
std::string RestAfter(const std::string& full, size_t length) {
    size_t start = length;
    while (start < full.size() && full[start] == '/') ++start;
    return full.substr(start);
}

// The folder's text with exactly one trailing separator.
std::string WithSlash(const Folder& folder) { return folder.text + "/"; }

// A regular file (tested before opening: opening a FIFO would block).
bool IsRegularFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool EntryExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// `base` (ending with '/') followed by `rest`, where every component of `rest`
// that is missing in the exact case is replaced by an entry of its folder whose
// name differs only in ASCII case (the smallest such name, so the choice is the
// same on every run).
std::string ResolveIgnoringCase(const std::string& base, const std::string& rest) {
    std::string path = base + rest;
    if (rest.empty() || EntryExists(path)) return path;
    std::string current = base;
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t slash = rest.find('/', pos);
        std::string component = rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        std::string found;
        if (!component.empty() && !EntryExists(current + component)) {
            if (DIR* dir = opendir(current.c_str())) {
                while (dirent* entry = readdir(dir)) {
                    if (strcasecmp(entry->d_name, component.c_str()) == 0 &&
                        (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0))
                        found = entry->d_name;
                }
                closedir(dir);
            }
            if (found.empty()) return path;  // nothing matches: keep the name as given
            component = found;
        }
        current += component;
        if (slash == std::string::npos) break;
        current += '/';
        pos = slash + 1;
    }
    return current;
}

// The real path of `path` as realpath gives it, also for paths that do not
// exist yet: the deepest existing part is resolved, a link met on the way is
// replaced by its target (a dangling one too: a write through it would land
// there) and the rest is kept as written. Without `followLast` the last
// component itself stays unresolved (a delete or rename acts on a link, not on
// what it points to). Empty when links loop or nest too deeply.
std::string RealPath(const std::string& path, bool followLast) {
    if (path.empty()) return path;
    if (path[0] != '/') return RealPath(CurrentDirectory() + "/" + path, followLast);
    if (!followLast) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash + 1 == path.size()) return RealPath(path, true);
        std::string parent = RealPath(slash == 0 ? std::string("/") : path.substr(0, slash), true);
        if (parent.empty()) return parent;
        return (parent == "/" ? parent : parent + "/") + path.substr(slash + 1);
    }
    std::string current = fs::path(path).lexically_normal().string();
    for (int links = 0; links < 40; ++links) {
        // The deepest part realpath resolves, and what lies below it.
        std::string head = current, tail;
        char* real = nullptr;
        while (!(real = realpath(head.c_str(), nullptr))) {
            const size_t slash = head.find_last_of('/');
            if (slash == std::string::npos || head == "/") return std::string();
            tail = head.substr(slash) + tail;
            head = slash == 0 ? std::string("/") : head.substr(0, slash);
        }
        std::string resolved(real);
        std::free(real);
        if (resolved == "/") resolved.clear();
        if (tail.empty()) return resolved.empty() ? std::string("/") : resolved;
        // The first missing component may be a link whose target is missing.
        const size_t next = tail.find('/', 1);
        const std::string first = resolved + tail.substr(0, next);
        const std::string rest = next == std::string::npos ? std::string() : tail.substr(next);
        struct stat st;
        if (lstat(first.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return resolved + tail;
        char target[4096];
        const ssize_t n = readlink(first.c_str(), target, sizeof target - 1);
        if (n <= 0) return std::string();
        target[n] = '\0';
        current = (target[0] == '/' ? std::string(target) : resolved + "/" + target) + rest;
        current = fs::path(current).lexically_normal().string();
    }
    return std::string();
}

// Whether `path`, links resolved, lies in `folder` (itself resolved).
bool StaysInside(const std::string& path, const std::string& folder, bool followLast) {
    const std::string root = RealPath(folder.empty() ? std::string("/") : folder, true);
    const std::string real = RealPath(path, followLast);
    if (root.empty() || real.empty()) return false;
    if (root == "/") return true;
    return real.compare(0, root.size(), root) == 0 && (real.size() == root.size() || real[root.size()] == '/');
}

bool CopyOut(const std::string& result, char* out, size_t size) {
    if (!out || size == 0) return false;
    if (result.size() >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return !result.empty();
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a new temporary file in the folder of `path` (a short hidden name, so a
// target name near the length limit still works); -1 when none can be made.
int OpenTemporaryBeside(const std::string& path, std::string* tempPath) {
    static std::atomic<unsigned> counter{0};
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = folder + File_SaveTemporaryName(counter++);
        int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::string LoadSave_FullPath(const char* name) {
    if (!name || !*name) return std::string();
    std::string text(name);
    for (char& c : text)
        if (c == '\\') c = '/';
    fs::path p(text);
    if (p.is_relative()) p = fs::path(CurrentDirectory()) / p;
    return p.lexically_normal().string();
}

std::string LoadSave_BundlePath(const char* name) {
    std::string full = LoadSave_FullPath(name);
    if (full.empty()) return std::string();
    Folder cwd = MakeFolder(CurrentDirectory());
    // Without a game file the current folder stands in for the game folder.
    const std::string& gameDir = Main_GetGameFileDirectory();
    Folder game = gameDir.empty() ? cwd : MakeFolder(gameDir);
    Folder save = MakeFolder(Main_GetSaveAreaPath());
    Folder work = MakeFolder(Main_GetWorkingDirectory());

    // A name re-rooted into the game folder must stay there once links are
    // resolved: a link inside may not lead game code out of it.
    auto inside = [&](std::string path) { return StaysInside(path, game.text, true) ? path : std::string(); };
    size_t inGame = Covers(full, game);
    if (inGame != NO_MATCH) return inside(ResolveIgnoringCase(WithSlash(game), RestAfter(full, inGame)));

    // The nearest (deepest) known folder decides; a name in the save area is not
    // a game file.
    size_t inCwd = Covers(full, cwd), inWork = Covers(full, work), inSave = Covers(full, save);
    size_t best = Nearest({inCwd, inWork});
    if (best != NO_MATCH && (inSave == NO_MATCH || best >= inSave))
        return inside(ResolveIgnoringCase(WithSlash(game), RestAfter(full, best)));
    return File_IsWhitelisted(g_AllowedReadList, full.c_str()) ? full : std::string();
}

namespace {

std::string SavePath(const char* name, bool followLast) {
    std::string full = LoadSave_FullPath(name);
    bool listed = !full.empty() && File_IsWhitelisted(g_AllowedWriteList, full.c_str());
    const std::string& saveDir = Main_GetSaveAreaPath();
    Folder cwd = MakeFolder(CurrentDirectory());
    Folder work = MakeFolder(Main_GetWorkingDirectory());
    Folder save = MakeFolder(saveDir);

    std::string result;
    bool mapped = false;
    if (!full.empty()) {
        size_t inCwd = Covers(full, cwd), inWork = Covers(full, work), inSave = Covers(full, save);
        // A name already in the save area stays where it is, even when the save
        // area lies inside the current folder; otherwise the nearer of the current
        // and the working folder re-roots it.
        size_t best = inSave != NO_MATCH ? inSave : Nearest({inCwd, inWork});
        if (best != NO_MATCH) {
            mapped = true;
            std::string rest = RestAfter(full, best);
            // Without a save area (no project name) the names stay relative to the
            // current folder.
            if (!rest.empty()) result = save.known ? WithSlash(save) + rest : rest;
        }
    }
    // Once links are resolved the name must still lie in the save area (or,
    // without one, in the current folder): a linked folder or file inside may
    // not lead out of it.
    if (mapped && !result.empty() && StaysInside(result, save.known ? save.text : cwd.text, followLast)) {
        if (listed) LogConsole.Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
        return result;
    }
    if (!mapped && listed) return full;
    LogConsole.Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return std::string();
}

}  // namespace

std::string LoadSave_SavePath(const char* name) { return SavePath(name, true); }

std::string LoadSave_SaveEntryPath(const char* name) { return SavePath(name, false); }

bool LoadSave_MakeBundlePath(char* out, size_t size, const char* name) {
    return CopyOut(LoadSave_BundlePath(name), out, size);
}

bool LoadSave_MakeSavePath(char* out, size_t size, const char* name) {
    return CopyOut(LoadSave_SavePath(name), out, size);
}

void* LoadSave_ReadWholeFile(const char* path, size_t* outSize) {
    if (outSize) *outSize = 0;
    if (!path || !*path || !IsRegularFile(path)) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IOFBF, READ_BUFFER_SIZE);
    size_t size = static_cast<size_t>(st.st_size);
    void* block = MemoryManager_Alloc(size > 0 ? size : 1, __FILE__, __LINE__, true);
    size_t got = size > 0 ? std::fread(block, 1, size, f) : 0;
    std::fclose(f);
    if (outSize) *outSize = got;  // a file that shrank meanwhile gives what was there
    return block;
}

bool LoadSave_FileOpens(const char* path) {
    if (!path || !*path || !IsRegularFile(path)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool LoadSave_WriteWholeFile(const char* path, const void* data, size_t size) {
    if (!path || !*path || (!data && size > 0)) return false;
    std::string target(path);
    std::string temp;
    int fd = OpenTemporaryBeside(target, &temp);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, static_cast<const unsigned char*>(data), size) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

void* LoadSave_ReadSaveFile(const char* name, size_t* outSize) {
    return LoadSave_ReadWholeFile(LoadSave_SavePath(name).c_str(), outSize);
}

void* LoadSave_ReadBundleFile(const char* name, size_t* outSize) {
    return LoadSave_ReadWholeFile(LoadSave_BundlePath(name).c_str(), outSize);
}

bool LoadSave_SaveFileExists(const char* name) { return LoadSave_FileOpens(LoadSave_SavePath(name).c_str()); }

bool LoadSave_BundleFileExists(const char* name) { return LoadSave_FileOpens(LoadSave_BundlePath(name).c_str()); }

bool LoadSave_IsURL(const char* name) {
    return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

bool LoadSave_LocalFileExists(const char* name) {
    return name && !LoadSave_IsURL(name) && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name));
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
    std::string path = LoadSave_SavePath(name);
    if (path.empty()) return false;
    File_CreateDirectoryOfPath(path.c_str());
    return LoadSave_WriteWholeFile(path.c_str(), data, size);
}

void LoadSave_Prepare() {
    // Writes cut short by a kill leave their temporary files behind: those of
    // runners that have ended go now.
    File_RemoveStaleSaveTemporaries(Main_GetSaveAreaPath());
}
