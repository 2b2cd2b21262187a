// The screen-face boss's rules without a room: the layout of each of the 15 attacks under given
// choices (as a picture of the 7 x 3 panel), the order of the draws, the creation order of the
// screens, the hit-point bar's cells, and over 10,000 seeds the invariants of the layouts and of
// the deals through a whole fight (no weak point on a screen, attack 3's two weak points in two
// columns, never one attack twice in a row, a band change dropping the old deal).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "../../game/SmileFaceRules.h"

using namespace game::smileface;

namespace {

// Gives the scripted values in turn (the first of the list once the script is used up) and
// keeps the lists it was offered.
struct Scripted {
    std::deque<int> values;
    std::vector<std::vector<int>> offered;
    int operator()(std::initializer_list<int> list) {
        offered.emplace_back(list);
        if (values.empty()) return *list.begin();
        const int v = values.front();
        values.pop_front();
        EXPECT_NE(std::find(list.begin(), list.end(), v), list.end()) << v << " is not among the choices";
        return v;
    }
};

// The panel as three rows of seven: W a weak point, # a screen, . open.
std::string Picture(const Layout& l) {
    std::string rows[3] = {".......", ".......", "......."};
    for (const Cell& s : l.screens) rows[s.r + 1][s.c + 3] = '#';
    for (const Cell& w : l.weak) rows[w.r + 1][w.c + 3] = 'W';
    return rows[0] + "/" + rows[1] + "/" + rows[2];
}

struct LayoutCase {
    int attack;
    std::vector<int> choices;
    const char* picture;
};

const LayoutCase kLayouts[] = {
    {0, {0, 1}, "#.#.#.#/#.#.#.#/#.#W#.#"},
    {0, {-2, -1}, "#W#.#.#/#.#.#.#/#.#.#.#"},
    {1, {-3}, "#######/#######/W#.#.#."},
    {1, {3}, "#######/#######/.#.#.#W"},
    {2, {2}, ".....W./#######/......."},
    {3, {-2, -1, 3, 1}, "......W/.#####./.W....."},
    {3, {2, 1, -3, -1}, ".....W./.#####./W......"},
    {4, {-2}, "###.###/#W....#/###.###"},
    {5, {3}, "#######/......W/###.###"},
    {6, {0}, "###W###/###.###/#######"},
    {7, {0, -1}, "###.###/##W..##/#######"},
    {7, {-2, 1}, "#.#####/..W####/#######"},
    {8, {2}, "#####W#/#######/#####.#"},
    {9, {}, ".#####./...W.../.#####."},
    {10, {-3}, "#######/W....../#######"},
    {11, {1, 1}, "#######/#######/####W##"},
    {11, {-3, -1}, "W######/#######/#######"},
    {12, {0, 0, 5, 0, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3}, "#######/.##W##./#.#####"},
    {13, {-1, 0}, "#.#W#.#/.#.#.#./#.#.#.#"},
    {13, {0, -3}, "#.#.#.#/W#.#.#./#.#.#.#"},
    {14, {-1}, "#######/##W####/#######"},
};

class SmileFaceLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(SmileFaceLayouts, BuildsThePanelOfItsAttack) {
    const LayoutCase& c = GetParam();
    Scripted choose{std::deque<int>(c.choices.begin(), c.choices.end()), {}};
    const Layout l = Build(c.attack, choose);
    EXPECT_EQ(Picture(l), c.picture);
    EXPECT_TRUE(choose.values.empty()) << "not every scripted choice was drawn";
}

INSTANTIATE_TEST_SUITE_P(SmileFace, SmileFaceLayouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return "Attack" + std::to_string(info.param.attack) + "_" + std::to_string(info.index);
                         });

TEST(SmileFaceRules, DrawsItsChoicesInTheOrderTheAttackGivesThem) {
    Scripted three{{1, 1, 3, 0}, {}};
    Build(3, three);
    const std::vector<std::vector<int>> kThree = {{-2, -1, 0, 1, 2}, {-1, 1}, {-3, 3}, {-1, 0, 1}};
    EXPECT_EQ(three.offered, kThree);
    // Attack 13's column is drawn after its row, from the columns open in that row.
    Scripted top{{-1, 2}, {}}, middle{{0, 3}, {}};
    Build(13, top);
    Build(13, middle);
    EXPECT_EQ(top.offered.back(), (std::vector<int>{-2, 0, 2}));
    EXPECT_EQ(middle.offered.back(), (std::vector<int>{-3, -1, 1, 3}));
    // Attack 12 draws once per cell but its weak point's: 2 + 20 draws.
    Scripted twelve{{}, {}};
    Build(12, twelve);
    EXPECT_EQ(twelve.offered.size(), 22u);
    EXPECT_EQ(twelve.offered.back(), (std::vector<int>{0, 2, 3, 4, 5}));
    // Attack 9 draws nothing; a number outside 0 to 14 builds nothing.
    Scripted none{{}, {}};
    EXPECT_EQ(Picture(Build(9, none)), ".#####./...W.../.#####.");
    EXPECT_TRUE(none.offered.empty());
    for (int bad : {-1, 15, 99}) {
        const Layout l = Build(bad, none);
        EXPECT_TRUE(l.weak.empty() && l.screens.empty()) << bad;
    }
}

