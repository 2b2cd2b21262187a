// What the remote debugger reads of a running game: the game structure's
// objects, names, rooms and timelines, the physics block and fresh bounding box
// of an instance record, and the instance a click picks while the game is held.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>

#include <map>
#include <string>
#include <vector>

#include "../Debug/DebugClient.h"
#include "Files/Base/Form_State.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/IO/IO_Main.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "PhysicsFixture.h"

using dbgtest::Fields;
using dbgtest::Reply;
using dbgtest::Request;

namespace world {
namespace {

// The reply to one request, its 12-byte header checked and taken off.
Reply Answer(const std::string& request, uint32_t command) {
    std::vector<uint8_t> bytes;
    Debug_ProcessRequest(reinterpret_cast<const uint8_t*>(request.data()), static_cast<int32_t>(request.size()),
                         &bytes);
    Reply header(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(header.U32(), NET_DEBUG_MAGIC);
    EXPECT_EQ(header.U32(), bytes.size());
    EXPECT_EQ(header.U32(), command);
    return Reply(bytes.size() >= 12 ? std::string(bytes.begin() + 12, bytes.end()) : std::string());
}

// A debug file holding only an instance-code table of the given texts.
uint8_t* InstanceCodeFile(const std::vector<std::string>& texts, size_t* size) {
    Fields f;
    f.Put("FORM", 4).U32(0).Put("INST", 4).U32(0).U32(static_cast<uint32_t>(texts.size()));
    const size_t listAt = f.bytes.size();
    for (size_t i = 0; i < texts.size(); ++i) f.U32(0);
    for (size_t i = 0; i < texts.size(); ++i) {
        const uint32_t at = static_cast<uint32_t>(f.bytes.size());
        std::memcpy(f.bytes.data() + listAt + 4 * i, &at, 4);
        f.Put(texts[i].c_str(), texts[i].size() + 1);
    }
    const uint32_t total = static_cast<uint32_t>(f.bytes.size() - 8), chunk = total - 8;
    std::memcpy(f.bytes.data() + 4, &total, 4);
    std::memcpy(f.bytes.data() + 12, &chunk, 4);
    *size = f.bytes.size();
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(*size, __FILE__, __LINE__, false));
    std::memcpy(block, f.bytes.data(), *size);
    return block;
}

struct ObjectEntry {
    uint32_t flags = 0, sprite = 0, mask = 0, depth = 0, parent = 0;
    std::string name;
    // kind -> (sub-event, code index, handle, code name)
    std::map<uint32_t, std::vector<std::tuple<uint32_t, uint32_t, uint64_t, std::string>>> events;
};

class DebuggerGameStructure : public MotionWorld {
protected:
    void TearDown() override {
        // The string table read from this test's image is not the next test's; the
        // timelines and the debug file go with the game.
        g_Form.stringCount = 0;
        g_Form.stringList = 0;
        TimeLine_Free();
        MemoryManager_Free(g_Form.debugImage);
        g_Form.debugImage = nullptr;
        g_Form.debugImageSize = 0;
        g_Form.dbgi = g_Form.debugScripts = g_Form.inst = nullptr;
        g_Form.instCount = 0;
        MotionWorld::TearDown();
    }
};

// Objects with their flags and events, the built-ins' and variables' names with
// the string table, a room's creation codes with the debug file's texts, and a
// timeline's moments. The game's code is native: its blocks are named by index
// with handle 0, since there is no bytecode to stop in.
TEST_F(DebuggerGameStructure, ListsObjectsNamesRoomsAndTimelines) {
    form_.addObject({.name = "o_thing", .solid = true, .depth = 7, .events = {{ev_create, 0, {0}}, {ev_step, 2, {4}}}});
    form_.addObject({.name = "o_child", .visible = false, .persistent = true, .parent = 0});
    form_.addRoom({.name = "r_one",
                   .code = 1,
                   .instances = {{.x = 10, .y = 20, .object = 0, .id = 100005, .code = 2},
                                 {.x = 0, .y = 0, .object = 1, .id = 100006},
                                 {.x = 5, .y = 5, .object = 1, .id = 100007, .code = 5}}});
    form_.addTimeline({.name = "tl_a", .moments = {{.step = 3, .actions = {3}}}});
    Start();
    size_t size = 0;
    uint8_t* file = InstanceCodeFile({"i_first", "i_second"}, &size);
    ASSERT_TRUE(Form_LoadDebugFile(file, size));
    // The string table as the runner's load finds it (the fixture's chunk walk alone leaves it unread).
    Form_GetHeaderInformation(image_.data(), image_.size());
    ASSERT_GT(g_Form.stringCount, 0u);
    const int32_t hp = Code_Variable_FindOrAdd("debugger_hp");

    Reply r = Answer(Request(2), 2);
    EXPECT_EQ(r.U32(), 0x5645525Fu);
    r.Skip(8);
    EXPECT_EQ(r.U32(), 0x434F4445u);
    EXPECT_EQ(r.U32(), 0u) << "native code has no bytecode to list";

    EXPECT_EQ(r.U32(), 0x4F424A5Fu);
    std::map<std::string, ObjectEntry> objects;
    const uint32_t objectCount = r.U32();
    for (uint32_t i = 0; i < objectCount && !r.bad; ++i) {
        r.U32();  // index
        ObjectEntry o;
        o.flags = r.U32();
        o.sprite = r.U32();
        o.mask = r.U32();
        o.depth = r.U32();
        o.parent = r.U32();
        o.name = r.Text();
        for (uint32_t kind = 0; kind < 11; ++kind) {
            const uint32_t n = r.U32();
            for (uint32_t k = 0; k < n && !r.bad; ++k) {
                const uint32_t sub = r.U32(), index = r.U32();
                const uint64_t handle = r.U64();
                o.events[kind].emplace_back(sub, index, handle, r.Text());
            }
        }
        objects[o.name] = o;
    }
    ASSERT_EQ(objectCount, 2u);
    ObjectEntry& thing = objects["o_thing"];
    EXPECT_EQ(thing.flags, 3u);  // solid, visible
    EXPECT_EQ(thing.sprite, 0xFFFFFFFFu);
    EXPECT_EQ(thing.depth, 7u);
    EXPECT_EQ(thing.parent, 0xFFFFFFFFu);
    ASSERT_EQ(thing.events[ev_create].size(), 1u);
    EXPECT_EQ(thing.events[ev_create][0], std::make_tuple(0u, 0u, uint64_t(0), std::string("handler")));
    ASSERT_EQ(thing.events[ev_step].size(), 1u);
    EXPECT_EQ(std::get<0>(thing.events[ev_step][0]), 2u);
    EXPECT_EQ(std::get<1>(thing.events[ev_step][0]), 4u);
    EXPECT_EQ(thing.events.size(), 2u);
    EXPECT_EQ(objects["o_child"].flags, 4u);  // persistent, not visible
    EXPECT_EQ(objects["o_child"].parent, 0u);

    EXPECT_EQ(r.U32(), 0x53435254u);
    EXPECT_EQ(r.U32(), 0u);  // no scripts

    EXPECT_EQ(r.U32(), 0x46554E43u);
    ASSERT_EQ(r.U32(), static_cast<uint32_t>(g_BuiltinFunctionCount));
    std::vector<std::string> functions;
    for (int32_t i = 0; i < g_BuiltinFunctionCount && !r.bad; ++i) functions.push_back(r.Text());
    EXPECT_EQ(functions.front(), g_BuiltinFunctions[0].name);
    EXPECT_EQ(functions.back(), g_BuiltinFunctions[g_BuiltinFunctionCount - 1].name);
    const uint32_t builtinVariables = r.U32();
    EXPECT_GT(builtinVariables, 100u);
    std::vector<std::string> variables;
    for (uint32_t i = 0; i < builtinVariables && !r.bad; ++i) variables.push_back(r.Text());
    EXPECT_EQ(variables[0], Variable_GetBuiltInName(0));
    std::map<std::string, uint32_t> users;
    const uint32_t userCount = r.U32();
    for (uint32_t i = 0; i < userCount && !r.bad; ++i) {
        const uint32_t id = r.U32();
        users[r.Text()] = id;
    }
    EXPECT_EQ(users["debugger_hp"], static_cast<uint32_t>(hp));
    r.U64();
    const uint32_t strings = r.U32();
    EXPECT_EQ(strings, g_Form.stringCount);
    std::vector<std::string> table;
    for (uint32_t i = 0; i < strings && !r.bad; ++i) table.push_back(r.Text());
    EXPECT_NE(std::find(table.begin(), table.end(), "tl_a"), table.end());

    // The room: its creation code, then the instances that have one, each
    // with the next text of the debug file's table and its id.
    EXPECT_EQ(r.U32(), 0x43434F44u);
    ASSERT_EQ(r.U32(), static_cast<uint32_t>(Room_GetCount()));
    EXPECT_EQ(r.Text(), "r_one");
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U64(), 0u);
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.Text(), "i_first");
    EXPECT_EQ(r.U32(), 100005u);
    EXPECT_EQ(r.U32(), 5u);
    r.U64();
    EXPECT_EQ(r.Text(), "i_second");
    EXPECT_EQ(r.U32(), 100007u);

