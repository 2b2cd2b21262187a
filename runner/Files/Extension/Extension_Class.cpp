// The extension package, file and function records.
#include "Files/Extension/Extension_Class.h"

#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Random.h"
#include "Platform/MemoryManager.h"

// Holds the extension records that loading fills and game code searches. A count is set first,
// which makes default records, and these are then filled in place through the pointers that the
// index getters return. A package owns its files and a file owns its functions; their destructors
// release them by resizing to 0. Searches walk the records in order and stop at the first match,
// so an earlier record hides a later one with the same name or id.
CExtensionText::~CExtensionText() { MemoryManager_Free(m_text); }

void CExtensionText::Set(const char* text) { String_Assign(&m_text, text); }

char* CExtensionText::Copy() const { return String_CopyName(m_text); }

int32_t CExtensionFunction::GetArgumentType(int32_t i) const {
    return i >= 0 && i < EXTENSION_ARGUMENT_TYPES ? m_argumentTypes[i] : EXTENSION_TYPE_REAL;
}

void CExtensionFunction::SetArgumentType(int32_t i, int32_t type) {
    if (i >= 0 && i < EXTENSION_ARGUMENT_TYPES) m_argumentTypes[i] = type;
}

namespace {

// Resizes an owned array of records: those at n and above are deleted, new ones are made.
template <class T>
void Resize(std::vector<T*>& items, int32_t n) {
    const size_t count = n < 0 ? 0 : static_cast<size_t>(n);
    // Surplus records go before the vector shrinks, because resize would drop the last pointers to
    // them. Going from 5 records to 3 deletes items 3 and 4; going from 3 to 5 skips this loop,
    // and the last one makes items 3 and 4.
    for (size_t i = count; i < items.size(); ++i) delete items[i];
    const size_t old = items.size();
    items.resize(count, nullptr);
    for (size_t i = old; i < count; ++i) items[i] = new T();
}

template <class T>
T* At(const std::vector<T*>& items, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < items.size() ? items[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

CExtensionFile::~CExtensionFile() { Resize(m_functions, 0); }

void CExtensionFile::SetFunctionCount(int32_t n) { Resize(m_functions, n); }

CExtensionFunction* CExtensionFile::GetFunction(int32_t i) const { return At(m_functions, i); }

CExtensionFunction* CExtensionFile::FindFunction(const char* name) const {
    if (!name) return nullptr;
    // A function whose name is still null is passed over, as strcmp needs two strings.
    for (CExtensionFunction* f : m_functions)
        if (f->Name() && std::strcmp(f->Name(), name) == 0) return f;
    return nullptr;
}

CExtensionPackage::CExtensionPackage() {
    const std::string folder = "temp" + std::to_string(Random_Int(999));
    m_folder.Set(folder.c_str());
}

CExtensionPackage::~CExtensionPackage() { Resize(m_files, 0); }

void CExtensionPackage::SetFileCount(int32_t n) { Resize(m_files, n); }

CExtensionFile* CExtensionPackage::GetFile(int32_t i) const { return At(m_files, i); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
    for (CExtensionFile* file : m_files)
        if (CExtensionFunction* f = file->FindFunction(name)) return f;
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t id) const {
    for (CExtensionFile* file : m_files)
        for (int32_t i = 0; i < file->GetFunctionCount(); ++i)
            if (file->GetFunction(i)->GetId() == id) return file->GetFunction(i);
    return nullptr;
}