TEST(SmileFaceRules, MakesTheScreensColumnByColumnFromTheTopRow) {
    Scripted choose{{0, 0}, {}};
    const Layout zero = Build(0, choose);
    // Attack 0: row by row, each row's screens in the columns -3, 3, -1, 1.
    const std::vector<Cell> kZero = {{-3, -1}, {3, -1}, {-1, -1}, {1, -1}, {-3, 0}, {3, 0},
                                     {-1, 0},  {1, 0},  {-3, 1},  {3, 1},  {-1, 1}, {1, 1}};
    EXPECT_EQ(zero.screens, kZero);
    Scripted one{{-1}, {}};
    const Layout l = Build(1, one);
    ASSERT_GE(l.screens.size(), 3u);
    EXPECT_EQ(l.screens[0], (Cell{-3, -1}));
    EXPECT_EQ(l.screens[1], (Cell{-3, 0}));
    EXPECT_EQ(l.screens[2], (Cell{-2, -1}));
}

TEST(SmileFaceRules, TheHitPointBarShowsCellKFullWhileTheHitPointsAreAtLeastK) {
    for (int hp = 0; hp <= 14; ++hp) {
        std::string bar;
        for (int k = 0; k < kHpCells; ++k) bar += HpCell(k, hp) == 0 ? '#' : '.';
        EXPECT_EQ(bar, std::string(hp, '#') + std::string(14 - hp, '.')) << "hp " << hp;
    }
    EXPECT_EQ(HpCell(0, -1), 1) << "below 0 every cell is empty";
}

TEST(SmileFaceRules, BandsDealTheirSets) {
    struct Case {
        double hp;
        std::vector<int> set;
    };
    for (const Case& c :
         {Case{14, {0, 1, 2, 3, 4}}, Case{10, {0, 1, 2, 3, 4}}, Case{9, {5, 6, 7, 8, 9}}, Case{6, {5, 6, 7, 8, 9}},
          Case{5, {10, 12, 13}}, Case{3, {10, 12, 13}}, Case{2, {11, 12, 13, 14}}, Case{0, {11, 12, 13, 14}}}) {
        const auto set = BandSet(c.hp);
        EXPECT_EQ(std::vector<int>(set.begin(), set.end()), c.set) << "hp " << c.hp;
    }
}

// A plain list with the ds_list calls the rules use, shuffled by a seeded source.
struct TestList {
    std::vector<int> items;
    std::mt19937* rng;
    void Add(int a) { items.push_back(a); }
    int Find(double v) const {
        for (size_t k = 0; k < items.size(); ++k)
            if (items[k] == v) return static_cast<int>(k);
        return -1;
    }
    void Delete(int at) { items.erase(items.begin() + at); }
    void Shuffle() { std::shuffle(items.begin(), items.end(), *rng); }
    void Clear() { items.clear(); }
    bool Empty() const { return items.empty(); }
    int First() const { return items.empty() ? -1 : items.front(); }
};

struct SeededChoice {
    std::mt19937* rng;
    int operator()(std::initializer_list<int> list) const {
        std::uniform_int_distribution<size_t> pick(0, list.size() - 1);
        return *(list.begin() + pick(*rng));
    }
};

int Band(double hp) { return hp >= 10 ? 0 : hp >= 6 ? 1 : hp >= 3 ? 2 : 3; }

