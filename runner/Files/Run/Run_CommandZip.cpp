// zip_unzip's back end: extracting an archive's entries into the save area.
// Archives are untrusted input: names, overlapping entries, totals, free space
// and each entry's CRC and size are checked before anything is written.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Command.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_ZipRanges.h"
#include "Platform/MemoryManager.h"

namespace {

// An entry name that stays below the destination: relative, with no ".."
// component (either separator counts).
bool SafeEntryName(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false;  // a drive letter
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == 0) return true;
            part = p + 1;
        }
    }
}

// The most one entry may unpack to: a larger one is refused (a zip bomb would
// otherwise exhaust memory).
constexpr zip_uint64_t kMaxEntrySize = 256u * 1024 * 1024;
// What the disk keeps free after an entry is written.
constexpr uint64_t kFreeSpaceReserve = 64u * 1024 * 1024;

uint64_t g_UnzipTotalLimit = COMMAND_UNZIP_TOTAL_LIMIT;

// Reads the whole entry into `block` (`size` bytes). The read then goes on to
// the end of the data, where the library compares the CRC and the size: false
// for a short entry, a wrong CRC or more data than the directory declares.
bool ReadCheckedEntry(zip_t* zip, zip_uint64_t index, char* block, size_t size) {
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file) return false;
    size_t got = 0;
    while (got < size) {
        const zip_int64_t n = zip_fread(file, block + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    char past;
    const bool whole = got == size && zip_fread(file, &past, 1) == 0;
    zip_fclose(file);
    return whole;
}

}  // namespace

void Command_SetUnzipTotalLimit(uint64_t bytes) { g_UnzipTotalLimit = bytes; }

int Command_ZipUnzip(const char* archive, const char* destination, char* names, int stride, int limit) {
    int error = 0;
    zip_t* zip = archive ? zip_open(archive, 0, &error) : nullptr;
    // The entries' places in the file, so that entries sharing bytes (one body
    // under many names) are told apart; an archive whose directory does not
    // read whole is not opened.
    std::vector<ZipEntryRange> ranges;
    const zip_int64_t count = zip ? zip_get_num_entries(zip, 0) : 0;
    if (zip && (!Zip_ReadEntryRanges(archive, &ranges) || ranges.size() != static_cast<uint64_t>(count))) {
        zip_close(zip);
        zip = nullptr;
    }
    if (!zip) {
        LogConsole.Output("Unable to open %s for decompression\n", archive ? archive : "");
        return 0;
    }
    const std::vector<bool> overlapping = Zip_OverlappingRanges(ranges);
    const char* folder = destination ? destination : "";
    uint64_t written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        if (names && i < limit && stride > 0)
            std::snprintf(names + i * stride, static_cast<size_t>(stride), "%s/%s", folder, name ? name : "");
        if (!SafeEntryName(name)) {
            LogConsole.Output("UNZIP: Refused entry with an unsafe name: %s\n", name ? name : "");
            continue;
        }
        if (overlapping[static_cast<size_t>(i)]) {
            LogConsole.Output("UNZIP: Refused entry whose data overlaps another entry's: %s\n", name);
            continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        if (st.size == 0) continue;  // a folder, or an empty file: nothing to write
        char path[1024];
        const int length = std::snprintf(path, sizeof path, "%s/%s", folder, name);
        if (st.size > kMaxEntrySize || length < 0 || length >= static_cast<int>(sizeof path)) {
            LogConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
            continue;
        }
        if (st.size > g_UnzipTotalLimit - std::min(written, g_UnzipTotalLimit)) {
            LogConsole.Output("UNZIP: Refused entry, the archive unpacks to more than %llu bytes: %s\n",
                              static_cast<unsigned long long>(g_UnzipTotalLimit), name);
            continue;
        }
        if (st.size + kFreeSpaceReserve > File_FreeSpace(path)) {
            LogConsole.Output("UNZIP: Refused entry, not enough free space: %s\n", name);
            continue;
        }
        const size_t size = static_cast<size_t>(st.size);
        auto* block = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
        // A cut-off or damaged entry is not written: a short file would pass for the real one.
        if (!ReadCheckedEntry(zip, static_cast<zip_uint64_t>(i), block, size)) {
            LogConsole.Output("UNZIP: Refused entry with a wrong CRC or size: %s\n", name);
        } else if (!LoadSave_WriteSaveFile(path, block, size)) {
            LogConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
        } else {
            written += size;
        }
        MemoryManager_Free(block);
    }
    zip_close(zip);
    return static_cast<int>(count);
}
