// The inventory screen: the objective chosen from the quest flags (the last matching row wins),
// the item row from the ability globals and the ticket, the fade in and out, the selection, and
// the conditions that close it; the area line before any area is entered.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "GameCode/MenuFixture.h"

using namespace gametest;

namespace {

class InventoryTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        player_ = MakePlayer();
    }
    CInstance* Open() { return Make(o_inventory); }
    // Frames until the screen is fully shown.
    void Shown(CInstance* inv) { ASSERT_TRUE(FramesUntil([&] { return inv->m_imageAlpha >= 1.0f - 1e-6f; }, 10)); }
    CInstance* player_ = nullptr;
};

struct ObjectiveCase {
    std::vector<const char*> flags;
    double location, ticket;
    const char* objective;
};

}  // namespace

TEST_F(InventoryTest, TheObjectiveFollowsTheQuestFlags) {
    const ObjectiveCase cases[] = {
        {{}, -1, 0, "Find a way to become vampire."},
        {{"vampire_defeat"}, 0, 0, "Dive beneath the Surface."},
        {{"vampire_defeat"}, 3, 0, "Find Reflection somethere."},
        {{"vampire_defeat", "immortal_got"}, 0, 0, "Activate Core at the other side of Underworld."},
        {{"seller_talk"}, 2, 0, "Buy ticket for the train."},
        {{"seller_talk"}, 2, 1, "Ride the train."},
        {{"seller_talk"}, 2, 2, "Ride the train."},
        {{"seller_talk", "ride_train"}, 2, 0, "Find Reflection somethere."},
        {{"refake_defeat"}, 6, 0, "Open the gateman to the RRR dimension."},
        {{"refake_defeat"}, 5, 0, "Return to the Autumn."},
        {{"rrr_portal"}, 7, 0, "Follow green guy. Maybe he knows..."},
        {{"rrr_portal"}, 6, 0, "Enter the RRR dimension."},
        // The table's order decides, not the order the flags were set in.
        {{"RRR_powerup", "vampire_defeat"}, 0, 0, "Reach the Heaven."},
        {{"medusa_defeat", "vix_jelly"}, 0, 0, "Resotre power at the RRR-base."},
    };
    for (const ObjectiveCase& c : cases) {
        game::Call(player_, player_, FUNC_ds_list_clear, {game::Val(*Code_GlobalSlot(GLOBAL_QUEST))});
        for (const char* f : c.flags) QuestFlag(f);
        SetGlobal(GLOBAL_CURRENT_LOCATION, c.location);
        SetGlobal(GLOBAL_HAVE_TICKET, c.ticket);
        CInstance* inv = Open();
        EXPECT_EQ(VarText(inv, "objective"), c.objective) << (c.flags.empty() ? "no flag" : c.flags[0]);
        Command_InstanceDestroy(inv);
    }
}

