// The binary, text and legacy file tables over LoadSaveFile.
#include "Files/IO/File_Handles.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps the tables of open binary and text files behind small integer ids, plus one text record
// for the older calls that pass no id. An open resolves the name to a path, gets a LoadSaveFile
// and stores it in a free slot; later calls turn the id back into its record and refuse one whose
// state does not fit. The record holds the handle until its close, which is when written data is
// stored, so a written file has to be closed. Ids start at 1, because slot 0 of g_Text is the
// legacy record. Nothing here locks the tables.
enum BinaryMode { BIN_READ = 0, BIN_WRITE = 1, BIN_READ_WRITE = 2 };
enum TextState { TEXT_CLOSED = 0, TEXT_READING = 1, TEXT_WRITING = 2 };

struct BinaryFileRecord {
    bool inUse = false;
    std::string path;
    int mode = BIN_READ;
    LoadSaveFile* handle = nullptr;
};

struct TextFileRecord {
    int state = TEXT_CLOSED;
    std::string path;
    LoadSaveFile* handle = nullptr;
    bool eofIndicator = false;  // the legacy record: set once a read met the end
};

BinaryFileRecord g_Binary[FILE_HANDLE_COUNT];
TextFileRecord g_Text[FILE_HANDLE_COUNT];

// The save-area form when the file is there, else the game-folder form when it
// is there, else empty.
std::string ExistingPath(const char* name) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
    return std::string();
}

// Checks the range before the table is indexed, so a stale or wild id gives null, which callers
// turn into FILE_NOT_OPEN. Id 0 is refused too, as File_BinOpen never hands it out.
BinaryFileRecord* OpenBinary(int id) {
    if (id < 1 || id >= FILE_HANDLE_COUNT || !g_Binary[id].inUse) return nullptr;
    return &g_Binary[id];
}

// The wanted state is part of the lookup: an id open for reading gives null to a write call and
// the other way round, so each caller has one test for a bad id, a closed slot and the wrong
// direction.
TextFileRecord* TextRecord(int id, int state) {
    if (id < 1 || id >= FILE_HANDLE_COUNT || g_Text[id].state != state || !g_Text[id].handle) return nullptr;
    return &g_Text[id];
}

// Starts at 1 to keep the legacy record out of the search. It reserves nothing: the slot stays
// free until StartText sets its state.
int FreeTextSlot() {
    for (int id = 1; id < FILE_HANDLE_COUNT; ++id)
        if (g_Text[id].state == TEXT_CLOSED) return id;
    return -1;
}

// Closes whatever a record holds; a file open for writing is stored.
void CloseText(TextFileRecord& r) {
    // Log before the path is cleared below. The record is emptied even when the store fails, so
    // the slot can be used again and the failure shows only in the log.
    if (!LoadSave_FClose(r.handle)) LogConsole.Output("ERROR!!! :: Failed to write file: %s\n", r.path.c_str());
    r.handle = nullptr;
    r.path.clear();
    r.state = TEXT_CLOSED;
    r.eofIndicator = false;
}

void CloseBinary(BinaryFileRecord& r) {
    if (!LoadSave_FClose(r.handle)) LogConsole.Output("Error writing binary file %s\n", r.path.c_str());
    r.handle = nullptr;
    r.path.clear();
    r.inUse = false;
}

// Takes over the handle in every case: it is stored in the record, or closed here when the table
// is full. On FILE_MAXIMUM the id is not written, so callers set it to -1 beforehand.
FileStatus StartText(const std::string& path, LoadSaveFile* handle, int state, int* id) {
    int slot = FreeTextSlot();
    if (slot < 0) {
        LoadSave_FClose(handle);
        return FILE_MAXIMUM;
    }
    TextFileRecord& r = g_Text[slot];
    r.path = path;
    r.handle = handle;
    r.state = state;
    r.eofIndicator = false;
    *id = slot;
    return FILE_OK;
}

