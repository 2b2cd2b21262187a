// The user's locale, made once per set of locale variables.
#include "Files/Base/UserLocale.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

// One per thread, so no lock is needed; freed when its thread ends.
struct CachedLocale {
    std::string names;  // the locale variables the locale was made from
    locale_t locale = static_cast<locale_t>(nullptr);
    ~CachedLocale() {
        if (locale) freelocale(locale);
    }
};

thread_local CachedLocale t_User;

void AppendVariable(std::string* names, const char* variable) {
    const char* value = std::getenv(variable);
    names->append(value ? value : "");
    names->push_back('\n');
}

}  // namespace

locale_t Base_UserLocale() {
    // Making a locale costs tens of microseconds, reading the variables well
    // under one: text built-ins run by every instance every frame only read.
    std::string names;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LC_TIME", "LANG"}) AppendVariable(&names, variable);
    if (t_User.locale && names == t_User.names) return t_User.locale;
    constexpr int kMask = LC_CTYPE_MASK | LC_TIME_MASK;
    locale_t made = newlocale(kMask, "", static_cast<locale_t>(nullptr));
    if (!made) made = newlocale(kMask, "C", static_cast<locale_t>(nullptr));
    if (!made) return t_User.locale;
    if (t_User.locale) freelocale(t_User.locale);
    t_User.locale = made;
    t_User.names = std::move(names);
    return made;
}