TEST_F(InventoryTest, TheItemsComeFromTheAbilitiesAndTheTicket) {
    struct Case {
        std::vector<int> abilities;
        double ticket;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {{}, 0, {}},
        {{GLOBAL_IS_REFLEXOR, GLOBAL_IS_VAMPIRE}, 0, {"VAMPIRE", "RED REFLECTION"}},
        {{GLOBAL_IS_VAMPIRE, GLOBAL_IS_IMMORTAL, GLOBAL_IS_REFLECTOR, GLOBAL_IS_REFLEXOR, GLOBAL_IS_SUPERJUMP},
         1,
         {"VAMPIRE", "PARTIAL IMMORTAL", "BLUE REFLECTION", "RED REFLECTION", "ELECTROJUMP", "TRAIN TICKET"}},
        {{GLOBAL_IS_SUPERJUMP}, 2, {"ELECTROJUMP", "TRAIN PASS"}},
        {{}, 3, {}},
    };
    for (const Case& c : cases) {
        for (int flag : {GLOBAL_IS_VAMPIRE, GLOBAL_IS_IMMORTAL, GLOBAL_IS_REFLECTOR, GLOBAL_IS_REFLEXOR,
                         GLOBAL_IS_SUPERJUMP})
            SetGlobal(flag, 0);
        for (int flag : c.abilities) SetGlobal(flag, 1);
        SetGlobal(GLOBAL_HAVE_TICKET, c.ticket);
        CInstance* inv = Open();
        std::vector<std::string> titles;
        for (int i = 0; i < VarReal(inv, "count"); ++i) titles.push_back(VarText(inv, "title", i));
        EXPECT_EQ(titles, c.titles) << "ticket " << c.ticket;
        Command_InstanceDestroy(inv);
    }
    SetGlobal(GLOBAL_IS_VAMPIRE, 1);
    SetGlobal(GLOBAL_HAVE_TICKET, 2);
    CInstance* inv = Open();
    EXPECT_DOUBLE_EQ(VarReal(inv, "menus", 0), spr_vampire_ability);
    EXPECT_DOUBLE_EQ(VarReal(inv, "colour", 0), 0xC0C0C0);
    EXPECT_DOUBLE_EQ(VarReal(inv, "menus", 1), spr_pass);
    EXPECT_EQ(VarText(inv, "text", 1), "Allows to ride the train forever.");
}

// The five ability icons are animated: over 25 steps (the frame index grows by 0.2 a step, five
// frames or more) each icon shows at least five frames of its sprite, each from its own place on
// the texture page.
TEST_F(InventoryTest, TheFiveAbilityIconsAreAnimated) {
    for (int flag :
         {GLOBAL_IS_VAMPIRE, GLOBAL_IS_IMMORTAL, GLOBAL_IS_REFLECTOR, GLOBAL_IS_REFLEXOR, GLOBAL_IS_SUPERJUMP})
        SetGlobal(flag, 1);
    SetGlobal(GLOBAL_HAVE_TICKET, 0);
    CInstance* inv = Open();
    Shown(inv);
    // The top left texture coordinates of each 24 x 24 picture drawn (the icons, left to right).
    auto icons = [] {
        std::vector<std::pair<float, float>> out;
        for (const auto& d : Device()->draws) {
            if (d.type != PR_TRIANGLELIST || d.stride != sizeof(VertexTexColour)) continue;
            const size_t n = d.bytes.size() / d.stride;
            for (size_t k = 0; k + 6 <= n; k += 6) {
                float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, u = 1e9f, v = 1e9f;
                for (size_t j = k; j < k + 6; ++j) {
                    VertexTexColour c;
                    std::memcpy(&c, d.bytes.data() + j * d.stride, sizeof c);
                    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
                    u = std::min(u, c.u), v = std::min(v, c.v);
                }
                if (x1 - x0 == 24 && y1 - y0 == 24) out.push_back({u, v});
            }
        }
        return out;
    };
    std::vector<std::set<std::pair<float, float>>> shown(5);
    for (int step = 0; step < 25; ++step) {
        ClearDraws();
        Frames(1);
        const auto drawn = icons();
        ASSERT_EQ(drawn.size(), 5u) << "step " << step;
        for (size_t i = 0; i < 5; ++i) shown[i].insert(drawn[i]);
    }
    const char* const names[] = {"spr_vampire_ability", "spr_immortal_ability", "spr_reflector_grab",
                                 "spr_reflexor_grab", "psr_superjump_grab"};
    for (size_t i = 0; i < 5; ++i) EXPECT_GE(shown[i].size(), 5u) << names[i];
}