// Opens the save-area form of a name for writing with `mode`, its folders made first.
FileStatus OpenTextForWriting(const std::string& path, const char* mode, int* id) {
    // Tested before the folders are made and the file is opened, so a full table leaves the disk
    // as it was.
    if (FreeTextSlot() < 0) return FILE_MAXIMUM;
    LoadSaveFile* handle = nullptr;
    if (!path.empty()) {
        File_CreateDirectoryOfPath(path.c_str());
        handle = LoadSave_FOpen(path.c_str(), mode);
    }
    if (!handle) {
        LogConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return FILE_OPEN_FAILED;
    }
    return StartText(path, handle, TEXT_WRITING, id);
}

// The legacy record's reads: C-stream getc in text mode (the text was loaded
// with CR LF turned into LF): -1 at the end, which also sets the indicator.
int LegacyGetc(TextFileRecord& r) {
    if (LoadSave_FEof(r.handle)) {
        r.eofIndicator = true;
        return -1;
    }
    return LoadSave_FGetc(r.handle);
}

// A longer legacy line comes in pieces: one of 1500 bytes, its newline included, reads as 1024
// bytes and then 476.
constexpr int LEGACY_LINE_LIMIT = 1024;

FileStatus LegacyOpenForWriting(const char* name, bool append) {
    // Tested before the close, so a null name leaves the current legacy file open.
    if (!name) return FILE_NO_NAME;
    File_LegacyClose();
    TextFileRecord& r = g_Text[0];
    r.path = LoadSave_SavePath(name);
    // Set even if the open below fails. The record then counts as writing with a null handle, and
    // the legacy write calls answer FILE_OK while writing nothing.
    r.state = TEXT_WRITING;
    if (!r.path.empty()) {
        File_CreateDirectoryOfPath(r.path.c_str());
        // Appending to a file that only the game folder has: its content is written first into a
        // new save-area file, and the handle stays open so that later writes follow it.
        if (append && !LoadSave_FileOpens(r.path.c_str()) && LoadSave_BundleFileExists(name)) {
            size_t size = 0;
            void* data = LoadSave_ReadBundleFile(name, &size);
            r.handle = LoadSave_FOpen(r.path.c_str(), "w");
            if (r.handle) LoadSave_FWrite(data, 1, size, r.handle);
            MemoryManager_Free(data);
        } else {
            r.handle = LoadSave_FOpen(r.path.c_str(), append ? "a+" : "w");
        }
    }
    return FILE_OK;
}

}  // namespace

void File_InitBinaryTable() {
    for (BinaryFileRecord& r : g_Binary) CloseBinary(r);
}

// Closes readers as well as writers, and the legacy record with them, unlike File_CloseAll.
void File_InitTextTable() {
    for (TextFileRecord& r : g_Text) CloseText(r);
}

void File_CloseAll() {
    for (BinaryFileRecord& r : g_Binary) CloseBinary(r);
    // Text files open for reading keep their slots and ids. Slot 0 is part of the walk, so a
    // legacy file being written is stored too.
    for (TextFileRecord& r : g_Text)
        if (r.state == TEXT_WRITING) CloseText(r);
}

// ---- Binary files ---------------------------------------------------------------

