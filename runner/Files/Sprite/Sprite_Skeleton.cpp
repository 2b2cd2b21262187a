// The skeleton resource of a sprite: reading it from the data file's blob or
// from a ".json" file and its atlas, the atlas pages' textures, the drawing of
// a posed skeleton and the lists of its animations, skins and slots.
#include "Files/Sprite/Sprite_Skeleton.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

// The page image of a skeleton read from the data file: the page hook takes it
// from memory instead of from a file until the next load from files.
struct PendingPage {
    // Borrowed from the sprite's data, not owned. Null means that no page is pending and the page
    // hook reads the image from its path.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // Page size as the data file states it; zero or less makes the hook take the decoded size.
    int32_t width = 0, height = 0;
};
// Shared by both loaders and the page hook: LoadFromData fills it and LoadFromFile clears it, each
// before the atlas is made.
PendingPage g_PendingPage;

// The instance being drawn and its skeleton, set through Skeleton_SetDrawnInstance and read by
// CSkeletonSprite::Draw. Both are borrowed, so they have to be cleared or replaced before either
// object goes away.
CInstance* g_DrawnInstance = nullptr;
CSkeletonInstance* g_DrawnSkeleton = nullptr;

// The whole file of the name, from the save area or else the game folder.
void* ReadLocalFile(const char* name, size_t* size) {
    *size = 0;
    // The save area is asked first, so a file there hides one of the same name in the game folder.
    // Callers release the result with MemoryManager_Free.
    void* bytes = LoadSave_ReadSaveFile(name, size);
    return bytes ? bytes : LoadSave_ReadBundleFile(name, size);
}

// A texture of the PNG bytes; the decoded size through w and h.
int32_t PageTexture(const void* bytes, size_t size, int32_t* w, int32_t* h) {
    uint8_t* pixels = PNG_LoadImage(bytes, size, w, h);
    if (!pixels) return -1;
    // Four bytes a pixel: a 256 by 128 page hands over 131072 bytes. The pixels are released only
    // after the texture has been made from them.
    const int32_t id = Texture_CreateFromData(*w, *h, pixels, size_t(*w) * size_t(*h) * 4);
    PNG_FreeImage();
    return id;
}

// A temporary skeleton of the sprite's data, with an animation on track 0 (the
// first when none is named) and a skin when one is named (the default otherwise).
struct TemporaryPose {
    // Lives inside the pose, so the temporary skeleton goes away when the drawing method that made
    // it returns.
    CSkeletonInstance instance;
    TemporaryPose(const CSkeletonSprite* sprite, const char* animation, const char* skin, bool useSkin)
        : instance(sprite) {
        // The instance can come out without a skeleton; the drawing methods test for this again
        // before they use the pose.
        if (!instance.skeleton) return;
        instance.SetAnimationExt(animation, 0);
        // DrawCollision passes false and leaves the skin as the instance set it up; DrawFrame and
        // DrawTime pass true.
        if (useSkin) {
            if (skin) instance.skeleton->SetSkinByName(skin);
            else if (instance.skeletonData->defaultSkin) instance.skeleton->SetSkin(instance.skeletonData->defaultSkin);
        }
        // Comes after the skin has been chosen, so that the slots are reset with that skin in
        // place.
        instance.skeleton->SetSlotsToSetupPose();
    }
};

}  // namespace

bool Sprite_IsSkeletonFile(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    // Shorter names have no five-character tail, and name + n - 5 would point before the string.
    if (n < 5) return false;
    const char* tail = name + n - 5;
    // Compared without regard to case, so "Hero.JSON" passes. The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    for (int i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != ".json"[i]) return false;
    return true;
}

