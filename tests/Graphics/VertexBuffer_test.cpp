// Vertex formats and vertex buffers on the recording device: format handles,
// elements and declarations; the checked and unchecked builders; submitting,
// freezing and growing buffers; the conversions to and from byte buffers; and
// random builder calls that never write outside a buffer.
#include <cstring>
#include <random>

#include "BuiltinCall.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "GraphicsFixture.h"

// Drives the vertex builtins by name through Call, then reads the results back from the format and
// buffer records, the recording device's declarations and draws, and the raised errors. A format
// is begun, given elements and ended for a handle; a buffer is begun with that handle, filled
// element by element and ended, and can then be submitted, frozen or converted. Formats, buffers,
// the function table, the release mode and the error state are global, so the fixture resets them
// around each test, and the expected handles and indices depend on that. Misuse falls into two
// kinds: messages that end the game, seen in g_ErrorShown, and messages that leave it running.
void InitVertexFunctions();

namespace gfx {
namespace {

// 16777216 is 1 << 24, the handle of the first slot. Later slots count up from it, so a small
// number such as 5 or 99 can't be a format handle.
constexpr double FIRST_FORMAT = 16777216;

// Holds the setup shared by the tests and helpers that build a known format or buffer and copy
// bytes out for comparison.
class VertexTest : public DeviceTest {
protected:
    // The function table is emptied before the vertex and buffer builtins are registered, so that
    // Call finds just this set on top of whatever the base fixture prepared. Errors are reset
    // last, so nothing raised during setup reaches a test.
    void SetUp() override {
        DeviceTest::SetUp();
        Code_Function_Free();
        InitVertexFunctions();
        InitBufferFunctions();
        ResetErrors();
    }
    // Release mode goes back to true, the checked builder, because some tests switch it off and
    // the setting would carry over into the next test. Buffers and formats are freed before the
    // base TearDown runs, and clearing them makes numbering start again at 0 and FIRST_FORMAT.
    void TearDown() override {
        VertexBuffer_SetReleaseMode(true);
        VertexBuffer_FreeAll();
        VertexFormat_Reset();
        Buffer_FreeAll();
        Code_Function_Free();
        ResetErrors();
        DeviceTest::TearDown();
    }
    // A format of the given adders ("position", "colour", ...); its handle.
    static double Format(std::initializer_list<const char*> adders) {
        // Between begin and end there is one format under construction for the whole program, so
        // calls to this helper can't be nested. Each name is joined to the "vertex_format_add_"
        // prefix and called without arguments, which rules out the custom adder, as that one needs
        // a type and a usage.
        Call("vertex_format_begin");
        for (const char* a : adders) Call((std::string("vertex_format_add_") + a).c_str());
        return Call("vertex_format_end");
    }
    // A buffer of `n` vertices of position (float2) and colour: vertex i at (i, 2i), colour i.
    static double PositionColourBuffer(double format, int n) {
        // Every vertex takes 12 bytes, 8 for the two floats and 4 for the colour, so n vertices
        // fill 12 * n bytes. Since the values depend on i, a vertex copied from the wrong place
        // shows up in a byte comparison.
        const double vb = Call("vertex_create_buffer");
        Call("vertex_begin", {vb, format});
        for (int i = 0; i < n; ++i) {
            Call("vertex_position", {vb, i, 2 * i});
            // The sum is unsigned and then made a double, because 0xFF000000 is too large for a
            // signed 32-bit int.
            Call("vertex_argb", {vb, double(0xFF000000u + i)});
        }
        Call("vertex_end", {vb});
        return vb;
    }
    static std::vector<uint8_t> Bytes(double vb) {
        const VertexBufferRecord* r = VertexBuffer_Get(static_cast<int32_t>(vb));
        // Copies up to writeOffset, the bytes written so far, and not the allocated size. A
        // missing buffer, or a frozen one whose data is null, gives an empty vector, so a test
        // that needs the bytes after a freeze must take them first.
        return r && r->data ? std::vector<uint8_t>(r->data, r->data + r->writeOffset) : std::vector<uint8_t>{};
    }
    // Unlike Bytes, this copies the full m_Size of the buffer, whether or not all of it has been
    // used. A missing buffer gives an empty vector.
    static std::vector<uint8_t> BufferBytes(double id) {
        IBuffer* b = Buffer_Get(static_cast<int32_t>(id));
        return b ? std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_Size) : std::vector<uint8_t>{};
    }
};

// ---- formats ---------------------------------------------------------------

TEST_F(VertexTest, FormatHandlesCountFromBit24AndDeletedSlotsAreReused) {
    EXPECT_EQ(Format({"position"}), FIRST_FORMAT);
    EXPECT_EQ(Format({"colour"}), FIRST_FORMAT + 1);
    Call("vertex_format_delete", {FIRST_FORMAT});
    EXPECT_EQ(VertexFormat_Get(16777216), nullptr);
    // Slot 0 is free again while slot 1 still holds the colour format, so the new format takes the
    // old handle and not FIRST_FORMAT + 2. A handle kept after its format was deleted can
    // therefore come to name a different format.
    EXPECT_EQ(Format({"normal"}), FIRST_FORMAT);
    EXPECT_EQ(VertexFormat_Get(5), nullptr);  // an FVF-sized value
    Call("vertex_format_delete", {12345});      // names no format: nothing
    EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexTest, ElementsArePackedAndTheDeclarationNumbersUsages) {
    const double h = Format({"position", "colour", "textcoord"});
    const VertexFormat* f = VertexFormat_Get(static_cast<uint32_t>(h));
    ASSERT_NE(f, nullptr);
    // Position takes 8 bytes, colour 4 and textcoord 8, which puts them at offsets 0, 8 and 12
    // with a stride of 20. The mask has one bit per element, so three elements give 1 + 2 + 4 = 7.
    EXPECT_EQ(f->stride, 20);
    EXPECT_EQ(f->elements[1].offset, 8);
    EXPECT_EQ(f->elements[2].offset, 12);
    EXPECT_EQ(f->mask, 7u);
    // The format stores the device's key for its declaration, not the declaration itself, so the
    // test looks it up on the recording device.
    const auto& d = dev->declarations.at(f->declaration);
    ASSERT_EQ(d.elements.size(), 3u);
    EXPECT_EQ(d.stride, 20u);
    EXPECT_EQ(d.elements[0].type, GPU_DECL_FLOAT2);
    EXPECT_EQ(d.elements[1].type, GPU_DECL_COLOR);
    EXPECT_EQ(d.elements[1].usage, GPU_USAGE_COLOR);
    EXPECT_EQ(d.elements[2].usage, GPU_USAGE_TEXCOORD);

    // Indices count earlier elements of the same usage code; 5 and 6 share a device usage but count apart.
    Call("vertex_format_begin");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_position");
    Call("vertex_format_add_position_3d");
    Call("vertex_format_add_custom", {1, 5});
    Call("vertex_format_add_custom", {1, 6});
    const VertexFormat* g = VertexFormat_Get(static_cast<uint32_t>(Call("vertex_format_end")));
    ASSERT_NE(g, nullptr);
    const auto& e = dev->declarations.at(g->declaration).elements;
    // The two colours get 0 and 1, and so do the 2D and 3D positions, as both have the position
    // usage. The custom elements with usages 5 and 6 both become blend weights on the device but
    // each get 0, because the count goes by the code passed in, not by the device usage.
    const uint8_t indices[] = {0, 1, 0, 1, 0, 0};
    const uint8_t usages[] = {GPU_USAGE_COLOR,    GPU_USAGE_COLOR,       GPU_USAGE_POSITION,
                              GPU_USAGE_POSITION, GPU_USAGE_BLENDWEIGHT, GPU_USAGE_BLENDWEIGHT};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(e[k].usageIndex, indices[k]) << k;
        EXPECT_EQ(e[k].usage, usages[k]) << k;
    }
    // No elements: stride 0 and a declaration of none.
    const VertexFormat* empty = VertexFormat_Get(static_cast<uint32_t>(Format({})));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->stride, 0);
    EXPECT_TRUE(dev->declarations.at(empty->declaration).elements.empty());
}

