// IniFile: parsing, lookups, changes and flushing of ini texts.
#include "Files/IO/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"

namespace {

// Works on text without a terminator, so it can cut names and values straight out of the loaded
// text. The extra byte holds the ending zero, and a zero length still gives a valid empty text
// without touching the source.
char* CopyRange(const char* text, size_t length) {
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (length) std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// A null text becomes a new empty one, so a stored name or value can go to strlen without a check.
char* CopyText(const char* text) { return CopyRange(text ? text : "", text ? std::strlen(text) : 0); }

// Used to skip ahead between entries and also, backwards, to trim the end of a key name.
bool IsSpaceOrCommentStart(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == ';';
}

// Frees memory only: the key must already be out of its list and index, as RemoveKey sees to.
void FreeKey(IniKey* key) {
    MemoryManager_Free(key->name);
    MemoryManager_Free(key->value);
    MemoryManager_Free(key);
}

// Takes the section's keys with it but touches neither the section list nor the indexes, so
// callers unlink first or are discarding the whole ini.
void FreeSection(IniSection* section) {
    for (IniKey* k = section->keys; k;) {
        // Read before FreeKey, which releases the node that holds the link.
        IniKey* next = k->next;
        FreeKey(k);
        k = next;
    }
    MemoryManager_Free(section->name);
    MemoryManager_Free(section);
}

// The one ini the Ini_ functions share, owned here; null while none is open.
IniFile* g_CurrentIni = nullptr;

}  // namespace

IniFile::IniFile() = default;

// With `log` the text is loaded early so it can be printed; Parse then finds it in m_text and does
// not read the file again. The result of Parse is ignored, so a file that can't be read leaves an
// ini without sections.
IniFile::IniFile(const char* fileName, bool log) {
    m_fileName = fileName ? CopyText(fileName) : nullptr;
    if (log && LoadText()) LogConsole.Output("%s file contents: %s\n", m_fileName, m_text);
    Parse();
}

// Writes nothing: changes not flushed before are lost, which is why Ini_Close calls Flush first.
// The indexes hold bare pointers and own none of the entries.
IniFile::~IniFile() {
    for (IniSection* s = m_sections; s;) {
        IniSection* next = s->next;
        FreeSection(s);
        s = next;
    }
    MemoryManager_Free(m_fileName);
    FreeText();
}

// The name must be set before the call, as it is the index key. Front of the list and back of the
// vector are the same entry, so for a text with [a] twice, FindSection("a") gives the second one.
void IniFile::PushSection(IniSection* section) {
    section->prev = nullptr;
    section->next = m_sections;
    if (m_sections) m_sections->prev = section;
    m_sections = section;
    m_sectionsByName[section->name].push_back(section);
}

// Keeps the same pairing as PushSection: with x=1 and then x=2 in one section, the list starts
// with 2 and the vector ends with it, so a lookup gives 2.
void IniFile::PushKey(IniSection* section, IniKey* key) {
    key->prev = nullptr;
    key->next = section->keys;
    if (section->keys) section->keys->prev = key;
    section->keys = key;
    m_keysBySection[section][key->name].push_back(key);
}

namespace {
// Takes `entry` out of the entries of its name (it is one of the last, as
// every entry that stands before it in its list was added after it).
template <typename T>
void Unindex(std::vector<T*>& entries, T* entry) {
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i] == entry) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}
}  // namespace

// Both the list and the index must let go before FreeKey, since the index lookup still needs
// key->name.
void IniFile::RemoveKey(IniSection* section, IniKey* key) {
    if (key->prev) key->prev->next = key->next;
    else section->keys = key->next;
    if (key->next) key->next->prev = key->prev;
    auto keys = m_keysBySection.find(section);
    if (keys != m_keysBySection.end()) {
        auto named = keys->second.find(key->name);
        if (named != keys->second.end()) {
            Unindex(named->second, key);
            // No empty vector may stay behind, because FindKey calls back() without checking.
            if (named->second.empty()) keys->second.erase(named);
        }
    }
    FreeKey(key);
}

