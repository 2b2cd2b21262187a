// The order of ds_list_sort.
//
// The order is the one of an insertion sort over DS_CompareValues: each element
// moves left past every element that compares greater (ascending) or not greater
// (descending). DS_CompareValues is no strict weak order (reals within the
// precision tie without being transitive, other kinds never compare equal), so
// a library sort cannot stand in for it directly. What makes a fast path exact:
//
// - Reals (kind word 0) never pass non-reals ascending and always pass them
//   descending, and the reverse holds for non-reals; so the result is the sorted
//   reals followed by the sorted non-reals (ascending), or the non-reals followed
//   by the reals (descending), each sorted on its own as a subsequence.
// - Reals sorted by their single-precision value fall into clusters: between two
//   neighbours that compare strictly both ways every real of the lower side
//   compares below every real of the upper side (the difference only grows). An
//   insertion sort keeps clusters contiguous and in order, so each cluster is
//   sorted on its own; a cluster of one value is either kept or reversed.
// - Non-reals: see SortOthers.
// - Reals with NaNs whose other reals compare consistently: as non-reals, a
//   NaN comparing like an element of no order.
// What falls outside these cases (wide clusters of near-equal reals that are not
// one value) is sorted by the insertion sort itself, over that cluster only.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

namespace {

// Moves left while `moves` says so; `order` holds item indices.
void InsertionSortIndices(const Value* items, std::vector<int32_t>& order, bool ascending) {
    for (size_t i = 1; i < order.size(); ++i) {
        for (size_t j = i; j >= 1; --j) {
            int32_t c = DS_CompareValues(&items[order[j - 1]], &items[order[j]]);
            if (ascending ? c <= 0 : c > 0) break;
            std::swap(order[j - 1], order[j]);
        }
    }
}

bool SortRealsWithNaN(const Value* items, std::vector<int32_t>& order, bool ascending);

void SortReals(const Value* items, std::vector<int32_t>& order, bool ascending) {
    const size_t n = order.size();
    if (n < 2) return;
    std::vector<std::pair<float, int32_t>> keyed(n);
    for (size_t k = 0; k < n; ++k) {
        float f = static_cast<float>(items[order[k]].real);
        if (std::isnan(f)) {
            if (!SortRealsWithNaN(items, order, ascending)) InsertionSortIndices(items, order, ascending);
            return;
        }
        keyed[k] = {f, static_cast<int32_t>(k)};
    }
    std::sort(keyed.begin(), keyed.end());

    std::vector<int32_t> out;
    out.reserve(n);
    std::vector<std::vector<int32_t>> clusters;  // descending needs them in reverse
    std::vector<int32_t> cluster;
    auto flush = [&](size_t first, size_t last) {  // keyed[first .. last]
        cluster.clear();
        for (size_t k = first; k <= last; ++k) cluster.push_back(order[keyed[k].second]);
        if (cluster.size() > 1) {
            if (keyed[first].first == keyed[last].first) {
                // One value: every pair compares as an element with itself.
                const Value* v = &items[cluster[0]];
                int32_t c = DS_CompareValues(v, v);
                bool keep = ascending ? c <= 0 : c > 0;
                if (!keep) std::reverse(cluster.begin(), cluster.end());
            } else {
                std::sort(cluster.begin(), cluster.end());
                InsertionSortIndices(items, cluster, ascending);
            }
        }
        if (ascending) out.insert(out.end(), cluster.begin(), cluster.end());
        else clusters.push_back(cluster);
    };
    size_t start = 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        const Value* a = &items[order[keyed[k].second]];
        const Value* b = &items[order[keyed[k + 1].second]];
        bool apart = DS_CompareValues(a, b) < 0 && DS_CompareValues(b, a) > 0;
        if (apart) {
            flush(start, k);
            start = k + 1;
        }
    }
    flush(start, n - 1);
    if (!ascending)
        for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
    order.swap(out);
}

