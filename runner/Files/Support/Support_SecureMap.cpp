// Secure map files: header, base64 body, save and load.
#include "Files/Support/Support_SecureMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Json.h"
#include "Files/Support/Support_MachineId.h"
#include "Files/Support/Support_SHA1.h"
#include "Platform/MemoryManager.h"

namespace {

// The constants mixed into the inserted number, by the parity of its position.
constexpr unsigned SALT_EVEN = 0x5Du, SALT_ODD = 0xA3u;

// Hashes the text in a single pass. The five words are copied out as integers, so printing each
// with %08x gives its highest byte first.
void Digest(const std::string& text, uint32_t out[5]) {
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, text.c_str(), text.size() + 1);  // the terminating zero too
    SHA1_Result(&c);
    std::memcpy(out, c.digest, sizeof c.digest);
}

}  // namespace

// Interleaves the hex digits of two digests word by word: one of the identifier with a number
// inserted, one of that number alone. The identifier is the only input, so equal identifiers give
// equal headers, which DS_CheckSecureHeader relies on.
char* DS_MakeSecureHeader() {
    char* idText = nullptr;
    Vovo_GetMachineId(&idText);
    std::string id = idText ? idText : "NOT SUPPORTED";
    MemoryManager_Free(idText);
    // An empty identifier would make the remainder below divide by zero.
    if (id.empty()) id = "NOT SUPPORTED";
    // The position comes from the middle character; the character there, mixed
    // with a constant, is inserted there as three decimal digits.
    const size_t position = static_cast<unsigned char>(id[id.size() / 2]) % id.size();
    // For "abcd" the middle character is 'c' (99), and 99 % 4 gives position 3; 'd' (0x64) with
    // the odd constant 0xA3 gives 0xC7, so "199" goes in and the salted text is "abc199d".
    const unsigned mixed = (static_cast<unsigned char>(id[position]) ^ ((position & 1) ? SALT_ODD : SALT_EVEN)) & 0xFFu;
    char number[4];
    std::snprintf(number, sizeof number, "%03u", mixed);
    std::string salted = id;
    salted.insert(position, number);
    uint32_t a[5], b[5];
    Digest(salted, a);
    Digest(number, b);
    char* header = static_cast<char*>(MemoryManager_Alloc(DS_SECURE_HEADER_SIZE + 1, __FILE__, __LINE__, false));
    for (int i = 0; i < 5; ++i) {
        // Size 9 covers eight digits and a zero that the next print overwrites; the last zero
        // lands on index 80, inside the extra byte allocated.
        std::snprintf(header + 16 * i, 9, "%08x", a[i]);
        std::snprintf(header + 16 * i + 8, 9, "%08x", b[i]);
    }
    header[DS_SECURE_HEADER_SIZE] = '\0';
    return header;
}

bool DS_CheckSecureHeader(const char* bytes) {
    char* header = DS_MakeSecureHeader();
    bool same = std::memcmp(header, bytes, DS_SECURE_HEADER_SIZE) == 0;
    MemoryManager_Free(header);
    return same;
}

bool DS_MapSecureSave(int32_t mapId, const char* fileName) {
    if (!fileName) return false;
    char* json = nullptr;
    std::string text = Json_MapToText(mapId, &json) ? std::string(json) : std::string("{ }");
    MemoryManager_Free(json);
    char* header = DS_MakeSecureHeader();
    std::string file(header, DS_SECURE_HEADER_SIZE);
    MemoryManager_Free(header);
    std::string body(Base64_EncodedSize(text.size()), '\0');
    body.resize(Base64_Encode(text.data(), text.size(), body.data()));
    file += body;
    return LoadSave_WriteSaveFile(fileName, file.data(), file.size());
}

int32_t DS_MapSecureLoad(const char* fileName) {
    if (!fileName) return -1;
    size_t size = 0;
    char* bytes = static_cast<char*>(LoadSave_ReadSaveFile(fileName, &size));
    if (!bytes) return -1;
    int32_t id = -1;
    // The size test has to come first, because the header check reads 80 bytes without knowing the
    // length.
    if (size >= static_cast<size_t>(DS_SECURE_HEADER_SIZE) && DS_CheckSecureHeader(bytes)) {
        std::string body(bytes + DS_SECURE_HEADER_SIZE, size - DS_SECURE_HEADER_SIZE);
        // Four base64 characters carry three bytes; the 4 extra leave room for an incomplete last
        // group.
        std::string json(body.size() / 4 * 3 + 4, '\0');
        size_t n = Base64_Decode(body.c_str(), json.size(), json.data(), false);
        json.resize(n);
        // A zero byte inside would cut the text short of what was written.
        if (json.find('\0') == std::string::npos) id = Json_TextToMap(json.c_str());
    }
    MemoryManager_Free(bytes);
    return id;
}
