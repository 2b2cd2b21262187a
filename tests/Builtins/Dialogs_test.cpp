// The dialog built-ins through a recording provider: the texts shown, the
// answers taken (confirmed or cancelled), the asynchronous forms and the maps
// they deliver, the file choosers and the allowed-file lists, the stubs' log
// lines; and the platform provider with no one to answer.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Builtins/BuiltinTestUtil.h"
#include "Files/Base/Console.h"
#include "Files/Dialog/InputQuery.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/File_Whitelist.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// What the provider was shown, and what it answers next.
struct Script {
    std::vector<std::string> shown;  // "kind: caption | text | default"
    // Starts false, so a test that does not set it sees its dialogs cancelled.
    bool confirm = false;
    // Shared by three dialogs: the text entered, the user name of a login and the path of a
    // chooser.
    std::string answer;
    std::string extension;  // the default extension a save chooser got
};
// The provider is a set of plain functions with no context argument, so script and record live in
// one static that they and the tests both reach. It outlives a test, which is why SetUp assigns a
// fresh Script.
Script& Dialogs() {
    static Script s;
    return s;
}

void Message(const char* caption, const char* text) {
    Dialogs().shown.push_back(std::string("message: ") + caption + " | " + text);
}
bool Question(const char* caption, const char* text) {
    Dialogs().shown.push_back(std::string("question: ") + caption + " | " + text);
    return Dialogs().confirm;
}
// On a cancel the answer is not written, so whatever the built-in then returns comes from its own
// cancel path and not from here.
bool Input(const char* caption, const char* prompt, const char* initial, std::string* answer) {
    Dialogs().shown.push_back(std::string("input: ") + caption + " | " + prompt + " | " + initial);
    if (Dialogs().confirm) *answer = Dialogs().answer;
    return Dialogs().confirm;
}
// Unlike Input, this writes both texts even when it returns false. A cancelled login therefore
// still hands back a user name, and a caller that looked at the name alone would take it for
// confirmed.
bool Login(const char* user, const char* password, std::string* userOut, std::string* passwordOut) {
    Dialogs().shown.push_back(std::string("login: ") + user + " | " + password);
    *userOut = Dialogs().answer;
    *passwordOut = "secret";
    return Dialogs().confirm;
}
// The two unnamed parameters are dropped, so a test through this recorder says nothing about them.
// The extension is kept beside the shown line because only the last one is checked.
bool File(bool save, const char* filter, const char* name, const char*, const char*, const char* extension,
          std::string* path) {
    Dialogs().shown.push_back(std::string(save ? "save: " : "open: ") + filter + " | " + name);
    Dialogs().extension = extension;
    if (Dialogs().confirm) *path = Dialogs().answer;
    return Dialogs().confirm;
}
// The initializers go by position, so they must stay in the order of the provider's members.
const DialogProvider RECORDING{Message, Question, Input, Login, File};

std::string& Log() {
    static std::string log;
    return log;
}
// Appends exactly length bytes and does not depend on a terminating zero.
void CaptureLog(const char* text, size_t length) { Log().append(text, length); }

class DialogBuiltins : public builtins::BuiltinTest {
protected:
    // The script and the log are reset before the provider and the sink can write to them, so each
    // test starts from an empty record and a cancelling script.
    void SetUp() override {
        BuiltinTest::SetUp();
        InitInteractionFunctions();
        Dialogs() = Script();
        InputQuery_SetProvider(&RECORDING);
        Log().clear();
        Console_SetDebuggerSink(CaptureLog);
    }
    // Undoes the global state a test may leave: the sink and the provider point into this file,
    // and both allowed lists are globals that the chooser tests add to. The base class is torn
    // down last, mirroring SetUp.
    void TearDown() override {
        Console_SetDebuggerSink(nullptr);
        InputQuery_SetProvider(nullptr);
        // Deliver runs a request's callbacks without unlinking it, so requests are still in the
        // list at this point.
        Async_ClearRequests();
        File_ClearWhitelist(&g_AllowedReadList);
        File_ClearWhitelist(&g_AllowedWriteList);
        BuiltinTest::TearDown();
    }
    // Gives the empty string when nothing was shown, so a missing dialog fails the comparison
    // instead of reading past an empty vector.
    std::string LastShown() const { return Dialogs().shown.empty() ? "" : Dialogs().shown.back(); }