// Non-reals: non-null strings (S) compare in byte order; pointers (P) equal to
// each other compare 0; everything else (O: null strings, integers, undefined,
// arrays, marked values) compares 1 with everything.
//  Ascending, an inserted element stops at: S - the rightmost S not greater
//  than it, which is its predecessor among earlier S in stable order; P - the
//  latest equal P; O - nothing. So each goes right after that element, or to
//  the front, and a linked list built in insertion order gives the result.
//  Descending, S passes only S not greater than it, P only equal P, O nothing:
//  the trailing run of S is a stable-sorted segment (equal ones newest first)
//  that closes when anything else is appended, and a trailing run of equal P
//  takes each new one at its front.
// The engine behind both: `isS` picks the elements ordered among themselves by
// `less` (a stable sort by it is their insertion-sort order ascending), `isP`
// the pointers; the rest are O. Reals with NaNs use it too (NaN as O).
template <typename IsS, typename Less, typename IsP>
void SortClasses(const Value* items, std::vector<int32_t>& order, bool ascending, IsS isS, Less byText, IsP isP) {
    const size_t n = order.size();
    if (n < 2) return;
    bool allS = true;
    for (int32_t i : order) allS = allS && isS(i);
    if (allS) {
        std::stable_sort(order.begin(), order.end(), byText);
        if (!ascending) std::reverse(order.begin(), order.end());
        return;
    }
    if (ascending) {
        // Predecessor of each S among the S inserted before it: walk the S in
        // reverse insertion order, unlinking each from the stable-sorted chain.
        std::vector<int32_t> sorted;  // positions k in order
        for (size_t k = 0; k < n; ++k)
            if (isS(order[k])) sorted.push_back(static_cast<int32_t>(k));
        std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) { return byText(order[a], order[b]); });
        std::vector<int32_t> rank(n, -1), prevRank(sorted.size()), nextRank(sorted.size());
        for (size_t r = 0; r < sorted.size(); ++r) {
            rank[static_cast<size_t>(sorted[r])] = static_cast<int32_t>(r);
            prevRank[r] = static_cast<int32_t>(r) - 1;
            nextRank[r] = r + 1 < sorted.size() ? static_cast<int32_t>(r) + 1 : -1;
        }
        std::vector<int32_t> after(n, -1);  // position k goes right after position after[k] (-1: front)
        for (size_t k = n; k-- > 0;) {
            int32_t r = rank[k];
            if (r < 0) continue;
            after[k] = prevRank[r] >= 0 ? sorted[static_cast<size_t>(prevRank[r])] : -1;
            if (prevRank[r] >= 0) nextRank[static_cast<size_t>(prevRank[r])] = nextRank[r];
            if (nextRank[r] >= 0) prevRank[static_cast<size_t>(nextRank[r])] = prevRank[r];
        }
        std::vector<int32_t> next(n, -1);
        int32_t head = -1;
        std::unordered_map<intptr_t, int32_t> lastPtr;  // pointer value -> latest position
        for (size_t k = 0; k < n; ++k) {
            int32_t i = order[k];
            int32_t prev = -1;
            if (isS(i)) {
                prev = after[k];
            } else if (isP(i)) {
                auto [it, fresh] = lastPtr.try_emplace(items[i].ptr, static_cast<int32_t>(k));
                if (!fresh) {
                    prev = it->second;
                    it->second = static_cast<int32_t>(k);
                }
            }
            int32_t self = static_cast<int32_t>(k);
            if (prev < 0) {
                next[k] = head;
                head = self;
            } else {
                next[k] = next[static_cast<size_t>(prev)];
                next[static_cast<size_t>(prev)] = self;
            }
        }
        std::vector<int32_t> out;
        out.reserve(n);
        for (int32_t k = head; k >= 0; k = next[static_cast<size_t>(k)]) out.push_back(order[static_cast<size_t>(k)]);
        order.swap(out);
        return;
    }
    std::vector<int32_t> out, segment, run;
    out.reserve(n);
    intptr_t runPtr = 0;
    auto flush = [&] {
        if (!segment.empty()) {
            std::stable_sort(segment.begin(), segment.end(), byText);
            out.insert(out.end(), segment.rbegin(), segment.rend());
            segment.clear();
        }
        out.insert(out.end(), run.rbegin(), run.rend());
        run.clear();
    };
    for (int32_t i : order) {
        if (isS(i)) {
            if (!run.empty()) flush();
            segment.push_back(i);
        } else if (isP(i)) {
            if (run.empty() || runPtr != items[i].ptr) {
                flush();
                runPtr = items[i].ptr;
            }
            run.push_back(i);
        } else {
            flush();
            out.push_back(i);
        }
    }
    flush();
    order.swap(out);
}

