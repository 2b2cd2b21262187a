// LoadSaveFile: whole files held in memory behind numbered file handles.
#include "Files/IO/LoadSaveFOpen.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// Emulates stdio on a byte vector: LoadSave_FOpen fills it from the bundle or the save area, the
// read, write and seek calls move one shared position over it, and LoadSave_FClose hands the whole
// vector to LoadSave_WriteSaveFile if the handle is writable. The position may stand past the end,
// so readers compare it with the vector's size before indexing, and writers call Reserve before
// copying. Changes reach the disk only through LoadSave_FClose, which also frees the handle.
bool IsCSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Makes room for `count` bytes at the position; false when the file would grow
// past its limit. The vector grows geometrically, so writing a file piece by
// piece costs linear time.
bool Reserve(LoadSaveFile* file, size_t count) {
    int64_t p = std::max<int64_t>(file->position, 0);
    if (p + static_cast<int64_t>(count) > LOADSAVE_MAX_FILE_SIZE) return false;
    size_t end = static_cast<size_t>(p) + count;
    // resize zero-fills what it adds: 2 bytes written at position 10 of a 4-byte file leave zeros
    // at 4..9 and a length of 12.
    if (end > file->bytes.size()) file->bytes.resize(end);
    return true;
}

}  // namespace

LoadSaveFile* LoadSave_FOpen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    bool text = std::strchr(mode, 't'), read = std::strchr(mode, 'r'), write = std::strchr(mode, 'w');
    bool append = std::strchr(mode, 'a');
    if (append) read = write = true;
    if (std::strchr(mode, '+')) write = true;

    LoadSaveFile* file = nullptr;
    if (read) {
        size_t size = 0;
        // A name present in both places reads the bundled copy, although closing a writable handle
        // stores to the save area.
        void* data = LoadSave_ReadBundleFile(name, &size);
        if (!data) data = LoadSave_ReadSaveFile(name, &size);
        // An empty file still yields a non-null block, so it opens as a file of length 0 rather
        // than counting as missing.
        if (data) {
            file = new LoadSaveFile;
            const auto* bytes = static_cast<const uint8_t*>(data);
            file->bytes.assign(bytes, bytes + size);
            MemoryManager_Free(data);
            // Only the position skips the mark; its three bytes stay in the vector and are written
            // back if the file is stored.
            if (text && size >= 3 && std::memcmp(file->bytes.data(), "\xEF\xBB\xBF", 3) == 0) file->position = 3;
        }
    }
    if (write) {
        // Reached with plain "w", which never loads the old content and so replaces it on close,
        // and with "r+" or "a" when nothing was found to load.
        if (!file) {
            file = new LoadSaveFile;
        } else if (append) {
            file->position = static_cast<int64_t>(file->bytes.size());
        }
        // The name is not resolved for writing until the close, so a refused save location shows
        // up as LoadSave_FClose returning false, not as a failed open.
        file->name = String_CopyName(name);
        file->writing = true;
    }
    if (file) file->text = text;
    return file;
}

bool LoadSave_FClose(LoadSaveFile* file) {
    if (!file) return true;
    bool ok = true;
    // Stores even when nothing was written: opening with "w" and closing at once leaves an empty
    // file.
    if (file->writing && file->name) ok = LoadSave_WriteSaveFile(file->name, file->bytes.data(), file->bytes.size());
    MemoryManager_Free(file->name);
    delete file;
    return ok;
}

int64_t LoadSave_FTell(const LoadSaveFile* file) { return file ? file->position : 0; }

int64_t LoadSave_FSeek(LoadSaveFile* file, int64_t offset, int origin) {
    if (!file) return 0;
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = file->position; break;
        case 2: base = static_cast<int64_t>(file->bytes.size()); break;
        default: return file->position;
    }
    // Clamping the offset first keeps the sum from overflowing. In a 100-byte file, origin 2 with
    // offset -150 gives -50, which the next line turns into 0.
    int64_t p = base + std::clamp<int64_t>(offset, -LOADSAVE_MAX_FILE_SIZE, LOADSAVE_MAX_FILE_SIZE);
    file->position = std::clamp<int64_t>(p, 0, LOADSAVE_MAX_FILE_SIZE);
    return file->position;
}

bool LoadSave_FEof(const LoadSaveFile* file) {
    return !file || file->position >= static_cast<int64_t>(file->bytes.size());
}

bool LoadSave_FEoln(const LoadSaveFile* file) {
    // Also guards the index below, which needs a position inside the vector.
    if (LoadSave_FEof(file)) return true;
    uint8_t c = file->bytes[static_cast<size_t>(file->position)];
    return c == '\r' || c == '\n';
}

