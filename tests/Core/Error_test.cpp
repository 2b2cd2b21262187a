// Tests of run-time error reporting.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Object/Event_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Linux/Main_CommandLine.h"
#include "Platform/MemoryManager.h"
#include "ValueTestUtil.h"

namespace {

// Calls the reporting functions directly and checks what they leave behind: the text in
// g_ErrorLast or g_ErrorPendingText, the error flags, and g_RunState.newRoom, where -400 marks a
// game that is ending. All of this is global, so the fixture puts the options, the run state and
// the current event back before each test, and a test then sets just the event fields it needs.
// The stream console tests measure a growing text buffer instead, and the death test runs outside
// the fixture because its error ends the process.
class ErrorTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        g_GameOptions = GameOptions();
        g_RunState = RunState();
        g_CurrentEventType = 0;
        g_CurrentEventNumber = 0;
        g_CurrentEventObject = -1;
        g_CurrentEventAction = 0;
    }
};

TEST_F(ErrorTest, ReportNamesEventObjectAndAction) {
    g_CurrentEventType = 2;
    g_CurrentEventNumber = 3;
    // Actions are counted from 0 here and from 1 in the report, so 1 is printed as "action number
    // 2".
    g_CurrentEventAction = 1;
    Error_ShowAction("boom", false);
    std::string hashes(92, '#');
    EXPECT_EQ(std::string(g_ErrorLast),
              hashes + "\nERROR in\naction number 2\nof Alarm Event for alarm 3\nfor object <undefined>:\n\n\nboom\n" +
                  hashes + "\n");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(g_ErrorShown);  // not fatal, and no one chose Abort
    EXPECT_EQ(g_RunState.newRoom, -1);
}

TEST_F(ErrorTest, TimelineMomentReadsTimeStepWithoutBlank) {
    g_CurrentEventType = EVENT_TIMELINE;
    g_CurrentEventNumber = 40;
    Error_ShowAction("late", true);
    // The expected text has no blank between "step" and 40, so tidying the message would fail
    // here.
    EXPECT_NE(std::string(g_ErrorLast).find("FATAL ERROR in\naction number 1\nat time step40\nof time line <undefined>:"),
              std::string::npos);
}

TEST_F(ErrorTest, FatalErrorEndsTheGameAndSilencesLaterReports) {
    testing::internal::CaptureStdout();
    Error_Raise("first %d", 1);
    EXPECT_TRUE(g_ErrorShown);
    EXPECT_EQ(g_RunState.newRoom, -400);
    // Copied into a std::string, since comparing g_ErrorLast with itself later would prove
    // nothing.
    std::string first = g_ErrorLast;
    // The first fatal error has set g_ErrorShown, so both of these reports are dropped, whether
    // fatal or not.
    Error_Raise("second");
    Error_ShowAction("third", false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(g_ErrorLast), first);
    EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos);
    EXPECT_EQ(out.find("second"), std::string::npos);
}

TEST_F(ErrorTest, AlwaysFatalOptionMakesAnyErrorFatal) {
    g_GameOptions.errorsAlwaysFatal = true;
    Error_Show("minor", false);
    EXPECT_TRUE(g_ErrorShown);
    EXPECT_EQ(g_RunState.newRoom, -400);
}

TEST_F(ErrorTest, SilentEvaluationShowsNothing) {
    // While this flag is set a failure is noted in g_ErrorPending alone. VM_Error also stops the
    // running code: pc jumps to codeLength (40) and callDepth falls to 0.
    g_ErrorSilentEvaluation = true;
    VMExecContext context;
    context.codeLength = 40;
    context.callDepth = 2;
    VM_Error(&context, "hidden");
    Error_Raise("hidden too");
    g_ErrorSilentEvaluation = false;
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_EQ(context.pc, 40);
    EXPECT_EQ(context.callDepth, 0);
}

