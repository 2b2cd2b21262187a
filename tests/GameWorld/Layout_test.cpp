// The game's world as built: loads the game's data file through the runner with the game's
// link tables and checks the resource contract (pinned indices, parents, sprites, masks, the
// handlers the game's logic names), the fixed places of room_game and its instance order, and
// prints how many instances of each object are placed beside how many the game asks for.
#include <gtest/gtest.h>

#if !defined(GAME_DATA_FILE) || !defined(GAME_INDEX_HEADER) || !defined(GAME_SOURCE_DIR)
// The build gives the game's data file and index header to this suite only when it builds the game.
TEST(GameWorld, NeedsTheGamesBuild) { GTEST_SKIP() << "built without the game's data file"; }
#else

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include GAME_INDEX_HEADER

namespace {

struct PinnedName {
    int index;
    const char* name;
};
struct StatedPlace {
    const char* object;
    int x, y;
    int code;  // creation code index, -1 none
    double xscale, yscale;
};
struct PinnedConstant {
    int constant;  // the index header's value
    int index;
    const char* name;
};
struct StatedCount {
    const char* object;
    int count;
};

#include "WorldTables.inc"

const char* const kEventKinds[] = {"Create", "Destroy", "Alarm", "Step",     "Collision", "Keyboard",
                                   "Mouse",  "Other",   "Draw",  "KeyPress", "KeyRelease"};

// The data file's chunk of a tag: (content offset, size), or (0, 0).
std::pair<uint32_t, uint32_t> FindChunk(const std::vector<uint8_t>& image, const char* tag) {
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, image.data() + at, 4);
        return v;
    };
    for (size_t at = 8; at + 8 <= image.size();) {
        uint32_t size = u32(at + 4);
        if (std::memcmp(image.data() + at, tag, 4) == 0) return {static_cast<uint32_t>(at + 8), size};
        at += 8ull + size;
    }
    return {0, 0};
}

// The names of a list chunk's entries (count, references, each entry's first word the name).
std::vector<std::string> EntryNames(const std::vector<uint8_t>& image, const char* tag) {
    std::vector<std::string> names;
    auto [content, size] = FindChunk(image, tag);
    if (size < 4) return names;
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, image.data() + at, 4);
        return v;
    };
    uint32_t count = u32(content);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = u32(content + 4 + 4ull * i);
        if (entry == 0) {
            names.emplace_back();
            continue;
        }
        uint32_t name = u32(entry);
        names.emplace_back(reinterpret_cast<const char*>(image.data() + name));
    }
    return names;
}

class GameWorld : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::ifstream in(GAME_DATA_FILE, std::ios::binary);
        ASSERT_TRUE(in) << "no game data file at " << GAME_DATA_FILE;
        image_.assign(std::istreambuf_iterator<char>(in), {});
        work_ = image_;
        Code_Function_Free();
        Variable_InitBuiltIns();
        Link_FillRecord(&link_);
        g_Form.link = &link_;
        Form_GetHeaderInformation(work_.data(), work_.size());
        loaded_ = Form_ProcessChunks(work_.data(), work_.size());
        if (loaded_) Object_BuildEventLists();
    }
    static void TearDownTestSuite() {
        Object_FreeEventLists();
        Form_FreeResources();
        Texture_FreeAll();
        Code_Function_Free();
        g_Form.link = nullptr;
        g_GameHeader = GameHeader();
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << "the game's data file did not load"; }

    static const RoomDefinition* RoomGame() {
        CRoom* room = Room_Get(Room_Find("room_game"));
        return room ? room->GetDefinition() : nullptr;
    }
    // The code table's entry of a code index, "" when it has none.
    static std::string CodeName(int32_t index) {
        if (index < 0 || index >= link_.codeCount || !link_.codes[index].name) return "";
        return link_.codes[index].name;
    }
    // The code index of a stored instance's creation code, -1 when it has none.
    static int InstanceCode(const RoomInstance& r) {
        CCode* code = Code_GetCode(r.code);
        return code ? code->m_index : -1;
    }
    // The name of the code entry that an event of an object runs, "" when it has none.
    static std::string EventCode(CObject* object, int kind, int sub) {
        if (kind < 0 || kind >= EVENT_KIND_COUNT || sub < 0 || sub >= object->m_events[kind].count) return "";
        CEvent* event = object->m_events[kind].events[sub];
        if (!event || !event->m_pCode || !event->m_pCode->m_pName) return "";
        return event->m_pCode->m_pName;
    }

    static std::vector<uint8_t> image_, work_;
    static LinkRecord link_;
    static bool loaded_;
};
std::vector<uint8_t> GameWorld::image_, GameWorld::work_;
LinkRecord GameWorld::link_{};
bool GameWorld::loaded_ = false;

