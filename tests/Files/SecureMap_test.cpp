// Secure map files: the round trip on one machine, the file's form, and files
// that were damaged or written on another machine.
#include "BuiltinFixture.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_MachineId.h"
#include "Files/Support/Support_SecureMap.h"

namespace {

// Takes maps through the secure save and load built-ins and inspects the file between them. A save
// writes 80 hex digits derived from the machine identifier, then the map's content in base64; a
// load gives the id of a new map, or -1 when header or body does not fit. The fixture points the
// identifier at a file of its own, so switching to machine-b plays the part of another computer.
// That setting and the maps are global, so both are reset around each test.
class secure_map : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        InitDSFunctions();
        DS_FreeAll();
        Put(root + "/machine-a", "0123456789abcdef0123456789abcdef\n");
        Put(root + "/machine-b", "fedcba9876543210fedcba9876543210\n");
        Vovo_SetMachineIdFile((root + "/machine-a").c_str());
    }
    void TearDown() override {
        Vovo_SetMachineIdFile(nullptr);
        DS_FreeAll();
        BuiltinFixture::TearDown();
    }
    // The map must exist, so callers check the loaded id first. Numbers come back as to_string
    // writes them, 12.5 as 12.500000.
    std::string Find(int map, const char* key) {
        Arg k(key);
        DSMapEntry* e = DS_GetMap(map)->Find(&k.v);
        if (!e) return "<missing>";
        if (e->value.Kind() == VALUE_STRING) return e->value.str;
        return std::to_string(e->value.real);
    }
};

TEST_F(secure_map, RoundTripOnTheSameMachine) {
    int m = static_cast<int>(Call("ds_map_create").Real());
    Call("ds_map_add", {m, "name", "Ann"});
    Call("ds_map_add", {m, "score", 12.5});
    Call("ds_map_add", {m, 7.9, "seven"});
    // The answer is 0 for a refused name as well, so the file itself has to prove the save.
    EXPECT_EQ(Call("ds_map_secure_save", {m, "sub/progress.dat"}).Real(), 0.0);
    const std::string file = Get(save + "sub/progress.dat");
    ASSERT_GT(file.size(), 80u);
    // 80 lowercase hex digits, then base64 only, no line end.
    EXPECT_EQ(file.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(file.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 80),
              std::string::npos);
    int back = static_cast<int>(Call("ds_map_secure_load", {"sub/progress.dat"}).Real());
    ASSERT_GE(back, 0);
    // Loading makes a new map and leaves the saved one in place.
    EXPECT_NE(back, m);
    EXPECT_EQ(DS_GetMap(back)->Size(), 3);
    EXPECT_EQ(Find(back, "name"), "Ann");
    EXPECT_EQ(Find(back, "score"), std::to_string(12.5));
    EXPECT_EQ(Find(back, "7"), "seven");  // a real key comes back as its integer part
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(save + "sub"), {}), 1);
}

TEST_F(secure_map, HeaderIsMadeFromTheMachine) {
    char* a = DS_MakeSecureHeader();
    std::string first(a);
    MemoryManager_Free(a);
    a = DS_MakeSecureHeader();
    EXPECT_EQ(first, a);  // the same on every call
    MemoryManager_Free(a);
    EXPECT_EQ(first.size(), 80u);
    Vovo_SetMachineIdFile((root + "/machine-b").c_str());
    char* b = DS_MakeSecureHeader();
    EXPECT_NE(first, b);
    MemoryManager_Free(b);
    // No identifier at all still gives a header (that of "NOT SUPPORTED").
    Vovo_SetMachineIdFile((root + "/missing").c_str());
    char* none = DS_MakeSecureHeader();
    EXPECT_EQ(std::string(none).size(), 80u);
    MemoryManager_Free(none);
}