FileStatus File_BinOpen(const char* name, int mode, int* id) {
    *id = -1;
    int slot = -1;
    for (int i = 1; i < FILE_HANDLE_COUNT && slot < 0; ++i)
        if (!g_Binary[i].inUse) slot = i;
    if (slot < 0) return FILE_MAXIMUM;
    BinaryFileRecord& r = g_Binary[slot];
    CloseBinary(r);

    std::string path = name ? ExistingPath(name) : std::string();
    // A name found in neither folder takes its save-area form, which is where a new file is
    // created.
    if (path.empty() && name) path = LoadSave_SavePath(name);
    LoadSaveFile* handle = nullptr;
    // Any mode other than 0 and 1 means read and write, so 2, 7 and -1 are the same.
    int recorded = mode == 0 ? BIN_READ : mode == 1 ? BIN_WRITE : BIN_READ_WRITE;
    if (!path.empty()) {
        if (recorded != BIN_READ) File_CreateDirectoryOfPath(path.c_str());
        handle = LoadSave_FOpen(path.c_str(), recorded == BIN_READ ? "rb" : recorded == BIN_WRITE ? "wb" : "rw");
    }
    if (!handle) {
        LogConsole.Output("Error opening binary file %s\n", name ? name : "");
        return FILE_OPEN_FAILED;
    }
    r.path = path;
    r.mode = recorded;
    r.handle = handle;
    r.inUse = true;
    *id = slot;
    return FILE_OK;
}

FileStatus File_BinRewrite(int id) {
    BinaryFileRecord* r = OpenBinary(id);
    if (!r) return FILE_NOT_OPEN;
    // The close comes first so that what was written so far is stored before the path is opened
    // again.
    if (!LoadSave_FClose(r->handle)) LogConsole.Output("Error writing binary file %s\n", r->path.c_str());
    r->handle = LoadSave_FOpen(r->path.c_str(), "wb+");
    LoadSave_FSeek(r->handle, 0, 0);
    // From here File_BinReadByte answers FILE_READ_ERROR for this id, and File_BinWriteByte writes
    // even if the file was first opened for reading.
    r->mode = BIN_WRITE;
    return FILE_OK;
}

FileStatus File_BinClose(int id) {
    BinaryFileRecord* r = OpenBinary(id);
    if (!r) return FILE_NOT_OPEN;
    CloseBinary(*r);
    return FILE_OK;
}

FileStatus File_BinPosition(int id, int64_t* position) {
    BinaryFileRecord* r = OpenBinary(id);
    if (!r) return FILE_NOT_OPEN;
    *position = LoadSave_FTell(r->handle);
    return FILE_OK;
}

FileStatus File_BinSize(int id, int64_t* size) {
    BinaryFileRecord* r = OpenBinary(id);
    if (!r) return FILE_NOT_OPEN;
    int64_t here = LoadSave_FTell(r->handle);
    *size = LoadSave_FSeek(r->handle, 0, 2);
    LoadSave_FSeek(r->handle, here, 0);
    return FILE_OK;
}

FileStatus File_BinSeek(int id, int64_t position) {
    BinaryFileRecord* r = OpenBinary(id);
    if (!r) return FILE_NOT_OPEN;
    LoadSave_FSeek(r->handle, position, 0);
    return FILE_OK;
}

FileStatus File_BinReadByte(int id, int* byte) {
    *byte = 0;
    BinaryFileRecord* r = OpenBinary(id);
    if (!r) return FILE_NOT_OPEN;
    if (r->mode == BIN_WRITE) return FILE_READ_ERROR;
    uint8_t b = 0;
    // At the end of the file no byte is read: the caller gets FILE_READ_ERROR and the 0 stored at
    // the start.
    if (LoadSave_FRead(&b, 1, 1, r->handle) != 1) return FILE_READ_ERROR;
    *byte = b;
    return FILE_OK;
}

FileStatus File_BinWriteByte(int id, int byte) {
    BinaryFileRecord* r = OpenBinary(id);
    if (!r) return FILE_NOT_OPEN;
    // A write to a file opened for reading is dropped without an error.
    if (r->mode == BIN_READ) return FILE_OK;
    // Only the low eight bits are kept: 300 is written as 44, and -1 as 255.
    uint8_t b = static_cast<uint8_t>(byte & 0xFF);
    LoadSave_FWrite(&b, 1, 1, r->handle);
    return FILE_OK;
}

// ---- Text files -----------------------------------------------------------------