TEST_F(GameWorld, PinnedIndicesNameTheirResources) {
    for (const auto& p : kPinnedObjects) {
        ASSERT_TRUE(Object_Exists(p.index)) << p.name;
        EXPECT_STREQ(Object_GetName(p.index), p.name);
    }
    const char* rooms[] = {"load_room", "menu_room", "room_game"};
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(Room_GetName(i), rooms[i]);
    EXPECT_EQ(Room_GetFirst(), 0);
    EXPECT_EQ(Room_Next(0), 1);
    EXPECT_EQ(Room_Next(1), 2);

    // The music tracks hold sound indices 0-15: in the index header, and in the data file's sound
    // table once it is written.
    EXPECT_EQ(std::size(kPinnedSounds), 16u);
    for (const auto& p : kSoundConstants) EXPECT_EQ(p.constant, p.index) << p.name;
    std::vector<std::string> sounds = EntryNames(image_, "SOND");
    if (!sounds.empty()) {
        for (const auto& p : kPinnedSounds) {
            ASSERT_LT(p.index, static_cast<int>(sounds.size())) << p.name;
            EXPECT_EQ(sounds[p.index], p.name);
        }
    }
    if (!sounds.empty()) {
        EXPECT_EQ(static_cast<int>(sounds.size()), kSoundCount);
    }
    EXPECT_EQ(kSoundCount, 159);
    for (const auto& p : kGlobalConstants) EXPECT_EQ(p.constant, p.index) << p.name;
    for (const auto& p : kObjectConstants) EXPECT_EQ(p.constant, p.index) << p.name;

    // The rooms' creation codes sit at their code indices, one instance each.
    std::map<int, int> uses;
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    for (int i = 0; i < def->instanceCount; ++i)
        if (InstanceCode(def->instances[i]) >= 0) ++uses[InstanceCode(def->instances[i])];
    for (int code = 1270; code <= 1354; ++code) {
        EXPECT_EQ(CodeName(code), "twl_RoomCC_room_game_" + std::to_string(code) + "_Create");
        EXPECT_EQ(uses[code], 1) << code;
    }
    EXPECT_EQ(uses.size(), 85u);
}

TEST_F(GameWorld, GlobalSlotsAndScriptsAreAllThere) {
    // The generated index constants give every global its slot.
    EXPECT_EQ(std::size(kPinnedGlobals), 39u);
    EXPECT_EQ(link_.globalSlots, 39);
    for (const char* name : kScripts) {
        std::string entry = std::string("twl_Script_") + name;
        EXPECT_GE(Script_Find(name), 0) << name;
        bool found = false;
        for (int i = 0; i < link_.codeCount && !found; ++i)
            found = link_.codes[i].name && entry == link_.codes[i].name && link_.codes[i].function;
        EXPECT_TRUE(found) << entry;
    }
}

TEST_F(GameWorld, EveryObjectsParentSpriteAndMaskExist) {
    int objects = 0;
    for (int i = 0; i < 400; ++i) {
        if (!Object_Exists(i)) continue;
        ++objects;
        CObject* o = Object_Lookup(i);
        SCOPED_TRACE(o->m_pName);
        if (o->m_parent >= 0) {
            EXPECT_TRUE(Object_Exists(o->m_parent));
        }
        if (o->m_spriteIndex >= 0) {
            EXPECT_TRUE(Sprite_Exists(o->m_spriteIndex));
        }
        if (o->m_mask >= 0) {
            EXPECT_TRUE(Sprite_Exists(o->m_mask));
        }
        EXPECT_FALSE(o->IsSolid());
    }
    EXPECT_EQ(objects, 379);
    EXPECT_EQ(Sprite_GetCount(), kSpriteCount);
    EXPECT_EQ(Background_GetCount(), kBackgroundCount);
    EXPECT_EQ(Font_GetCount(), 4);
    for (const char* f : {"f_main", "f_location", "f_header", "f_boss"}) EXPECT_GE(Font_Find(f), 0) << f;
    for (const char* b : {"bg_logo", "bg_logo_outline", "bg_refake_1", "bg_refake_4", "name_face_bg2"})
        EXPECT_GE(Background_Find(b), 0) << b;
}

