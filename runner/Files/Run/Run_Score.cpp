// The high-score table and its file.
#include "Files/Run/Run_Score.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

// Keeps a ranked table of names and values in memory and converts it to and from a small binary
// file. Loading fills the rows with the empty-row name and then lets Highscore_Decode overwrite as
// many as the file yields. Highscore_Add inserts in rank order and sets g_Changed, which
// Highscore_Save reads to decide whether to write. Rows are numbered from 1 for callers and from 0
// in g_Rows.
HighscoreSettings g_HighscoreSettings;

namespace {

struct Row {
    std::string name;
    // False after a null name was added or a zero-length one read; the encoder then stores length
    // 0.
    bool hasName = false;
    int32_t value = 0;
};
Row g_Rows[HIGHSCORE_ROWS];
bool g_Changed = false;

constexpr char FILE_NAME[] = "hiscore.dat";
constexpr uint8_t PADDING = 0xF0;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

void Highscore_SetEntry(int32_t row, const char* name, int32_t value) {
    if (row < 1 || row > HIGHSCORE_ROWS) return;
    Row& r = g_Rows[row - 1];
    r.name = name ? name : "";
    r.hasName = true;
    r.value = value;
}

void Highscore_Clear() {
    for (int32_t row = 1; row <= HIGHSCORE_ROWS; ++row) Highscore_SetEntry(row, g_HighscoreSettings.nobody.c_str(), 0);
}
void Highscore_Reset() { Highscore_Clear(); }

void Highscore_Add(const char* name, int32_t value) {
    // Ends at the first row with a lower value. With 50, 40, 40, 30 on top, a new 40 gets index 3
    // and the 30 moves to index 4. A value that beats no row leaves the table and the flag alone.
    int32_t at = 0;
    while (at < HIGHSCORE_ROWS && g_Rows[at].value >= value) ++at;
    if (at == HIGHSCORE_ROWS) return;
    // Runs from the bottom up, so each row is copied down before it is overwritten.
    for (int32_t k = HIGHSCORE_ROWS - 1; k > at; --k) g_Rows[k] = g_Rows[k - 1];
    g_Rows[at].hasName = name != nullptr;
    g_Rows[at].name = name ? name : "";
    g_Rows[at].value = value;
    g_Changed = true;
}

int32_t Highscore_GetValue(int32_t row) { return row >= 1 && row <= HIGHSCORE_ROWS ? g_Rows[row - 1].value : 0; }
const char* Highscore_GetName(int32_t row) {
    return row >= 1 && row <= HIGHSCORE_ROWS ? g_Rows[row - 1].name.c_str() : "";
}
bool Highscore_Changed() { return g_Changed; }
void Highscore_Show(int32_t) {}

void Highscore_Draw(int32_t x, int32_t y, int32_t width, int32_t step) {
    for (const Row& r : g_Rows) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", r.value);
        Text_Draw(float(x), float(y), r.name.c_str(), -1, -1);
        Text_Draw(float(x + width - Text_StringWidth(value, -1, -1)), float(y), value, -1, -1);
        y += step;
    }
}

std::vector<uint8_t> Highscore_Encode() {
    std::vector<uint8_t> out{'H', 'I', 'S', 'C'};
    // Holds the place of the total length, which is patched in at bytes 4 to 7 once all rows are
    // written.
    PutU32(out, 0);
    for (const Row& r : g_Rows) {
        // A stored name is at most 256 bytes, so the file reads back.
        const size_t n = r.hasName ? std::min<size_t>(r.name.size(), HIGHSCORE_NAME_LIMIT) : 0;
        PutU32(out, uint32_t(n));
        out.insert(out.end(), r.name.begin(), r.name.begin() + std::ptrdiff_t(n));
        // A 5-byte name gets 3 padding bytes; the outer % 4 gives an 8-byte name 0 instead of 4.
        out.insert(out.end(), (4 - n % 4) % 4, PADDING);
        PutU32(out, uint32_t(r.value));
    }
    const uint32_t length = uint32_t(out.size());
    for (int k = 0; k < 4; ++k) out[4 + size_t(k)] = uint8_t(length >> (8 * k));
    return out;
}

void Highscore_Decode(const uint8_t* data, size_t size) {
    g_Changed = false;
    if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0 || GetU32(data + 4) > size) return;
    size_t at = 8;
    for (Row& r : g_Rows) {
        if (size - at < 4) return;
        const uint32_t n = GetU32(data + at);
        const size_t padded = (size_t(n) + 3) / 4 * 4;
        // For n = 5, padded is 8 and the row takes 4 + 8 + 4 = 16 bytes. Rows read before a
        // failing one keep their new contents, and the rest stay as they were.
        if (n > HIGHSCORE_NAME_LIMIT || size - at - 4 < padded + 4) return;
        r.hasName = n > 0;
        r.name.assign(reinterpret_cast<const char*>(data + at + 4), n);
        r.value = int32_t(GetU32(data + at + 4 + padded));
        at += 4 + padded + 4;
    }
}

void Highscore_Load() {
    Highscore_Clear();
    size_t size = 0;
    auto* data = static_cast<uint8_t*>(LoadSave_ReadSaveFile(FILE_NAME, &size));
    // A null from the read changes no row, so the table stays at the empty rows set above.
    Highscore_Decode(data, data ? size : 0);
    MemoryManager_Free(data);
}

bool Highscore_WriteFile(const char* path) {
    g_Changed = false;
    if (!path || !*path) return false;
    // On a fresh install the save area's folder does not exist yet.
    File_CreateDirectoryOfPath(path);
    const std::vector<uint8_t> bytes = Highscore_Encode();
    if (LoadSave_WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    LogConsole.Output("The high scores could not be written to %s\n", path);
    return false;
}

bool Highscore_Save() {
    if (!g_Changed) return true;
    char path[1024];
    if (!LoadSave_MakeSavePath(path, sizeof path, FILE_NAME)) {
        g_Changed = false;
        return false;
    }
    return Highscore_WriteFile(path);
}