FileStatus File_TextOpenFromString(const char* text, int* id) {
    *id = -1;
    if (FreeTextSlot() < 0) return FILE_MAXIMUM;
    // Made by hand rather than by LoadSave_FOpen, but StartText and the later close treat it like
    // any other handle. A null text gives an empty file.
    auto* handle = new LoadSaveFile;
    if (text) handle->bytes.assign(text, text + std::strlen(text));
    handle->text = true;
    return StartText("FileFromString", handle, TEXT_READING, id);
}

FileStatus File_TextOpenRead(const char* name, int* id) {
    *id = -1;
    if (FreeTextSlot() < 0) return FILE_MAXIMUM;
    std::string path = name ? ExistingPath(name) : std::string();
    if (path.empty()) {
        LogConsole.Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
        return FILE_OPEN_FAILED;
    }
    LoadSaveFile* handle = LoadSave_FOpen(path.c_str(), "rt");
    if (!handle) {
        LogConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return FILE_OPEN_FAILED;
    }
    return StartText(path, handle, TEXT_READING, id);
}

FileStatus File_TextOpenWrite(const char* name, int* id) {
    *id = -1;
    return OpenTextForWriting(name ? LoadSave_SavePath(name) : std::string(), "w", id);
}

FileStatus File_TextOpenAppend(const char* name, int* id) {
    *id = -1;
    // Checked here as well as in OpenTextForWriting, so that a full table does not leave a copied
    // file behind.
    if (FreeTextSlot() < 0) return FILE_MAXIMUM;
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    // Copied only while the save area has no such file; otherwise the copy would replace what
    // earlier appends stored there. A non-empty path also means that name is not null.
    if (!path.empty() && !LoadSave_FileOpens(path.c_str()) && LoadSave_BundleFileExists(name)) {
        // The game folder is never written: its file is carried into the save area.
        size_t size = 0;
        void* data = LoadSave_ReadBundleFile(name, &size);
        if (data && !LoadSave_WriteSaveFile(path.c_str(), data, size))
            LogConsole.Output("ERROR!!! :: Failed to copy file: %s\n", path.c_str());
        MemoryManager_Free(data);
    }
    return OpenTextForWriting(path, "a+", id);
}

FileStatus File_TextClose(int id) {
    if (id < 1 || id >= FILE_HANDLE_COUNT) return FILE_NOT_OPEN;
    // An id in range is not tested for being open, so closing twice answers FILE_OK, where
    // File_BinClose answers FILE_NOT_OPEN.
    CloseText(g_Text[id]);
    return FILE_OK;
}

namespace {
// Starts a line read from handle id: its file, or null when the read is over
// already (`*status` says how; at the end of the file `out` holds what a read
// there gives).
LoadSaveFile* StartLineRead(int id, std::string* out, FileStatus* status) {
    out->clear();
    *status = FILE_OK;
    TextFileRecord* r = TextRecord(id, TEXT_READING);
    if (!r) {
        *status = FILE_NOT_READING;
        return nullptr;
    }
    LoadSaveFile* f = r->handle;
    // A handle returned from here has at least one unread byte, which the callers' pointer
    // arithmetic relies on. At the end the caller gets a one-character string with FILE_OK, not an
    // empty one.
    if (f->position >= static_cast<int64_t>(f->bytes.size())) {
        out->push_back(static_cast<char>(LoadSave_FGetc(f)));
        return nullptr;
    }
    return f;
}
}  // namespace