TEST_F(GameWorld, EveryNamedHandlerHasItsCodeEntry) {
    // Index the objects' events by the name of the code each runs.
    std::set<std::string> handlers;
    for (int i = 0; i < 400; ++i) {
        if (!Object_Exists(i)) continue;
        CObject* o = Object_Lookup(i);
        for (int kind = 0; kind < 11; ++kind)
            for (int sub = 0; sub < o->m_events[kind].count; ++sub) {
                std::string name = EventCode(o, kind, sub);
                if (name.empty()) continue;
                // Every event's entry is named by the rule twl_Object_<object>_<Kind>_<sub>.
                EXPECT_EQ(name, std::string("twl_Object_") + o->m_pName + "_" + kEventKinds[kind] + "_" +
                                    std::to_string(sub));
                handlers.insert(name);
            }
    }
    for (const char* h : kNamedHandlers) EXPECT_TRUE(handlers.count(h)) << h;
    std::printf("[ layout   ] %zu event handlers, %zu of them named by the game's logic\n", handlers.size(),
                std::size(kNamedHandlers));
}

TEST_F(GameWorld, StatedPlacesAreWhereTheGameFixesThem) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    std::vector<bool> taken(def->instanceCount);
    for (const auto& s : kStated) {
        int object = Object_Find(s.object);
        ASSERT_GE(object, 0) << s.object;
        bool found = false;
        for (int i = 0; i < def->instanceCount && !found; ++i) {
            const RoomInstance& r = def->instances[i];
            if (taken[i] || r.object != object || r.x != s.x || r.y != s.y) continue;
            if (std::fabs(r.xscale - s.xscale) > 1e-4 || std::fabs(r.yscale - s.yscale) > 1e-4) continue;
            if (InstanceCode(r) != s.code) continue;
            taken[i] = found = true;
        }
        EXPECT_TRUE(found) << s.object << " at (" << s.x << ", " << s.y << ") code " << s.code;
    }
}

TEST_F(GameWorld, InstanceOrderAndThePlayersStart) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    ASSERT_GE(def->instanceCount, 2);
    EXPECT_EQ(def->instances[0].object, Object_Find("o_game_loader"));
    EXPECT_EQ(def->instances[0].x, 16);
    EXPECT_EQ(def->instances[0].y, 16);
    const RoomInstance& player = def->instances[1];
    EXPECT_EQ(player.object, 0);
    EXPECT_EQ(player.x, 680);
    EXPECT_EQ(player.y, 3087);
    int heart = -1, angel = -1;
    for (int i = 0; i < def->instanceCount; ++i) {
        if (def->instances[i].object == Object_Find("o_heat_heart") && heart < 0) heart = i;
        if (def->instances[i].object == Object_Find("o_dark_angel") && angel < 0) angel = i;
    }
    ASSERT_GE(heart, 0);
    ASSERT_GE(angel, 0);
    EXPECT_LT(heart, angel);

    CRoom* room = Room_Get(2);
    EXPECT_EQ(room->m_width, 9600);
    EXPECT_EQ(room->m_height, 6400);
    EXPECT_EQ(room->m_speed, 30);
    ASSERT_NE(room->m_pViews[0], nullptr);
    EXPECT_EQ(room->m_pViews[0]->xview, 360);
    EXPECT_EQ(room->m_pViews[0]->yview, 2980);

    // load_room holds the loader, the music player and the controls, in this order.
    const RoomDefinition* load = Room_Get(0)->GetDefinition();
    ASSERT_EQ(load->instanceCount, 3);
    const char* order[] = {"o_loader", "o_music_player", "o_ACS_control"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(load->instances[i].object, Object_Find(order[i]));
        EXPECT_EQ(load->instances[i].x, 16 * i);
        EXPECT_EQ(load->instances[i].y, 0);
    }
    const RoomDefinition* menu = Room_Get(1)->GetDefinition();
    ASSERT_GE(menu->instanceCount, 1);
    EXPECT_EQ(menu->instances[0].object, Object_Find("o_menu_control"));
}