TEST_F(InventoryTest, ItFadesInReadsKeysOnlyWhenShownAndFadesOut) {
    SetGlobal(GLOBAL_IS_VAMPIRE, 1);
    SetGlobal(GLOBAL_IS_IMMORTAL, 1);
    CInstance* inv = Open();
    const int32_t id = inv->m_id;
    Frames(4);
    EXPECT_LT(inv->m_imageAlpha, 1.0f);
    Press(32);  // "inventory" during the fade-in (and in the step it completes) is not read
    EXPECT_GE(inv->m_imageAlpha, 1.0f - 1e-6f) << "shown after 5 steps";
    EXPECT_DOUBLE_EQ(VarReal(inv, "act"), 0);
    Press(39);
    EXPECT_DOUBLE_EQ(VarReal(inv, "select"), 1);
    Press(39);
    EXPECT_DOUBLE_EQ(VarReal(inv, "select"), 1) << "the last item stays";
    Press(37);
    Press(37);
    EXPECT_DOUBLE_EQ(VarReal(inv, "select"), 0) << "the first item stays";
    Press(32);
    EXPECT_DOUBLE_EQ(VarReal(inv, "act"), 1);
    int steps = 1;  // the second frame of the press was the first fade step
    while (Alive(id) && steps < 20) {
        Frames(1);
        ++steps;
    }
    EXPECT_FALSE(Alive(id));
    EXPECT_LE(steps, 7) << "five fade steps, then destroyed";
}

TEST_F(InventoryTest, ItClosesWhenThePlayerDiesLosesControlOrIsGone) {
    struct Case {
        const char* what;
        void (*cause)(CInstance* player);
    };
    const Case cases[] = {
        {"control 0", [](CInstance* p) { SetVar(p, "control", 0); }},
        {"die 1", [](CInstance* p) { SetVar(p, "die", 1.7); }},
        {"o_kill", [](CInstance*) { Make(o_kill); }},
        {"no player", [](CInstance* p) { Command_InstanceDestroy(p); }},
    };
    for (const Case& c : cases) {
        CInstance* player = InstancesOf(o_player).empty() ? MakePlayer() : First(o_player);
        SetVar(player, "control", 1);
        SetVar(player, "die", 0);
        for (CInstance* k : InstancesOf(o_kill)) Command_InstanceDestroy(k);
        CInstance* inv = Open();
        Frames(2);  // still fading in: the conditions are tested then too
        EXPECT_DOUBLE_EQ(VarReal(inv, "act"), 0) << c.what;
        c.cause(player);
        Frames(1);
        EXPECT_DOUBLE_EQ(VarReal(inv, "act"), 1) << c.what;
        Command_InstanceDestroy(inv);
    }
}

TEST_F(InventoryTest, TheDrawingBeforeAnyAreaAndWithItems) {
    SetGlobal(GLOBAL_CURRENT_LOCATION, -1);
    SetGlobal(GLOBAL_IS_VAMPIRE, 1);
    SetGlobal(GLOBAL_HAVE_TICKET, 1);
    SetView(40, 20);
    CInstance* inv = Open();
    Shown(inv);
    ClearDraws();
    Frames(1);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    const auto quads = Quads();
    // The shade 5 pixels beyond the view, at 0.8.
    bool shade = false;
    for (const Quad& q : quads)
        shade = shade || (q.x0 == 35 && q.y0 == 15 && q.Rgb() == 0 && std::fabs(q.Alpha() - 0.8) < 1.5 / 255);
    EXPECT_TRUE(shade);
    // Two frames 30 pixels apart at the bottom, the selected one white, the other 0x404040.
    std::vector<Quad> frames;
    for (const Quad& q : quads)
        if (q.Width() == 32 && q.Height() == 32) frames.push_back(q);
    ASSERT_EQ(frames.size(), 2u);
    const double width = 4 * 1 + 26 * 2, left = 40 + 12 + 180 - width / 2;
    EXPECT_FLOAT_EQ((frames[0].x0 + frames[0].x1) / 2, left);
    EXPECT_FLOAT_EQ((frames[1].x0 + frames[1].x1) / 2, left + 30);
    EXPECT_FLOAT_EQ((frames[0].y0 + frames[0].y1) / 2, 20 + 180 - 32);
    EXPECT_EQ(frames[0].Rgb(), 0xFFFFFFu);
    EXPECT_EQ(frames[1].Rgb(), 0x404040u);
}
