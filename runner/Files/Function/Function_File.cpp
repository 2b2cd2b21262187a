// File built-ins: file handles, ini files, file and folder operations, file
// searches, file-name dissection, programs, parameters, the environment and the
// in-memory registry. The routines read their arguments and report the
// messages; the work is done in Files/IO and Files/Support.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Register.h"
#include "Files/IO/File_Handles.h"
#include "Files/IO/IniFile.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Command.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_FileFind.h"
#include "Files/Support/Support_Json.h"
#include "Files/Support/Support_Registry.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "Platform/Switches.h"

// Connects script calls to the file, ini, registry and process routines. Handlers fetch arguments
// through helpers that turn a missing or mistyped one into null or 0, call a worker, and let small
// status helpers choose the message; on failure many leave the result as it was. Names are mapped
// by LoadSave: lookups try the save area before the game folder, while changes go to the save
// area. The open-file tables, the legacy file, the current ini file and the g_Find search persist
// between calls. InitFileFunctions readies the tables and the search before it registers any name.
void InitHttpFunctions();

namespace {

// ---- Arguments and results ------------------------------------------------------

// The text of argument i, or null when it is missing or not a string.
const char* Text(int argc, Value* args, int i) {
    // The bounds test comes first, so args[i] is touched only when it exists.
    if (i >= argc || !args || args[i].Kind() != VALUE_STRING) return nullptr;
    // A string value without text becomes an empty string, so a null from this function always
    // means missing or not a string.
    return args[i].str ? args[i].str : "";
}

// Looks at the kind alone. Once it has returned true, Text for the same argument cannot be null,
// which the ini handlers rely on.
bool IsString(int argc, Value* args, int i) { return i < argc && args && args[i].Kind() == VALUE_STRING; }

// Asks Value_GetNumber whether the conversion works and throws the number away, so it accepts
// exactly what Number can read.
bool IsNumber(int argc, Value* args, int i) {
    double d;
    return i < argc && args && Value_GetNumber(&args[i], &d);
}

// The number argument i holds; 0 when it is missing or not a number.
double Number(int argc, Value* args, int i) {
    double d = 0.0;
    if (i < argc && args) Value_GetNumber(&args[i], &d);
    return d;
}

// Rounds, so 2.6 means 3, and a missing argument becomes 0. The callees must check the id, as
// nothing here does.
int Id(int argc, Value* args, int i) { return Common_RoundToInt32(Number(argc, args, i)); }

void ReturnReal(Value* result, double d) { Value_SetReal(result, d); }
void String(Value* result, const std::string& s) { Value_SetString(result, s.c_str()); }

void Report(const char* message) { Error_ShowAction(message, false); }

// Takes a memory-manager string into the result.
void GiveString(Value* result, char* s) {
    // Takes ownership of s: it must come from the memory manager, and the caller must not use it
    // afterwards. The free has to follow the store, which still reads the text. A null s gives an
    // empty result.
    Value_SetString(result, s ? s : "");
    MemoryManager_Free(s);
}

// The save-area form when the file is there, else the game-folder form when it
// is there, else empty.
std::string ExistingPath(const char* name) {
    // The order lets a file in the save area hide one of the same name in the game folder. An
    // empty string means that neither place has it.
    if (!name) return std::string();
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
    return std::string();
}

// The null test here and in InBundle lets callers pass the outcome of Text directly.
bool InSaveArea(const char* name) { return name && LoadSave_SaveFileExists(name); }
bool InBundle(const char* name) { return name && LoadSave_BundleFileExists(name); }

// ---- Binary files ---------------------------------------------------------------

void BinaryStatus(FileStatus status, const char* notOpen) {
    // Statuses not named here produce no message, so a handler that needs to show other failures
    // must do so through its result. The wording for an unopened file comes from the caller.
    if (status == FILE_MAXIMUM) Report("Cannot open another file (maximum exceeded).");
    if (status == FILE_NOT_OPEN) Report(notOpen);
    if (status == FILE_READ_ERROR) Report("Error reading byte.");
}

void F_FileBinOpen(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The id starts at -1, which is what the script gets when the open does not supply one.
    int id = -1;
    BinaryStatus(File_BinOpen(Text(argc, args, 0), Id(argc, args, 1), &id), "");
    ReturnReal(result, id);
}

void F_FileBinRewrite(Value*, CInstance*, CInstance*, int argc, Value* args) {
    BinaryStatus(File_BinRewrite(Id(argc, args, 0)), "Trying to rewrite unopened file.");
}

void F_FileBinClose(Value*, CInstance*, CInstance*, int argc, Value* args) {
    BinaryStatus(File_BinClose(Id(argc, args, 0)), "Trying to close unopened file.");
}

void F_FileBinPosition(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int64_t position = 0;
    FileStatus s = File_BinPosition(Id(argc, args, 0), &position);
    BinaryStatus(s, "File is not opened.");
    // Only a successful query writes the result. The 64-bit position fits a real exactly up to
    // 2^53.
    if (s == FILE_OK) ReturnReal(result, static_cast<double>(position));
}

void F_FileBinSize(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int64_t size = 0;
    FileStatus s = File_BinSize(Id(argc, args, 0), &size);
    BinaryStatus(s, "File is not opened.");
    // Follows the same rule as the position: a file that is not open leaves the result unwritten.
    if (s == FILE_OK) ReturnReal(result, static_cast<double>(size));
}

void F_FileBinSeek(Value*, CInstance*, CInstance*, int argc, Value* args) {
    BinaryStatus(File_BinSeek(Id(argc, args, 0), Id(argc, args, 1)), "File is not opened.");
}

void F_FileBinReadByte(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int byte = 0;
    FileStatus s = File_BinReadByte(Id(argc, args, 0), &byte);
    BinaryStatus(s, "File is not opened.");
    // Tests for anything but FILE_NOT_OPEN, so after a read error the script gets the message and
    // still receives a number. That is why byte has a starting value.
    if (s != FILE_NOT_OPEN) ReturnReal(result, byte);
}

void F_FileBinWriteByte(Value*, CInstance*, CInstance*, int argc, Value* args) {
    BinaryStatus(File_BinWriteByte(Id(argc, args, 0), Id(argc, args, 1)), "File is not opened.");
}

// ---- Text files -----------------------------------------------------------------

// An open built-in's result: the id, or -1 with the message of a full table.
void OpenResult(Value* result, FileStatus status, int id) {
    if (status == FILE_MAXIMUM) Report("Cannot open another file (maximum exceeded).");
    // Failures other than a full table, such as a file that cannot be opened, are visible only as
    // -1.
    ReturnReal(result, status == FILE_OK ? id : -1);
}

void F_FileTextOpenFromString(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* text = Text(argc, args, 0);
    // A wrong argument type is only logged; no message is shown and the script gets -1.
    if (!text) {
        LogConsole.Output("ERROR!!! :: wrong type for filename\n");
        ReturnReal(result, -1);
        return;
    }
    int id = -1;
    FileStatus status = File_TextOpenFromString(text, &id);
    OpenResult(result, status, id);
}

// One body for opening to read, write and append. The open routine is a template argument, and
// checkType is set only for reading; the other two hand a null name on to their routine.
template <FileStatus (*open)(const char*, int*), bool checkType>
void TextOpen(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* name = Text(argc, args, 0);
    if (checkType && !name) {
        LogConsole.Output("ERROR!!! :: wrong type for filename\n");
        ReturnReal(result, -1);
        return;
    }
    int id = -1;
    FileStatus status = open(name, &id);
    OpenResult(result, status, id);
}

void F_FileTextClose(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // Every status but FILE_OK counts as not opened here, unlike the reading and writing helpers,
    // which pick out a single status.
    if (File_TextClose(Id(argc, args, 0)) != FILE_OK) Report("Trying to close text file that has not been opened.");
}

// Only a handle in the wrong mode is reported. Other failures stay silent, and the callers then
// leave the result alone.
void NotReading(FileStatus s) {
    if (s == FILE_NOT_READING) Report("File is not opened for reading.");
}
void NotWriting(FileStatus s) {
    if (s == FILE_NOT_WRITING) Report("File not opened for writing.");
}

// Serves both file_text_read_string and file_text_readln. The text is collected in a local string
// first, so a failed read cannot leave half a result.
template <FileStatus (*read)(int, std::string*)>
void TextReadText(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    std::string text;
    FileStatus s = read(Id(argc, args, 0), &text);
    NotReading(s);
    if (s == FILE_OK) String(result, text);
}

void F_FileTextReadReal(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    double d = 0.0;
    FileStatus s = File_TextReadReal(Id(argc, args, 0), &d);
    NotReading(s);
    if (s == FILE_OK) ReturnReal(result, d);
}

// Serves the end-of-file and end-of-line tests. A file not open for reading gives a message and no
// answer, rather than a false one.
template <FileStatus (*test)(int, bool*)>
void TextTest(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    bool b = false;
    FileStatus s = test(Id(argc, args, 0), &b);
    NotReading(s);
    if (s == FILE_OK) ReturnReal(result, b ? 1 : 0);
}

void F_FileTextWriteString(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // Only a string is written; the id is checked all the same.
    const char* text = Text(argc, args, 1);
    NotWriting(File_TextWriteString(Id(argc, args, 0), text));
}

void F_FileTextWriteReal(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // A second argument that is not a number is written as 0.
    NotWriting(File_TextWriteReal(Id(argc, args, 0), Number(argc, args, 1)));
}

void F_FileTextWriteln(Value*, CInstance*, CInstance*, int argc, Value* args) {
    NotWriting(File_TextWriteln(Id(argc, args, 0)));
}

// ---- The legacy file --------------------------------------------------------------

void F_FileOpenRead(Value*, CInstance*, CInstance*, int argc, Value* args) { File_LegacyOpenRead(Text(argc, args, 0)); }

void F_FileOpenWrite(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // The legacy functions take no id, because they all work on a single file. Of the failures,
    // only FILE_NO_NAME is reported here and in the append form.
    if (File_LegacyOpenWrite(Text(argc, args, 0)) == FILE_NO_NAME) Report("Error opening file for writing.");
}

void F_FileOpenAppend(Value*, CInstance*, CInstance*, int argc, Value* args) {
    if (File_LegacyOpenAppend(Text(argc, args, 0)) == FILE_NO_NAME) Report("Error opening file for appending.");
}

void F_FileClose(Value*, CInstance*, CInstance*, int, Value*) { File_LegacyClose(); }

// Differs from NotReading only in its wording, which scripts' users see; keep the two apart.
void LegacyNotReading(FileStatus s) {
    if (s == FILE_NOT_READING) Report("File not opened for reading.");
}

// The legacy twin of TextReadText, without an id to read. It serves file_read_string and
// file_readln.
template <FileStatus (*read)(std::string*)>
void LegacyReadText(Value* result, CInstance*, CInstance*, int, Value*) {
    std::string text;
    FileStatus s = read(&text);
    LegacyNotReading(s);
    if (s == FILE_OK) String(result, text);
}

void F_FileReadReal(Value* result, CInstance*, CInstance*, int, Value*) {
    double d = 0.0;
    FileStatus s = File_LegacyReadReal(&d);
    LegacyNotReading(s);
    if (s == FILE_OK) ReturnReal(result, d);
}

void F_FileEof(Value* result, CInstance*, CInstance*, int, Value*) {
    bool b = false;
    FileStatus s = File_LegacyEof(&b);
    // Uses the message of the numbered text files, not that of the other legacy reads.
    NotReading(s);
    if (s == FILE_OK) ReturnReal(result, b ? 1 : 0);
}

void F_FileWriteString(Value*, CInstance*, CInstance*, int argc, Value* args) {
    NotWriting(File_LegacyWriteString(Text(argc, args, 0)));
}
void F_FileWriteReal(Value*, CInstance*, CInstance*, int argc, Value* args) {
    NotWriting(File_LegacyWriteReal(Number(argc, args, 0)));
}
void F_FileWriteln(Value*, CInstance*, CInstance*, int, Value*) { NotWriting(File_LegacyWriteln()); }

// ---- Files and folders ----------------------------------------------------------

void F_FileExists(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* name = Text(argc, args, 0);
    // One place is enough, and the game folder is asked only when the save area has no such file.
    ReturnReal(result, InSaveArea(name) || InBundle(name) ? 1 : 0);
}

void F_FileDelete(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* name = Text(argc, args, 0);
    bool deleted = false;
    // Only the save area is ever changed; a link is removed as a link, never
    // followed (wherever it points).
    std::string path = name ? LoadSave_SaveEntryPath(name) : std::string();
    // A name that maps to nothing gives 0. A file of the same name in the game folder is
    // untouched, so file_exists can still answer 1 after a successful delete.
    deleted = !path.empty() && File_DeleteEntry(path.c_str());
    ReturnReal(result, deleted ? 1 : 0);
}

void F_FileRename(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* from = Text(argc, args, 0);
    const char* to = Text(argc, args, 1);
    bool renamed = false;
    // The source must be in the save area: a file that exists only in the game folder cannot be
    // renamed and gives 0.
    if (InSaveArea(from) && to) {
        std::string source = LoadSave_SaveEntryPath(from), target = LoadSave_SaveEntryPath(to);
        // An existing file of the new name is not replaced.
        renamed = !source.empty() && !target.empty() && !File_EntryExists(target.c_str()) &&
                  std::rename(source.c_str(), target.c_str()) == 0;
    }
    ReturnReal(result, renamed ? 1 : 0);
}

void F_FileCopy(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The failure value is set first, so each early return below reports -1; only the last line
    // turns it into 0 for success.
    ReturnReal(result, -1);
    const char* from = Text(argc, args, 0);
    const char* to = Text(argc, args, 1);
    size_t size = 0;
    // With a null name the path is empty, so no read is tried and the copy ends at the log line
    // below.
    std::string source = ExistingPath(from);
    void* data = source.empty() ? nullptr : LoadSave_ReadWholeFile(source.c_str(), &size);
    // Second attempt, by name instead of by path, for a source that has no path or could not be
    // read through it.
    if (!data && from) data = LoadSave_ReadBundleFile(from, &size);
    if (!data) {
        LogConsole.Output("Unable to open source file %s\n", from ? from : "");
        return;
    }
    // The copy always lands in the save area, even when the source came from the game folder. An
    // empty target means the name was missing or refused.
    std::string target = to ? LoadSave_SavePath(to) : std::string();
    bool written = false;
    if (!target.empty()) {
        File_CreateDirectoryOfPath(target.c_str());
        written = LoadSave_WriteWholeFile(target.c_str(), data, size);
    }
    // The buffer is freed before the outcome is examined, so success and failure share one
    // release.
    MemoryManager_Free(data);
    if (!written) {
        LogConsole.Output("Unable to open destination file %s\n", to ? to : "");
        return;
    }
    ReturnReal(result, 0);
}

void F_DirectoryExists(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* name = Text(argc, args, 0);
    // Each temporary string lives until the whole expression ends, so the c_str() pointers stay
    // valid during the calls.
    bool exists = name && (File_DirectoryExists(LoadSave_SavePath(name).c_str()) ||
                           File_DirectoryExists(LoadSave_BundlePath(name).c_str()));
    ReturnReal(result, exists ? 1 : 0);
}

void F_DirectoryCreate(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* name = Text(argc, args, 0);
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    // The && binds before the ?:, so a missing or refused name gives 0 without touching the disk.
    // The folder is made in the save area only.
    ReturnReal(result, !path.empty() && File_CreateDirectoryTree(path.c_str()) ? 1 : 0);
}

void F_DirectoryDestroy(Value*, CInstance*, CInstance*, int argc, Value* args) {
    const char* name = Text(argc, args, 0);
    if (!name) return;
    // The save mapping never gives the save area itself, and a refused name
    // gives nothing: only folders inside the save area can go.
    std::string path = LoadSave_SaveEntryPath(name);
    if (!path.empty()) File_DeleteDirectory(path.c_str());
}

// The one search shared by file_find_first, file_find_next and file_find_close. A second
// file_find_first replaces the first search, so searches cannot be nested.
FileFindList g_Find;

void F_FileFindFirst(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    String(result, "");
    // The old search ends even when the new mask turns out to be missing; otherwise file_find_next
    // would go on with stale names.
    g_Find.Clear();
    const char* mask = Text(argc, args, 0);
    if (!mask) return;
    int attributes = Common_TruncToInt32(Number(argc, args, 1));
    // Both places are collected up front into a list of names, so file_find_next only walks the
    // list and does not go back to the disk.
    FileFind_Collect(&g_Find, LoadSave_SavePath(mask), LoadSave_BundlePath(mask), attributes);
    if (!g_Find.names.empty()) {
        // Set only when there is a first name, so file_find_next after a search without matches
        // returns an empty string at once.
        g_Find.active = true;
        String(result, g_Find.names[0]);
    }
}

void F_FileFindNext(Value* result, CInstance*, CInstance*, int, Value*) {
    String(result, "");
    if (!g_Find.active) return;
    // The index stops at the size of the list. With two names the first call moves to 1 and
    // returns the second name, the next moves to 2 and returns an empty string, and further calls
    // stay there.
    if (g_Find.index < g_Find.names.size()) ++g_Find.index;
    if (g_Find.index < g_Find.names.size()) String(result, g_Find.names[g_Find.index]);
}

void F_FileFindClose(Value*, CInstance*, CInstance*, int, Value*) { g_Find.Clear(); }

void F_FileAttributes(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    std::string path = ExistingPath(Text(argc, args, 0));
    // Limits the answer to these five bits; others that File_GetAttributes may set are hidden from
    // scripts.
    constexpr int SHOWN = FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_SYSTEM | FILE_ATTR_DIRECTORY | FILE_ATTR_ARCHIVE;
    // A file found in neither place gives 0, the same as a file with none of the shown bits. The
    // second argument of the row is not read.
    ReturnReal(result, path.empty() ? 0 : (File_GetAttributes(path.c_str()) & SHOWN));
}

// ---- File names -------------------------------------------------------------------

void F_FilenameName(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* path = Text(argc, args, 0);
    // A missing path gives an empty string through the null case of GiveString.
    GiveString(result, path ? File_ExtractFileName(path) : nullptr);
}

// The folder part of a path; a bare file name is looked up (save area, then game
// folder) and the folder of the file found is taken. With `separator` the result
// keeps a separator at its end: the one the path itself uses.
std::string FolderOf(const char* path, bool separator) {
    // The directory comes as a memory-manager string; it is copied into folder and freed at once,
    // as is the second one below.
    char* dir = File_ExtractDirectory(path);
    std::string folder = dir;
    MemoryManager_Free(dir);
    char sep = '/';
    // An empty directory part means a bare name. If the file is not found either, the folder stays
    // empty and the separator remains the default slash.
    if (folder.empty()) {
        std::string found = ExistingPath(path);
        if (!found.empty()) {
            dir = File_ExtractDirectory(found.c_str());
            folder = dir;
            MemoryManager_Free(dir);
        }
    } else {
        // Relies on the directory being the leading part of path without its separator. For
        // a\b.txt the folder is a, one character long, and path[1] is the backslash.
        sep = path[folder.size()];
    }
    // An empty folder gets no separator, since a lone slash would mean the root.
    if (separator && !folder.empty()) folder += sep;
    return folder;
}

void F_FilenamePath(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* path = Text(argc, args, 0);
    // A missing path raises an error here and in filename_dir, while filename_name and
    // filename_ext quietly return an empty string.
    if (!path) {
        Error_Raise("null string passed to filename_path");
        return;
    }
    String(result, FolderOf(path, true));
}

void F_FilenameDir(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* path = Text(argc, args, 0);
    if (!path) {
        Error_Raise("null string passed to filename_dir");
        return;
    }
    std::string folder = FolderOf(path, false);
    // Drops one trailing separator. The size test keeps a folder that consists only of a
    // separator, which would otherwise become empty.
    if (folder.size() >= 2 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    String(result, folder);
}

void F_FilenameDrive(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* path = Text(argc, args, 0);
    GiveString(result, path ? File_GetDrive(path) : nullptr);
}

void F_FilenameExt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* path = Text(argc, args, 0);
    GiveString(result, path ? File_GetExtension(path) : nullptr);
}

void F_FilenameChangeExt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* path = Text(argc, args, 0);
    const char* ext = Text(argc, args, 1);
    // Either argument missing gives an empty result, even if the path itself was valid.
    if (!path || !ext) {
        String(result, "");
        return;
    }
    std::string p = path;
    // The extension is that of the file name: a dot in a folder name is not one.
    size_t start = p.find_last_of("/\\");
    // start becomes the first character of the file name, or 0 when there is no separator of
    // either kind.
    start = start == std::string::npos ? 0 : start + 1;
    size_t dot = p.rfind('.');
    // For a.b/c the dot is at 1 and the name starts at 4, so the dot is ignored and the extension
    // is added at the end. For pic.png and .jpg the text before the dot is kept, giving pic.jpg. A
    // name that starts with its only dot is treated as all extension.
    if (dot != std::string::npos && dot >= start)
        String(result, p.substr(0, dot) + ext);
    else if (*ext && *ext != '.')
        String(result, p + "." + ext);
    else
        String(result, p + ext);
}