TEST_F(VertexTest, FormatBuilderMisuseIsReported) {
    Call("vertex_format_add_position");
    EXPECT_EQ(TakeError(), "vertex_format_add_position(): haven't started a new format.");
    Call("vertex_format_end");
    EXPECT_EQ(TakeError(), "vertex_format_end(): Can't end format, you haven't started one yet.");
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    // The refused second begin must leave the open format alone; the element count of 1 at the end
    // of this test depends on it.
    Call("vertex_format_begin");
    EXPECT_EQ(TakeError(), "vertex_format_begin(): Can't start a new format, still creating another one.");
    struct Case {
        std::vector<Arg> args;
        const char* message;
    };
    // The first number is the type and the second the usage. Type 7 and usage 15 are refused,
    // while usages 1 to 14 are accepted in the test of 32 elements. The last two cases cover a
    // text in place of a number and a missing argument.
    const Case custom[] = {
        {{7, 1}, "vertex_format_add_custom(): illegal types"},
        {{1, 15}, "vertex_format_add_custom(): illegal usage"},
        {{"a", 1}, "vertex_format_add_custom(): incorrect formats."},
        {{1}, "vertex_format_add_custom(): Illegal argument count"},
    };
    for (const Case& c : custom) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find("vertex_format_add_custom", &id));
        // The routine is called straight from the function table so that the argument count is the
        // case's own, for example 1 for the last case. The array holds two values, the most that a
        // case here passes.
        Value result, values[2];
        Value_SetReal(&result, 0);
        for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&values[i], &c.args[i].v);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(c.args.size()), values);
        for (Value& v : values) Value_Free(&v);
        EXPECT_EQ(TakeError(), c.message);
    }
    // The first format is still under construction: its position survives.
    const VertexFormat* f = VertexFormat_Get(static_cast<uint32_t>(Call("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elementCount, 1);
    Call("vertex_format_delete");
    EXPECT_EQ(TakeError(), "vertex_delete_buffer: Illegal argument count");
}

TEST_F(VertexTest, ThirtyTwoElementsFitAndTheThirtyThirdIsRefused) {
    Call("vertex_format_begin");
    // The usage runs from 1 to 14 and then starts over, so usages repeat without an error. Each
    // element of type 1 takes 4 bytes, which makes the stride 32 * 4 = 128.
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", {1, 1 + i % 14});
    EXPECT_EQ(TakeError(), "");
    Call("vertex_format_add_custom", {1, 1});
    EXPECT_EQ(TakeError(), "vertex_format_add_custom(): Too many elements");
    // The limit also holds for the named adders, and the message carries the name of the adder
    // that was called.
    Call("vertex_format_add_colour");
    EXPECT_EQ(TakeError(), "vertex_format_add_colour(): Too many elements");
    const VertexFormat* f = VertexFormat_Get(static_cast<uint32_t>(Call("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elementCount, 32);
    EXPECT_EQ(f->stride, 128);
    // With one bit per element, 32 elements fill the 32-bit mask completely, so raising the limit
    // would also need a wider mask.
    EXPECT_EQ(f->mask, 0xFFFFFFFFu);
}

// ---- the builder -----------------------------------------------------------

TEST_F(VertexTest, EitherElementOrderCompletesAVertex) {
    const double fmt = Format({"position", "colour"});
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, fmt});
    Call("vertex_position", {vb, 1, 2});
    Call("vertex_colour", {vb, 0x0000FF, 1.0});
    // Both elements are written, so the offset has moved on by one whole stride, 8 + 4 = 12. This
    // is the first buffer of the test and so has index 0.
    EXPECT_EQ(VertexBuffer_Get(0)->writeOffset, 12);
    // The colour comes first this time, yet it must land at its format offset: the second vertex
    // starts at 12, with its position at 12 and its colour at 12 + 8 = 20.
    Call("vertex_colour", {vb, 0x00FF00, 0.5});
    Call("vertex_position", {vb, 3, 4});
    Call("vertex_end", {vb});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Call("vertex_get_number", {vb}), 2);
    const std::vector<uint8_t> b = Bytes(vb);
    ASSERT_EQ(b.size(), 24u);
    float xy[2];
    uint32_t colour;
    // The bytes are copied into typed variables because a byte vector gives no right to read
    // floats through a cast pointer.
    std::memcpy(xy, b.data() + 12, 8);
    std::memcpy(&colour, b.data() + 20, 4);
    EXPECT_EQ(xy[0], 3.0f);
    EXPECT_EQ(xy[1], 4.0f);
    EXPECT_EQ(colour, Colour_ToARGB(0x00FF00, 0.5f));
}

TEST_F(VertexTest, BuilderMisuseEndsTheGameWithItsMessage) {
    const double fmt = Format({"position", "colour"});
    const double vb = Call("vertex_create_buffer");
    struct Case {
        const char* what;
        std::function<void()> calls;
        const char* message;
    };
    // The cases share one buffer and run in order, so those that need a builder state call
    // vertex_begin first, which also drops a half-written vertex left by an earlier case. The two
    // argument cases run while the buffer is ended and still expect the argument message, so
    // arguments are checked before the builder state. The freeze case comes last and leaves the
    // buffer open.
    const Case cases[] = {
        {"a second position", [&] { Call("vertex_begin", {vb, fmt}); Call("vertex_position", {vb, 0, 0}); Call("vertex_position", {vb, 0, 0}); },
         "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {"a normal", [&] { Call("vertex_begin", {vb, fmt}); Call("vertex_normal", {vb, 0, 0, 1}); },
         "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"end mid-vertex", [&] { Call("vertex_begin", {vb, fmt}); Call("vertex_position", {vb, 0, 0}); Call("vertex_end", {vb}); },
         "vertex_end: Must finish writing vertex before end."},
        {"writing before begin", [&] { Call("vertex_begin", {vb, fmt}); Call("vertex_end", {vb}); Call("vertex_position", {vb, 0, 0}); },
         "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"a buffer that is not there", [&] { Call("vertex_position", {7, 0, 0}); }, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"too few arguments", [&] { Call("vertex_position", {vb, 0}); }, "VERTEX BUILDER: Illegal argument count"},
        {"a text", [&] { Call("vertex_position", {vb, "x", 0}); }, "VERTEX BUILDER: Illegal argument type"},
        {"a format that is not there", [&] { Call("vertex_begin", {vb, 99}); }, "vertex_create_buffer: Illegal vertex format specified"},
        {"a fan", [&] { Call("vertex_begin", {vb, fmt}); Call("vertex_end", {vb}); Call("vertex_submit", {vb, 6, -1}); },
         "vertex_submit: Primitive type error."},
        {"submit unended", [&] { Call("vertex_submit", {Call("vertex_create_buffer"), 4, -1}); },
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"count of nothing", [&] { Call("vertex_get_number", {55}); }, "vertex_get_number: specified vertex buffer doesn't exists"},
        {"delete of nothing", [&] { Call("vertex_delete_buffer", {55}); }, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"size of nothing", [&] { Call("vertex_get_buffer_size", {55}); }, "Vertex Buffer index is out of range"},
        {"freeze mid-build", [&] { Call("vertex_begin", {vb, fmt}); Call("vertex_end", {vb}); Call("vertex_begin", {vb, fmt}); Call("vertex_freeze", {vb}); },
         "vertex_freeze: must end the vertex builder first"},
    };
    for (const Case& c : cases) {
        // Clearing the error state before each case ensures that the message and g_ErrorShown come
        // from this case and not from the one before.
        ResetErrors();
        c.calls();
        EXPECT_EQ(LastRaised(), c.message) << c.what;
        EXPECT_TRUE(g_ErrorShown) << c.what << ": the game ends";
    }
}

TEST_F(VertexTest, BuffersGrowByHalfAndAStride) {
    const double fmt = Format({"position_3d"});
    const double vb = Call("vertex_create_buffer_ext", {10});
    // A request for 10 bytes is raised to the minimum of 256.
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), 256);
    Call("vertex_begin", {vb, fmt});
    uint32_t expected = 256;
    for (int i = 0; i < 100; ++i) {
        // Mirrors the growth rule: when a vertex doesn't fit, the size grows by half of itself
        // plus one stride of 12. The sizes run 256, 396, 606, 921 and 1393, with the halves
        // rounded down.
        if (expected < static_cast<uint32_t>(i * 12 + 12)) expected += expected / 2 + 12;
        Call("vertex_position_3d", {vb, i, 0, 0});
        // The first 21 vertices take 252 bytes and still fit. Vertex 21 would end at 264, so the
        // buffer grows here for the first time, to 256 + 128 + 12 = 396.
        if (i == 21) {
            EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), 396);
        }
    }
    Call("vertex_end", {vb});
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}), expected);
    // Guards the test itself: 100 vertices need 1200 bytes, and a final size of 1393 can't be
    // mistaken for a buffer fitted exactly to its content.
    EXPECT_NE(expected, 1200u);
    EXPECT_EQ(Call("vertex_get_number", {vb}), 100);
    EXPECT_EQ(Call("vertex_create_buffer_ext", {-5}), 1);  // a negative size is 256 bytes
    EXPECT_EQ(Call("vertex_get_buffer_size", {1}), 256);
}

