// Sprite strips, backgrounds and tile sheets from PNG files or as placeholders, packed with the
// glyph sheets onto texture pages.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "ManifestAssets.h"

namespace formwriter {

namespace {

// Turns the sprite, background and font specs into ARGB pictures, packs them onto texture pages
// and registers pages, page entries and records with the form. A picture is read from a PNG, drawn
// as a placeholder or look, or rasterised from a font. Assets_AddPictures drives it: it makes all
// the pictures first, lists them as Placed items, lets Pack fill in their positions, then walks
// the same list again to turn positions into page entries. The list order (sprite frames, then
// backgrounds, then fonts) is the only link between a record and its place, so both walks must
// visit the same slots in the same order.
constexpr int32_t kPageSize = 2048;  // the largest page; a page is cut to the rows it uses
constexpr int32_t kGap = 1;          // between pictures, so that filtering never reads a neighbour

// Scales the three colour channels with truncating integer division and keeps alpha: a channel of
// 200 at 60 percent gives 120. The percentage must stay within 0 to 100, because a channel that
// grew past 255 would spill into its neighbour; the callers here pass 60 to 100.
uint32_t Darker(uint32_t argb, int percent) {
    uint32_t r = (argb >> 16 & 0xFF) * percent / 100, g = (argb >> 8 & 0xFF) * percent / 100,
             b = (argb & 0xFF) * percent / 100;
    return (argb & 0xFF000000u) | r << 16 | g << 8 | b;
}

// A contrasting marker colour for dots on a fill.
uint32_t MarkerFor(uint32_t argb) {
    // The weights 3, 6 and 1 add up to 10, so lum runs from 0 to 2550 and the threshold sits near
    // the middle. A grey of 128 gives exactly 1280 and still gets white dots; 129 gives 1290 and
    // gets black ones.
    uint32_t lum = (argb >> 16 & 0xFF) * 3 + (argb >> 8 & 0xFF) * 6 + (argb & 0xFF);
    return lum > 1280 ? 0xFF000000u : 0xFFFFFFFFu;
}

// Does no clipping: the rectangle must lie wholly inside the picture. It is given by its corner
// and size, so a tile sheet can fill one cell at a time.
void Fill(Picture& p, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t fill, uint32_t outline) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // With a width or height of 1 or 2 each pixel counts as edge, so such a small
            // rectangle is all outline.
            bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            p.pixels[static_cast<size_t>(y0 + y) * p.width + (x0 + x)] = edge ? outline : fill;
        }
}

// k dots in rows inside the outline, every other pixel; what does not fit is left out.
void Dots(Picture& p, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t k, uint32_t colour) {
    // For a width of 8 this gives 3 dots, at x 2, 4 and 6, and the fourth starts the next row at y
    // 4. A width of 1 gives 0, and the loop condition then stops before the modulo and division by
    // perRow.
    int32_t perRow = std::max(0, (w - 3) / 2 + 1);
    for (int32_t i = 0; i < k && perRow > 0; ++i) {
        int32_t x = 2 + 2 * (i % perRow), y = 2 + 2 * (i / perRow);
        if (x >= w - 1 || y >= h - 1) break;
        p.pixels[static_cast<size_t>(y0 + y) * p.width + (x0 + x)] = colour;
    }
}

// The picture is borrowed, not owned, so the vectors that hold the pictures must neither move nor
// shrink while items exist. The page stays -1 until Pack has run.
struct Placed {
    const Picture* picture;
    bool ownPage = false;
    int32_t page = -1, x = 0, y = 0;
};