// The box an o_wall_1 instance fills: its 16 x 16 cell centred on the origin, scaled.
struct Box {
    double x0, y0, x1, y1;
};
Box WallBox(const RoomInstance& r) {
    double w = 8 * std::fabs(r.xscale), h = 8 * std::fabs(r.yscale);
    return {r.x - w, r.y - h, r.x + w, r.y + h};
}

TEST_F(GameWorld, FloorsAndWallsLeaveTheFixedPlacesFree) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    int wall = Object_Find("o_wall_1");
    std::vector<Box> walls;
    for (int i = 0; i < def->instanceCount; ++i)
        if (def->instances[i].object == wall && InstanceCode(def->instances[i]) < 0)
            walls.push_back(WallBox(def->instances[i]));
    ASSERT_FALSE(walls.empty());
    // The player stands on a floor: a wall's top at y 3096 under x 680.
    bool floor = false;
    for (const Box& b : walls) floor = floor || (b.y0 == 3096 && b.x0 <= 675 && b.x1 >= 685);
    EXPECT_TRUE(floor);
    // No fixed place lies inside a wall (the landing wall under the coffin is one of them).
    for (const auto& s : kStated) {
        if (std::strcmp(s.object, "o_wall_1") == 0) continue;
        for (const Box& b : walls)
            EXPECT_FALSE(s.x > b.x0 && s.x < b.x1 && s.y > b.y0 && s.y < b.y1)
                << s.object << " at (" << s.x << ", " << s.y << ") is inside a wall";
    }
    // A tile row matches the floor the player starts on.
    int tiles = 0;
    for (int i = 0; i < def->tileCount; ++i) {
        const RoomTile& t = def->tiles[i];
        if (t.y == 3096 && t.x >= 592 && t.x < 736) ++tiles;
    }
    EXPECT_EQ(tiles, 9);
}

// The walls of room_game: every stored instance of o_wall or a descendant, as its 16 x 16 cell scaled.
std::vector<Box> Walls(const RoomDefinition* def) {
    std::vector<Box> walls;
    for (int i = 0; i < def->instanceCount; ++i) {
        int object = def->instances[i].object;
        CObject* o = Object_Lookup(object);
        if (o && (object == o_wall || o->HasAncestor(o_wall))) walls.push_back(WallBox(def->instances[i]));
    }
    return walls;
}

// Whether a ray from (x, y) in a direction of 0, 90, 180 or 270 degrees (90 up) meets a wall
// inside the room.
bool RayMeetsWall(const std::vector<Box>& walls, double x, double y, int direction) {
    for (const Box& b : walls) {
        switch (direction) {
            case 0:
                if (y > b.y0 && y < b.y1 && b.x1 > x) return true;
                break;
            case 180:
                if (y > b.y0 && y < b.y1 && b.x0 < x) return true;
                break;
            case 90:
                if (x > b.x0 && x < b.x1 && b.y0 < y) return true;
                break;
            case 270:
                if (x > b.x0 && x < b.x1 && b.y1 > y) return true;
                break;
        }
    }
    return false;
}

