// The texture atlas reader. An atlas text lists pages, each a page line (the
// page image's file name) with page fields under it, then its regions: a
// region's name on a line of its own and its fields indented below it.
// A blank line ends a page; the next line names the next page.
//
//   hero.png
//   size: 4, 4
//   body
//     rotate: false
//     xy: 0, 0
//     size: 2, 2
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Files/Skeleton/Skeleton_Runtime.h"

namespace {

// Atlas sizes beyond this are refused: no page image is larger.
constexpr long kMaxAtlasCoordinate = 1 << 16;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Up to `count` comma-separated whole numbers within the atlas's range; false
// when the text holds anything else or fewer numbers.
bool ReadInts(std::string_view text, int32_t* out, int count) {
    std::string s(text);
    const char* p = s.c_str();
    for (int i = 0; i < count; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno != 0 || v < -kMaxAtlasCoordinate || v > kMaxAtlasCoordinate) return false;
        out[i] = static_cast<int32_t>(v);
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (i + 1 < count) {
            if (*p != ',') return false;
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}

struct Reader {
    std::string* error;
    int line = 0;
    bool Fail(const char* what) {
        *error = "Invalid atlas, line " + std::to_string(line) + ": " + what;
        return false;
    }
};

}  // namespace

const SkAtlasRegion* SkAtlas::FindRegion(const std::string& name) const {
    for (const SkAtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

void SkAtlas::ComputeUVs(SkAtlasRegion* r) const {
    const SkAtlasPage& p = pages[size_t(r->page)];
    if (p.width <= 0 || p.height <= 0) {
        r->u = r->v = r->u2 = r->v2 = 0;
        return;
    }
    const float w = float(r->rotate ? r->height : r->width), h = float(r->rotate ? r->width : r->height);
    r->u = float(r->x) / float(p.width);
    r->v = float(r->y) / float(p.height);
    r->u2 = (float(r->x) + w) / float(p.width);
    r->v2 = (float(r->y) + h) / float(p.height);
}

std::unique_ptr<SkAtlas> SkAtlas_Create(const char* text, size_t length, const char* folder, std::string* error) {
    auto atlas = std::make_unique<SkAtlas>();
    Reader rd{error};
    if (!text) {
        rd.Fail("no text");
        return nullptr;
    }
    const std::string_view all(text, length);
    if (all.find('\0') != std::string_view::npos) {
        rd.Fail("the text holds a zero byte");
        return nullptr;
    }
    const std::string prefix = folder ? folder : "";
    enum { NO_PAGE, PAGE_FIELDS, REGIONS } state = NO_PAGE;
    bool pageMade = false;  // the page hook has run for the current page
    auto finishPage = [&] {
        if (state != NO_PAGE && !pageMade) {
            SkAtlasPage& page = atlas->pages.back();
            Skeleton_CreateAtlasPageTexture(&page, (prefix + page.name).c_str());
            pageMade = true;
        }
    };
    size_t at = 0;
    while (at <= all.size()) {
        const size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view raw = all.substr(at, end - at);
        at = end + 1;
        ++rd.line;
        const std::string_view line = Trim(raw);
        const bool indented = !raw.empty() && (raw.front() == ' ' || raw.front() == '\t');
        if (line.empty()) {
            finishPage();
            state = NO_PAGE;
            if (end == all.size()) break;
            continue;
        }
        const size_t colon = line.find(':');
        if (state == NO_PAGE) {
            if (colon != std::string_view::npos) {
                rd.Fail("a field before any page");
                return nullptr;
            }
            atlas->pages.push_back({std::string(line), 0, 0, -1});
            state = PAGE_FIELDS;
            pageMade = false;
        } else if (colon == std::string_view::npos) {
            if (indented) {
                rd.Fail("an indented line that is not a field");
                return nullptr;
            }
            finishPage();
            SkAtlasRegion r;
            r.name = std::string(line);
            r.page = int32_t(atlas->pages.size() - 1);
            atlas->regions.push_back(r);
            state = REGIONS;
        } else {
            const std::string_view key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
            if (state == PAGE_FIELDS) {
                if (key == "size") {
                    int32_t v[2];
                    if (!ReadInts(value, v, 2) || v[0] < 0 || v[1] < 0) return rd.Fail("a bad page size"), nullptr;
                    atlas->pages.back().width = v[0];
                    atlas->pages.back().height = v[1];
                }
                // format, filter and repeat have no use here
                continue;
            }
            SkAtlasRegion& r = atlas->regions.back();
            int32_t v[2];
            if (key == "rotate") {
                if (value != "true" && value != "false") return rd.Fail("rotate is neither true nor false"), nullptr;
                r.rotate = value == "true";
            } else if (key == "xy" || key == "size" || key == "orig" || key == "offset") {
                if (!ReadInts(value, v, 2)) return rd.Fail("a field without two whole numbers"), nullptr;
                if (key != "offset" && (v[0] < 0 || v[1] < 0)) return rd.Fail("a negative position or size"), nullptr;
                if (key == "xy") r.x = v[0], r.y = v[1];
                else if (key == "size") r.width = v[0], r.height = v[1];
                else if (key == "orig") r.originalWidth = v[0], r.originalHeight = v[1];
                else r.offsetX = v[0], r.offsetY = v[1];
            }
            // index and any further fields are not used
        }
        if (end == all.size()) break;
    }
    finishPage();
    if (atlas->pages.empty()) {
        rd.Fail("no page");
        return nullptr;
    }
    for (SkAtlasRegion& r : atlas->regions) {
        if (r.originalWidth == 0 && r.originalHeight == 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
        atlas->ComputeUVs(&r);
    }
    return atlas;
}