void Skeleton_CreateAtlasPageTexture(SkAtlasPage* page, const char* path) {
    int32_t w = 0, h = 0;
    // A pending page wins over the path, which is then not looked at.
    if (g_PendingPage.bytes) {
        page->texture = PageTexture(g_PendingPage.bytes, g_PendingPage.size, &w, &h);
        if (page->texture >= 0) {
            // The data file's page size; the decoded one where it gives none.
            page->width = g_PendingPage.width > 0 ? g_PendingPage.width : w;
            page->height = g_PendingPage.height > 0 ? g_PendingPage.height : h;
        }
        // Returns even when decoding failed, so a bad page in the data file does not lead to a
        // file read.
        return;
    }
    size_t size = 0;
    void* bytes = ReadLocalFile(path, &size);
    // An unreadable image leaves the page as it was; the atlas is not told here.
    if (!bytes) return;
    page->texture = PageTexture(bytes, size, &w, &h);
    if (page->texture >= 0) {
        page->width = w;
        page->height = h;
    }
    MemoryManager_Free(bytes);
}

// The caller gets an object even on failure. What failed shows in the members left empty: no
// atlas, or an atlas without skeletonData.
CSkeletonSprite* CSkeletonSprite::LoadFromFile(const char* path) {
    auto* s = new CSkeletonSprite();
    if (!Sprite_IsSkeletonFile(path)) return s;
    // Folder (up to and including the last separator) and base name (up to the last dot).
    const std::string p(path);
    // The name is known to end in ".json", so a dot exists and lies after the last separator; the
    // length taken for the base name below cannot wrap around.
    const size_t dot = p.rfind('.');
    const size_t sep = p.find_last_of("/\\");
    const std::string folder = sep == std::string::npos ? "" : p.substr(0, sep + 1);
    // For "anim/hero.v2.json" the folder is "anim/" and the base "hero.v2", which leads to the
    // atlas "anim/hero.v2.atlas".
    const std::string base = p.substr(folder.size(), dot - folder.size());
    // Must come before the atlas is made. A page left over from a data-file skeleton would
    // otherwise be used in place of this atlas's image files.
    g_PendingPage = PendingPage();

    size_t atlasSize = 0;
    void* atlasText = ReadLocalFile((folder + base + ".atlas").c_str(), &atlasSize);
    if (!atlasText) return s;
    std::string error;
    // The folder goes along so that the page images can be found next to the atlas.
    s->atlas = SkAtlas_Create(static_cast<const char*>(atlasText), atlasSize, folder.c_str(), &error);
    MemoryManager_Free(atlasText);
    if (!s->atlas) {
        LogConsole.Output("Error: %s\n", error.c_str());
        return s;
    }
    if (!s->atlas->regions.empty()) {
        const SkAtlasRegion& r = s->atlas->regions[0];
        LogConsole.Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    const SkAtlasPage& page = s->atlas->pages[0];
    LogConsole.Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);

    s->jsonReader = std::make_unique<SkSkeletonJson>();
    // The reader holds a plain pointer to an atlas owned by the sprite, so the atlas has to
    // outlive the reader; LoadFromData and Free release them in that order.
    s->jsonReader->atlas = s->atlas.get();
    size_t jsonSize = 0;
    // The JSON file is the one named, in the letter case it was given.
    void* jsonText = ReadLocalFile(path, &jsonSize);
    if (jsonText) {
        // The parser writes its message into the reader's error, which is what gets logged below
        // when no data comes back.
        s->skeletonData = SkJson_ReadSkeletonData(s->atlas.get(), static_cast<const char*>(jsonText), jsonSize,
                                                  &s->jsonReader->error);
        MemoryManager_Free(jsonText);
    } else {
        // Fills the same error text as a failed parse, so both cases are logged at one place.
        s->jsonReader->error = std::string("Unable to read skeleton file: ") + path;
    }
    if (s->skeletonData)
        LogConsole.Output("Default skin name: %s\n",
                          s->skeletonData->defaultSkin ? s->skeletonData->defaultSkin->name.c_str() : "");
    else LogConsole.Output("Error: %s\n", s->jsonReader->error.c_str());
    return s;
}

