// The user's locale is made once, not by every case conversion or date print.
#include <dlfcn.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "BuiltinTestUtil.h"
#include "Files/Base/UserLocale.h"

using namespace builtins;

namespace {
int g_LocalesMade = 0;
}  // namespace

// Counts the locales made in this program, then makes them as the C library
// does.
extern "C" locale_t newlocale(int mask, const char* name, locale_t base) {
    using Real = locale_t (*)(int, const char*, locale_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "newlocale"));
    ++g_LocalesMade;
    return real(mask, name, base);
}

namespace {

class BuiltinsLocale : public BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        InitStringFunctions();
        const char* saved = std::getenv("LC_ALL");
        hadLcAll_ = saved != nullptr;
        if (saved) savedLcAll_ = saved;
    }
    void TearDown() override {
        if (hadLcAll_) setenv("LC_ALL", savedLcAll_.c_str(), 1);
        else unsetenv("LC_ALL");
        BuiltinTest::TearDown();
    }
    bool hadLcAll_ = false;
    std::string savedLcAll_;
};

TEST_F(BuiltinsLocale, CaseAndDatesMakeTheLocaleOnce) {
    setenv("LC_ALL", "C.UTF-8", 1);
    Text("string_upper", {"warm-up"});
    const int before = g_LocalesMade;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Text("string_upper", {"h\xC3\xA9llo"}), "H\xC3\x89LLO");
        EXPECT_EQ(Text("string_lower", {"\xC3\x89T\xC3\x89"}), "\xC3\xA9t\xC3\xA9");
        Text("date_datetime_string", {42000.5});
    }
    EXPECT_EQ(g_LocalesMade, before);
    EXPECT_EQ(Base_UserLocale(), Base_UserLocale());

    // A changed environment is followed: the C locale maps no accented letter.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Text("string_upper", {"h\xC3\xA9llo"}), "H\xC3\xA9LLO");
    EXPECT_EQ(g_LocalesMade, before + 1);
}

}  // namespace