// ---- Programs, parameters, environment ------------------------------------------

void F_ExecuteProgram(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    ReturnReal(result, 0);
    const char* program = Text(argc, args, 0);
    // The third argument counts as true from 0.5 upwards. The 0 stored above stands unless the
    // start fails, when -1 replaces it.
    if (!File_RunProcess(program, Text(argc, args, 1), nullptr, Number(argc, args, 2) >= 0.5)) {
        LogConsole.Output("Cannot execute %s\n", program ? program : "");
        ReturnReal(result, -1);
    }
}

void F_ExecuteShell(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* program = Text(argc, args, 0);
    // Here a missing program leaves the result unwritten; execute_program instead hands the null
    // on and answers -1 if the start fails.
    if (!program) return;
    ReturnReal(result, 0);
    if (!File_ShellExecute(program, Text(argc, args, 1), nullptr)) {
        LogConsole.Output("Cannot execute %s\n", program);
        ReturnReal(result, -1);
    }
}

void F_ParameterCount(Value* result, CInstance*, CInstance*, int, Value*) {
    ReturnReal(result, static_cast<double>(g_CommandLineArguments.size()));
}

void F_ParameterString(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int i = Id(argc, args, 0);
    // The sign is tested before the cast to size_t. With a parameter_count of 3 the valid numbers
    // are 0 to 2; others give an empty string.
    bool inside = i >= 0 && static_cast<size_t>(i) < g_CommandLineArguments.size();
    String(result, inside ? g_CommandLineArguments[static_cast<size_t>(i)] : std::string());
}