int LoadSave_FGetc(LoadSaveFile* file) {
    if (!file) return 255;
    // A stored byte 255 looks the same as the end; LoadSave_FEof tells them apart.
    bool inside = file->position >= 0 && file->position < static_cast<int64_t>(file->bytes.size());
    int c = inside ? file->bytes[static_cast<size_t>(file->position)] : 255;
    if (file->position < LOADSAVE_MAX_FILE_SIZE) ++file->position;
    return c;
}

int LoadSave_FReadReal(LoadSaveFile* file, double* out) {
    *out = 0.0;
    if (!file) return 0;
    const uint8_t* data = file->bytes.data();
    const size_t size = file->bytes.size();
    size_t p = static_cast<size_t>(std::max<int64_t>(file->position, 0));
    while (p < size && IsCSpace(data[p])) ++p;
    // Done before parsing, so the white space stays consumed even when no number follows.
    if (p > static_cast<size_t>(std::max<int64_t>(file->position, 0))) file->position = static_cast<int64_t>(p);

    // The longest prefix that forms a decimal number.
    size_t q = p;
    if (q < size && (data[q] == '+' || data[q] == '-')) ++q;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while "-" and "." are
    // not.
    size_t digits = 0;
    while (q < size && IsDigit(data[q])) ++q, ++digits;
    if (q < size && data[q] == '.') {
        ++q;
        while (q < size && IsDigit(data[q])) ++q, ++digits;
    }
    if (digits == 0) return 0;
    size_t end = q;
    // The exponent counts only if a digit follows it: "2e+x" reads as 2 and leaves the position on
    // the 'e'.
    if (q < size && (data[q] == 'e' || data[q] == 'E')) {
        size_t e = q + 1;
        if (e < size && (data[e] == '+' || data[e] == '-')) ++e;
        if (e < size && IsDigit(data[e])) {
            while (e < size && IsDigit(data[e])) ++e;
            end = e;
        }
    }
    const char* first = reinterpret_cast<const char*>(data + p);
    const char* last = reinterpret_cast<const char*>(data + end);
    // std::from_chars rejects a leading '+', so the sign is taken off here and applied to the
    // result.
    bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    double value = 0.0;
    std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
    // Out of range: what the C library makes of it (infinity, or 0 for an underflow).
    if (r.ec == std::errc::result_out_of_range) value = std::strtod(std::string(first, last).c_str(), nullptr);
    *out = negative ? -value : value;
    file->position = static_cast<int64_t>(end);
    // The count includes the sign but not the skipped space: "  -12.5e1x" from position 0 gives
    // -125, returns 7 and leaves the position at 9.
    return static_cast<int>(end - p);
}

size_t LoadSave_FRead(void* destination, size_t elementSize, size_t count, LoadSaveFile* file) {
    if (!file || !destination || elementSize == 0 || count == 0) return 0;
    // Tested by division because the product itself could wrap around to a small size.
    if (count > SIZE_MAX / elementSize) return 0;
    size_t want = elementSize * count;
    if (file->position < 0 || file->position >= static_cast<int64_t>(file->bytes.size())) return 0;
    size_t p = static_cast<size_t>(file->position);
    // May end inside an element: with 10 bytes left, 3 elements of 4 bytes give 10, not 2.
    size_t n = std::min(want, file->bytes.size() - p);
    std::memcpy(destination, file->bytes.data() + p, n);
    file->position += static_cast<int64_t>(n);
    return n;
}

size_t LoadSave_FWrite(const void* source, size_t elementSize, size_t count, LoadSaveFile* file) {
    if (!file || !source || elementSize == 0 || count == 0) return 0;
    if (count > SIZE_MAX / elementSize) return 0;
    size_t n = elementSize * count;
    // Past the limit the whole write is refused, leaving bytes and position unchanged.
    if (!Reserve(file, n)) return 0;
    size_t p = static_cast<size_t>(std::max<int64_t>(file->position, 0));
    std::memcpy(file->bytes.data() + p, source, n);
    file->position = static_cast<int64_t>(p + n);
    return n;
}

size_t LoadSave_FPuts(LoadSaveFile* file, const char* text) {
    if (!file || !text || !*text) return 0;
    size_t length = std::strlen(text);
    size_t lone = 0;
    // Counts the CRs to insert, which sizes the buffer exactly: "a\nb\r\n" has one lone LF, so its
    // 5 bytes become 6.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++lone;
    if (lone == 0) return LoadSave_FWrite(text, 1, length, file);
    std::string converted;
    converted.reserve(length + lone);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return LoadSave_FWrite(converted.data(), 1, converted.size(), file);
}