FileStatus File_TextReadString(int id, std::string* out) {
    FileStatus status;
    LoadSaveFile* f = StartLineRead(id, out, &status);
    if (!f) return status;
    const int64_t size = static_cast<int64_t>(f->bytes.size());
    // The line up to its end, which stays unread.
    const uint8_t* start = f->bytes.data() + f->position;
    const uint8_t* end = f->bytes.data() + size;
    const uint8_t* p = start;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    out->assign(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
    // Stops on the line end without passing it. In "ab\r\ncd" the first read gives "ab" and leaves
    // the position at 2; another gives an empty string and stays there until File_TextReadln takes
    // the "\r\n" and moves to 4.
    f->position += p - start;
    return FILE_OK;
}

FileStatus File_TextReadln(int id, std::string* out) {
    FileStatus status;
    LoadSaveFile* f = StartLineRead(id, out, &status);
    if (!f) return status;
    const int64_t size = static_cast<int64_t>(f->bytes.size());
    const uint8_t* start = f->bytes.data() + f->position;
    const void* lf = std::memchr(start, '\n', static_cast<size_t>(size - f->position));
    // The newline counts as part of the line. Without one the rest of the file is taken, so each
    // call moves on by at least one byte.
    size_t n = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - start) + 1 : static_cast<size_t>(size - f->position);
    out->assign(reinterpret_cast<const char*>(start), n);
    f->position += static_cast<int64_t>(n);
    return FILE_OK;
}

FileStatus File_TextReadReal(int id, double* out) {
    *out = 0.0;
    TextFileRecord* r = TextRecord(id, TEXT_READING);
    if (!r) return FILE_NOT_READING;
    LoadSave_FReadReal(r->handle, out);
    return FILE_OK;
}

FileStatus File_TextEof(int id, bool* out) {
    TextFileRecord* r = TextRecord(id, TEXT_READING);
    // Here `out` is left untouched, while File_LegacyEof sets it to false first.
    if (!r) return FILE_NOT_READING;
    *out = LoadSave_FEof(r->handle);
    return FILE_OK;
}

FileStatus File_TextEoln(int id, bool* out) {
    TextFileRecord* r = TextRecord(id, TEXT_READING);
    if (!r) return FILE_NOT_READING;
    *out = LoadSave_FEoln(r->handle);
    return FILE_OK;
}

FileStatus File_TextWriteString(int id, const char* text) {
    TextFileRecord* r = TextRecord(id, TEXT_WRITING);
    if (!r) return FILE_NOT_WRITING;
    if (text) LoadSave_FPuts(r->handle, text);
    return FILE_OK;
}

FileStatus File_TextWriteReal(int id, double value) {
    TextFileRecord* r = TextRecord(id, TEXT_WRITING);
    if (!r) return FILE_NOT_WRITING;
    LoadSave_FPuts(r->handle, File_FormatReal(value).c_str());
    return FILE_OK;
}

FileStatus File_TextWriteln(int id) {
    TextFileRecord* r = TextRecord(id, TEXT_WRITING);
    if (!r) return FILE_NOT_WRITING;
    LoadSave_FPuts(r->handle, "\n");
    return FILE_OK;
}

// The "%g" format keeps six significant digits, and the trailing space parts one number from the
// next when several are written in a row.
std::string File_FormatReal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    std::string s = text;
    // The exponent gets at least three digits.
    size_t e = s.find_first_of("eE");
    // For 1e20 the text is "1e+20": two digits follow the sign, so one zero is inserted and the
    // result is "1e+020 ". Numbers without an exponent skip this, as 0.5 gives "0.5 ".
    if (e != std::string::npos && e + 1 < s.size() && (s[e + 1] == '+' || s[e + 1] == '-')) {
        size_t digits = s.size() - (e + 2);
        if (digits < 3) s.insert(e + 2, 3 - digits, '0');
    }
    return s + " ";
}

// ---- The legacy file ----------------------------------------------------------------