void F_EnvironmentGetVariable(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The argument is fetched only when there is one. The text that comes back is released by
    // GiveString, so the lookup has to return a memory-manager string.
    const char* name = argc > 0 ? Code_GetArgString(args, 0) : nullptr;
    GiveString(result, Main_GetEnvironmentVariable(name));
}

// ---- Registry -------------------------------------------------------------------------

void F_RegistryWriteString(Value*, CInstance*, CInstance*, int argc, Value* args) {
    Registry_WriteString(Text(argc, args, 0), Text(argc, args, 1));
}

void F_RegistryWriteReal(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // Large enough for every double in %f form: the greatest has 309 digits before the point, plus
    // the point, six decimals and a sign.
    char text[512];
    // Reals are kept as text with six decimals, so 0.1234567 is stored as 0.123457 and that is
    // what registry_read_real returns.
    std::snprintf(text, sizeof text, "%f", Number(argc, args, 1));
    Registry_WriteString(Text(argc, args, 0), text);
}

void F_RegistryReadString(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const std::string* value = Registry_Find(Text(argc, args, 0));
    // A missing key and a key with empty text look the same here; registry_exists tells them
    // apart.
    String(result, value ? *value : std::string());
}

void F_RegistryReadReal(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const std::string* value = Registry_Find(Text(argc, args, 0));
    // The stored text is parsed anew on each read. Text that does not start with a number gives 0,
    // as does a missing key.
    ReturnReal(result, value ? std::atof(value->c_str()) : 0.0);
}

