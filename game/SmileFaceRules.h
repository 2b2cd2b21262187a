// The screen-face boss's rules that need no room: which attacks a hit-point band deals, how the
// next attack is taken off the deal, and the layout of each of the 15 attacks on the 7 x 3 panel.
// The boss runs them over its ds_list and the runner's choose; tests run them over a plain list
// and a seeded source.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <span>
#include <vector>

namespace game::smileface {

inline constexpr int kAttacks = 15;
inline constexpr int kColumns = 7, kRows = 3;  // columns -3 to 3, rows -1 (top) to 1
inline constexpr double kCell = 32;            // pixels per cell

// A cell of the panel: column -3 to 3, row -1 to 1.
struct Cell {
    int c, r;
    bool operator==(const Cell&) const = default;
};

// An attack's cells, in the order they are made: its weak points first, then its screens.
struct Layout {
    std::vector<Cell> weak;
    std::vector<Cell> screens;
};

// The hit-point bar: 14 cells from left to right; cell k (from 0) shows frame 0 (full) while the
// hit points are at least k + 1, else frame 1 (empty).
inline constexpr int kHpCells = 14;
inline int HpCell(int k, double hp) { return k + 1 <= hp ? 0 : 1; }

// The attacks each band deals.
inline constexpr int kBand0[] = {0, 1, 2, 3, 4};
inline constexpr int kBand1[] = {5, 6, 7, 8, 9};
inline constexpr int kBand2[] = {10, 12, 13};
inline constexpr int kBand3[] = {11, 12, 13, 14};

// The set of the band `hp` falls in.
inline std::span<const int> BandSet(double hp) {
    if (hp >= 10) return kBand0;
    if (hp >= 6) return kBand1;
    if (hp >= 3) return kBand2;
    return kBand3;
}

// Appends the band's set, drops the attack played last and shuffles (the boss's user event 1).
// `List` offers Add, Find (an index or -1), Delete, Shuffle.
template <typename List>
void Deal(List& list, double hp, double last) {
    for (int a : BandSet(hp)) list.Add(a);
    const int at = list.Find(last);
    if (at >= 0) list.Delete(at);
    list.Shuffle();
}

// Advances the band at most one step (clearing what is left of the old deal), deals when the
// list is empty, and takes the next attack off it (the boss's user event 0 up to the build).
// `deal` is called for the deal, so that the boss can run its own user event. `List` adds
// Clear, Empty and First.
template <typename List, typename DealFn>
int Next(List& list, double hp, double& phase, double& last, DealFn deal) {
    const bool advance = (hp < 10 && phase == 0) || (hp < 6 && phase == 1) || (hp < 3 && phase == 2);
    if (advance) {
        phase += 1;
        list.Clear();
    }
    if (list.Empty()) deal();
    const int attack = list.First();
    list.Delete(0);
    last = attack;
    return attack;
}

// The layout of `attack`; `choose(values)` gives one of the values with equal chances, drawn in
// the order the attack draws them (its weak points' places first, then attack 12's cells one by
// one in the order they are made). A number outside 0 to 14 gives no cells.
template <typename Choose>
Layout Build(int attack, Choose&& choose) {
    Layout out;
    auto screen = [&out](int c, int r) { out.screens.push_back({c, r}); };
    // Every cell of the columns from `first` to `last`, column by column, top row first.
    auto columns = [&](int first, int last, auto keep) {
        for (int i = first; i <= last; ++i)
            for (int r = -1; r <= 1; ++r)
                if (keep(i, r)) screen(i, r);
    };
    auto all = [&](auto keep) { columns(-3, 3, keep); };
    switch (attack) {
        case 0: {
            const int c = choose({-2, 0, 2});
            const int r = choose({-1, 0, 1});
            out.weak.push_back({c, r});
            for (int i = -1; i <= 1; ++i)
                for (int col : {-3, 3, -1, 1}) screen(col, i);
            break;
        }
        case 1: {
            const int c = choose({-3, -1, 1, 3});
            out.weak.push_back({c, 1});
            all([](int i, int r) { return r < 1 || i == -2 || i == 0 || i == 2; });
            break;
        }
        case 2: {
            out.weak.push_back({choose({-3, -2, -1, 0, 1, 2, 3}), -1});
            all([](int, int r) { return r == 0; });
            break;
        }
        case 3: {
            const int c = choose({-2, -1, 0, 1, 2});
            const int r = choose({-1, 1});
            const int d = choose({-3, 3});
            const int e = choose({-1, 0, 1});
            out.weak.push_back({c, -r});
            out.weak.push_back({d, -e});
            columns(-2, 2, [](int, int row) { return row == 0; });
            break;
        }
        case 4: {
            out.weak.push_back({choose({-2, 2}), 0});
            all([](int i, int r) { return r != 0 ? i != 0 : std::abs(i) == kColumns / 2; });
            break;
        }
        case 5: {
            out.weak.push_back({choose({-3, -2, 2, 3}), 0});
            all([](int i, int r) { return r == -1 || (r == 1 && i != 0); });
            break;
        }
        case 6: {
            const int c = choose({-3, -2, -1, 0, 1, 2, 3});
            out.weak.push_back({c, -1});
            all([c](int i, int r) { return r == 1 || i != c; });
            break;
        }
        case 7: {
            const int c = choose({-2, -1, 0, 1, 2});
            const int d = choose({-1, 1});
            out.weak.push_back({c + d, 0});
            all([c](int i, int r) {
                if (r == -1) return i != c;
                if (r == 0) return i < c - 1 || i > c + 1;
                return true;
            });
            break;
        }
        case 8: {
            const int c = choose({-2, 0, 2});
            out.weak.push_back({c, -1});
            all([c](int i, int r) { return r == 0 || i != c; });
            break;
        }
        case 9: {
            out.weak.push_back({0, 0});
            all([](int i, int r) { return r != 0 && i >= -2 && i <= 2; });
            break;
        }
        case 10: {
            out.weak.push_back({choose({-3, -2, -1, 0, 1, 2, 3}), 0});
            all([](int, int r) { return r != 0; });
            break;
        }
        case 11: {
            const int c = choose({-3, -2, -1, 0, 1, 2, 3});
            const int r = choose({-1, 1});
            out.weak.push_back({c, r});
            all([c, r](int i, int row) { return i != c || row != r; });
            break;
        }
        case 12: {
            const int c = choose({-3, -2, -1, 0, 1, 2, 3});
            const int r = choose({-1, 0, 1});
            out.weak.push_back({c, r});
            all([&](int i, int row) { return (i != c || row != r) && choose({0, 2, 3, 4, 5}) != 0; });
            break;
        }
        case 13: {
            const int r = choose({-1, 0});
            const int c = r == -1 ? choose({-2, 0, 2}) : choose({-3, -1, 1, 3});
            out.weak.push_back({c, r});
            all([](int i, int row) {
                const bool odd = i % 2 != 0;
                return row == 0 ? !odd : odd;
            });
            break;
        }
        case 14: {
            const int c = choose({-3, -2, -1, 0, 1, 2, 3});
            out.weak.push_back({c, 0});
            all([c](int i, int r) { return i != c || r != 0; });
            break;
        }
        default: break;
    }
    return out;
}

}  // namespace game::smileface
