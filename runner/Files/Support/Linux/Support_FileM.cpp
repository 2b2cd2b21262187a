// Path and folder utilities on POSIX.
#include "Files/Support/Support_File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"

#include "Platform/MemoryManager.h"

namespace {

// Answers questions about paths and creates, measures and deletes files and folders on POSIX. Path
// functions accept both '/' and '\' through LastSeparator, while the system calls get the path as
// given except in the two folder-tree functions, which turn '\' into '/' first. Text results are
// new blocks from MemoryManager_Alloc made by NewString, which the receiver must free. The
// temporary folder's path lives in g_TempDirectory: it is set by File_CreateTempDirectory, read by
// File_GetTempDirectory and emptied by File_DeleteTempDirectory.
char* NewString(const char* text, size_t length) {
    char* s = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(s, text, length);
    s[length] = '\0';
    return s;
}

char* NewString(const char* text) { return NewString(text, std::strlen(text)); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The last '\' or '/' of the path, or null.
const char* LastSeparator(const char* path) {
    const char* back = String_FindLastUtf8Char(path, '\\');
    const char* slash = String_FindLastUtf8Char(path, '/');
    if (!back) return slash;
    if (!slash) return back;
    return back > slash ? back : slash;
}

// Decodes the UTF-8 sequence at p (one to four bytes) and stores its length;
// a byte that starts no well-formed sequence stands for itself.
unsigned int DecodeAt(const unsigned char* p, int* length) {
    unsigned int c = *p;
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Bytes from 0xF8 up would pass the 0xE0 test above and count as three-byte leads, so they are
    // set back to single bytes.
    if (c >= 0xF8) extra = 0;
    // Keeps the payload bits of the lead byte: five, four or three for sequences of two, three or
    // four bytes. C3 A9 gives 3, then 3 * 64 + 41 = 233.
    unsigned int value = c & (0x3Fu >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {  // also stops at the terminator
            *length = 1;
            return c;
        }
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    *length = extra + 1;
    return extra ? value : c;
}

}  // namespace

bool File_Exists(const char* path) {
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0) return false;
    // stat follows links, so a dangling link does not exist here, unlike in File_EntryExists.
    // Pipes and sockets count as files.
    return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool File_DirectoryExists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

char* File_GetCurrentDirectory() {
    std::string dir;
    for (size_t size = 256;; size *= 2) {
        dir.resize(size);
        if (getcwd(dir.data(), size)) break;
        // ERANGE means the buffer was too small and the loop doubles it; any other error yields an
        // empty text.
        if (errno != ERANGE) return NewString("");
    }
    return NewString(dir.c_str());
}

const char* String_FindLastUtf8Char(const char* text, unsigned int character) {
    if (!text) return nullptr;
    const char* last = nullptr;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        int length;
        if (DecodeAt(p, &length) == character) last = reinterpret_cast<const char*>(p);
        p += length;
    }
    return last;
}

char* File_ExtractDirectory(const char* path) {
    if (!path) return NewString("");
    const char* sep = LastSeparator(path);
    // "/a" gives an empty text just as "a" does; File_CreateDirectoryTree relies on this to end
    // its recursion.
    if (!sep || sep == path) return NewString("");
    return NewString(path, static_cast<size_t>(sep - path));
}

char* File_ExtractFileName(const char* path) {
    if (!path) return NewString("");
    const char* sep = LastSeparator(path);
    return NewString(sep ? sep + 1 : path);
}

char* File_GetExtension(const char* path) {
    if (!path) return NewString("");
    const char* sep = LastSeparator(path);
    const char* name = sep ? sep + 1 : path;
    // The search covers the name alone, so a dot in a folder's name does not count. "a.tar.gz"
    // gives ".gz", dot included.
    const char* dot = std::strrchr(name, '.');
    return NewString(dot ? dot : "");
}

char* File_GetDrive(const char*) { return NewString(""); }

void File_StripTrailingBackslash(char* path) {
    if (!path) return;
    size_t n = std::strlen(path);
    // The length test leaves a lone "/" intact.
    if (n >= 2 && IsSeparator(path[n - 1])) path[n - 1] = '\0';
}

bool File_CreateDirectory(const char* path) { return path && *path && mkdir(path, 0777) == 0; }

bool File_CreateDirectoryTree(const char* path) {
    if (!path || !*path) return false;
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    File_StripTrailingBackslash(p.data());
    // The strip only writes a terminator into the buffer; without the resize the string would keep
    // its old length and the comparison with "/" could go wrong.
    p.resize(std::strlen(p.c_str()));
    // The root stands where a bare drive would: it always exists.
    if (p == "/" || File_DirectoryExists(p.c_str())) return true;
    char* parent = File_ExtractDirectory(p.c_str());
    bool ok;
    if (p == parent) {
        ok = true;
    } else if (*parent == '\0') {
        // "/a" has the root as parent and "a" the current folder: both exist.
        ok = File_CreateDirectory(p.c_str()) || File_DirectoryExists(p.c_str());
        MemoryManager_Free(parent);
        return ok;
    } else {
        // Parents come first: "a/b/c" recurses to "a", which is made directly, then "a/b" and
        // "a/b/c" follow as the calls return.
        ok = File_CreateDirectoryTree(parent);
    }
    MemoryManager_Free(parent);
    if (!ok) return false;
    // Somebody else may have made it meanwhile; a folder there is what was asked for.
    return File_CreateDirectory(p.c_str()) || (errno == EEXIST && File_DirectoryExists(p.c_str()));
}

void File_CreateDirectoryOfPath(const char* path) {
    if (!path) return;
    const char* sep = LastSeparator(path);
    if (!sep) return;
    std::string dir(path, static_cast<size_t>(sep - path));
    if (dir.empty()) return;  // a file in the root folder
    File_CreateDirectoryTree(dir.c_str());
}

uint64_t File_FreeSpace(const char* path) {
    std::string at = path && *path ? path : ".";
    for (;;) {
        struct statvfs fs;
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
        if (statvfs(at.c_str(), &fs) == 0) return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
        if (at == "." || at == "/") return UINT64_MAX;
        const size_t slash = at.find_last_of('/');
        // A path that does not exist yet is measured at its nearest existing parent: "/a/b" falls
        // back to "/a", then to "/". If even the last step fails, the largest value is returned.
        at = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : at.substr(0, slash);
    }
}

int File_GetAttributes(const char* path) {
    struct stat st;
    // lstat describes a link itself, so a link to a folder gets neither the directory nor the
    // archive bit. A missing entry gives 0.
    if (!path || !*path || lstat(path, &st) != 0) return 0;
    int bits = 0;
    if (S_ISDIR(st.st_mode)) bits |= FILE_ATTR_DIRECTORY;
    if (S_ISREG(st.st_mode)) bits |= FILE_ATTR_ARCHIVE;
    if (access(path, W_OK) != 0) bits |= FILE_ATTR_READONLY;
    const char* name = LastSeparator(path);
    name = name ? name + 1 : path;
    if (name[0] == '.') bits |= FILE_ATTR_HIDDEN;
    return bits;
}

bool File_EntryExists(const char* path) {
    struct stat st;
    return path && *path && lstat(path, &st) == 0;
}

bool File_DeleteEntry(const char* path) {
    struct stat st;
    // A link is removed itself and its target stays; folders are refused.
    return path && *path && lstat(path, &st) == 0 && !S_ISDIR(st.st_mode) && unlink(path) == 0;
}

int64_t File_RegularFileSize(std::FILE* file) {
    struct stat st;
    // The size comes from the descriptor, so data still in the stream's buffer is not counted.
    if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

CFileReader::CFileReader(const char* path) : m_fd(path ? open(path, O_RDONLY | O_CLOEXEC) : -1) {
    struct stat st;
    if (m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) m_size = static_cast<uint64_t>(st.st_size);
}

CFileReader::~CFileReader() {
    if (m_fd >= 0) close(m_fd);
}

bool CFileReader::Read(uint64_t offset, size_t length, std::vector<uint8_t>* out) const {
    // Written as a subtraction because offset + length could wrap. The offset test must come
    // first, or m_size - offset would wrap instead. With size 10 and offset 8, length 2 passes and
    // 3 fails.
    if (m_fd < 0 || offset > m_size || length > m_size - offset) return false;
    out->resize(length);
    size_t got = 0;
    while (got < length) {
        ssize_t n = pread(m_fd, out->data() + got, length - got, static_cast<off_t>(offset + got));
        // pread may return less than asked, hence the loop; 0 means the file has shrunk since it
        // was opened. After a failure the vector may hold partial data.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Deletes the folder `name` of the open folder `parentFd`: it is opened without
// following a link, emptied through its descriptor, then removed.
bool DeleteTreeAt(int parentFd, const char* name, int depth) {
    if (depth > 256) return false;  // deeper than any real tree: refuse rather than run out of descriptors
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // Once fdopendir succeeds the stream owns the descriptor and closedir closes it, so it is
        // closed by hand only here.
        close(fd);
        return false;
    }
    bool ok = true;
    while (ok) {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        struct stat st;
        // A link to a folder is seen as a link and unlinked, so the recursion does not enter its
        // target.
        if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            ok = DeleteTreeAt(fd, n, depth + 1);
        } else {
            ok = unlinkat(fd, n, 0) == 0;
        }
    }
    closedir(dir);
    // The first failure stops the loop, and the folder stays with whatever had not been deleted
    // yet.
    return ok && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

std::string g_TempDirectory;

}  // namespace

bool File_DeleteDirectoryTree(const char* path) {
    if (!path || !*path) return false;
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/" ) return false;
    size_t slash = p.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    // "." and ".." would name the folder itself or its parent, so "a/.." is refused rather than
    // emptied.
    if (name.empty() || name == "." || name == "..") return false;
    int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return false;
    bool ok = DeleteTreeAt(parentFd, name.c_str(), 0);
    close(parentFd);
    return ok;
}

bool File_DeleteDirectory(const char* path) { return File_DeleteDirectoryTree(path); }

void File_InitTempDirectory() { File_CreateTempDirectory(); }

void File_CreateTempDirectory() {
    // A second call keeps the folder already made.
    if (!g_TempDirectory.empty()) return;
    const char* base = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used, since a relative one would change meaning with the current
    // directory.
    if (!base || *base != '/') base = "/tmp";
    std::string pattern = std::string(base);
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    pattern += "/tw_ttt_XXXXXX";
    // mkdtemp replaces the X's inside the pattern, so afterwards it holds the real name.
    if (mkdtemp(pattern.data())) {
        g_TempDirectory = pattern;
    } else {
        LogConsole.Output("Unable to create the temporary folder under %s\n", base);
    }
}

char* File_GetTempDirectory() {
    // Without a temporary folder the result is null, not an empty text.
    if (g_TempDirectory.empty()) return nullptr;
    return NewString((g_TempDirectory + "/").c_str());
}

void File_DeleteTempDirectory() {
    if (g_TempDirectory.empty()) return;
    if (!File_DeleteDirectoryTree(g_TempDirectory.c_str()))
        LogConsole.Output("Unable to delete the temporary folder %s\n", g_TempDirectory.c_str());
    // Cleared even when the deletion failed, so a later create starts a new folder.
    g_TempDirectory.clear();
}