TEST_F(ErrorTest, CompileErrorPositionAndFirstWins) {
    CCode code;
    code.m_pText = "a = 1;\n\tb = ;\n";
    Code_ReportError(&code, 12, "unexpected symbol");
    EXPECT_STREQ(g_ErrorPendingText, "Error in code at line 2:\n   \tb = ;\n\nat position 6: unexpected symbol");
    Code_ReportError(&code, 0, "second");
    EXPECT_NE(std::string(g_ErrorPendingText).find("unexpected symbol"), std::string::npos);

    ResetErrors();
    CCode empty;
    empty.m_pText = "";
    Code_ReportError(&empty, 0, "nothing");
    EXPECT_STREQ(g_ErrorPendingText, "Error in code at line 1:\n   \n\nat position 1: nothing");

    ResetErrors();
    CCode expression;
    // Expressions are reported without a line number. Offset 99 is past the three characters and
    // is cut back to the end, giving position 4.
    expression.m_kind = CODE_EXPRESSION;
    expression.m_pText = "1 +";
    Code_ReportError(&expression, 99, "end");
    EXPECT_STREQ(g_ErrorPendingText, "Error in expression: 1 +\n position 4: end");
}

TEST_F(ErrorTest, DialogLayout) {
    std::string head = "\r\n" + std::string(43, '_') + "\r\n";
    struct {
        const char* text;
        std::string laidOut;
    } cases[] = {
        {"one\n\ntwo", head + "one\r\ntwo"},
        {"a\r\nb\n", head + "a\r\nb\r\n"},
        {"\tx", head + "       x"},
    };
    // A run of line feeds becomes one CR LF, an existing CR LF is not doubled, and a tab becomes
    // seven blanks, so 5000 tabs give 35000.
    for (const auto& c : cases) EXPECT_EQ(Error_LayoutDialogText(c.text), c.laidOut);
    // Many tabs cannot overflow anything.
    EXPECT_EQ(Error_LayoutDialogText(std::string(5000, '\t').c_str()).size(), head.size() + 35000);
}

TEST_F(ErrorTest, StreamConsoleGrows) {
    TErrStreamConsole console;
    std::string chunk(10000, 'x');
    for (int i = 0; i < 20; ++i) console.Output("%s", chunk.c_str());
    EXPECT_EQ(console.Length(), 200000u);
    console.Output("%s", std::string(20000, 'y').c_str());  // one call is cut to 16383 bytes
    EXPECT_EQ(console.Length(), 200000u + 16383u);
}

// A report of many short lines (a deep stack): the text keeps every line and
// its block at least doubles when it grows.
TEST_F(ErrorTest, StreamConsoleOfManyLinesDoublesItsBlock) {
    TErrStreamConsole console;
    std::string expected;
    int sizes = 0;
    size_t lastSize = 0;
    for (int i = 0; i < 200000; ++i) {
        console.Output("called from - frame %d\n", i);
        expected += "called from - frame " + std::to_string(i) + "\n";
        const size_t size = MemoryManager_GetSize(console.Text());
        // Counts changes of the block size, not of the text length; the first block counts too, as
        // lastSize starts at 0.
        sizes += size != lastSize;
        lastSize = size;
    }
    EXPECT_EQ(console.Text(), expected);
    EXPECT_EQ(console.Length(), expected.size());
    // The text ends at about 5.3 million bytes. Growing by a fixed 102400 bytes would show some 52
    // sizes, far above this limit.
    EXPECT_LE(sizes, 12);
    EXPECT_LE(lastSize, 2 * expected.size() + 102400);
}

TEST(ErrorDeathTest, FatalErrorExitsNonZero) {
    // The block runs in a child process, so the handler and options it changes do not reach the
    // other tests.
    EXPECT_EXIT(
        {
            Error_SetExitHandler(nullptr);
            g_Switches.noErrors = true;
            g_GameOptions.errorDialogs = false;
            Error_Raise("fatal %s", "thing");
        },
        testing::ExitedWithCode(255), "");
}

}  // namespace
