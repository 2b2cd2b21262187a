// The records of the extension packages the data file describes: a package
// holds files, a file holds the functions that game code calls by name. Every
// text is an owned copy; a getter of a text hands out a new copy that the caller
// frees (null when the field is null).
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t EXTENSION_ARGUMENT_TYPES = 16;
constexpr int32_t EXTENSION_TYPE_TEXT = 1;
constexpr int32_t EXTENSION_TYPE_REAL = 2;
constexpr int32_t EXTENSION_FILE_LIBRARY = 1;
constexpr int32_t EXTENSION_FILE_PLATFORM = 4;
constexpr int32_t EXTENSION_CALL_CDECL = 12;

// An owned text field: a copy of what it is set to, null when unset.
class CExtensionText {
public:
    CExtensionText() = default;
    CExtensionText(const CExtensionText&) = delete;
    CExtensionText& operator=(const CExtensionText&) = delete;
    ~CExtensionText();
    void Set(const char* text);
    // A new copy the caller frees, or null.
    char* Copy() const;
    const char* Text() const { return m_text; }

private:
    char* m_text = nullptr;
};

class CExtensionFunction {
public:
    CExtensionFunction() = default;
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;
    virtual ~CExtensionFunction() = default;

    void SetName(const char* text) { m_name.Set(text); }
    char* GetName() const { return m_name.Copy(); }
    const char* Name() const { return m_name.Text(); }
    void SetExternalName(const char* text) { m_externalName.Set(text); }
    char* GetExternalName() const { return m_externalName.Copy(); }
    const char* ExternalName() const { return m_externalName.Text(); }
    int32_t GetCallKind() const { return m_callKind; }
    void SetCallKind(int32_t kind) { m_callKind = kind; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int32_t GetArgumentCount() const { return m_argumentCount; }
    void SetArgumentCount(int32_t count) { m_argumentCount = count; }
    int32_t GetResultType() const { return m_resultType; }
    void SetResultType(int32_t type) { m_resultType = type; }
    // Types 0 to 15; the getter gives a real for any other index, the setter ignores it.
    int32_t GetArgumentType(int32_t i) const;
    void SetArgumentType(int32_t i, int32_t type);

private:
    CExtensionText m_name;
    CExtensionText m_externalName;
    int32_t m_callKind = 0;
    int32_t m_id = 0;
    int32_t m_argumentCount = -1;
    int32_t m_argumentTypes[EXTENSION_ARGUMENT_TYPES] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t m_resultType = EXTENSION_TYPE_REAL;
};

class CExtensionFile {
public:
    CExtensionFile() = default;
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;
    virtual ~CExtensionFile();

    void SetFileName(const char* text) { m_fileName.Set(text); }
    char* GetFileName() const { return m_fileName.Copy(); }
    const char* FileName() const { return m_fileName.Text(); }
    void SetInitFunction(const char* text) { m_initFunction.Set(text); }
    char* GetInitFunction() const { return m_initFunction.Copy(); }
    void SetFinalFunction(const char* text) { m_finalFunction.Set(text); }
    char* GetFinalFunction() const { return m_finalFunction.Copy(); }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }

    // Below 0 counts as 0; functions at n and above are deleted, new ones have their defaults.
    void SetFunctionCount(int32_t n);
    int32_t GetFunctionCount() const { return static_cast<int32_t>(m_functions.size()); }
    CExtensionFunction* GetFunction(int32_t i) const;
    // The first function of that name (exactly, case included), or null.
    CExtensionFunction* FindFunction(const char* name) const;

private:
    CExtensionText m_fileName;
    CExtensionText m_initFunction;
    CExtensionText m_finalFunction;
    int32_t m_kind = 0;
    std::vector<CExtensionFunction*> m_functions;
};

class CExtensionPackage {
public:
    // The folder starts as "temp" and a random number from 0 to 998.
    CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;
    virtual ~CExtensionPackage();

    void SetName(const char* text) { m_name.Set(text); }
    char* GetName() const { return m_name.Copy(); }
    void SetFolder(const char* text) { m_folder.Set(text); }
    char* GetFolder() const { return m_folder.Copy(); }
    const char* Folder() const { return m_folder.Text(); }
    void SetClassName(const char* text) { m_className.Set(text); }

    void SetFileCount(int32_t n);
    int32_t GetFileCount() const { return static_cast<int32_t>(m_files.size()); }
    CExtensionFile* GetFile(int32_t i) const;
    // The first function, in file order and then function order, of that name or id; null when none.
    CExtensionFunction* FindFunction(const char* name) const;
    CExtensionFunction* FindFunctionById(int32_t id) const;

private:
    CExtensionText m_name;
    CExtensionText m_folder;
    CExtensionText m_className;
    std::vector<CExtensionFile*> m_files;
};