TEST_F(secure_map, DamagedOrForeignFilesGiveMinusOne) {
    int m = static_cast<int>(Call("ds_map_create").Real());
    Call("ds_map_add", {m, "k", 1});
    Call("ds_map_secure_save", {m, "s.dat"});
    const std::string good = Get(save + "s.dat");
    EXPECT_GE(Call("ds_map_secure_load", {"s.dat"}).Real(), 0.0);

    // First, middle and last digit of the header: the whole of it must match, not just a prefix.
    for (size_t at : {size_t(0), size_t(41), size_t(79)}) {
        std::string bad = good;
        // The replacement is always a different digit and still valid hex, so the load fails on
        // the mismatch and not on a stray character.
        bad[at] = bad[at] == '0' ? '1' : '0';
        Put(save + "s.dat", bad);
        EXPECT_EQ(Call("ds_map_secure_load", {"s.dat"}).Real(), -1.0) << at;
    }
    // One character short of a full header.
    Put(save + "s.dat", good.substr(0, 79));
    EXPECT_EQ(Call("ds_map_secure_load", {"s.dat"}).Real(), -1.0);
    // The header is right here, so it is the body, which is not base64, that gets the file
    // refused.
    Put(save + "s.dat", good.substr(0, 80) + "!!!!");
    EXPECT_EQ(Call("ds_map_secure_load", {"s.dat"}).Real(), -1.0);
    EXPECT_EQ(Call("ds_map_secure_load", {"nothing.dat"}).Real(), -1.0);
    EXPECT_EQ(Call("ds_map_secure_load", {5}).Real(), -1.0);

    // The good file goes back first, which leaves the changed machine as the only cause of the
    // failure.
    Put(save + "s.dat", good);
    Vovo_SetMachineIdFile((root + "/machine-b").c_str());
    EXPECT_EQ(Call("ds_map_secure_load", {"s.dat"}).Real(), -1.0);
    // The failed loads above report through -1 alone and raise no script error.
    EXPECT_EQ(TakeError(), "");
}

TEST_F(secure_map, AMissingMapSavesAnEmptyObject) {
    // SetUp freed all maps, so the id 42 names none.
    EXPECT_EQ(Call("ds_map_secure_save", {42, "empty.dat"}).Real(), 0.0);
    int back = static_cast<int>(Call("ds_map_secure_load", {"empty.dat"}).Real());
    ASSERT_GE(back, 0);
    EXPECT_EQ(DS_GetMap(back)->Size(), 0);
    // A refused name writes nothing and still answers 0.
    EXPECT_EQ(Call("ds_map_secure_save", {42, "../outside.dat"}).Real(), 0.0);
    EXPECT_FALSE(std::filesystem::exists(root + "/xdg/outside.dat"));
}

// Bit flips and cuts of a real file through the loader.
TEST_F(secure_map, FuzzDamagedBodies) {
    int m = static_cast<int>(Call("ds_map_create").Real());
    Call("ds_map_add", {m, "a", "b"});
    Call("ds_map_add", {m, "n", 3});
    Call("ds_map_secure_save", {m, "f.dat"});
    const std::string good = Get(save + "f.dat");
    // A fixed seed makes the same 400 files on each run, so a failure can be repeated.
    uint32_t seed = 5;
    for (int round = 0; round < 400; ++round) {
        std::string bad = good;
        seed = seed * 1103515245u + 12345u;
        // Odd rounds cut the file to between 80 and size - 1 characters. The header stays whole,
        // so the damage gets past the header check and into the body's decoding.
        if (round % 2) bad.resize(80 + seed % (good.size() - 80));
        else bad[80 + seed % (good.size() - 80)] ^= static_cast<char>(1u << (seed >> 8) % 8);
        Put(save + "f.dat", bad);
        double id = Call("ds_map_secure_load", {"f.dat"}).Real();
        // Some damaged bodies may still load, so no result is demanded; the loader just has to
        // survive. Maps that do load are destroyed so they don't pile up.
        if (id >= 0) Call("ds_map_destroy", {static_cast<int>(id)});
    }
}

}  // namespace