TEST_F(GameWorld, ProbesMeetWallsWhereTheLogicNeedsThem) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    std::vector<Box> walls = Walls(def);
    std::vector<const RoomInstance*> sideLamps, buttons;
    int lamps = 0, spiders = 0, cannons = 0;
    for (int i = 0; i < def->instanceCount; ++i) {
        const RoomInstance& r = def->instances[i];
        int facing = (static_cast<int>(std::lround(r.angle)) % 360 + 360) % 360;
        if (r.object == o_lamp_switch || r.object == o_lamp_side || r.object == o_lamp_permanent) {
            // A lamp's beam ends on a wall in its facing.
            ++lamps;
            EXPECT_TRUE(RayMeetsWall(walls, r.x, r.y, facing)) << "lamp at (" << r.x << ", " << r.y << ")";
            if (r.object == o_lamp_side) sideLamps.push_back(&r);
        }
        if (r.object == o_big_lamp) {
            // A big lamp's beam falls straight down to a floor.
            ++lamps;
            EXPECT_TRUE(RayMeetsWall(walls, r.x, r.y, 270)) << "big lamp at (" << r.x << ", " << r.y << ")";
        }
        if (r.object == o_light_button_1) buttons.push_back(&r);
        if (r.object == o_silkspider || r.object == o_gasspider) {
            // A spider's row probes to both sides.
            ++spiders;
            EXPECT_TRUE(RayMeetsWall(walls, r.x, r.y, 0) && RayMeetsWall(walls, r.x, r.y, 180))
                << "spider at (" << r.x << ", " << r.y << ")";
        }
        if (r.object == o_canon_right || r.object == o_canon_left) {
            // Arrows fly until they meet a wall.
            ++cannons;
            EXPECT_TRUE(RayMeetsWall(walls, r.x, r.y, r.object == o_canon_right ? 0 : 180))
                << "cannon at (" << r.x << ", " << r.y << ")";
        }
    }
    // Each light button lies 23 to 122 pixels from a side lamp.
    for (const RoomInstance* b : buttons) {
        bool near = false;
        for (const RoomInstance* l : sideLamps) {
            double d = std::hypot(b->x - l->x, b->y - l->y);
            near = near || (d >= 23 && d <= 122);
        }
        EXPECT_TRUE(near) << "light button at (" << b->x << ", " << b->y << ")";
    }
    // The coffin's column is open from its start down to the landing wall under it.
    for (const Box& b : walls)
        EXPECT_FALSE(b.x0 < 552 && b.x1 > 536 && b.y1 > 3872 && b.y0 < 5720) << "a wall in the coffin's column";
    EXPECT_TRUE(RayMeetsWall(walls, 544, 5700, 270));
    std::printf("[ layout   ] probes checked: %d lamps, %zu light buttons, %d spiders, %d cannons\n", lamps,
                buttons.size(), spiders, cannons);
}

// A skeleton patrol's beat ends on both sides within 400 pixels, at a wall or a turn marker: along
// its start row for one that walks across, along its start column for one that walks up and down.
TEST_F(GameWorld, PatrolsTurnAtAWallOrAMarkerOnBothSides) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    std::vector<Box> stops = Walls(def);
    for (int i = 0; i < def->instanceCount; ++i)
        if (def->instances[i].object == o_marker) stops.push_back(WallBox(def->instances[i]));
    auto ends = [&](double x, double y, int direction) {
        const double dx = direction == 0 ? 400 : (direction == 180 ? -400 : 0);
        const double dy = direction == 270 ? 400 : (direction == 90 ? -400 : 0);
        for (const Box& b : stops) {
            // A point on the seam of two wall pieces lies in the right or lower one, as a
            // point test in the runner finds it.
            const bool across = dx != 0 ? (y >= b.y0 && y < b.y1) : (x >= b.x0 && x < b.x1);
            const double near = dx != 0 ? (dx > 0 ? b.x0 - x : x - b.x1) : (dy > 0 ? b.y0 - y : y - b.y1);
            if (across && near >= -8 && near <= 400) return true;
        }
        return false;
    };
    int patrols = 0;
    for (int i = 0; i < def->instanceCount; ++i) {
        const RoomInstance& r = def->instances[i];
        if (r.object != o_RRR_sceleton_h && r.object != o_RRR_sceleton_v) continue;
        ++patrols;
        const bool across = r.object == o_RRR_sceleton_h;
        EXPECT_TRUE(ends(r.x, r.y, across ? 0 : 90) && ends(r.x, r.y, across ? 180 : 270))
            << "patrol at (" << r.x << ", " << r.y << ")";
    }
    EXPECT_EQ(patrols, 12);
}

// The stored instances of an object (exactly that object), as pointers into the room's table.
std::vector<const RoomInstance*> Placed(const RoomDefinition* def, int object) {
    std::vector<const RoomInstance*> out;
    for (int i = 0; i < def->instanceCount; ++i)
        if (def->instances[i].object == object) out.push_back(&def->instances[i]);
    return out;
}

