// Checked access to the data file image.
#include "Files/Base/Form_Image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Platform/Host.h"

namespace {
// Holds one process-wide image pointer and size, and routes the typed reads through Form_Ptr,
// which tests the range with Form_InImage and reports a failure through Form_Corrupt.
// Form_SetImage has to run first, because without an image every range check fails. The chunk tag
// is shared state that only flavours the corrupt-data message. CFormTable works on the bytes it is
// handed and records faults instead of ending the process; Form_Table turns those faults into a
// failed load.
uint8_t* g_Image = nullptr;
size_t g_ImageSize = 0;
char g_Chunk[5] = "FORM";
FormCorruptHandler g_CorruptHandler = nullptr;
}  // namespace

void Form_SetCorruptHandler(FormCorruptHandler handler) { g_CorruptHandler = handler; }
FormCorruptHandler Form_GetCorruptHandler() { return g_CorruptHandler; }

void Form_SetImage(uint8_t* image, size_t size) {
    g_Image = image;
    g_ImageSize = image ? size : 0;
}
uint8_t* Form_ImageBase() { return g_Image; }
size_t Form_ImageSize() { return g_ImageSize; }

void Form_SetCurrentChunk(const char* tag) {
    bool ended = !tag;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = ended ? 0 : static_cast<unsigned char>(tag[i]);
        if (!c) ended = true;
        g_Chunk[i] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    g_Chunk[4] = 0;
}
const char* Form_CurrentChunk() { return g_Chunk; }

void Form_Corrupt(const char* what) {
    char message[512];
    std::snprintf(message, sizeof message, "The data file is corrupt (chunk %s): %s", g_Chunk, what ? what : "");
    // A handler (a reader of an optional file, a test) may take over before anything is shown.
    if (g_CorruptHandler) g_CorruptHandler(message);
    LogConsole.Output("%s\n", message);
    Host_MessageBox(message);
    Host_ExitProcess(1);
}

void Form_Fail(const char* message) {
    if (g_CorruptHandler) g_CorruptHandler(message);
    Host_ExitProcess(1);
}

bool Form_InImage(uint64_t offset, uint64_t length) {
    // Subtracting from the size avoids the wraparound that offset + length could suffer. With 100
    // bytes, offset 96 and length 8 fail because 8 > 4.
    return g_Image && offset <= g_ImageSize && length <= g_ImageSize - offset;
}

uint8_t* Form_Ptr(uint64_t offset, uint64_t length) {
    if (!Form_InImage(offset, length)) {
        char what[128];
        std::snprintf(what, sizeof what, "%llu bytes at offset %llu lie outside the file of %zu bytes",
                      static_cast<unsigned long long>(length), static_cast<unsigned long long>(offset), g_ImageSize);
        Form_Corrupt(what);
    }
    return g_Image + offset;
}

uint32_t Form_U32(uint64_t offset) {
    uint32_t v;
    // Copied bytewise because an offset in the file need not be aligned for a 32-bit load.
    std::memcpy(&v, Form_Ptr(offset, 4), 4);
    return v;
}
int32_t Form_I32(uint64_t offset) { return static_cast<int32_t>(Form_U32(offset)); }
float Form_F32(uint64_t offset) {
    float f;
    std::memcpy(&f, Form_Ptr(offset, 4), 4);
    return f;
}
uint16_t Form_U16(uint64_t offset) {
    uint16_t v;
    std::memcpy(&v, Form_Ptr(offset, 2), 2);
    return v;
}
uint8_t Form_U8(uint64_t offset) { return *Form_Ptr(offset, 1); }
void Form_PutU32(uint64_t offset, uint32_t value) { std::memcpy(Form_Ptr(offset, 4), &value, 4); }

const char* Form_String(uint32_t reference) {
    if (reference == 0) return nullptr;
    // Without this test the unsigned subtraction below would wrap: 2 - 4 gives 4294967294.
    if (reference < 4) Form_Corrupt("a string reference points before its length word");
    uint32_t length = Form_U32(reference - 4);
    // The extra byte covers the terminator; widening first keeps a length of 0xFFFFFFFF from
    // wrapping to 0.
    const char* text = reinterpret_cast<const char*>(Form_Ptr(reference, static_cast<uint64_t>(length) + 1));
    if (text[length] != 0) Form_Corrupt("a string is not terminated where its length says");
    return text;
}

uint32_t Form_Count(uint64_t offset, uint64_t recordSize) {
    uint32_t count = Form_U32(offset);
    // The records are taken to start right after the 4-byte count. A record size of 0 skips this
    // test, leaving only the count word checked.
    if (recordSize && !Form_InImage(offset + 4, static_cast<uint64_t>(count) * recordSize)) {
        char what[96];
        std::snprintf(what, sizeof what, "a count of %u records does not fit in the file", count);
        Form_Corrupt(what);
    }
    return count;
}

uint64_t Form_OffsetOf(const void* address) {
    const uint8_t* p = static_cast<const uint8_t*>(address);
    // The address one past the last byte is accepted and yields the image size.
    if (!g_Image || p < g_Image || p > g_Image + g_ImageSize) Form_Corrupt("an address outside the file");
    return static_cast<uint64_t>(p - g_Image);
}

CFormTable::CFormTable(const uint8_t* bytes, uint64_t chunk, uint64_t size, const char* noun)
    : m_table(bytes + chunk), m_chunk(chunk), m_end(chunk + size), m_noun(noun) {
    // Must precede the copy of the count, and also keeps size - 4 below from wrapping.
    if (size < 4) {
        std::snprintf(m_fault, sizeof m_fault, "the %s table is truncated", noun);
        return;
    }
    uint32_t count;
    std::memcpy(&count, m_table, 4);
    // A 12-byte chunk has 8 bytes after the count word, so a count of 2 fits and 3 is a fault.
    if (uint64_t(count) * 4 > size - 4) {
        std::snprintf(m_fault, sizeof m_fault, "the %s count runs past the chunk", noun);
        return;
    }
    // Set only once both checks pass, so loops over a faulty table's count do nothing.
    m_count = count;
}

uint32_t CFormTable::Offset(uint32_t i) const {
    uint32_t offset;
    std::memcpy(&offset, m_table + 4 + 4 * uint64_t(i), 4);
    return offset;
}

const char* CFormTable::EntryFault(uint32_t offset, uint64_t length) const {
    // For a chunk at 100 of 50 bytes, offset 140 passes with length 10 and fails with 11. An
    // offset equal to the end passes only with length 0.
    if (offset == 0 || (offset >= m_chunk && offset <= m_end && length <= m_end - offset)) return nullptr;
    const bool vowel = m_noun[0] != 0 && std::strchr("aeiouAEIOU", m_noun[0]) != nullptr;
    std::snprintf(m_entryFault, sizeof m_entryFault, "a%s %s entry lies outside the chunk", vowel ? "n" : "", m_noun);
    return m_entryFault;
}

uint32_t CFormTable::Entry(uint32_t i, uint64_t length) const {
    const uint32_t offset = Offset(i);
    if (const char* fault = EntryFault(offset, length)) Form_Corrupt(fault);
    return offset;
}

CFormTable Form_Table(uint64_t chunk, uint64_t size, const char* noun) {
    // A chunk of the walk lies in the image; any other is checked here, so that the table's
    // reads stay inside it.
    Form_Ptr(chunk, size);
    CFormTable table(Form_ImageBase(), chunk, size, noun);
    if (table.Fault()) Form_Corrupt(table.Fault());
    return table;
}