TEST_F(VertexTest, SubmittedBuffersDrawTheirBytesBatchedOrFrozen) {
    const double fmt = Format({"position", "colour"});
    const double vb = PositionColourBuffer(fmt, 6);
    // Taken before the freeze, which drops the buffer's own copy of the data.
    const std::vector<uint8_t> bytes = Bytes(vb);
    const VertexFormat* f = VertexFormat_Get(static_cast<uint32_t>(fmt));
    Call("vertex_submit", {vb, PR_TRIANGLELIST, -1});
    // An ordinary submit is batched, so the draw reaches the device only with the flush. Six
    // vertices as a triangle list make 6 / 3 = 2 primitives.
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    // The fvf field carries a declaration here, marked by GPU_DECLARATION_BIT, instead of a fixed
    // vertex format code.
    EXPECT_EQ(dev->draws[0].fvf, GPU_DECLARATION_BIT | f->declaration);
    EXPECT_EQ(dev->draws[0].stride, 12u);
    EXPECT_EQ(dev->draws[0].primitives, 2u);
    EXPECT_EQ(dev->draws[0].bytes, bytes);

    Call("vertex_freeze", {vb});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(vb))->data, nullptr);
    // A frozen buffer is drawn at once, so no flush is needed before the draws are counted. The
    // same six vertices as a strip make 6 - 2 = 4 primitives.
    Call("vertex_submit", {vb, PR_TRIANGLESTRIP, -1});
    ASSERT_EQ(dev->draws.size(), 2u);
    EXPECT_EQ(dev->draws[1].primitives, 4u);
    EXPECT_EQ(dev->draws[1].bytes, bytes);
    EXPECT_EQ(dev->draws[1].fvf, dev->draws[0].fvf);

    // A frozen buffer is drawn but not rebuilt, converted or frozen again.
    Call("vertex_begin", {vb, fmt});
    EXPECT_EQ(TakeError(), "vertex_begin: Illegal vertex buffer specified.");
    Call("vertex_freeze", {vb});
    EXPECT_EQ(TakeError(), "vertex_freeze: Illegal vertex buffer specified.");
    Call("buffer_create_from_vertex_buffer", {vb, 1, 1});
    EXPECT_EQ(LastRaised(), "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    EXPECT_FALSE(g_ErrorShown);  // the game goes on
    ResetErrors();
    // A deleted format: the buffer draws nothing.
    Call("vertex_format_delete", {fmt});
    // The buffer still holds the handle of the deleted format. The lookup has to fail quietly, and
    // the count of draws stays at 2.
    Call("vertex_submit", {vb, PR_TRIANGLELIST, -1});
    EXPECT_EQ(dev->draws.size(), 2u);
}