// Shelf packing, tallest first: pages of kPageSize, each cut to the height it uses; a picture
// larger than a page, or one asked to stand alone, gets a page of its own size.
std::vector<TexturePage> Pack(std::vector<Placed>& items) {
    // Indices are sorted, not the items themselves, because the caller reads the items back in
    // their original order. The stable sort keeps pictures of equal size in that order too, so the
    // same input gives the same layout.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Picture *pa = items[a].picture, *pb = items[b].picture;
        return pa->height != pb->height ? pa->height > pb->height : pa->width > pb->width;
    });
    struct Open {
        // The width and used fields become the final page size. shelfY is the top of the open
        // shelf, shelfX the next free column on it and shelfH its height.
        int32_t width = 0, used = 0;  // used: rows taken by closed shelves
        int32_t shelfY = 0, shelfX = 0, shelfH = 0;
    };
    std::vector<Open> pages;
    for (size_t i : order) {
        Placed& it = items[i];
        int32_t w = it.picture->width, h = it.picture->height;
        if (it.ownPage) continue;  // after the shared pages, so as not to close one early
        // One side over the limit is enough: a 3000x10 picture gets a 3000x10 page. Moving shelfY
        // past kPageSize makes the test further down refuse that page, so the next picture opens a
        // new one.
        if (w > kPageSize || h > kPageSize) {
            pages.push_back({w, h, h, w, h});
            it.page = static_cast<int32_t>(pages.size() - 1);
            pages.back().shelfY = kPageSize + 1;  // never used again
            continue;
        }
        bool placed = false;
        if (!pages.empty()) {
            // Only the last page is tried; once a newer page exists, room left on an earlier one
            // stays empty.
            Open& p = pages.back();
            if (p.shelfY <= kPageSize) {
                // The gap is not counted against the right border. With pictures 1000 wide, the
                // first lies at x 0, the second at 1001 and ends at 2001, and the third would end
                // at 3002, so it starts a new shelf.
                if (p.shelfX + w > kPageSize) {  // close the shelf
                    p.shelfY += p.shelfH + kGap;
                    p.shelfX = 0;
                    p.shelfH = 0;
                }
                if (p.shelfY + h <= kPageSize) {
                    it.page = static_cast<int32_t>(pages.size() - 1);
                    it.x = p.shelfX;
                    it.y = p.shelfY;
                    p.shelfX += w + kGap;
                    p.shelfH = std::max(p.shelfH, h);
                    // shelfX already includes the gap after this picture, which is taken off again
                    // so that the page does not end in an empty column.
                    p.width = std::max(p.width, p.shelfX - kGap);
                    // This counts the open shelf as well, so the value is right for cutting the
                    // page at whatever point packing stops.
                    p.used = std::max(p.used, p.shelfY + h);
                    placed = true;
                }
            }
        }
        if (!placed) {
            // The picture opens the page's first shelf at the top left corner, which is why x and
            // y keep their default of 0.
            pages.push_back({w, h, 0, w + kGap, h});
            it.page = static_cast<int32_t>(pages.size() - 1);
        }
    }
    // A second pass in item order, so these pages are numbered after the shared ones.
    for (Placed& it : items) {
        if (!it.ownPage) continue;
        pages.push_back({it.picture->width, it.picture->height, kPageSize + 1, 0, 0});
        it.page = static_cast<int32_t>(pages.size() - 1);
    }
    std::vector<TexturePage> result(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        // A page of at least 1x1 remains even if its pictures have no area. The zero fill makes
        // gaps and unused parts fully transparent.
        result[p].width = std::max(1, pages[p].width);
        result[p].height = std::max(1, pages[p].used);
        result[p].pixels.assign(static_cast<size_t>(result[p].width) * result[p].height, 0);
    }
    // Rows are copied one at a time because a page is usually wider than the picture. By now each
    // item has a page, so the index is valid.
    for (const Placed& it : items) {
        TexturePage& page = result[static_cast<size_t>(it.page)];
        const Picture& pic = *it.picture;
        for (int32_t y = 0; y < pic.height; ++y)
            std::memcpy(&page.pixels[static_cast<size_t>(it.y + y) * page.width + it.x],
                        &pic.pixels[static_cast<size_t>(y) * pic.width], sizeof(uint32_t) * pic.width);
    }
    return result;
}

