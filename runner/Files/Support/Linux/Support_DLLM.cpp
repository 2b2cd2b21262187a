// The shared-library loader of the external functions: dlopen, dlsym, dlclose.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "Files/Support/Support_DLL.h"

void* DLL_OpenLibrary(const char* path, std::string* error) {
    // A library's constructors may change the current directory: the game's
    // relative file names must keep meaning what they meant.
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    dlerror();
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        const char* text = dlerror();
        *error = text ? text : "unknown error";
    }
    if (here >= 0) {
        if (fchdir(here) != 0) {
            // Nothing better to do: the folder the runner started in is gone.
        }
        close(here);
    }
    return module;
}

void* DLL_FindEntry(void* module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

void DLL_CloseLibrary(void* module) {
    if (module) dlclose(module);
}