void F_RegistryExists(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    ReturnReal(result, Registry_Find(Text(argc, args, 0)) ? 1 : 0);
}

// Accepts and ignores its arguments. The _ext write names and registry_set_root are bound to it,
// so scripts that use them still run.
void F_RegistryNothing(Value*, CInstance*, CInstance*, int, Value*) {}
void F_RegistryReadStringExt(Value* result, CInstance*, CInstance*, int, Value*) { String(result, ""); }
// Bound to registry_read_real_ext and registry_exists_ext: the value reads as 0 and the key as
// absent, in line with the writes being ignored.
void F_RegistryZero(Value* result, CInstance*, CInstance*, int, Value*) { ReturnReal(result, 0); }

// ---- Ini files ------------------------------------------------------------------------

constexpr const char* NO_INI = "Trying to read from undefined INI file";

void F_IniOpenFromString(Value*, CInstance*, CInstance*, int argc, Value* args) {
    const char* text = Text(argc, args, 0);
    // An argument that is not a string opens an ini file with no text instead of raising an error.
    Ini_OpenFromText(text ? text : "");
}

void F_IniOpen(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // Stricter than the other form: anything but a single string raises an error, so Ini_Open
    // always receives a real name.
    if (argc != 1 || !IsString(argc, args, 0)) {
        Error_Raise("invalid parameter");
        return;
    }
    Ini_Open(Text(argc, args, 0));
}