void SortOthers(const Value* items, std::vector<int32_t>& order, bool ascending) {
    SortClasses(
        items, order, ascending, [items](int32_t i) { return items[i].kind == VALUE_STRING && items[i].str != nullptr; },
        [items](int32_t a, int32_t b) { return std::strcmp(items[a].str, items[b].str) < 0; },
        [items](int32_t i) { return items[i].kind == VALUE_PTR; });
}

// Reals with NaNs: a NaN compares 1 with everything, like the O of SortClasses.
// Exact when the other reals compare consistently (every cluster one value);
// equal values then stop at each other (c <= 0: earlier first) or pass (c = 1).
bool SortRealsWithNaN(const Value* items, std::vector<int32_t>& order, bool ascending) {
    std::vector<int32_t> finite;
    for (int32_t i : order)
        if (!std::isnan(static_cast<float>(items[i].real))) finite.push_back(i);
    auto f = [items](int32_t i) { return static_cast<float>(items[i].real); };
    std::sort(finite.begin(), finite.end(), [&](int32_t a, int32_t b) { return f(a) < f(b) || (f(a) == f(b) && a < b); });
    for (size_t k = 0; k + 1 < finite.size(); ++k) {
        const Value* a = &items[finite[k]];
        const Value* b = &items[finite[k + 1]];
        if (f(finite[k]) == f(finite[k + 1])) continue;
        if (!(DS_CompareValues(a, b) < 0 && DS_CompareValues(b, a) > 0)) return false;
    }
    SortClasses(
        items, order, ascending, [&](int32_t i) { return !std::isnan(f(i)); },
        [&](int32_t a, int32_t b) {
            if (f(a) != f(b)) return f(a) < f(b);
            bool stops = DS_CompareValues(&items[a], &items[a]) <= 0;
            return stops ? a < b : a > b;
        },
        [](int32_t) { return false; });
    return true;
}

}  // namespace

void DS_InsertionSortValues(Value* items, int32_t count, bool ascending) {
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t j = i; j >= 1; --j) {
            int32_t c = DS_CompareValues(&items[j - 1], &items[j]);
            if (ascending ? c <= 0 : c > 0) break;
            Value t;
            std::memcpy(static_cast<void*>(&t), &items[j - 1], sizeof(Value));
            std::memcpy(static_cast<void*>(&items[j - 1]), &items[j], sizeof(Value));
            std::memcpy(static_cast<void*>(&items[j]), &t, sizeof(Value));
        }
    }
}

void DS_SortValues(Value* items, int32_t count, bool ascending) {
    if (count < 2) return;
    std::vector<int32_t> reals, others;
    for (int32_t i = 0; i < count; ++i) (items[i].kind == VALUE_REAL ? reals : others).push_back(i);
    SortReals(items, reals, ascending);
    SortOthers(items, others, ascending);
    std::vector<int32_t>& first = ascending ? reals : others;
    std::vector<int32_t>& second = ascending ? others : reals;
    first.insert(first.end(), second.begin(), second.end());

    // The values move as they are (16 bytes each, flags and marks included).
    Value* moved = static_cast<Value*>(
        MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(Value), __FILE__, __LINE__, false));
    for (int32_t to = 0; to < count; ++to) {
        Value* from = &items[first[to]];
        std::memcpy(static_cast<void*>(&moved[to]), from, sizeof(Value));
        if (from->Kind() == VALUE_ARRAY && from->arr && from->arr->owner == from) from->arr->owner = &items[to];
    }
    std::memcpy(static_cast<void*>(items), moved, static_cast<size_t>(count) * sizeof(Value));
    MemoryManager_Free(moved);
}
