// A fatal error of a built-in ends the game on the spot, whichever built-in
// reports it: the report on stderr, nothing of the code after the call, and
// exit code 255. Games of source text run by the runner itself (the text
// printed after the call is made at run time, so the report quoting the code
// never holds it).
#include <gtest/gtest.h>

#include <string>

#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

TEST(BuiltinsGame, FatalErrorsOfBuiltinsEndTheGameWith255) {
    const std::string format =
        "vertex_format_begin(); vertex_format_add_position(); f = vertex_format_end(); b = vertex_create_buffer();";
    const std::string polygon = "f = physics_fixture_create(); physics_fixture_set_polygon_shape(f); ";
    struct Case {
        const char* what;
        std::string code;
        const char* report;
        // Code of obj_a's second step (its instance in a physics room, after obj_b's first
        // draw) in place of the room's, and the event and object its report names.
        std::string stepCode = "";
        const char* event = "";
        const char* object = "";
    } cases[] = {
        {"vertex_begin of no buffer", format + "vertex_begin(99, f);",
         "vertex_begin: Illegal vertex buffer specified."},
        {"writing before vertex_begin", format + "vertex_position(b, 1, 2);",
         "Must use vertex_begin() before writing to buffer"},
        {"a wrong primitive type",
         format + "vertex_begin(b, f); vertex_position(b, 0, 0); vertex_end(b); vertex_submit(b, 99, -1);",
         "vertex_submit: Primitive type error."},
        {"a missing source buffer", format + "vertex_create_buffer_from_buffer(99, f);",
         "specified buffer doesn't exists"},
        {"a matrix kind", "matrix_get(7);", "Illegal matrix type"},
        {"an epsilon", "math_set_epsilon(2);", "math_set_epsilon :: value should be"},
        {"a grid size", "g = ds_grid_create(2, 2); ds_grid_resize(g, 0, 2);", "Can not resize a grid"},
        {"show_error with abort", "show_error(\"Stop here.\", true);", "Stop here."},
        {"a room that does not exist", "room_goto(999);", "Unexisting room number: 999"},
        {"the room after the last", "room_goto_next();", "Moving to next room after the last room."},
        {"the room before the first", "room_goto_previous();", "Moving to previous room before the first room."},
        {"a polygon of two points", "", "Too few vertices in polygon shape fixture for obj_a",
         polygon +
             "physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 8, 0); physics_fixture_bind(f, id);",
         "of  Step Event0", "for object obj_a:"},
        {"a fixture without a shape", "", "No fixture shape data present for obj_a",
         "f = physics_fixture_create(); physics_fixture_bind(f, id);", "of  Step Event0", "for object obj_a:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        Form f;
        Room room{.name = "room_first"};
        const std::string after = "show_debug_message(\"still \" + \"here\"); game_end();";
        if (c.stepCode.empty()) {
            room.source = "show_debug_message(\"before\");" + c.code + after;
        } else {
            f.addObject({.name = "obj_b", .events = {{.kind = ev_draw, .sources = {"x = 1;"}}}});
            f.addObject({.name = "obj_a",
                         .events = {{.kind = ev_create, .sources = {"n = 0;"}},
                                    {.kind = ev_step,
                                     .sources = {"n += 1; if (n == 2) { show_debug_message(\"before\");" + c.stepCode +
                                                 after + " }"}}}});
            room.physics = true;
            room.instances = {{.x = 8, .y = 8, .object = 0}, {.x = 16, .y = 16, .object = 1}};
        }
        f.addRoom(room);
        ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
        EXPECT_NE(r.err.find("FATAL ERROR"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.event), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.object), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("before"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("still here"), std::string::npos) << r.out;
    }
}

// A game whose options make every error fatal ends at a non-fatal report as at a fatal one:
// exit code 255 and nothing of the code after the call.
TEST(BuiltinsGame, WithErrorsAlwaysFatalANonFatalErrorEndsTheGameWith255) {
    testsupport::TempDir dir;
    Form f;
    Options options;
    options.flags |= OptionFlag::ErrorsFatal;
    f.setOptions(options);
    f.addRoom({.name = "room_first",
               .source = "show_debug_message(\"before\"); show_error(\"Only a warning.\", false);"
                         "show_debug_message(\"still \" + \"here\"); game_end();"});
    ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
    auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(),
                                     {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
    EXPECT_NE(r.err.find("Only a warning."), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("before"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("still here"), std::string::npos) << r.out;
}

}  // namespace