// If an older section has the same name, it becomes the one that lookups find.
void IniFile::RemoveSection(IniSection* section) {
    if (section->prev) section->prev->next = section->next;
    else m_sections = section->next;
    if (section->next) section->next->prev = section->prev;
    auto named = m_sectionsByName.find(section->name);
    if (named != m_sectionsByName.end()) {
        Unindex(named->second, section);
        if (named->second.empty()) m_sectionsByName.erase(named);
    }
    // The index is keyed by address. A stale entry would pass dangling keys to a later section
    // that happened to be allocated at the same place.
    m_keysBySection.erase(section);
    FreeSection(section);
}

// The null matters as much as the free: LoadText takes a non-null m_text as already loaded.
void IniFile::FreeText() {
    MemoryManager_Free(m_text);
    m_text = nullptr;
    m_textLength = 0;
}

bool IniFile::LoadText() {
    // Text already in place wins over the file; this is how LoadFromText and the logging
    // constructor feed Parse.
    if (m_text) return true;
    if (!m_fileName) return false;
    size_t size = 0;
    // A saved copy hides the bundled file of the same name, so what Flush wrote earlier is what
    // gets read.
    void* data = LoadSave_SaveFileExists(m_fileName) ? LoadSave_ReadSaveFile(m_fileName, &size)
                                                     : LoadSave_ReadBundleFile(m_fileName, &size);
    if (!data) return false;
    // A terminated copy, so the text can also be logged.
    m_text = CopyRange(static_cast<const char*>(data), size);
    m_textLength = size;
    MemoryManager_Free(data);
    return true;
}

// Does not clear sections already held: those parsed from `text` are pushed in front of them and
// win lookups of the same name.
void IniFile::LoadFromText(const char* text) {
    FreeText();
    m_text = CopyText(text);
    m_textLength = std::strlen(m_text);
    Parse();
}