TEST_F(VertexTest, TheUncheckedBuilderWritesTheSameBytes) {
    const double fmt = Format({"position", "colour"});
    const std::vector<uint8_t> checked = Bytes(PositionColourBuffer(fmt, 40));
    // False selects the unchecked builder. The reference bytes were built just before, while the
    // checked one was still active.
    VertexBuffer_SetReleaseMode(false);
    // The loop writes 40 * 12 = 480 bytes into a buffer created with a request for 16, so the
    // unchecked builder has to grow it as well.
    const double vb = Call("vertex_create_buffer_ext", {16});
    Call("vertex_begin", {vb, fmt});
    for (int i = 0; i < 40; ++i) {
        Call("vertex_position", {vb, i, 2 * i});
        Call("vertex_argb", {vb, double(0xFF000000u + i)});
    }
    Call("vertex_end", {vb});
    EXPECT_EQ(Bytes(vb), checked);
    EXPECT_EQ(Call("vertex_get_number", {vb}), 40);
    // Nothing is checked, and nothing is written outside: no buffer, no begin, no format.
    Call("vertex_position", {77, 1, 1});
    Call("vertex_submit", {77, 4, -1});
    Call("vertex_freeze", {77});
    EXPECT_EQ(TakeError(), "");
}

// ---- conversions -----------------------------------------------------------