std::string Where(const char* object, const RoomInstance& r) {
    return std::string(object) + " at (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ")";
}

TEST_F(GameWorld, TheCoffinHasItsHandleBelowAndAWallUnderIt) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    const std::vector<Box> walls = Walls(def);
    const auto coffins = Placed(def, Object_Find("o_transport_coffin"));
    ASSERT_FALSE(coffins.empty());
    const auto handles = Placed(def, o_undergrave_handle);
    int plainWall = Object_Find("o_wall_1");
    for (const RoomInstance* c : coffins) {
        // The handle the coffin reads stands in its column, below it.
        bool handle = false;
        for (const RoomInstance* h : handles) handle = handle || (std::fabs(h->x - c->x) < 8 && h->y > c->y);
        EXPECT_TRUE(handle) << Where("o_transport_coffin", *c) << " has no o_undergrave_handle below it";
        // Its landing: a plain wall under its column, below the handle.
        bool landing = false;
        for (const RoomInstance* w : Placed(def, plainWall)) {
            const Box b = WallBox(*w);
            landing = landing || (b.x0 < c->x && b.x1 > c->x && b.y0 > c->y);
        }
        EXPECT_TRUE(landing) << Where("o_transport_coffin", *c) << " has no o_wall_1 beneath it";
        EXPECT_TRUE(RayMeetsWall(walls, c->x, c->y, 270)) << Where("o_transport_coffin", *c);
    }
}

// A plain jump (before any ability: vspeed -2, 2 more on every second of its first 6 held steps,
// gravity 0.5, 4 pixels a step) keeps the player's 18-pixel body above a row of floor spikes
// (tops 8 pixels above the floor) for 21 steps, 84 pixels of its run: a row on the surface's
// floor (the mirror line, which a player before the castle's boss cannot leave) is crossed only
// when it and the 10-pixel body fit in that, at most 74 pixels.
TEST_F(GameWorld, TheSurfacesSpikeRowsAreJumpedByAPlainJump) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    std::set<int> cells;
    for (const RoomInstance* spike : Placed(def, Object_Find("o_spikes_bottom")))
        if (spike->y == 3088 && spike->x < 4576) cells.insert(spike->x);
    ASSERT_FALSE(cells.empty());
    for (auto it = cells.begin(); it != cells.end();) {
        const int first = *it;
        int last = first;
        while (++it != cells.end() && *it == last + 16) last = *it;
        EXPECT_LE(last - first + 16, 74) << "the spike row from x " << first - 8 << " to " << last + 8
                                         << " on the surface's floor is longer than a jump clears";
    }
}

TEST_F(GameWorld, LightButtonsStandApart) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    const auto buttons = Placed(def, o_light_button_1);
    // A button lights the nearest side lamp; one nearer than 237 pixels to another would share it.
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_GE(std::hypot(buttons[i]->x - buttons[j]->x, buttons[i]->y - buttons[j]->y), 237)
                << Where("o_light_button_1", *buttons[i]) << " and " << Where("o_light_button_1", *buttons[j]);
    // Each side lamp has its button: one whose nearest side lamp it is, 23 to 122 pixels away.
    const auto lamps = Placed(def, Object_Find("o_lamp_side"));
    ASSERT_FALSE(lamps.empty());
    for (const RoomInstance* lamp : lamps) {
        int own = 0;
        for (const RoomInstance* button : buttons) {
            const RoomInstance* nearest = nullptr;
            double best = 0;
            for (const RoomInstance* other : lamps) {
                const double d = std::hypot(other->x - button->x, other->y - button->y);
                if (!nearest || d < best) nearest = other, best = d;
            }
            if (nearest != lamp) continue;
            ++own;
            EXPECT_GE(best, 23) << Where("o_light_button_1", *button);
            EXPECT_LE(best, 122) << Where("o_light_button_1", *button);
        }
        EXPECT_EQ(own, 1) << Where("o_lamp_side", *lamp) << " is worked by " << own << " buttons";
    }
}