// The string returned by Ini_Close becomes the script's result and is freed here; null gives an
// empty one.
void F_IniClose(Value* result, CInstance*, CInstance*, int, Value*) { GiveString(result, Ini_Close()); }

void F_IniReadString(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    IniFile* ini = Ini_Current();
    // The open file is checked before the arguments, so this message comes first. The result is
    // not written in that case.
    if (!ini) {
        Report(NO_INI);
        return;
    }
    // Set before the type check, so a call with wrong argument types returns an empty string along
    // with the message.
    String(result, "");
    if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) ||
        !(IsString(argc, args, 2) || IsNumber(argc, args, 2))) {
        Report("ini_read_string wrong type of arguments");
        return;
    }
    // Both names are known to be strings by now, so neither pointer can be null.
    IniKey* key = ini->FindKey(Text(argc, args, 0), Text(argc, args, 1));
    if (key) {
        String(result, key->value);
    } else if (IsString(argc, args, 2)) {
        String(result, Text(argc, args, 2));
    } else {
        // A number default gives its integer part.
        String(result, std::to_string(Common_TruncToInt32(Number(argc, args, 2))));
    }
}

void F_IniReadReal(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The 0 is stored before the types are checked and is what a badly typed call returns. The
    // default must be a number here; a string is not taken.
    ReturnReal(result, 0);
    if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) || !IsNumber(argc, args, 2)) {
        Report("ini_read_real wrong type of arguments");
        return;
    }
    ReturnReal(result, Ini_ReadReal(Text(argc, args, 0), Text(argc, args, 1), Number(argc, args, 2)));
}

