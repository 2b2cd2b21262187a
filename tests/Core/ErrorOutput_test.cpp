// Where error reports go: the full report always reaches stderr, also when the
// game wants a dialog and none can open (a display is named but no box shows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Linux/Main_Entry.h"
#include "ValueTestUtil.h"

namespace {

// Sets or clears an environment variable for one test and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class ErrorOutputTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        g_GameOptions = GameOptions();
        g_GameOptions.errorDialogs = true;
        g_RunState = RunState();
    }
    void TearDown() override {
        ResetErrors();
        g_GameOptions = GameOptions();
        g_RunState = RunState();
    }
};

// A display is named, so dialogs count as available, but there is no server
// behind it: the message box fails to open. Each kind of report still reaches
// stderr in full, once.
TEST_F(ErrorOutputTest, AReportReachesStderrWhenTheDialogCannotOpen) {
    ScopedEnv ci("CI", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnv display("DISPLAY", ":219");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(Main_DialogsAvailable());
    struct Case {
        const char* what;
        void (*raise)();
        const char* expected;
    } cases[] = {
        {"fatal run-time error", [] { Error_Raise("the divisor is %d", 0); }, "FATAL ERROR in"},
        {"non-fatal run-time error", [] { Error_ShowAction("a soft one", false); }, "a soft one"},
        {"compile error", [] { Error_Show("COMPILATION ERROR in Script: scr_a\nError in code at line 2", true); },
         "Error in code at line 2"},
    };
    for (const Case& c : cases) {
        ResetErrors();
        testing::internal::CaptureStderr();
        c.raise();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(g_ErrorLast, nullptr) << c.what;
        const std::string shown = Error_LayoutDialogText(g_ErrorLast);
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.what << "\n" << err;
        EXPECT_NE(err.find(shown), std::string::npos) << c.what << "\n" << err;
        EXPECT_EQ(err.find(shown), err.rfind(shown)) << c.what << ": written once\n" << err;
    }
}

// Without any dialog (headless, CI) the report is on stderr once as well.
TEST_F(ErrorOutputTest, AReportReachesStderrOnceWithoutDialogs) {
    ScopedEnv ci("CI", "1");
    for (bool dialogsWanted : {false, true}) {
        ResetErrors();
        g_GameOptions.errorDialogs = dialogsWanted;
        testing::internal::CaptureStderr();
        Error_Raise("no dialog %s", dialogsWanted ? "wanted" : "offered");
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(g_ErrorLast, nullptr);
        const std::string shown = Error_LayoutDialogText(g_ErrorLast);
        EXPECT_NE(err.find(shown), std::string::npos) << err;
        EXPECT_EQ(err.find(shown), err.rfind(shown)) << err;
    }
}

// A dialog that shows answers for the player; one that cannot open takes the
// default answer (Abort when only Abort is offered, else Ignore).
TEST_F(ErrorOutputTest, TheInstalledDialogDecides) {
    struct Case {
        ErrorDialog dialog;
        bool mayContinue;
        bool aborted;
    } cases[] = {
        {[](const char*, bool, bool* abort) { return *abort = true; }, true, true},
        {[](const char*, bool, bool* abort) { *abort = false; return true; }, true, false},
        {[](const char*, bool, bool*) { return false; }, true, false},
        {[](const char*, bool, bool*) { return false; }, false, true},
    };
    for (const Case& c : cases) {
        Error_SetDialog(c.dialog);
        EXPECT_EQ(Error_ShowDialog("text", c.mayContinue), c.aborted);
    }
    Main_InstallHost();
}

}  // namespace
