// The machine identifier from the systemd / D-Bus machine-id files.
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Files/Support/Support_MachineId.h"
#include "Platform/MemoryManager.h"

namespace {

std::string g_OverrideFile;

// The file's first line without surrounding white space; empty when unreadable.
std::string ReadId(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::string text;
    std::getline(in, text);
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    // A text with a zero byte in it is no identifier.
    std::string id = text.substr(a, b - a);
    return id.find('\0') == std::string::npos ? id : std::string();
}

}  // namespace

void Vovo_SetMachineIdFile(const char* path) { g_OverrideFile = path ? path : ""; }

void Vovo_GetMachineId(char** out) {
    std::string id;
    if (!g_OverrideFile.empty()) {
        id = ReadId(g_OverrideFile.c_str());
    } else {
        id = ReadId("/etc/machine-id");
        if (id.empty()) id = ReadId("/var/lib/dbus/machine-id");
    }
    if (id.empty()) id = "NOT SUPPORTED";
    char* text = static_cast<char*>(MemoryManager_Alloc(id.size() + 1, __FILE__, __LINE__, false));
    std::memcpy(text, id.c_str(), id.size() + 1);
    *out = text;
}
