// Test helpers: run a program and capture what it prints; temporary folders.
#pragma once

#include <algorithm>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;      // the exit status, or 128 + the signal that ended it
    int signal = 0;         // the signal that ended it, or 0
    bool timedOut = false;  // killed when the time limit ran out
    double cpuSeconds = 0;  // the processor time it used
    std::string out, err;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "runner-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The program RunProcess is waiting for, or 0: a suite's watchdog ends it with the test.
inline std::atomic<pid_t> g_RunningChild{0};

// Runs `args` (args[0] is the program) in `workdir`, with extra environment
// entries, and waits for it: at most `seconds` by the clock, then it is killed.
inline ProcessResult RunProcess(const std::vector<std::string>& args, const std::filesystem::path& workdir,
                                const std::vector<std::string>& extraEnv = {}, double seconds = 120) {
    TempDir capture;
    std::string outPath = (capture / "out").string(), errPath = (capture / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
#endif
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // An entry of `extraEnv` replaces the inherited one of its name: a program reads the first
    // of two, which would be the inherited one.
    auto name = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        if (std::none_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) { return name(x) == name(*e); }))
            envStrings.push_back(*e);
    for (const std::string& e : extraEnv) envStrings.push_back(e);
    // Programs under test play on OpenAL's null back end unless a test chooses: a sound card's
    // driver threads are not what these tests are about, and they trip the leak checker's stop of
    // the process at its exit on a loaded machine.
    if (std::none_of(envStrings.begin(), envStrings.end(),
                     [](const std::string& e) { return e.rfind("ALSOFT_DRIVERS=", 0) == 0; }))
        envStrings.push_back("ALSOFT_DRIVERS=null");
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    ProcessResult result;
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        g_RunningChild = pid;
        int status = 0;
        struct rusage usage {};
        // The limit is real time: on a loaded machine each sleep lasts longer than asked, so
        // counting the sleeps would stretch it many times over.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                result.timedOut = true;
                break;
            }
            usleep(5000);
        }
        g_RunningChild = 0;
        result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}

}  // namespace testsupport