    // Shows the queued dialog of request `id` and gives the map it delivers.
    CDS_Map* Deliver(int32_t id, int32_t* kind) {
        // Stands in for the event pass, but for one chosen request: requests already delivered by
        // hand stay in the list, so the id is what tells them apart.
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) {
            if (r->m_id != id) continue;
            EXPECT_NE(r->m_poll, nullptr);
            // The poll shows the dialog and must leave the request complete before m_process can
            // build the map from the answer.
            r->m_poll(r);
            EXPECT_EQ(r->m_state, HTTP_STATE_COMPLETE);
            int32_t map = -1;
            *kind = r->m_process(r, r->m_user, &map);
            // Remembered for the destructor, since the test goes on reading the returned map after
            // this call.
            maps_.push_back(map);
            return DS_GetMap(map);
        }
        // Records a failure without ending the test. Entry accepts the null map returned next, but
        // a direct call such as map->Size() would not.
        ADD_FAILURE() << "no request " << id;
        return nullptr;
    }
    static std::string Entry(CDS_Map* map, const char* key) {
        Value k;
        Value_SetString(&k, key);
        const DSMapEntry* e = map ? map->Find(&k) : nullptr;
        // The key can be freed before e is read because e points at the map's own entry, not at k.
        Value_Free(&k);
        if (!e) return "<none>";
        return e->value.Kind() == VALUE_STRING ? std::string("\"") + (e->value.str ? e->value.str : "") + "\""
                                               : std::to_string(e->value.real);
    }
    std::vector<int32_t> maps_;

public:
    // The test framework destroys the fixture after TearDown, so the maps are released only when
    // no test code can still hold one. The lookup skips indices that no longer name a map.
    ~DialogBuiltins() override {
        for (int32_t m : maps_)
            if (DS_GetMap(m)) DS_DestroyMap(m);
    }
};

TEST_F(DialogBuiltins, MessagesShowNumbersAndLineBreaks) {
    // Whole numbers are shown without decimals and others with two, so 0.126 gives 0.13. The whole
    // number 1e12 still gets two decimals, so the short form does not cover every size. A #
    // becomes a carriage return, while a backslash before it (doubled in the C++ literal) leaves a
    // plain #.
    const struct {
        builtins::Arg value;
        const char* shown;
    } cases[] = {
        {2.5, "2.50"},           {5.0, "5"},       {-3.0, "-3"}, {0.126, "0.13"}, {1e12, "1000000000000.00"},
        {"one#two", "one\rtwo"}, {"a\\#b", "a#b"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real("show_message", {c.value}), 1);
        // Two spaces follow the colon because the caption is empty. The empty text still records a
        // dialog, unlike the null string tested below.
        EXPECT_EQ(LastShown(), std::string("message:  | ") + c.shown);
    }
    // A string with no text shows nothing.
    Value none;
    // Built by hand to get a string value whose pointer is null, which is a different case from
    // the empty literal in the table.
    none.kind = VALUE_STRING;
    none.str = nullptr;
    const size_t before = Dialogs().shown.size();
    EXPECT_EQ(Real("show_message", {none}), 1);
    EXPECT_EQ(Dialogs().shown.size(), before);
}

TEST_F(DialogBuiltins, QuestionsAnswerYesOrNo) {
    EXPECT_EQ(Real("show_question", {"Sure?#Really"}), 0);
    EXPECT_EQ(LastShown(), "question:  | Sure?\rReally");
    Dialogs().confirm = true;
    EXPECT_EQ(Real("show_question", {"Sure?"}), 1);
}