TEST_F(VertexTest, ConversionsToAndFromByteBuffersRoundTrip) {
    const double fmt = Format({"position", "colour"});
    const double vb = PositionColourBuffer(fmt, 5);
    const std::vector<uint8_t> bytes = Bytes(vb);
    const double whole = Call("buffer_create_from_vertex_buffer", {vb, BUFFER_GROW, 1});
    EXPECT_EQ(BufferBytes(whole), bytes);
    // The vertex count follows from the byte size: 60 / 12 = 5. The new buffer still gets the
    // minimum of 256 bytes, so its size says nothing about how much it holds.
    const double back = Call("vertex_create_buffer_from_buffer", {whole, fmt});
    EXPECT_EQ(Call("vertex_get_number", {back}), 5);
    EXPECT_EQ(Bytes(back), bytes);
    EXPECT_EQ(Call("vertex_get_buffer_size", {back}), 256);

    // Part of the vertices: the count is cut to those left after the start.
    const double part = Call("buffer_create_from_vertex_buffer_ext", {vb, BUFFER_FIXED, 4, 1, 10});
    // The last two arguments are the start vertex 1 and the count 10. Only 4 of the 5 vertices are
    // left from there, so the result is bytes 12 to 60.
    EXPECT_EQ(BufferBytes(part), std::vector<uint8_t>(bytes.begin() + 12, bytes.end()));
    // The offset 24 is in bytes while the count 2 is in vertices, which selects bytes 24 to 48.
    // This form allocates exactly 2 * 12 = 24 bytes, without the minimum of 256.
    const double two = Call("vertex_create_buffer_from_buffer_ext", {whole, fmt, 24, 2});
    EXPECT_EQ(Bytes(two), std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 48));
    EXPECT_EQ(Call("vertex_get_number", {two}), 2);
    EXPECT_EQ(Call("vertex_get_buffer_size", {two}), 24);

    // Into an existing buffer at an offset.
    const double into = Call("buffer_create", {64, BUFFER_FIXED, 1});
    // From vertex 3 only two of the requested five remain, so 24 bytes, 36 to 60 of the source,
    // land at 4 to 28 of the target. Bytes before the offset stay as they were.
    EXPECT_EQ(Call("buffer_copy_from_vertex_buffer", {vb, 3, 5, into, 4}), 0);
    const std::vector<uint8_t> got = BufferBytes(into);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4, got.begin() + 28), std::vector<uint8_t>(bytes.begin() + 36, bytes.end()));
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexTest, ConversionChecksAreReportedWithoutEndingTheGame) {
    const double fmt = Format({"position", "colour"});
    const double vb = PositionColourBuffer(fmt, 4);
    const double empty = Call("vertex_create_buffer");
    const double bytes = Call("buffer_create", {100, BUFFER_FIXED, 1});
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    };
    // The buffer has four vertices, numbered 0 to 3, so a start of 4 is just past the end. A count
    // of 0 is an error, whereas a count that is too large is merely cut, as the round trip test
    // shows.
    const Case cases[] = {
        {"buffer_create_from_vertex_buffer", {vb, 1}, "buffer_create_from_vertex_buffer: Illegal argument count"},
        {"buffer_create_from_vertex_buffer", {vb, "x", 1}, "buffer_create_from_vertex_buffer: Illegal argument type"},
        {"buffer_create_from_vertex_buffer", {50, 1, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {empty, 1, 1}, "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {vb, 1, 2000}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 0, 0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 4, 1}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 99, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {vb, -1, 1, bytes, 0}, "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {empty, 0, 1, bytes, 0}, "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {60, 0, 1, bytes, 0}, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
    };
    for (const Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id));
        // Five values are enough for the longest cases. A shorter case passes its own count, so
        // the routine doesn't take the unused slots for arguments.
        Value result, values[5];
        Value_SetReal(&result, 0);
        for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&values[i], &c.args[i].v);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(c.args.size()), values);
        for (Value& v : values) Value_Free(&v);
        EXPECT_EQ(LastRaised(), c.message) << c.name;
        // These errors are raised without ending the game, in contrast to the builder's own
        // messages and to the conversions from byte buffers further down.
        EXPECT_FALSE(g_ErrorShown) << c.name;
        ResetErrors();
    }
    // From byte buffers: the used size decides; the messages end the game.
    IBuffer* b = Buffer_Get(static_cast<int32_t>(bytes));
    // The used size is set by hand, as nothing has been written to the buffer. Of the 100 bytes,
    // 96 make 8 whole vertices, and the 4 left over are ignored.
    b->m_UsedSize = 100;
    const double eight = Call("vertex_create_buffer_from_buffer", {bytes, fmt});
    EXPECT_EQ(Call("vertex_get_number", {eight}), 8);
    EXPECT_EQ(Call("vertex_get_buffer_size", {eight}), 256);
    Call("vertex_create_buffer_from_buffer", {bytes, 3});
    EXPECT_EQ(LastRaised(), "vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    EXPECT_TRUE(g_ErrorShown);
    ResetErrors();
    Call("vertex_create_buffer_from_buffer_ext", {77, fmt, 0, 1});
    EXPECT_EQ(LastRaised(), "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
    ResetErrors();
    Call("vertex_create_buffer_from_buffer_ext", {bytes, fmt, 0, -1});
    EXPECT_EQ(LastRaised(), "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
}

// Random calls with random arguments, in both builder forms: whatever they do,
// nothing is written or read outside a buffer (the address sanitizer watches).
TEST_F(VertexTest, RandomBuilderCallsStayInsideTheirBuffers) {
    // The fixed seed makes each run repeat the same sequence of calls, so a failure can be
    // reproduced.
    std::mt19937 random(53);
    const char* names[] = {"vertex_position", "vertex_position_3d", "vertex_colour",  "vertex_argb",
                           "vertex_texcoord", "vertex_normal",      "vertex_float1",  "vertex_float2",
                           "vertex_float3",   "vertex_float4",      "vertex_ubyte4",  "vertex_begin",
                           "vertex_end",      "vertex_submit",      "vertex_freeze",  "buffer_create_from_vertex_buffer",
                           "vertex_format_delete", "buffer_copy_from_vertex_buffer"};
    for (int mode = 0; mode < 2; ++mode) {
        VertexBuffer_SetReleaseMode(mode == 0);
        // Two ordinary formats, one with no elements and so a stride of 0, which catches code that
        // divides by the stride or loops on it, and a handle that names no format.
        const double formats[] = {Format({"position", "colour"}), Format({"position_3d", "normal", "textcoord"}),
                                  Format({}), FIRST_FORMAT + 40};
        // A tiny request, a default buffer and an index that doesn't exist, so calls also run
        // against a missing buffer.
        const double buffers[] = {Call("vertex_create_buffer_ext", {1}), Call("vertex_create_buffer"), 99};
        // A target of 16 bytes holds just one vertex of 12 bytes, so larger copies and odd offsets
        // put its bounds under pressure.
        const double target = Call("buffer_create", {16, BUFFER_WRAP, 1});
        for (int step = 0; step < 4000; ++step) {
            const char* name = names[random() % std::size(names)];
            const double vb = buffers[random() % std::size(buffers)];
            std::vector<double> n(5);
            // Gives whole numbers from -8 to 55, so negative and overlarge starts, counts and
            // offsets all occur. The cast to int comes before the subtraction, as unsigned
            // arithmetic would wrap below zero.
            for (double& x : n) x = static_cast<double>(static_cast<int>(random() % 64) - 8);
            if (std::strcmp(name, "vertex_begin") == 0 || std::strcmp(name, "vertex_format_delete") == 0)
                n[0] = formats[random() % std::size(formats)];
            if (std::strcmp(name, "vertex_format_delete") == 0) {
                // Only one in eight of the chosen deletions is carried out. Deleted formats aren't
                // made again within a pass, so deleting each time would soon leave the builder
                // with nothing to work on.
                if (random() % 8 == 0) Call(name, {n[0]});
            } else if (std::strcmp(name, "buffer_copy_from_vertex_buffer") == 0) {
                Call(name, {vb, n[1], n[2], target, n[3]});
            } else {
                // Every other function gets five arguments, whatever number it needs. For
                // vertex_begin the second is the format chosen above.
                Call(name, {vb, n[0], n[1], n[2], n[3]});
            }
            ResetErrors();
            // Flushing only now and then lets submitted vertices pile up, with freezes, rebuilds
            // and format deletions happening in between.
            if (step % 500 == 0) GraphicsFlush();
        }
        GraphicsFlush();
        // Buffers and formats are cleared after the last flush, so the second pass, with the
        // unchecked builder, starts from fresh ones.
        VertexBuffer_FreeAll();
        VertexFormat_Reset();
    }
}

}  // namespace
}  // namespace gfx