// Valid only after Pack. Pack copies pixel for pixel, without trimming or scaling, so the full
// size is given three times with a zero offset. The fields are 16 bits wide; the limit of 16384 on
// PNG files and backgrounds fits in them.
PageEntry EntryFor(const Placed& it) {
    auto s = [](int32_t v) { return static_cast<int16_t>(v); };
    const Picture& p = *it.picture;
    return PageEntry{s(it.x),    s(it.y),     s(p.width), s(p.height), 0,         0,
                     s(p.width), s(p.height), s(p.width), s(p.height), s(it.page)};
}

// Cuts a w by h frame from the top of a horizontal strip, starting at column x0. It checks
// nothing, so the caller compares sizes first: 4 frames of 32x32 need a strip of at least 128x32.
// Extra columns on the right and rows below are ignored.
Picture Crop(const Picture& strip, int32_t x0, int32_t w, int32_t h) {
    Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&p.pixels[static_cast<size_t>(y) * w], &strip.pixels[static_cast<size_t>(y) * strip.width + x0],
                    sizeof(uint32_t) * w);
    return p;
}

}  // namespace

// The colour depends on the name alone, through an FNV-1a hash, so a picture keeps its colour from
// build to build. The three low bytes of the hash give red, green and blue: a byte of 200 becomes
// 64 + 40 = 104.
uint32_t Assets_NameColour(const std::string& name) {
    uint32_t h = 2166136261u;
    // The unsigned char keeps bytes above 127 from being sign-extended, so the hash is the same
    // whether plain char is signed or not.
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // Each channel in 64..223: never black, never white, so the outline and the dots show.
    uint32_t r = 64 + (h & 0xFF) % 160, g = 64 + (h >> 8 & 0xFF) % 160, b = 64 + (h >> 16 & 0xFF) % 160;
    // A hot red or orange is kept for what kills (the looks): such a colour turns blue or violet.
    if (Assets_IsKillColour(0xFF000000u | r << 16 | g << 8 | b)) std::swap(r, b);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// On failure the error is set and the result is false. A failure in the first two checks leaves
// out untouched; a decoding failure leaves it with the image's size and unspecified pixels.
bool Assets_ReadPNG(const std::string& path, Picture& out, std::string& error) {
    png_image image;
    // libpng needs the structure zeroed and its version set before the first call, since it
    // inspects both to decide whether the structure is usable.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read the PNG file " + path + ": " + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        // libpng releases its state itself when the first call fails or the read finishes, but
        // here reading stops in between, so it has to be freed by hand.
        png_image_free(&image);
        error = "the PNG file " + path + " is empty or larger than 16384 pixels";
        return false;
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian bytes B, G, R, A make 0xAARRGGBB words
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    // A row stride of 0 means tightly packed rows, which matches the width times height layout of
    // Picture. No background colour is passed, so alpha is kept.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        error = "cannot decode the PNG file " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// Frame k carries k dots, so frame 0 has none and an animation can be followed by eye as far as
// the dots fit. A count of 0 or less gives no frames.
std::vector<Picture> Assets_PlaceholderFrames(int32_t width, int32_t height, int32_t frames, uint32_t colour) {
    std::vector<Picture> result;
    for (int32_t k = 0; k < frames; ++k) {
        Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
        Fill(p, 0, 0, width, height, colour, Darker(colour, 60));
        Dots(p, 0, 0, width, height, k, MarkerFor(colour));
        result.push_back(std::move(p));
    }
    return result;
}

// Returns an empty string or a message naming the faulty item. The early returns all come before
// the form is first touched, though sprite records may already have been changed by then.
std::string Assets_AddPictures(Form& form, std::vector<std::optional<SpriteSpec>>& sprites,
                               std::vector<std::optional<BackgroundSpec>>& backgrounds,
                               std::vector<std::optional<FontSpec>>& fonts) {
    // Sized once and never resized, because the items further down keep pointers to these
    // pictures. The index matches the spec's, and an empty sprite slot has no frames.
    std::vector<std::vector<Picture>> spriteFrames(sprites.size());
    std::vector<Picture> backgroundPictures(backgrounds.size()), fontSheets(fonts.size());
    std::string error;
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) continue;
        SpriteSpec& s = *sprites[i];
        Sprite& r = s.record;
        const std::string name = r.name.value_or("");
        if (r.width <= 0 || r.height <= 0 || s.frames < 1)
            return "sprite \"" + name + "\": width, height and frames must be at least 1";
        // A file takes precedence over a look, and a look over the plain coloured placeholder.
        if (!s.file.empty()) {
            Picture strip;
            if (!Assets_ReadPNG(s.file, strip, error)) return "sprite \"" + name + "\": " + error;
            if (strip.width < r.width * s.frames || strip.height < r.height)
                return "sprite \"" + name + "\": " + s.file + " is smaller than " + std::to_string(s.frames) +
                       " frames of " + std::to_string(r.width) + "x" + std::to_string(r.height);
            for (int32_t k = 0; k < s.frames; ++k)
                spriteFrames[i].push_back(Crop(strip, k * r.width, r.width, r.height));
        } else if (!s.look.empty()) {
            spriteFrames[i] = Assets_LookFrames(s.look, s.face, r.width, r.height, s.frames);
        } else {
            spriteFrames[i] =
                Assets_PlaceholderFrames(r.width, r.height, s.frames, s.colour.value_or(Assets_NameColour(name)));
        }
        // The box edges are inclusive, so the largest right edge is width - 1: for a width of 32,
        // a given 40 becomes 31. Clamping also keeps the mask loops below inside the mask.
        r.bboxLeft = std::clamp(s.bboxLeft.value_or(0), 0, r.width - 1);
        r.bboxRight = std::clamp(s.bboxRight.value_or(r.width - 1), 0, r.width - 1);
        r.bboxTop = std::clamp(s.bboxTop.value_or(0), 0, r.height - 1);
        r.bboxBottom = std::clamp(s.bboxBottom.value_or(r.height - 1), 0, r.height - 1);
        // A precise mask per frame (its non-transparent pixels); otherwise one mask of the box. A
        // placeholder's precise mask is its whole frame, whatever its look draws: the look is only
        // a picture, and the shapes things collide with stay what the flat boxes gave.
        r.masks.clear();
        if (r.precise && s.file.empty()) {
            for (size_t k = 0; k < spriteFrames[i].size(); ++k)
                r.masks.push_back(std::vector<uint8_t>(static_cast<size_t>(r.width) * r.height, 1));
        } else if (r.precise) {
            for (const Picture& f : spriteFrames[i]) {
                std::vector<uint8_t> m(f.pixels.size());
                // Any alpha above 0 is solid, so even a nearly invisible antialiased pixel
                // collides.
                for (size_t p = 0; p < m.size(); ++p) m[p] = (f.pixels[p] >> 24) != 0;
                r.masks.push_back(std::move(m));
            }
        } else {
            // A single mask serves all frames here, unlike the precise cases, which add one for
            // each frame.
            std::vector<uint8_t> m(static_cast<size_t>(r.width) * r.height, 0);
            for (int32_t y = r.bboxTop; y <= r.bboxBottom; ++y)
                for (int32_t x = r.bboxLeft; x <= r.bboxRight; ++x) m[static_cast<size_t>(y) * r.width + x] = 1;
            r.masks.push_back(std::move(m));
        }
    }
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i]) continue;
        BackgroundSpec& b = *backgrounds[i];
        const std::string name = b.record.name.value_or("");
        Picture& p = backgroundPictures[i];
        // With a file, the size comes from the PNG, and the spec's width, height, tile, label and
        // colour are not used.
        if (!b.file.empty()) {
            if (!Assets_ReadPNG(b.file, p, error)) return "background \"" + name + "\": " + error;
            continue;
        }
        if (b.width <= 0 || b.height <= 0 || b.width > 16384 || b.height > 16384)
            return "background \"" + name + "\": width and height must be 1 to 16384";
        uint32_t colour = b.colour.value_or(Assets_NameColour(name));
        p = Picture{b.width, b.height, std::vector<uint32_t>(static_cast<size_t>(b.width) * b.height)};
        if (b.tile <= 0) {
            // A label goes on top of the fill, at half the height but at least 8: a height of 100
            // gives 50, a height of 10 gives 8.
            Fill(p, 0, 0, b.width, b.height, colour, Darker(colour, 60));
            if (!b.label.empty() && !Assets_Label(p, b.label, std::max(8, b.height / 2), error))
                return "background \"" + name + "\": " + error;
            continue;
        }
        // Reached only with a positive tile size; without one, the bricks setting has no effect.
        if (b.bricks) {
            Assets_LookTileSheet(p, b.tile);
            continue;
        }
        // A tile sheet: cell k shaded by k and marked with k % 16 dots.
        int32_t columns = std::max(1, b.width / b.tile), rows = std::max(1, b.height / b.tile);
        // Cells run row by row. What is left beyond the last whole cell stays transparent: a sheet
        // 70 wide with tiles of 32 has 2 columns and 6 clear pixels on the right.
        for (int32_t k = 0; k < columns * rows; ++k) {
            int32_t x = (k % columns) * b.tile, y = (k / columns) * b.tile;
            // Matters when the tile is larger than the sheet: a 32 pixel tile on a sheet 20 wide
            // still makes one column, cut here to 20 so that Fill stays inside the picture.
            int32_t w = std::min(b.tile, b.width - x), h = std::min(b.tile, b.height - y);
            // The shades cycle through 70, 80, 90 and 100 percent, so cells 0 and 4 look alike but
            // for their dots. Cell 16 starts again without dots.
            uint32_t shade = Darker(colour, 70 + (k % 4) * 10);
            Fill(p, x, y, w, h, shade, Darker(shade, 60));
            Dots(p, x, y, w, h, k % 16, MarkerFor(shade));
        }
    }
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] && !Assets_RasteriseFont(*fonts[i], fontSheets[i], error))
            return "font \"" + fonts[i]->record.name.value_or("") + "\": " + error;

    // The order built here must match the walk with next below. Empty slots add nothing here and
    // take nothing there.
    std::vector<Placed> items;
    for (size_t i = 0; i < spriteFrames.size(); ++i)
        for (const Picture& f : spriteFrames[i]) items.push_back({&f, sprites[i] && sprites[i]->ownPages});
    for (size_t i = 0; i < backgrounds.size(); ++i)
        if (backgrounds[i]) items.push_back({&backgroundPictures[i]});
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i]) items.push_back({&fontSheets[i]});
    // Flat placeholder pages pack well at zlib's fastest level, which keeps the build quick.
    for (TexturePage& page : Pack(items)) {
        page.png = EncodePNG(page.width, page.height, page.pixels, 1);
        // The form gets the encoded PNG and the size; the raw pixels are dropped first to save
        // memory.
        page.pixels.clear();
        // Pages are added in Pack's order because the page entries refer to them by their index in
        // its result, which starts at 0.
        form.addTexturePage(page);
    }

    size_t next = 0;
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) {
            // An empty slot still takes up an index, so the sprites after it keep their numbers.
            form.addEmptySlot("SPRT");
            continue;
        }
        Sprite& r = sprites[i]->record;
        r.frames.clear();
        for (size_t k = 0; k < spriteFrames[i].size(); ++k)
            r.frames.push_back(form.addPageEntry(EntryFor(items[next++])));
        form.addSprite(r);
    }
    // A background or a font: its one picture's page entry, or an empty slot.
    auto addPaged = [&](auto& table, const char* tag, auto addOne) {
        for (auto& slot : table) {
            if (!slot) {
                form.addEmptySlot(tag);
                continue;
            }
            // The counter carries on from the sprites, so backgrounds must be added before fonts,
            // as they were listed.
            slot->record.page = form.addPageEntry(EntryFor(items[next++]));
            (form.*addOne)(slot->record);
        }
    };
    addPaged(backgrounds, "BGND", &Form::addBackground);
    addPaged(fonts, "FONT", &Form::addFont);
    // The calls that add to the form are not checked one by one; whatever error it holds is
    // reported here.
    return form.error();
}

}  // namespace formwriter