TEST_F(GameWorld, EveryPortalsDestinationIsPlaced) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    // The pad whose creation code names the underworld's portal point, and the point on a pad in the
    // underworld with a floor under it.
    const auto points = Placed(def, o_underworld_portal_point);
    ASSERT_EQ(points.size(), 1u) << "o_underworld_portal_point";
    bool coded = false;
    for (const RoomInstance* pad : Placed(def, Object_Find("o_teleporter")))
        coded = coded || InstanceCode(*pad) == 1297;
    EXPECT_TRUE(coded) << "no o_teleporter carries the creation code naming its destination";
    bool onPad = false;
    for (const RoomInstance* pad : Placed(def, Object_Find("o_teleporter")))
        onPad = onPad || (pad->x == points[0]->x && pad->y == points[0]->y);
    EXPECT_TRUE(onPad) << Where("o_underworld_portal_point", *points[0]) << " is on no pad";
    EXPECT_TRUE(RayMeetsWall(Walls(def), points[0]->x, points[0]->y, 270))
        << Where("o_underworld_portal_point", *points[0]) << " has no floor under it";
    // The watcher's portal leads to RRR's entrance; the escape marker is where the exit arrives.
    for (const char* one : {"o_RRR_entrance", "o_nowhere_escape", "o_dark_angel"})
        EXPECT_EQ(Placed(def, Object_Find(one)).size(), 1u) << one;
}

// The map travels to a station by its key: each key is held by one placed station, and every
// placed station holds one.
TEST_F(GameWorld, OneLinkStationPerKey) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    std::map<std::string, const RoomInstance*> holder;
    for (const RoomInstance* station : Placed(def, Object_Find("o_link_station"))) {
        const char* key = nullptr;
        for (const PinnedName& k : kStationKeys)
            if (k.index == InstanceCode(*station)) key = k.name;
        if (!key) {
            ADD_FAILURE() << Where("o_link_station", *station) << " has no key";
            continue;
        }
        auto [it, fresh] = holder.emplace(key, station);
        EXPECT_TRUE(fresh) << Where("o_link_station", *station) << " holds the key " << key << ", as does "
                           << Where("o_link_station", *it->second);
    }
    EXPECT_EQ(holder.size(), std::size(kStationKeys)) << "every key has its station";
}

TEST_F(GameWorld, EveryJellyWallHasItsTileAtDepthMinus50) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    const auto jelly = Placed(def, Object_Find("o_wall_medusa"));
    ASSERT_FALSE(jelly.empty());
    for (const RoomInstance* w : jelly) {
        // The wall's breaking looks the tile up at its own position on that layer.
        bool tile = false;
        for (int i = 0; i < def->tileCount && !tile; ++i) {
            const RoomTile& t = def->tiles[i];
            tile = t.depth == -50 && w->x >= t.x && w->x < t.x + t.width && w->y >= t.y && w->y < t.y + t.height;
        }
        EXPECT_TRUE(tile) << Where("o_wall_medusa", *w) << " has no tile at depth -50 under it";
    }
}

TEST_F(GameWorld, PlacedCountsBesideTheGamesCounts) {
    const RoomDefinition* def = RoomGame();
    ASSERT_NE(def, nullptr);
    std::map<int, int> placed;
    for (int i = 0; i < def->instanceCount; ++i) ++placed[def->instances[i].object];
    int asked = 0, have = 0;
    std::printf("[ layout   ] %-32s %8s %8s\n", "object", "placed", "asked");
    for (const auto& c : kStatedCounts) {
        int n = placed[Object_Find(c.object)];
        asked += c.count;
        have += n < c.count ? n : c.count;
        std::printf("[ layout   ] %-32s %8d %8d\n", c.object, n, c.count);
        // One-of-a-kind instances are fixed by the game: those are all placed.
        if (c.count == 1) {
            EXPECT_EQ(n, 1) << c.object;
        }
    }
    std::printf("[ layout   ] room_game: %d instances, %d tiles; %d of the %d counted instances placed\n",
                def->instanceCount, def->tileCount, have, asked);
    // Each family up to the game's count wherever its areas hold it: 90% of them in all.
    EXPECT_GE(have * 10, asked * 9) << have << " of " << asked << " counted instances placed";
}

}  // namespace

#endif  // GAME_DATA_FILE