void CSkeletonSprite::LoadFromData() {
    // Dropped before the inputs are checked, so a refused load leaves the sprite empty and not
    // with its former data. Skeleton data and reader go before the atlas they refer to.
    skeletonData.reset();
    jsonReader.reset();
    atlas.reset();
    // A negative length would become a huge size_t in the copies below.
    if (!json || jsonLength < 0 || atlasLength < 0 || pageSize < 0) return;
    // Has to be set before SkAtlas_Create, so that the page hook finds the image in memory.
    g_PendingPage = {page, size_t(pageSize), pageWidth, pageHeight};
    // The texts are unscrambled in copies: the data file stays as it was read.
    std::string jsonText(reinterpret_cast<const char*>(json), size_t(jsonLength));
    std::string atlasText(reinterpret_cast<const char*>(atlasBlob), size_t(atlasLength));
    // Works in place on the copy and keeps its length, so the sizes passed to the readers below
    // are those of the blob.
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(jsonText.data()), jsonText.size());
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlasText.data()), atlasText.size());
    std::string error;
    // The folder is empty because the page image comes from memory.
    atlas = SkAtlas_Create(atlasText.data(), atlasText.size(), "", &error);
    if (!atlas) {
        LogConsole.Output("Error: %s\n", error.c_str());
        return;
    }
    jsonReader = std::make_unique<SkSkeletonJson>();
    jsonReader->atlas = atlas.get();
    skeletonData = SkJson_ReadSkeletonData(atlas.get(), jsonText.data(), jsonText.size(), &jsonReader->error);
    if (!skeletonData) LogConsole.Output("Error: %s\n", jsonReader->error.c_str());
}

uint64_t CSkeletonSprite::NextSerial() {
    static std::atomic<uint64_t> last{0};
    // Counts up from 1. The atomic increment gives callers on different threads different numbers.
    return ++last;
}

void CSkeletonSprite::Free() {
    // A new serial means that a copy of the number taken before the release no longer matches.
    serial = NextSerial();
    skeletonData.reset();
    jsonReader.reset();
    // The pages' textures go with the atlas: nothing else draws with them.
    if (atlas)
        for (const SkAtlasPage& p : atlas->pages)
            if (p.texture >= 0) Texture_Free(p.texture);
    atlas.reset();
}

void Skeleton_SetDrawnInstance(CInstance* instance, CSkeletonInstance* skeleton) {
    g_DrawnInstance = instance;
    // A null instance clears the skeleton too, whatever was passed for it, so no skeleton stays
    // behind without its instance.
    g_DrawnSkeleton = instance ? skeleton : nullptr;
}

void CSkeletonSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                           float alpha) {
    if (!IsValid()) return;
    // The instance's own skeleton is used only if it was built on this very data, compared by
    // address. This keeps an instance that draws some other sprite from showing its own pose in
    // that sprite's place.
    if (g_DrawnInstance && g_DrawnSkeleton && g_DrawnSkeleton->skeletonData == skeletonData.get()) {
        // The bones' y direction is a global setting, so the drawing paths set it before they
        // update a pose.
        SkBone_SetYDown(true);
        g_DrawnSkeleton->Update(frame, x, y, xscale, yscale, angle, g_DrawnInstance);
        g_DrawnSkeleton->Draw(colour, alpha);
        return;
    }
    // Without a matching instance the sprite draws from a temporary pose, with the first animation
    // and the default skin.
    DrawFrame(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
}

void CSkeletonSprite::DrawFrame(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                                float yscale, float angle, int32_t colour, float alpha) {
    if (!IsValid()) return;
    SkBone_SetYDown(true);
    TemporaryPose pose(this, animation, skin, true);
    if (!pose.instance.skeleton) return;
    // No instance stands behind a temporary pose, hence the null last argument.
    pose.instance.Update(frame, x, y, xscale, yscale, angle, nullptr);
    Skeleton_DrawSkeleton(*pose.instance.skeleton, colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, int32_t colour, float alpha) {
    if (!IsValid()) return;
    SkBone_SetYDown(true);
    TemporaryPose pose(this, animation, skin, true);
    if (!pose.instance.skeleton) return;
    // Stays 0 when there is no current animation or its duration is not positive, which also
    // avoids dividing by zero.
    int32_t frame = 0;
    const SkAnimation* a = pose.instance.currentAnimation;
    if (a && a->duration > 0) {
        // Turns a time into the nearest frame: 30 frames over 2 seconds at time 0.5 give 30 * 0.25
        // + 0.5 = 8.
        const double f = double(pose.instance.GetFrameCount()) * (double(time) / double(a->duration)) + 0.5;
        // Converting a double outside the int range is undefined in C++, so such values, and NaN,
        // which fails both comparisons, become frame 0.
        frame = f > -2147483648.0 && f < 2147483647.0 ? int32_t(f) : 0;
    }
    pose.instance.Update(frame, x, y, xscale, yscale, angle, nullptr);
    Skeleton_DrawSkeleton(*pose.instance.skeleton, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                                    float angle, int32_t) {
    if (!IsValid()) return;
    SkBone_SetYDown(true);
    // Asks for no skin, since the method draws the bounds and not the attachments' images.
    TemporaryPose pose(this, animation, nullptr, false);
    if (!pose.instance.skeleton) return;
    pose.instance.Update(frame, x, y, xscale, yscale, angle, nullptr);
    Skeleton_DrawBounds(*pose.instance.bounds);
}

namespace {
bool AppendText(CDS_List* list, const std::string& text) {
    Value v;
    // The list takes Values, so the text goes through a local one that is freed after the Add.
    Value_SetString(&v, text.c_str());
    list->Add(&v);
    Value_Free(&v);
    return true;
}
}  // namespace

bool CSkeletonSprite::GetAnimationNames(int32_t id) const {
    CDS_List* list = DS_GetList(id);
    // False means either that the id names no list or that the skeleton data did not load. The
    // names are added behind whatever the list already holds.
    if (!list || !skeletonData) return false;
    for (const auto& a : skeletonData->animations) AppendText(list, a->name);
    return true;
}

bool CSkeletonSprite::GetSkinNames(int32_t id) const {
    CDS_List* list = DS_GetList(id);
    if (!list || !skeletonData) return false;
    for (const auto& s : skeletonData->skins) AppendText(list, s->name);
    return true;
}

bool CSkeletonSprite::GetSlotData(int32_t id) const {
    CDS_List* list = DS_GetList(id);
    if (!list || !skeletonData) return false;
    for (const SkSlotData& s : skeletonData->slots) {
        // Three entries, each passed as key, number and text; the number is 0.0 here because the
        // value is the text. A slot without an attachment reads "(none)".
        const int32_t map = DS_MapCreateFromPairs(3, "name", 0.0, s.name.c_str(), "bone", 0.0,
                                                  skeletonData->bones[size_t(s.bone)].name.c_str(), "attachment", 0.0,
                                                  s.hasAttachment ? s.attachment.c_str() : "(none)");
        Value v;
        // The list receives the map's id as a plain real, one for each slot in the order of the
        // skeleton data.
        Value_SetReal(&v, map);
        list->Add(&v);
    }
    return true;
}

// ---- drawing ------------------------------------------------------------------

void Skeleton_DrawSkeleton(const SkSkeleton& sk, int32_t colour, float alpha) {
    const float z = D3D_GetDepth();
    // The colour is 0xBBGGRR, with red in the lowest byte, while the vertices below take alpha,
    // red, green and blue from the top byte down.
    const float cr = float(colour & 0xFF) / 255.0f, cg = float((colour >> 8) & 0xFF) / 255.0f,
                cb = float((colour >> 16) & 0xFF) / 255.0f;
    // Kept outside the loop so that its memory is reused from one mesh to the next.
    std::vector<float> world;
    // Slots are emitted in draw order at one common depth, so the order, not z, decides which
    // attachment lies on top.
    for (const int32_t index : sk.drawOrder) {
        const SkSlot& slot = sk.slots[size_t(index)];
        const SkAttachment* att = slot.attachment;
        // An empty slot has nothing to show, and a bounding box has no image.
        if (!att || att->type == SK_ATTACHMENT_BOUNDING_BOX) continue;
        // Clamping keeps a product above 1 from spilling into the neighbouring byte once it is
        // shifted. With a white slot and skeleton, colour 0x0000FF at alpha 0.5 packs to
        // 0x7FFF0000, as 127.5 is cut to 127.
        auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
        const uint32_t argb =
            channel(slot.colour.a * sk.colour.a * alpha) << 24 | channel(slot.colour.r * sk.colour.r * cr) << 16 |
            channel(slot.colour.g * sk.colour.g * cg) << 8 | channel(slot.colour.b * sk.colour.b * cb);
        DeviceTexture* texture = Texture_GetDeviceTexture(att->texture);
        // A page whose texture is missing costs its own attachments only; the rest of the skeleton
        // is still drawn.
        if (!texture) continue;
        if (att->type == SK_ATTACHMENT_REGION) {
            // Four corners as x, y pairs, so corner k lies at 2k and 2k + 1, as do its texture
            // coordinates.
            float q[8];
            sk.ComputeWorldVertices(slot, *att, q);
            // A vertex is 24 bytes: three floats of position, the packed colour and two texture
            // coordinates. Two triangles need 6 of them, since the batch takes no index list.
            auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, &texture->gpu, 24, 6));
            if (!v) continue;
            // Corners 2, 3, 4 and 4, 1, 2 (bottom left, top left, top right, bottom right).
            const int order[6] = {1, 2, 3, 3, 0, 1};
            for (int i = 0; i < 6; ++i) {
                const int k = order[i];
                v[i] = {q[2 * k], q[2 * k + 1], z, argb, att->uvs[2 * k], att->uvs[2 * k + 1]};
            }
            continue;
        }
        const size_t n = size_t(att->vertices.count);
        if (att->triangles.empty() || n == 0) continue;
        // Two floats a vertex; the size must be set before ComputeWorldVertices writes through the
        // raw pointer.
        world.resize(n * 2);
        sk.ComputeWorldVertices(slot, *att, world.data());
        // Reserves one vertex for each triangle index, so a corner shared by several triangles is
        // written once for each use.
        auto* v = static_cast<VertexTexColour*>(
            GR_Batch_AllocVerts(PR_TRIANGLELIST, &texture->gpu, 24, int32_t(att->triangles.size())));
        if (!v) continue;
        for (size_t i = 0; i < att->triangles.size(); ++i) {
            // The index picks both the world position and the texture coordinates, so the two
            // arrays have to be in the same vertex order.
            const size_t k = att->triangles[i];
            v[i] = {world[2 * k], world[2 * k + 1], z, argb, att->meshUVs[2 * k], att->meshUVs[2 * k + 1]};
        }
    }
}

void Skeleton_DrawBounds(const SkBounds& b) {
    // Without polygons there is no box to show, so the limits are not read.
    if (b.polygons.empty()) return;
    Draw_Line(b.minX, b.minY, b.maxX, b.minY);
    Draw_Line(b.maxX, b.minY, b.maxX, b.maxY);
    Draw_Line(b.maxX, b.maxY, b.minX, b.maxY);
    Draw_Line(b.minX, b.maxY, b.minX, b.minY);
    for (const std::vector<float>& p : b.polygons) {
        // Points are stored as x, y pairs, so 8 floats make 4 points.
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // Wraps the last point to the first and so closes the outline: with 4 points, the edge
            // from 3 goes to 0.
            const size_t j = (i + 1) % n;
            Draw_Line(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
    }
}
