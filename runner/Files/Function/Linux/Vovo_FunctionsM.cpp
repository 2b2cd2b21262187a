// Linux back end of the platform queries: the kernel's version, the locale's
// language and region, the network state, the GL adapter strings, and the
// browser started through xdg-open.
#include <SDL.h>
#include <epoxy/gl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Function/Vovo_Functions.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"

extern char** environ;

namespace {

// The language codes a user's locale may name: those the desktop platform's
// locale table knows. Anything else is reported as unknown ("--").
constexpr std::string_view LANGUAGE_CODES[] = {
    "af", "sq", "gsw", "am",  "ar",  "hy",  "as",  "az", "ba",  "eu", "be", "bn",  "br",  "bg",  "ku", "chr", "ca",
    "zh", "co", "hr",  "cs",  "da",  "prs", "dv",  "nl", "en",  "et", "fo", "fil", "fi",  "fr",  "fy", "gl",  "ka",
    "de", "el", "kl",  "gu",  "ha",  "haw", "he",  "hi", "hu",  "is", "ig", "id",  "iu",  "ga",  "xh", "zu",  "it",
    "ja", "kn", "kk",  "kh",  "qut", "rw",  "kok", "ko", "ky",  "lo", "lv", "lt",  "dsb", "lb",  "mk", "ms",  "ml",
    "mt", "mi", "arn", "mr",  "moh", "mn",  "ne",  "no", "oc",  "or", "ps", "pl",  "pt",  "ff",  "pa", "quz", "ro",
    "rm", "ru", "sah", "smn", "sa",  "nso", "tn",  "si", "sk",  "sl", "es", "sw",  "sv",  "syr", "tg", "tzm", "ta",
    "tt", "te", "th",  "bo",  "ti",  "tr",  "tk",  "uk", "hsb", "ur", "ug", "uz",  "vi",  "cy",  "wo", "ii",  "yo",
};

// The locale the user's messages are in, as the C library picks it: LC_ALL,
// then LC_MESSAGES, then LANG; the first that is set and not empty.
const char* UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "";
}

}  // namespace

double Vovo_GetOSVersion() {
    utsname name{};
    if (uname(&name) != 0) return -1;
    unsigned major = 0, minor = 0;
    // The release starts "major.minor" ("6.1.0-13-amd64").
    if (std::sscanf(name.release, "%u.%u", &major, &minor) != 2) return -1;
    return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}

std::string Vovo_LanguageOfLocale(const char* locale) {
    // "language[_territory][.codeset][@modifier]"
    std::string code;
    for (const char* p = locale ? locale : ""; *p && std::isalpha(static_cast<unsigned char>(*p)); ++p) {
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (code.size() > 3) return "--";
    }
    for (std::string_view known : LANGUAGE_CODES)
        if (known == code) return code;
    return "--";
}

std::string Vovo_RegionOfLocale(const char* locale) {
    const char* under = locale ? std::strchr(locale, '_') : nullptr;
    if (!under) return "";
    std::string region;
    for (const char* p = under + 1; *p && std::isalpha(static_cast<unsigned char>(*p)); ++p)
        region += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return region.size() == 2 ? region : "";
}

std::string Vovo_GetLanguage() { return Vovo_LanguageOfLocale(UserLocale()); }
std::string Vovo_GetRegion() { return Vovo_RegionOfLocale(UserLocale()); }

bool Vovo_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        connected = a->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

int32_t Vovo_GetVideoAdapterInfo() {
    const int32_t map = DS_CreateMap();
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GL_GetCurrentContext()) return map;
    const auto text = [](GLenum which) {
        const char* s = reinterpret_cast<const char*>(glGetString(which));
        return s ? s : "";
    };
    // One adapter: the context's renderer. Its driver version is the GL
    // version's major and minor numbers, the whole text beside them.
    const char* version = text(GL_VERSION);
    int major = 0, minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2) major = minor = 0;
    DS_MapAddString(map, "video_adapter_0_name", text(GL_RENDERER));
    DS_MapAddString(map, "video_adapter_0_device_name", text(GL_VENDOR));
    DS_MapAddReal(map, "video_adapter_0_driver_version_high", major);
    DS_MapAddReal(map, "video_adapter_0_driver_version_low", minor);
    DS_MapAddString(map, "video_adapter_0_driver_version", version);
    return map;
}

const char* Vovo_GetPlayerName() { return "player"; }

std::string Vovo_NormaliseURL(const char* url) {
    std::string in = url ? url : "";
    for (char& c : in)
        if (c == '\\') c = '/';
    // The slashes right behind "scheme:" belong to the scheme's form ("https://",
    // "file:///"): kept, up to three. Every other run of slashes becomes one.
    size_t schemeEnd = std::string::npos;
    const size_t colon = in.find(':');
    if (colon != std::string::npos && colon > 1 && in.find('/') > colon) schemeEnd = colon + 1;
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] != '/') {
            out += in[i++];
            continue;
        }
        size_t run = 0;
        while (i + run < in.size() && in[i + run] == '/') ++run;
        out.append(i == schemeEnd ? (run < 3 ? run : 3) : 1, '/');
        i += run;
    }
    return out;
}

double OpenURL(const char* url) {
    const std::string target = Vovo_NormaliseURL(url);
    // The URL is one argument of the browser launcher; no shell reads it.
    char program[] = "xdg-open";
    std::string argument = target;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        LogConsole.Output("OpenURL: Failed to start xdg-open.\n");
        Error_ShowAction("Could not launch openUrl", false);
        return 1;
    }
    // The launcher hands the page to the browser and ends; it is reaped aside so
    // that the game does not wait for it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return 0;
}