    EXPECT_EQ(r.U32(), 0x544D4C4Eu);
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.Text(), "tl_a");
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_FALSE(r.bad);
    EXPECT_TRUE(r.AtEnd());
}

// A debug file whose instance-code table points outside itself gives "<null>", never a read past it.
TEST_F(DebuggerGameStructure, ABrokenInstanceCodeTableReadsAsNull) {
    form_.addObject({.name = "o_thing"});
    form_.addRoom({.name = "r_one", .instances = {{.object = 0, .id = 100005, .code = 2}}});
    Start();
    size_t size = 0;
    uint8_t* file = InstanceCodeFile({"i_first"}, &size);
    const uint32_t outside = static_cast<uint32_t>(size + 100);
    std::memcpy(file + 20, &outside, 4);  // the first entry's offset
    ASSERT_TRUE(Form_LoadDebugFile(file, size));
    Reply r = Answer(Request(2), 2);
    const std::string& b = r.bytes;
    // The room section follows its tag ("CCOD" written as a little-endian word), its count and the name.
    const size_t at = b.find("DOCC");
    ASSERT_NE(at, std::string::npos);
    Reply rest(b.substr(at + 8));
    EXPECT_EQ(rest.Text(), "r_one");
    EXPECT_EQ(rest.U32(), 0xFFFFFFFFu);  // no room creation code
    ASSERT_EQ(rest.U32(), 1u);
    rest.Skip(12);
    EXPECT_EQ(rest.Text(), "<null>");
    EXPECT_EQ(rest.U32(), 100005u);
}

