// Starting programs for game code: posix_spawnp with an argument vector, never
// a shell.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/Support_File.h"
#include "Platform/Process.h"

// Starts other programs, which inherit this process's environment. File_RunProcess splits its
// argument text into words and File_ShellExecute hands one file to xdg-open; both go through
// Spawn. Programs nobody waits for are kept in g_Children, and each later start first calls
// File_ReapChildren to collect those that have ended.
extern char** environ;

namespace {

// Programs started without waiting, collected once they end.
std::vector<pid_t> g_Children;

bool Spawn(const std::vector<std::string>& words, const char* folder, pid_t* pid) {
    if (words.empty() || words[0].empty()) return false;
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must stay unchanged until the spawn call
    // returns.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
#endif
    int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, with 0 for success.
    return rc == 0;
}

}  // namespace

// Splits at white space outside quotes: a "b c" d\"e gives the words a, b c and d"e. A quote left
// open runs to the end of the text.
std::vector<std::string> File_SplitArguments(const char* text) {
    std::vector<std::string> words;
    if (!text) return words;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;
        std::string word;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') ++slashes, ++p;
                if (*p == '"') {
                    // 2n backslashes and a quote: n backslashes and the quote toggles;
                    // 2n+1: n backslashes and a literal quote.
                    word.append(slashes / 2, '\\');
                    // With an even count the quote is left in place, and the next round of the
                    // loop toggles on it.
                    if (slashes % 2) {
                        word += '"';
                        ++p;
                    }
                } else {
                    word.append(slashes, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {  // "" inside quotes: a literal quote
                    word += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                word += *p++;
            }
        }
        // Pushed even when empty, so "" passes an empty argument.
        words.push_back(word);
    }
    return words;
}

void File_ReapChildren() {
    size_t kept = 0;
    for (pid_t pid : g_Children) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // Compacts in place: kept never overtakes the reading position. Children that ended or can
        // no longer be waited for are dropped.
        if (r == 0) g_Children[kept++] = pid;  // still running
    }
    g_Children.resize(kept);
}

bool File_RunProcess(const char* program, const char* arguments, const char* folder, bool wait) {
    File_ReapChildren();
    if (!program || !*program) return false;
    std::vector<std::string> words{program};
    for (std::string& w : File_SplitArguments(arguments)) words.push_back(std::move(w));
    pid_t pid;
    if (!Spawn(words, folder, &pid)) return false;
    if (!wait) {
        g_Children.push_back(pid);
        return true;
    }
    for (;;) {
        int status;
        // Polls every 50 ms instead of blocking, so that Main_ProcessMessages keeps being called
        // while the program runs. The exit status does not affect the result.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        Main_ProcessMessages();
        usleep(50 * 1000);
    }
    return true;
}

bool File_ShellExecute(const char* file, const char* parameters, const char* folder) {
    File_ReapChildren();
    if (!file || !*file) return false;
    // The opener takes one file or address; a leading '-' would read as its option.
    std::vector<std::string> words{"xdg-open", file};
    if (file[0] == '-') words[1] = std::string("./") + file;
    pid_t pid;
    if (!Spawn(words, folder, &pid)) return false;
    g_Children.push_back(pid);
    // True means that the opener was started, not that it could open the file.
    return true;
}