// Besides moving on, it changes m_lineCounter when it passes a newline or a comment. ReadKey only
// compares the counter before and after, so it need not be exact: a comment ended by \r\n counts
// twice.
void IniFile::SkipSpaceAndComments() {
    while (m_position < m_textLength && IsSpaceOrCommentStart(m_text[m_position])) {
        char c = m_text[m_position];
        if (c == '#' || c == ';') {
            while (m_position < m_textLength && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
            if (m_position < m_textLength) ++m_position;
            ++m_lineCounter;
        } else {
            if (c == '\n') ++m_lineCounter;
            ++m_position;
        }
    }
}

// Skips everything up to the next '[', so keys before the first header are ignored. The name is
// kept exactly as written, spaces included. The section returned is not yet in any list; without a
// closing ']' the result is null and the position is at the end.
IniSection* IniFile::ReadSection() {
    SkipSpaceAndComments();
    while (m_position < m_textLength && m_text[m_position] != '[') ++m_position;
    if (m_position >= m_textLength) return nullptr;
    size_t start = ++m_position;
    while (m_position < m_textLength && m_text[m_position] != ']') ++m_position;
    if (m_position >= m_textLength) return nullptr;
    // The keys link is never set here, yet PushKey reads it, so this block must come zeroed.
    auto* section = static_cast<IniSection*>(MemoryManager_Alloc(sizeof(IniSection), __FILE__, __LINE__, true));
    section->name = CopyRange(m_text + start, m_position - start);
    ++m_position;
    return section;
}

// Null does not mean the end of the text: it also stands for a header, a line without "=" or a key
// with nothing after it on its line. Parse tells these apart by looking at m_position.
IniKey* IniFile::ReadKey() {
    SkipSpaceAndComments();
    // Only a '[' at the start of an entry is a header; a[0]=1 is an ordinary key.
    if (m_position >= m_textLength || m_text[m_position] == '[') return nullptr;

    size_t keyStart = m_position;
    size_t equals = keyStart;
    // A key ends at its line: a line without "=" is dropped alone, and never
    // takes the lines after it (a section header among them) into a key name.
    while (equals < m_textLength && m_text[equals] != '=' && m_text[equals] != '\n' && m_text[equals] != '\r') ++equals;
    if (equals >= m_textLength || m_text[equals] != '=') {
        // This is at least one character past keyStart, since the skip stopped on something other
        // than a line end. Parse therefore moves forward even on dropped lines.
        m_position = equals;
        return nullptr;
    }
    size_t keyEnd = equals;
    while (keyEnd > keyStart && IsSpaceOrCommentStart(m_text[keyEnd - 1])) --keyEnd;

    m_position = equals + 1;
    // For "k=" followed by a newline, or "k= ;note", the skip changes the counter and the key is
    // dropped. "k=" at the very end of the text changes nothing and gives an empty value.
    int lines = m_lineCounter;
    SkipSpaceAndComments();
    if (m_lineCounter != lines) return nullptr;  // the value would stand on another line

    // A quoted value ends at the same quote character, so name="a;b" keeps a;b while name=a;b
    // gives a. An unclosed quote runs to the end of the line.
    char quote = 0;
    if (m_position < m_textLength && (m_text[m_position] == '"' || m_text[m_position] == '\'')) quote = m_text[m_position++];
    size_t valueStart = m_position;
    size_t valueEnd = valueStart;
    while (valueEnd < m_textLength) {
        char c = m_text[valueEnd];
        if (c == '\r' || c == '\n') break;
        if (quote ? c == quote : (c == '#' || c == ';')) break;
        ++valueEnd;
    }
    // Must be decided before the trimming below moves valueEnd away from the quote.
    bool closedQuote = quote && valueEnd < m_textLength && m_text[valueEnd] == quote;
    m_position = valueEnd;
    while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) --valueEnd;
    // Whatever follows the closing quote on its line is passed over, or it would be read as
    // another key.
    if (closedQuote)
        while (m_position < m_textLength && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;

    auto* key = static_cast<IniKey*>(MemoryManager_Alloc(sizeof(IniKey), __FILE__, __LINE__, true));
    key->name = CopyRange(m_text + keyStart, keyEnd - keyStart);
    key->value = CopyRange(m_text + valueStart, valueEnd - valueStart);
    return key;
}

// Adds to the lists without emptying them. False means only that no text could be had; a text
// without any section still gives true.
bool IniFile::Parse() {
    if (!LoadText()) return false;
    m_position = 0;
    m_lineCounter = 0;
    // A UTF-8 byte order mark is stepped over.
    if (m_textLength >= 3 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0) m_position = 3;

    IniSection* current = ReadSection();
    if (current) PushSection(current);
    while (m_position < m_textLength) {
        if (IniKey* key = ReadKey()) {
            if (current) {
                PushKey(current, key);
            } else {
                FreeKey(key);
            }
        } else if (m_position < m_textLength && m_text[m_position] == '[') {
            IniSection* section = ReadSection();
            // An unfinished header has already moved the position to the end, so nothing is left
            // to read.
            if (!section) break;
            PushSection(section);
            current = section;
        }
    }
    FreeText();
    return true;
}

// Names match exactly, case included.
IniSection* IniFile::FindSection(const char* section) {
    if (!section) return nullptr;
    auto named = m_sectionsByName.find(section);
    return named == m_sectionsByName.end() ? nullptr : named->second.back();
}

// Looks only in the newest section of that name: with [a] x=1 followed by [a] y=2, x is not found.
IniKey* IniFile::FindKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    auto keys = m_keysBySection.find(s);
    // A section gets its entry here with its first key, so one that never had any ends up at this
    // return.
    if (keys == m_keysBySection.end()) return nullptr;
    auto named = keys->second.find(key);
    return named == keys->second.end() ? nullptr : named->second.back();
}

// The pointer is good only until the key is written or deleted or the ini goes away.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) {
    IniKey* k = FindKey(section, key);
    return k ? k->value : defaultValue;
}

long IniFile::ReadInt(const char* section, const char* key, long defaultValue) {
    IniKey* k = FindKey(section, key);
    if (!k) return defaultValue;
    errno = 0;
    // Reads leading digits and ignores the rest: "12.7" gives 12, and "abc" gives 0 rather than
    // the default, which is for missing keys.
    long v = std::strtol(k->value, nullptr, 10);
    // Values are 32-bit: out-of-range numbers clamp to that range.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return v;
}

// Creates the section and the key when missing, otherwise replaces the value in place, leaving the
// key's position in the list as it was.
bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    m_changed = true;
    // This section name is a command channel: nothing written to it is stored. Since m_changed was
    // just set, the flush command writes the file whenever the ini has a name.
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
            MemoryManager_Free(Flush());
        return true;
    }
    if (!section || !key) return false;
    IniKey* k = FindKey(section, key);
    if (!k) {
        IniSection* s = FindSection(section);
        if (!s) {
            s = static_cast<IniSection*>(MemoryManager_Alloc(sizeof(IniSection), __FILE__, __LINE__, true));
            s->name = CopyText(section);
            PushSection(s);
        }
        k = static_cast<IniKey*>(MemoryManager_Alloc(sizeof(IniKey), __FILE__, __LINE__, true));
        k->name = CopyText(key);
        PushKey(s, k);
    }
    // The old text goes before the new one is copied, so `value` must not be the pointer
    // ReadString returned for this same key.
    MemoryManager_Free(k->value);
    k->value = CopyText(value);
    return true;
}