void F_IniWriteString(Value*, CInstance*, CInstance*, int argc, Value* args) {
    IniFile* ini = Ini_Current();
    if (!ini) {
        Report(NO_INI);
        return;
    }
    // The value must already be a string. A number is refused, although ini_read_string accepts
    // one as its default.
    if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) || !IsString(argc, args, 2)) {
        Report("Wrong argument types for ini_write_string");
        return;
    }
    ini->WriteString(Text(argc, args, 0), Text(argc, args, 1), Text(argc, args, 2));
}

void F_IniWriteReal(Value*, CInstance*, CInstance*, int argc, Value* args) {
    // Only the presence of an open ini file matters here; Ini_WriteReal is not given the pointer
    // and takes the current file itself.
    if (!Ini_Current()) {
        Report(NO_INI);
        return;
    }
    if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) || !IsNumber(argc, args, 2)) {
        Report("Wrong argument types for ini_write_real");
        return;
    }
    Ini_WriteReal(Text(argc, args, 0), Text(argc, args, 1), Number(argc, args, 2));
}

void F_IniKeyExists(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    IniFile* ini = Ini_Current();
    if (!ini) {
        Report(NO_INI);
        return;
    }
    // The key found is only tested for null, so the script learns that it exists, not what it
    // holds.
    ReturnReal(result, ini->FindKey(Text(argc, args, 0), Text(argc, args, 1)) ? 1 : 0);
}