class DebuggerPhysicsRecord : public PhysicsWorldTest {};

// An instance with a body sends the body's state in the 18 physics slots, one
// without sends zeros; the box is brought up to date before it is sent.
TEST_F(DebuggerPhysicsRecord, AnInstanceRecordCarriesItsBodyAndAFreshBox) {
    StartWith({{.x = 100, .y = 50, .object = BOX}, {.x = 0, .y = 400, .object = FLOOR}});
    CInstance* box = Of(BOX);
    CInstance* floor = Of(FLOOR);
    ASSERT_TRUE(box && box->m_pPhysicsBody && floor && floor->m_pPhysicsBody);
    Steps(3);
    struct Record {
        std::vector<uint32_t> words;  // the 79 fixed fields
    };
    auto recordOf = [](CInstance* in) {
        Reply r = Answer(Request(7, Fields().U32(1).U32(static_cast<uint32_t>(in->m_id))), 7);
        Record rec;
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(in->m_id));
        EXPECT_EQ(r.U32(), 1u);
        for (int k = 0; k < 79; ++k) rec.words.push_back(r.U32());
        return rec;
    };
    auto real = [](uint32_t word) {
        float f;
        std::memcpy(&f, &word, 4);
        return f;
    };
    const b2Body* body = box->m_pPhysicsBody->m_pBody;
    const Record b = recordOf(box);
    // Fields 57 to 74 (1-based) are the physics block.
    const uint32_t* phy = b.words.data() + 56;
    EXPECT_EQ(phy[0], 1u);  // active
    EXPECT_EQ(phy[1], 0u);  // rotation not fixed
    EXPECT_FLOAT_EQ(real(phy[7]), static_cast<float>(Get(box, "phy_position_x")));
    EXPECT_FLOAT_EQ(real(phy[8]), static_cast<float>(Get(box, "phy_position_y")));
    EXPECT_FLOAT_EQ(real(phy[6]), static_cast<float>(Get(box, "phy_speed_y")));
    EXPECT_GT(real(phy[6]), 0.0f) << "the box falls";
    EXPECT_EQ(phy[13], 1u);  // dynamic
    EXPECT_EQ(phy[14], 0u);  // not kinematic
    EXPECT_FLOAT_EQ(real(phy[15]), body->GetInertia());
    EXPECT_FLOAT_EQ(real(phy[16]), body->GetMass());
    EXPECT_GT(body->GetMass(), 0.0f);
    EXPECT_EQ(phy[17], body->IsAwake() ? 0u : 1u);

    const Record f = recordOf(floor);
    EXPECT_EQ(f.words[56 + 13], 0u) << "the floor is static";
    EXPECT_FLOAT_EQ(real(f.words[56 + 16]), 0.0f);

    // Without a body the 18 slots are zero.
    CPhysicsObject* binding = floor->m_pPhysicsBody;
    floor->m_pPhysicsBody = nullptr;
    const Record none = recordOf(floor);
    for (int k = 56; k < 74; ++k) EXPECT_EQ(none.words[k], 0u) << k;
    floor->m_pPhysicsBody = binding;

    // A moved instance's box is recomputed for the record (fields 49 to 52).
    box->SetPosition(300, 200);
    ASSERT_TRUE(box->m_bboxDirty);
    const Record moved = recordOf(box);
    EXPECT_EQ(static_cast<int32_t>(moved.words[50]), 300);
    EXPECT_EQ(static_cast<int32_t>(moved.words[48]), 200);
    EXPECT_FALSE(box->m_bboxDirty);
}