// Removing the last key leaves the section in place, and Flush still writes its header. With x=1
// and x=2 present, deleting x once brings back 1.
bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    IniKey* k = FindKey(section, key);
    if (!s || !k) return false;
    RemoveKey(s, k);
    m_changed = true;
    return true;
}

bool IniFile::DeleteSection(const char* section) {
    IniSection* s = FindSection(section);
    if (!s) return false;
    RemoveSection(s);
    m_changed = true;
    return true;
}

// Must count exactly what Flush writes, as that sizes its buffer. The 4 is "[", "]" and \r\n; the
// 5 is =, two quotes and \r\n. Section a holding b=1 gives 5 + 7 = 12.
size_t IniFile::GetTextLength() const {
    size_t length = 0;
    for (const IniSection* s = m_sections; s; s = s->next) {
        length += std::strlen(s->name) + 4;
        for (const IniKey* k = s->keys; k; k = k->next) length += std::strlen(k->name) + std::strlen(k->value) + 5;
    }
    return length;
}

// Entries come out in list order, newest first, so keys x and y of a file are written back as y
// and x. The caller gets the text even when the write fails.
char* IniFile::Flush() {
    size_t length = GetTextLength();
    char* text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    char* out = text;
    // Copies without the ending zero; one is put after the last piece.
    auto put = [&out](const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(out, s, n);
        out += n;
    };
    for (const IniSection* s = m_sections; s; s = s->next) {
        put("[");
        put(s->name);
        put("]\r\n");
        for (const IniKey* k = s->keys; k; k = k->next) {
            put(k->name);
            put("=\"");
            put(k->value);
            put("\"\r\n");
        }
    }
    *out = 0;
    if (m_changed && m_fileName) {
        // A failed write keeps the changes pending, so a later flush tries again.
        if (LoadSave_WriteSaveFile(m_fileName, text, length))
            m_changed = false;
        else
            LogConsole.Output("Failed to write ini file %s\n", m_fileName);
    } else if (!m_fileName) {
        // With no file to write to, handing out the text is all a flush can do, so nothing stays
        // pending.
        m_changed = false;
    }
    FreeText();
    return text;
}

// The old ini is closed, and so flushed, before the new one reads its file; reopening the same
// name thus sees the changes just written. A null name leaves the current ini open.
void Ini_Open(const char* fileName) {
    if (!fileName) return;
    MemoryManager_Free(Ini_Close());
    g_CurrentIni = new IniFile(fileName, false);
}

// This ini has no file name, so its changes reach the outside only through the text that Flush or
// Ini_Close returns.
void Ini_OpenFromText(const char* text) {
    MemoryManager_Free(Ini_Close());
    g_CurrentIni = new IniFile();
    g_CurrentIni->LoadFromText(text ? text : "");
}

IniFile* Ini_Current() { return g_CurrentIni; }

char* Ini_Close() {
    if (!g_CurrentIni) return nullptr;
    char* text = g_CurrentIni->Flush();
    delete g_CurrentIni;
    g_CurrentIni = nullptr;
    return text;
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue) {
    if (!g_CurrentIni) {
        Error_ShowAction("Trying to read from undefined INI file", false);
        return defaultValue;
    }
    IniKey* k = g_CurrentIni->FindKey(section, key);
    // Text that is no number reads as 0; the default is for a missing key only.
    return k ? std::atof(k->value) : defaultValue;
}

void Ini_WriteReal(const char* section, const char* key, double value) {
    if (!g_CurrentIni) {
        Error_ShowAction("Trying to read from undefined INI file", false);
        return;
    }
    // Ample for "%f": the largest double has 309 digits before the point, plus a sign, the point
    // and six decimals.
    char text[512];
    // Six decimals are kept, so 0.1234567 is stored as 0.123457 and 3 as 3.000000.
    std::snprintf(text, sizeof text, "%f", value);
    g_CurrentIni->WriteString(section, key, text);
}