void F_IniSectionExists(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    IniFile* ini = Ini_Current();
    if (!ini) {
        Report(NO_INI);
        return;
    }
    ReturnReal(result, ini->FindSection(Text(argc, args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(Value*, CInstance*, CInstance*, int argc, Value* args) {
    IniFile* ini = Ini_Current();
    // Deleting has its own message about changing; the reading, writing and exists handlers use
    // NO_INI.
    if (!ini) {
        Report("Trying to change undefined INI file");
        return;
    }
    ini->DeleteKey(Text(argc, args, 0), Text(argc, args, 1));
}

void F_IniSectionDelete(Value*, CInstance*, CInstance*, int argc, Value* args) {
    IniFile* ini = Ini_Current();
    if (!ini) {
        Report("Trying to change undefined INI file");
        return;
    }
    ini->DeleteSection(Text(argc, args, 0));
}

// ---- JSON -------------------------------------------------------------------------

void F_JsonEncode(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // A call without arguments passes -1 as the id; a fractional id is truncated, not rounded as
    // Id would do.
    Json_Encode(argc >= 1 ? Common_TruncToInt32(Number(argc, args, 0)) : -1, result);
}

void F_JsonDecode(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (argc < 1) {
        ReturnReal(result, -1.0);
        return;
    }
    // The value itself is passed, not its text, so judging its kind is up to Json_Decode.
    Json_Decode(&args[0], result);
}

// zip_unzip(zip file, destination): the archive from the save area, else from
// the game folder; its entries written below the destination in the save area.
void F_ZipUnzip(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The 0 stands for each early return below; only the last line replaces it.
    Value_SetReal(result, 0);
    if (argc != 2) {
        Error_Show("Wrong number of arguments to function or script.", false);
        return;
    }
    // Reals get a message. Other kinds that are not strings pass this test, but Text gives null
    // for them and the call ends silently with 0.
    if (args[0].Kind() == VALUE_REAL || args[1].Kind() == VALUE_REAL) {
        Error_Show("Wrong type of arguments to zip_unzip()", false);
        return;
    }
    const char* archive = Text(argc, args, 0);
    const char* destination = Text(argc, args, 1);
    if (!archive || !destination) return;
    std::string zip = LoadSave_SaveFileExists(archive) ? LoadSave_SavePath(archive) : std::string();
    if (zip.empty() && LoadSave_BundleFileExists(archive)) zip = LoadSave_BundlePath(archive);
    // When neither place has the archive, the save-area path is used all the same, so the failure
    // comes from Command_ZipUnzip and its answer goes to the script.
    if (zip.empty()) zip = LoadSave_SavePath(archive);
    const std::string folder = LoadSave_SavePath(destination);
    // A refused destination never maps onto the save area's root.
    if (folder.empty()) return;
    Value_SetReal(result, Command_ZipUnzip(zip.c_str(), folder.c_str(), nullptr, 0, 0));
}

}  // namespace

void InitFileFunctions() {
    // The tables and the search state are set up before the names are registered, so no built-in
    // can meet them unprepared.
    File_InitBinaryTable();
    File_InitTextTable();
    g_Find.Clear();
    // These rows name the handlers directly instead of going through Function_Row; the argument
    // helpers check argc on their own.
    Function_Register({
        {"file_bin_open", F_FileBinOpen, 2},
        {"file_bin_rewrite", F_FileBinRewrite, 1},
        {"file_bin_close", F_FileBinClose, 1},
        {"file_bin_position", F_FileBinPosition, 1},
        {"file_bin_size", F_FileBinSize, 1},
        {"file_bin_seek", F_FileBinSeek, 2},
        {"file_bin_read_byte", F_FileBinReadByte, 1},
        {"file_bin_write_byte", F_FileBinWriteByte, 2},
        {"file_text_open_from_string", F_FileTextOpenFromString, 1},
        {"file_text_open_read", TextOpen<File_TextOpenRead, true>, 1},
        {"file_text_open_write", TextOpen<File_TextOpenWrite, false>, 1},
        {"file_text_open_append", TextOpen<File_TextOpenAppend, false>, 1},
        {"file_text_close", F_FileTextClose, 1},
        {"file_text_read_string", TextReadText<File_TextReadString>, 1},
        {"file_text_read_real", F_FileTextReadReal, 1},
        {"file_text_readln", TextReadText<File_TextReadln>, 1},
        {"file_text_eof", TextTest<File_TextEof>, 1},
        {"file_text_eoln", TextTest<File_TextEoln>, 1},
        {"file_text_write_string", F_FileTextWriteString, 2},
        {"file_text_write_real", F_FileTextWriteReal, 2},
        {"file_text_writeln", F_FileTextWriteln, 1},
        {"file_open_read", F_FileOpenRead, 1},
        {"file_open_write", F_FileOpenWrite, 1},
        {"file_open_append", F_FileOpenAppend, 1},
        {"file_close", F_FileClose, 0},
        {"file_read_string", LegacyReadText<File_LegacyReadString>, 0},
        {"file_read_real", F_FileReadReal, 0},
        {"file_readln", LegacyReadText<File_LegacyReadln>, 0},
        {"file_eof", F_FileEof, 0},
        {"file_write_string", F_FileWriteString, 1},
        {"file_write_real", F_FileWriteReal, 1},
        {"file_writeln", F_FileWriteln, 0},
        {"file_exists", F_FileExists, 1},
        {"file_delete", F_FileDelete, 1},
        {"file_rename", F_FileRename, 2},
        {"file_copy", F_FileCopy, 2},
        {"directory_exists", F_DirectoryExists, 1},
        {"directory_create", F_DirectoryCreate, 1},
        {"directory_destroy", F_DirectoryDestroy, 1},
        {"file_find_first", F_FileFindFirst, 2},
        {"file_find_next", F_FileFindNext, 0},
        {"file_find_close", F_FileFindClose, 0},
        {"file_attributes", F_FileAttributes, 2},
        {"filename_name", F_FilenameName, 1},
        {"filename_path", F_FilenamePath, 1},
        {"filename_dir", F_FilenameDir, 1},
        {"filename_drive", F_FilenameDrive, 1},
        {"filename_ext", F_FilenameExt, 1},
        {"filename_change_ext", F_FilenameChangeExt, 2},
        {"execute_program", F_ExecuteProgram, 3},
        {"execute_shell", F_ExecuteShell, 2},
        {"parameter_count", F_ParameterCount, 0},
        {"parameter_string", F_ParameterString, 1},
        {"environment_get_variable", F_EnvironmentGetVariable, 1},
        {"registry_write_string", F_RegistryWriteString, 2},
        {"registry_write_real", F_RegistryWriteReal, 2},
        {"registry_read_string", F_RegistryReadString, 1},
        {"registry_read_real", F_RegistryReadReal, 1},
        {"registry_exists", F_RegistryExists, 1},
        {"registry_write_string_ext", F_RegistryNothing, 3},
        {"registry_write_real_ext", F_RegistryNothing, 3},
        {"registry_read_string_ext", F_RegistryReadStringExt, 2},
        {"registry_read_real_ext", F_RegistryZero, 2},
        {"registry_exists_ext", F_RegistryZero, 2},
        {"registry_set_root", F_RegistryNothing, 1},
        {"ini_open_from_string", F_IniOpenFromString, 1},
        {"ini_open", F_IniOpen, 1},
        {"ini_close", F_IniClose, 0},
        {"ini_read_string", F_IniReadString, 3},
        {"ini_read_real", F_IniReadReal, 3},
        {"ini_write_string", F_IniWriteString, 3},
        {"ini_write_real", F_IniWriteReal, 3},
        {"ini_key_exists", F_IniKeyExists, 2},
        {"ini_section_exists", F_IniSectionExists, 1},
        {"ini_key_delete", F_IniKeyDelete, 2},
        {"ini_section_delete", F_IniSectionDelete, 1},
    });
    // The HTTP built-ins take their places among the file built-ins.
    InitHttpFunctions();
    Function_Register({
        {"json_encode", F_JsonEncode, 1},
        {"json_decode", F_JsonDecode, 1},
        {"zip_unzip", F_ZipUnzip, 2},
    });
}