void File_LegacyOpenRead(const char* name) {
    // Comes before the null test, so a null name still closes the current legacy file.
    File_LegacyClose();
    if (!name) return;
    std::string path = ExistingPath(name);
    if (path.empty()) return;
    TextFileRecord& r = g_Text[0];
    r.path = path;
    // Set before the open: if that fails, the legacy reads answer FILE_OK with an empty string or
    // 0 instead of FILE_NOT_READING.
    r.state = TEXT_READING;
    r.handle = LoadSave_FOpen(path.c_str(), "r");
    if (!r.handle) return;
    // Text mode: CR LF reads as LF.
    std::vector<uint8_t>& b = r.handle->bytes;
    size_t out = 0;
    // Compacts in place, which works because `out` never passes `i`. A '\r' is dropped only right
    // before '\n': "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < b.size(); ++i)
        if (!(b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n')) b[out++] = b[i];
    b.resize(out);
}

FileStatus File_LegacyOpenWrite(const char* name) { return LegacyOpenForWriting(name, false); }
FileStatus File_LegacyOpenAppend(const char* name) { return LegacyOpenForWriting(name, true); }

void File_LegacyClose() {
    // Tests the state, not the handle, so a record left with a null handle by a failed open is
    // reset too.
    if (g_Text[0].state != TEXT_CLOSED) CloseText(g_Text[0]);
}

FileStatus File_LegacyEof(bool* out) {
    *out = false;
    TextFileRecord& r = g_Text[0];
    if (r.state != TEXT_READING) return FILE_NOT_READING;
    *out = r.eofIndicator;
    return FILE_OK;
}

namespace {
// A legacy line read, up to the line limit: as a getc loop that stores what it
// read before testing for the end (the end of the file shows as the byte 255).
// A string stops before '\r' or '\n'; a whole line keeps its bytes through '\n'.
FileStatus LegacyReadLine(std::string* out, bool wholeLine) {
    out->clear();
    TextFileRecord& r = g_Text[0];
    if (r.state != TEXT_READING) return FILE_NOT_READING;
    if (!r.handle) return FILE_OK;
    while (!r.eofIndicator && out->size() < LEGACY_LINE_LIMIT) {
        int c = LegacyGetc(r);
        // The line end is consumed here, unlike in File_TextReadString, so repeated string reads
        // walk through the lines. "ab\ncd" gives "ab", then "cd" followed by the byte 255, then
        // empty strings.
        if (!wholeLine && (c == '\n' || c == '\r')) break;
        out->push_back(static_cast<char>(c));
        if (wholeLine && c == '\n') break;
    }
    return FILE_OK;
}
}  // namespace

FileStatus File_LegacyReadString(std::string* out) { return LegacyReadLine(out, false); }

FileStatus File_LegacyReadln(std::string* out) { return LegacyReadLine(out, true); }

FileStatus File_LegacyReadReal(double* out) {
    *out = 0.0;
    TextFileRecord& r = g_Text[0];
    if (r.state != TEXT_READING) return FILE_NOT_READING;
    if (!r.handle) return FILE_OK;
    if (LoadSave_FEof(r.handle)) r.eofIndicator = true;
    LoadSave_FReadReal(r.handle, out);
    // A number that runs up to the end sets the indicator at once, so a loop testing
    // File_LegacyEof stops after the last number without an extra read.
    if (LoadSave_FEof(r.handle)) r.eofIndicator = true;
    return FILE_OK;
}

FileStatus File_LegacyWriteString(const char* text) {
    TextFileRecord& r = g_Text[0];
    if (r.state != TEXT_WRITING) return FILE_NOT_WRITING;
    if (r.handle && text) LoadSave_FPuts(r.handle, text);
    return FILE_OK;
}

FileStatus File_LegacyWriteReal(double value) {
    TextFileRecord& r = g_Text[0];
    if (r.state != TEXT_WRITING) return FILE_NOT_WRITING;
    char text[512];
    // Pads to ten columns with four decimals and adds no space after: 3.14159 gives four spaces
    // and "3.1416". The largest double needs about 315 characters, which the buffer holds.
    std::snprintf(text, sizeof text, "%10.4f", value);
    if (r.handle) LoadSave_FPuts(r.handle, text);
    return FILE_OK;
}

FileStatus File_LegacyWriteln() {
    TextFileRecord& r = g_Text[0];
    if (r.state != TEXT_WRITING) return FILE_NOT_WRITING;
    if (r.handle) LoadSave_FPuts(r.handle, "\n");
    return FILE_OK;
}