TEST_F(DialogBuiltins, IntegerAndStringInput) {
    // Cancelled: the rounded default, and the empty string (not the default).
    EXPECT_EQ(Real("get_integer", {"Count?", 3.0}), 3);
    EXPECT_EQ(LastShown(), "input:  | Count? | 3");
    // The half goes down to 2 here, so the default is not rounded by adding 0.5 and cutting off.
    EXPECT_EQ(Real("get_integer", {"Count?", 2.5}), 2);
    EXPECT_EQ(Text("get_string", {"Name?", "Ann#B"}), "");
    EXPECT_EQ(LastShown(), "input:  | Name? | Ann\rB");
    // A number is accepted as the default text and is formatted as in show_message, giving 1.50.
    EXPECT_EQ(Text("get_string", {"Name?", 1.5}), "");
    EXPECT_EQ(LastShown(), "input:  | Name? | 1.50");

    Dialogs().confirm = true;
    // The leading number of the entry counts and the rest is dropped: 12abc gives 12. An entry
    // with no leading number gives 0, not the default 3, and 2.5 comes back unrounded although a
    // default would be rounded.
    const struct {
        const char* entered;
        double value;
    } numbers[] = {{"12abc", 12}, {"2.5", 2.5}, {"abc", 0}, {"", 0}, {"-7", -7}};
    for (const auto& n : numbers) {
        Dialogs().answer = n.entered;
        EXPECT_EQ(Real("get_integer", {"Count?", 3.0}), n.value) << n.entered;
    }
    Dialogs().answer = "Bob";
    EXPECT_EQ(Text("get_string", {"Name?", ""}), "Bob");
}

