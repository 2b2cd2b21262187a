// IniFile: a text file of [sections] holding key=value pairs, read whole into
// lists, changed in memory and written back whole to the save area on flush.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// The lists run newest first and are linked both ways, so an entry leaves its
// list in constant time.
struct IniKey {
    IniKey* next;
    IniKey* prev;
    char* name;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniSection* prev;
    IniKey* keys;
    char* name;
};

class IniFile {
public:
    IniFile();
    // Reads the file from the save area, else from the game folder; a file that
    // exists nowhere gives an empty ini that keeps its name.
    IniFile(const char* fileName, bool log);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    void LoadFromText(const char* text);
    bool Parse();

    IniSection* FindSection(const char* section);
    IniKey* FindKey(const char* section, const char* key);
    // The ini's own text (the caller copies it), or `defaultValue`.
    const char* ReadString(const char* section, const char* key, const char* defaultValue);
    long ReadInt(const char* section, const char* key, long defaultValue);
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // The whole ini as a new memory-manager text (the caller frees it); written
    // to the file first when it changed and has a name.
    char* Flush();
    size_t GetTextLength() const;

    const char* FileName() const { return m_fileName; }
    bool Changed() const { return m_changed; }

private:
    bool LoadText();
    void SkipSpaceAndComments();
    IniSection* ReadSection();
    IniKey* ReadKey();
    void FreeText();
    // Put an entry at the front of its list and index it; take one out of both.
    void PushSection(IniSection* section);
    void PushKey(IniSection* section, IniKey* key);
    void RemoveSection(IniSection* section);
    void RemoveKey(IniSection* section, IniKey* key);

    // Each name's entries, the one that stands first in its list last: a
    // lookup finds what a walk of the list from the front finds.
    std::unordered_map<std::string, std::vector<IniSection*>> m_sectionsByName;
    std::unordered_map<const IniSection*, std::unordered_map<std::string, std::vector<IniKey*>>> m_keysBySection;

    char* m_fileName = nullptr;
    size_t m_textLength = 0;
    IniSection* m_sections = nullptr;
    size_t m_position = 0;
    char* m_text = nullptr;
    int m_lineCounter = 0;
    bool m_changed = false;
};

// The current ini of the ini built-ins and of compiled game code.
void Ini_Open(const char* fileName);
void Ini_OpenFromText(const char* text);
IniFile* Ini_Current();
// Flushes and deletes the current ini; returns its text (the caller frees it),
// or null with no current ini.
char* Ini_Close();
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
void Ini_WriteReal(const char* section, const char* key, double value);