// Every attack's layout, and a whole fight's deals, for 10,000 seeds. Faults are counted in the
// loop and reported with the first seed that shows them (the loop stays quick under the
// sanitizers).
TEST(SmileFaceRules, LayoutsAndDealsKeepTheirInvariantsOverTenThousandSeeds) {
    struct Fault {
        int count = 0;
        uint32_t seed = 0;
        void operator()(bool bad, uint32_t s) {
            if (bad && count++ == 0) seed = s;
        }
    };
    Fault outside, twoScreens, weakCount, weakOnScreen, sameColumn, repeated, notOfBand, firstAttack, bandJump,
        lastBand;
    for (uint32_t seed = 0; seed < 10000; ++seed) {
        std::mt19937 rng(seed);
        SeededChoice choose{&rng};
        for (int attack = 0; attack < kAttacks; ++attack) {
            const Layout l = Build(attack, choose);
            bool screen[kColumns][kRows] = {};
            for (const Cell& s : l.screens) {
                const bool in = s.c >= -3 && s.c <= 3 && s.r >= -1 && s.r <= 1;
                outside(!in, seed);
                if (!in) continue;
                twoScreens(screen[s.c + 3][s.r + 1], seed);
                screen[s.c + 3][s.r + 1] = true;
            }
            weakCount(l.weak.size() != (attack == 3 ? 2u : 1u), seed);
            for (const Cell& w : l.weak) {
                const bool in = w.c >= -3 && w.c <= 3 && w.r >= -1 && w.r <= 1;
                outside(!in, seed);
                weakOnScreen(in && screen[w.c + 3][w.r + 1], seed);
            }
            if (attack == 3 && l.weak.size() == 2) sameColumn(l.weak[0].c == l.weak[1].c, seed);
        }

        // A fight: each round costs the boss as many hit points as its attack has weak points
        // or fewer, at random.
        TestList list{{}, &rng};
        double hp = 14, phase = 0, last = -1;
        int previous = -1, rounds = 0;
        while (hp > 0 && rounds < 200) {
            const double before = phase;
            const int attack = Next(list, hp, phase, last, [&] { Deal(list, hp, last); });
            const auto set = BandSet(hp);
            repeated(attack == previous, seed);
            bandJump(phase - before > 1, seed);
            firstAttack(rounds == 0 && (attack < 0 || attack > 4), seed);
            // Once the band has caught up with the hit points every attack is of its set: the
            // old deal was dropped at the change.
            notOfBand(phase == Band(hp) && std::find(set.begin(), set.end(), attack) == set.end(), seed);
            hp -= std::uniform_int_distribution<int>(0, attack == 3 ? 2 : 1)(rng);
            if (hp < 0) hp = 0;
            previous = attack;
            ++rounds;
        }
        lastBand(phase != 3, seed);
    }
    const std::pair<const char*, Fault*> kFaults[] = {{"a cell outside the panel", &outside},
                                                      {"two screens in one cell", &twoScreens},
                                                      {"a wrong number of weak points", &weakCount},
                                                      {"a weak point on a screen", &weakOnScreen},
                                                      {"attack 3's weak points in one column", &sameColumn},
                                                      {"an attack twice in a row", &repeated},
                                                      {"an attack of another band", &notOfBand},
                                                      {"a first attack past 4", &firstAttack},
                                                      {"two bands in one pick", &bandJump},
                                                      {"a fight ending before the last band", &lastBand}};
    for (const auto& [what, fault] : kFaults) EXPECT_EQ(fault->count, 0) << what << ", first at seed " << fault->seed;
}

TEST(SmileFaceRules, ABandChangeDropsTheRestOfTheOldDeal) {
    std::mt19937 rng(7);
    TestList list{{}, &rng};
    double phase = 0, last = -1;
    int deals = 0;
    auto deal = [&](double hp) { return [&, hp] { ++deals, Deal(list, hp, last); }; };
    const int first = Next(list, 10, phase, last, deal(10));
    EXPECT_EQ(list.items.size(), 4u) << "four of band 0 left";
    EXPECT_LE(first, 4);
    const int next = Next(list, 9, phase, last, deal(9));
    EXPECT_EQ(phase, 1);
    EXPECT_GE(next, 5);
    EXPECT_LE(next, 9);
    EXPECT_EQ(list.items.size(), 4u) << "a fresh deal of band 1 less the one taken";
    EXPECT_EQ(deals, 2);
    // Band 2's first deal is whole; each later one holds one attack less.
    list.Clear();
    phase = 2;
    last = 9;
    Next(list, 5, phase, last, deal(5));
    EXPECT_EQ(list.items.size(), 2u);
    Next(list, 5, phase, last, deal(5));
    Next(list, 5, phase, last, deal(5));
    EXPECT_TRUE(list.Empty());
    Next(list, 5, phase, last, deal(5));
    EXPECT_EQ(list.items.size(), 1u) << "the second deal of band 2 holds two attacks";
    // Band 3 shares 12 and 13 with band 2: the attack just played is dropped from its deal.
    list.Clear();
    last = 12;
    Next(list, 2, phase, last, deal(2));
    EXPECT_EQ(phase, 3);
    EXPECT_NE(last, 12);
    EXPECT_EQ(list.items.size(), 2u) << "11, 13 and 14, less the one taken";
}

}  // namespace