TEST_F(DialogBuiltins, AsynchronousDialogsDeliverTheirMaps) {
    Dialogs().confirm = true;
    Dialogs().answer = "42 apples";
    // Each call returns the id of its request, which is the only link between the call and the map
    // delivered later.
    const int32_t input = int32_t(Real("get_integer_async", {"How many?", 7.0}));
    const int32_t question = int32_t(Real("show_question_async", {"Go?"}));
    const int32_t message = int32_t(Real("show_message_async", {3.25}));
    const int32_t login = int32_t(Real("get_login_async", {"ann", "pw"}));
    EXPECT_TRUE(Dialogs().shown.empty());  // nothing is shown before the pass

    int32_t kind = 0;
    CDS_Map* map = Deliver(input, &kind);
    EXPECT_EQ(kind, 63);
    EXPECT_EQ(LastShown(), "input:  | How many? | 7");
    EXPECT_EQ(Entry(map, "id"), std::to_string(double(input)));
    // The map carries the entry twice: result holds the raw text, value the number at its start,
    // 42.
    EXPECT_EQ(Entry(map, "result"), "\"42 apples\"");
    EXPECT_EQ(Entry(map, "value"), std::to_string(42.0));
    EXPECT_EQ(Entry(map, "status"), std::to_string(1.0));
    map = Deliver(question, &kind);
    // The yes is delivered as the text 1, not as a number.
    EXPECT_EQ(Entry(map, "result"), "\"1\"");
    EXPECT_EQ(Entry(map, "status"), std::to_string(1.0));
    map = Deliver(message, &kind);
    EXPECT_EQ(LastShown(), "message:  | 3.25");
    // The two entries are id and status; a message has no result to report.
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(Entry(map, "status"), std::to_string(1.0));
    map = Deliver(login, &kind);
    EXPECT_EQ(LastShown(), "login: ann | pw");
    EXPECT_EQ(Entry(map, "username"), "\"42 apples\"");
    EXPECT_EQ(Entry(map, "password"), "\"secret\"");
    EXPECT_EQ(Entry(map, "status"), std::to_string(10.0));  // the name's length plus one

    // Cancelled: an empty answer and status 0.
    Dialogs().confirm = false;
    map = Deliver(int32_t(Real("get_string_async", {"Name?", "x"})), &kind);
    EXPECT_EQ(Entry(map, "result"), "\"\"");
    EXPECT_EQ(Entry(map, "value"), std::to_string(0.0));
    EXPECT_EQ(Entry(map, "status"), std::to_string(0.0));
    // The recorder still writes the name "42 apples" on this cancel, so status 0 has to come from
    // its false return. Counting the name's length alone would give 10.
    map = Deliver(int32_t(Real("get_login_async", {"ann", "pw"})), &kind);
    EXPECT_EQ(Entry(map, "status"), std::to_string(0.0));
    // Login needs two texts; otherwise nothing is queued.
    EXPECT_EQ(Call("get_login_async", {"ann", 1.0}).Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(DialogBuiltins, FileChoosersAndTheAllowedLists) {
    // The extension comes from the first pattern, the part after the first bar: *.png wins over
    // the later *.txt. A pattern without a dot gives the empty string.
    EXPECT_EQ(Dialog_DefaultExtension("Text files|*.txt"), "txt");
    EXPECT_EQ(Dialog_DefaultExtension("Images|*.png|Text|*.txt"), "png");
    EXPECT_EQ(Dialog_DefaultExtension("All|*"), "");
    EXPECT_EQ(Dialog_DefaultExtension(""), "");

    EXPECT_EQ(Text("get_save_filename", {"Text files|*.txt", "a"}), "");  // cancelled
    EXPECT_EQ(LastShown(), "save: Text files|*.txt | a");
    // Passed to the chooser before the user answers, so it is recorded even for the cancelled
    // dialog.
    EXPECT_EQ(Dialogs().extension, "txt");
    Dialogs().confirm = true;
    Dialogs().answer = "/elsewhere/notes.txt";
    EXPECT_EQ(Text("get_save_filename", {"Text files|*.txt", "a"}), "/elsewhere/notes.txt");
    // The chosen path lies outside the game's own folders, and choosing it is what grants access.
    // Saving grants writing only, opening grants reading.
    EXPECT_TRUE(File_IsWhitelisted(g_AllowedWriteList, "/elsewhere/notes.txt"));
    EXPECT_FALSE(File_IsWhitelisted(g_AllowedReadList, "/elsewhere/notes.txt"));
    Dialogs().answer = "/elsewhere/in.txt";
    EXPECT_EQ(Text("get_open_filename_ext", {"Text|*.txt", "", "/", "Pick"}), "/elsewhere/in.txt");
    EXPECT_TRUE(File_IsWhitelisted(g_AllowedReadList, "/elsewhere/in.txt"));
    // Wrong arguments: the empty string, no dialog.
    const size_t shown = Dialogs().shown.size();
    EXPECT_EQ(Text("get_open_filename", {"Text|*.txt", 3.0}), "");
    // A single argument of the wrong type, here the fourth, is enough to refuse the call.
    EXPECT_EQ(Text("get_save_filename_ext", {"a", "b", "c", 1.0}), "");
    EXPECT_EQ(Dialogs().shown.size(), shown);
}

TEST_F(DialogBuiltins, StubsLogTheirLines) {
    // The lines are compared byte for byte, final line break and spelling included, so changing a
    // message in the stub means changing it here.
    const struct {
        const char* name;
        std::initializer_list<builtins::Arg> args;
        const char* line;
    } stubs[] = {
        {"message_size", {1.0, 1.0}, "message_size(w,h)not impleneted\n"},
        {"message_alpha", {1.0}, "message_alpha(alpha) not impleneted\n"},
        {"show_menu", {"a", 0.0}, "show_menu(str,default) not implemented.\n"},
        {"get_color", {0.0}, "get_color(def) is not implemented\n"},
        {"get_directory", {""}, "get_directory(dname) not implemented.\n"},
        {"show_info", {}, "show_info(str) not supported\n"},
        {"load_info", {"x"}, "load_info(str) not supported\n"},
    };
    for (const auto& s : stubs) {
        // Cleared for each stub, so the comparison covers the whole log and also fails if a stub
        // writes a second line.
        Log().clear();
        Call(s.name, s.args);
        EXPECT_EQ(Log(), s.line) << s.name;
    }
    // The stubs differ in what a game gets back: undefined, 0, the empty string or 1. Each kind is
    // checked because game code may go on to use the result.
    EXPECT_EQ(Call("message_size", {1.0, 1.0}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Real("show_menu", {"a", 0.0}), 0);
    EXPECT_EQ(Text("get_directory_alt", {"a", "b"}), "");
    EXPECT_EQ(Real("show_message_ext", {"a", "b", "c", "d"}), 1);
    Call("show_error", {"Broken.", 0.0});
    EXPECT_EQ(LastRaised(), "Broken.");
}

TEST_F(DialogBuiltins, SplashSettingsAreStored) {
    // Numbers are converted on storing: 320.4 becomes 320, and a border of 0.4 counts as false
    // although it is not zero.
    Call("splash_set_size", {320.4, 200.0});
    Call("splash_set_border", {0.4});
    Call("splash_set_caption", {"Hi"});
    Call("show_video", {"v.avi", 1.0, 0.0});
    EXPECT_EQ(g_SplashSettings.width, 320);
    EXPECT_FALSE(g_SplashSettings.border);
    // The caption is optional; value_or lets an unset one fail the comparison instead of being
    // dereferenced.
    EXPECT_EQ(g_SplashSettings.caption.value_or(""), "Hi");
    EXPECT_TRUE(g_SplashSettings.fullScreen);
    EXPECT_FALSE(g_SplashSettings.mainWindow);
    EXPECT_EQ(LastRaised(), "");
    // The settings are a global that TearDown does not reset, so the defaults are put back here.
    g_SplashSettings = SplashSettings();
}

// With CI set nothing blocks: the platform provider writes to stderr and takes
// the default answer.
TEST_F(DialogBuiltins, ThePlatformProviderNeverBlocksWithNoOneToAnswer) {
    InputQuery_SetProvider(nullptr);
    const char* ci = std::getenv("CI");
    // Copied before setenv, which may change or release the text that getenv pointed to.
    // Afterwards ci serves only to tell whether the variable was set at all.
    const std::string saved = ci ? ci : "";
    setenv("CI", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Real("show_message", {"hello"}), 1);
    EXPECT_EQ(Real("show_question", {"Sure?"}), 0);
    EXPECT_EQ(Real("get_integer", {"Count?", 3.0}), 3);
    EXPECT_EQ(Text("get_open_filename", {"Text|*.txt", "a"}), "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("hello"), std::string::npos);
    EXPECT_NE(err.find("Sure?"), std::string::npos);
    EXPECT_NE(err.find("Count?"), std::string::npos);
    if (ci) setenv("CI", saved.c_str(), 1);
    else unsetenv("CI");
}

TEST_F(DialogBuiltins, RegisteredInOrder) {
    // SetUp has already registered these functions. Emptying the table first makes the count and
    // the positions come from this one call.
    Code_Function_Free();
    InitInteractionFunctions();
    // The entries checked pin the order of registration: adding, removing or moving a function
    // shifts those after it. With 103 functions the last index is 102.
    EXPECT_EQ(g_BuiltinFunctionCount, 103);
    EXPECT_STREQ(g_BuiltinFunctions[0].name, "splash_set_caption");
    EXPECT_STREQ(g_BuiltinFunctions[26].name, "highscore_show");
    EXPECT_STREQ(g_BuiltinFunctions[64].name, "get_directory_alt");
    EXPECT_STREQ(g_BuiltinFunctions[65].name, "keyboard_get_numlock");
    EXPECT_STREQ(g_BuiltinFunctions[102].name, "browser_input_capture");
    EXPECT_EQ(g_BuiltinFunctions[32].argumentCount, 7);  // highscore_show_ext
}

// ---- The asynchronous forms through the pass, on a scripted back end ----------

// The runner's scripted back end answers, in the order dialogs are shown; with
// no answer left it cancels (and says no). Its shows and every delivered event
// go into one log here, so that their interleaving is seen.
using ScriptedAnswer = DialogScriptAnswer;
// Merges two sources into one order: shows, which the back end logs itself, and events, which
// ObserveDialog appends.
struct DialogLog {
    std::vector<std::string> lines;
    size_t seen = 0;  // entries of the back end's log already taken in
    // Takes in the shows logged since the last call. It has to run before an event line is
    // appended, or a show that came first would land after the event.
    const std::vector<std::string>& Lines() {
        const auto& shown = InputQuery_ScriptLog();
        for (; seen < shown.size(); ++seen) lines.push_back("show " + shown[seen]);
        return lines;
    }
};
DialogLog& Scripted() {
    static DialogLog s;
    return s;
}
// Since seen returns to 0, the back end's log has to start over with the new script; otherwise old
// shows would be taken in again.
void Answers(std::vector<DialogScriptAnswer> answers) {
    InputQuery_SetScript(std::move(answers));
    Scripted() = DialogLog();
}

// One delivered dialog event.
struct DialogEvent {
    int kind;
    std::map<std::string, std::string> entries;  // texts quoted, numbers as %g
};
std::vector<DialogEvent>& DialogEvents() {
    static std::vector<DialogEvent> events;
    return events;
}
// Copies the map into plain strings while the event is being delivered, so the tests do not depend
// on the map living on afterwards.
void ObserveDialog(int32_t kind, int32_t map) {
    DialogEvent e{kind, {}};
    CDS_Map* m = DS_GetMap(map);
    for (DSMapEntry* x = m ? m->FindFirst() : nullptr; x; x = m->Next(x)) {
        const std::string key = x->key.str ? x->key.str : "";
        if (x->value.Kind() == VALUE_STRING)
            e.entries[key] = std::string("\"") + (x->value.str ? x->value.str : "") + "\"";
        else {
            char text[32];
            // Gives 1 where std::to_string of a double gives 1.000000, so ids compare directly
            // with Id(). With six significant digits that holds for ids below a million.
            std::snprintf(text, sizeof text, "%g", x->value.real);
            e.entries[key] = text;
        }
    }
    // Called for its effect: it brings in the dialog just shown ahead of the event line.
    Scripted().Lines();
    // Indexing with "id" adds an empty entry if the map had none, so such an event shows up as
    // "event " with nothing after it.
    Scripted().lines.push_back("event " + e.entries["id"]);
    DialogEvents().push_back(e);
}

// Runs the same built-ins through the real event pass, with scripted answers in place of the
// recorder and an observer in place of Deliver.
class dialogs : public DialogBuiltins {
protected:
    void SetUp() override {
        DialogBuiltins::SetUp();
        Answers({});
        DialogEvents().clear();
        // Must come after the base SetUp, which installs the recording provider.
        InputQuery_SetProvider(&InputQuery_ScriptedProvider());
        Async_SetEventObserver(ObserveDialog);
    }
    void TearDown() override {
        Async_SetEventObserver(nullptr);
        DialogBuiltins::TearDown();
    }
    static std::string Id(int32_t id) { return std::to_string(id); }
};

TEST_F(dialogs, AsyncRequestsAreShownOneAtATimeInCallOrder) {
    Answers({{true, "one", ""}, {true, "two", ""}, {true, "three", ""}});
    const int32_t a = int32_t(Real("get_string_async", {"first", ""}));
    const int32_t b = int32_t(Real("get_string_async", {"second", ""}));
    const int32_t c = int32_t(Real("get_string_async", {"third", ""}));
    // Ids are handed out consecutively; the loop below relies on this when it expects a + i.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    Async_ProcessEvents();
    Async_ProcessEvents();
    Async_ProcessEvents();
    // Each dialog is shown only after the one before it has delivered its event.
    const std::vector<std::string> expected = {"show input first", "event " + Id(a),   "show input second",
                                               "event " + Id(b),   "show input third", "event " + Id(c)};
    EXPECT_EQ(Scripted().Lines(), expected);
    ASSERT_EQ(DialogEvents().size(), 3u);
    const char* results[] = {"\"one\"", "\"two\"", "\"three\""};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DialogEvents()[i].kind, 63);
        EXPECT_EQ(DialogEvents()[i].entries["id"], Id(a + i));
        EXPECT_EQ(DialogEvents()[i].entries["result"], results[i]);
        EXPECT_EQ(DialogEvents()[i].entries["status"], "1");
    }
    // The pass itself removes a request once its event is delivered.
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(dialogs, CancelsAndAnswersGiveTheirMaps) {
    struct Case {
        const char* builtin;
        // A callable, not an id, so that each request is queued only after its own script is set.
        // Calling the built-ins while building the table would queue all of them at once.
        std::function<double()> call;
        ScriptedAnswer answer;
        std::map<std::string, std::string> expected;  // entries beside "id"
    };
    const Case cases[] = {
        {"get_string_async",
         [&] {
             return Real("get_string_async", {"Name?", "x"});
         },
         {false, "ignored", ""},
         {{"result", "\"\""}, {"value", "0"}, {"status", "0"}}},
        {"get_integer_async",
         [&] {
             // The default 3 does not reach the map on a cancel: value is 0, whereas the modal
             // get_integer returns its default.
             return Real("get_integer_async", {"N?", 3.0});
         },
         {false, "", ""},
         {{"result", "\"\""}, {"value", "0"}, {"status", "0"}}},
        {"get_integer_async",
         [&] {
             return Real("get_integer_async", {"N?", 3.0});
         },
         {true, "12abc", ""},
         {{"result", "\"12abc\""}, {"value", "12"}, {"status", "1"}}},
        {"show_question_async",
         [&] { return Real("show_question_async", {"Go?"}); },
         {true, "", ""},
         {{"result", "\"1\""}, {"value", "1"}, {"status", "1"}}},
        {"show_question_async",
         [&] { return Real("show_question_async", {"Go?"}); },
         {false, "", ""},
         {{"result", "\"\""}, {"value", "0"}, {"status", "0"}}},
        {"show_message_async", [&] { return Real("show_message_async", {"Hi"}); }, {true, "", ""}, {{"status", "1"}}},
        // A two-byte user name: its length plus one.
        {"get_login_async",
         [&] {
             return Real("get_login_async", {"ann", "pw"});
         },
         {true, "ab", "secret"},
         {{"username", "\"ab\""}, {"password", "\"secret\""}, {"status", "3"}}},
        // Confirmed with no user name: status 0, the password still delivered.
        {"get_login_async",
         [&] {
             return Real("get_login_async", {"ann", "pw"});
         },
         {true, "", "secret"},
         {{"username", "\"\""}, {"password", "\"secret\""}, {"status", "0"}}},
        {"get_login_async",
         [&] {
             // The suggested name and password are not delivered on a cancel; both texts are
             // empty.
             return Real("get_login_async", {"ann", "pw"});
         },
         {false, "", ""},
         {{"username", "\"\""}, {"password", "\"\""}, {"status", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + c.answer.text);
        Answers({c.answer});
        DialogEvents().clear();
        const int32_t id = int32_t(c.call());
        Async_ProcessEvents();
        ASSERT_EQ(DialogEvents().size(), 1u);
        // Copied because the id is known only after the call. Comparing whole maps also catches
        // entries that should not be there.
        std::map<std::string, std::string> expected = c.expected;
        expected["id"] = Id(id);
        EXPECT_EQ(DialogEvents()[0].entries, expected);
    }
}

TEST_F(dialogs, AModalDialogDoesNotAnswerAnAsyncOne) {
    // Answers are used in the order dialogs are shown, not the order of the calls. The modal
    // dialog is called second but shown first, so it takes the first answer.
    Answers({{true, "modal", ""}, {true, "async", ""}});
    const int32_t id = int32_t(Real("get_string_async", {"Later?", ""}));
    // The modal form answers its caller alone.
    EXPECT_EQ(Text("get_string", {"Now?", ""}), "modal");
    // The queued request must still be waiting: the modal answer has not completed it.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) EXPECT_NE(r->m_state, HTTP_STATE_COMPLETE);
    EXPECT_TRUE(DialogEvents().empty());
    Async_ProcessEvents();
    ASSERT_EQ(DialogEvents().size(), 1u);
    EXPECT_EQ(DialogEvents()[0].entries["id"], Id(id));
    EXPECT_EQ(DialogEvents()[0].entries["result"], "\"async\"");
}

TEST_F(dialogs, GameEndDropsQueuedDialogsUnshown) {
    Real("get_string_async", {"a", ""});
    Real("show_message_async", {"b"});
    // Clears the queue as at the end of a game; the pass that follows must find nothing to show.
    Async_ClearRequests();
    Async_ProcessEvents();
    EXPECT_TRUE(Scripted().Lines().empty());
    // A dialog queued afterwards is the first in line again.
    Answers({{true, "x", ""}});
    Real("get_string_async", {"c", ""});
    Async_ProcessEvents();
    ASSERT_FALSE(Scripted().Lines().empty());
    EXPECT_EQ(Scripted().Lines().front(), "show input c");
}

// ---- The allowed-file lists --------------------------------------------------

class allow_lists : public testing::Test {
protected:
    void TearDown() override { File_ClearWhitelist(&list_); }
    // Passed by address when adding or clearing, since both can change the head of the list.
    AllowedPath* list_ = nullptr;
};

TEST_F(allow_lists, WholePathsAndPrefixesIgnoringCase) {
    File_AddToWhitelist(&list_, "/home/Ann/Picked.txt", false);
    File_AddToWhitelist(&list_, "/mnt/Items/42", true);
    // A folder entry covers the folder itself and what follows a slash. /mnt/Items/420/x begins
    // with the same characters as /mnt/Items/42, but the next one is 0 and not a slash, so it is
    // refused. A whole-path entry matches neither a longer name nor its parent folder.
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/home/Ann/Picked.txt", true},
        {"/HOME/ann/picked.TXT", true},
        {"/home/Ann/Picked.txt2", false},
        {"/home/Ann/Other.txt", false},
        {"/home/Ann", false},
        {"/mnt/Items/42", true},
        {"/mnt/items/42/a/b.png", true},
        {"/MNT/ITEMS/42/x", true},
        {"/mnt/Items/420/x", false},
        {"/mnt/Items/4", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(File_IsWhitelisted(list_, c.path), c.allowed) << c.path;
    // The prefix test sees the folder entries only.
    EXPECT_TRUE(File_IsUnderAllowedPrefix(list_, "/mnt/items/42/file"));
    EXPECT_FALSE(File_IsUnderAllowedPrefix(list_, "/home/Ann/Picked.txt"));
    EXPECT_FALSE(File_IsWhitelisted(nullptr, "/home/Ann/Picked.txt"));
}

TEST_F(allow_lists, AFolderAlreadyCoveredIsAddedOnce) {
    // The second folder differs only in case and the third lies below the first, so the check
    // finds both covered and only the first is added.
    for (const char* folder : {"/mnt/Items/7", "/mnt/items/7", "/mnt/Items/7/sub"})
        if (!File_IsUnderAllowedPrefix(list_, folder)) File_AddToWhitelist(&list_, folder, true);
    int entries = 0;
    for (AllowedPath* p = list_; p; p = p->next) ++entries;
    EXPECT_EQ(entries, 1);
    // The entry keeps the spelling it was added with; case is ignored only when comparing.
    EXPECT_STREQ(list_->path, "/mnt/Items/7");
}

}  // namespace