class DebuggerPick : public MotionWorld {
protected:
    void TearDown() override {
        IO_OnMouseUp(1, 0, 0);
        Debug_PickInstance();
        Debug_ShutdownRemoteInterface();
        MotionWorld::TearDown();
    }
};

// While the game is held a left click picks the first live instance of the
// room's list under the mouse; releasing the button picks nothing new; a click
// on no instance picks none.
TEST_F(DebuggerPick, AClickWhilePausedPicksTheFirstInstanceUnderIt) {
    DefineSprite(0, 32, 32);
    form_.addObject({.name = "o_a", .sprite = 0});
    form_.addRoom({.name = "r",
                   .instances = {{.x = 0, .y = 0, .object = 0, .id = 100001},
                                 {.x = 16, .y = 16, .object = 0, .id = 100002},
                                 {.x = 200, .y = 200, .object = 0, .id = 100003}}});
    Start();
    DebugLinkSettings settings;
    settings.port = 0;
    ASSERT_TRUE(Debug_InitRemoteInterface(settings));
    EXPECT_EQ(Debug_PickedInstance(), -1);
    auto click = [](int x, int y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(1, x, y);
        Debug_PickInstance();
        const int32_t picked = Debug_PickedInstance();
        IO_OnMouseUp(1, x, y);
        Debug_PickInstance();
        EXPECT_EQ(Debug_PickedInstance(), picked) << "releasing picks nothing new";
        return picked;
    };
    EXPECT_EQ(click(20, 20), 100001);  // both overlap there: the first of the list
    EXPECT_EQ(click(40, 40), 100002);
    // A destroyed instance is passed over.
    Nth(0)->m_marked = true;
    EXPECT_EQ(click(20, 20), 100002);
    Nth(0)->m_marked = false;
    EXPECT_EQ(click(100, 100), -1);
    EXPECT_EQ(click(210, 205), 100003);
    // The picked id is what command 14 sends.
    std::vector<uint8_t> bytes;
    const std::string request = Request(14);
    Debug_ProcessRequest(reinterpret_cast<const uint8_t*>(request.data()), static_cast<int32_t>(request.size()),
                         &bytes);
    ASSERT_EQ(bytes.size(), 16u);
    int32_t sent;
    std::memcpy(&sent, bytes.data() + 12, 4);
    EXPECT_EQ(sent, 100003);
}

}  // namespace
}  // namespace world
