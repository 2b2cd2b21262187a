// zip_unzip's back end: entries land below the destination in the save area;
// folder entries write nothing; names that climb out or are absolute are refused.
#include <zip.h>

#include <cstring>
#include <random>

#include "FilesFixture.h"
#include "Files/Run/Run_Command.h"
#include "Files/Support/Support_ZipRanges.h"

namespace {

class Unzip : public FilesFixture {
protected:
    // An archive of (name, content) entries; a name ending in '/' is a folder.
    void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                 bool stored = false) {
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, content] : entries) {
            if (!name.empty() && name.back() == '/') {
                ASSERT_GE(zip_dir_add(z, name.c_str(), 0), 0);
                continue;
            }
            zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
            const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
            ASSERT_GE(index, 0) << name;
            if (stored) {
                ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
            }
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    // Where each central-directory record starts, in order.
    static std::vector<size_t> CentralRecords(const std::string& bytes) {
        std::vector<size_t> at;
        for (size_t p = bytes.find("PK\x01\x02"); p != std::string::npos; p = bytes.find("PK\x01\x02", p + 1))
            at.push_back(p);
        return at;
    }
    static void Put32(std::string* bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
    }
    static uint32_t Get32(const std::string& bytes, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    int Extract(const std::string& archive) {
        return Command_ZipUnzip((game + "/" + archive).c_str(), (save + "out").c_str(), nullptr, 0, 0);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Unzip, AFolderEntryAndTwoFilesGiveThreeAndWriteTwo) {
    MakeZip(game + "/pack.zip", {{"maps/", ""}, {"maps/a.txt", "alpha"}, {"b.txt", "beta"}});
    EXPECT_EQ(Command_ZipUnzip((game + "/pack.zip").c_str(), (save + "out").c_str(), nullptr, 0, 0), 3);
    EXPECT_EQ(Read(save + "out/maps/a.txt"), "alpha");
    EXPECT_EQ(Read(save + "out/b.txt"), "beta");
}

TEST_F(Unzip, EntriesThatLeaveTheDestinationAreRefused) {
    // libzip keeps these names as given; the extractor must not follow them.
    MakeZip(game + "/evil.zip", {{"../escape.txt", "x"}, {"a/../../up.txt", "y"}, {"/abs.txt", "z"}, {"ok.txt", "fine"}});
    EXPECT_EQ(Command_ZipUnzip((game + "/evil.zip").c_str(), (save + "out").c_str(), nullptr, 0, 0), 4);
    EXPECT_EQ(Read(save + "out/ok.txt"), "fine");
    EXPECT_FALSE(std::filesystem::exists(save + "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(save + "up.txt"));
    EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
    EXPECT_FALSE(std::filesystem::exists(save + "out/abs.txt"));
    EXPECT_NE(Log().find("UNZIP: Refused entry with an unsafe name: ../escape.txt"), std::string::npos);
}

TEST_F(Unzip, AnArchiveThatDoesNotOpenGivesZero) {
    Put(game + "/broken.zip", "PK\x03\x04 not really");
    EXPECT_EQ(Command_ZipUnzip((game + "/broken.zip").c_str(), (save + "out").c_str(), nullptr, 0, 0), 0);
    EXPECT_NE(Log().find("Unable to open"), std::string::npos);
}

// An entry whose file cannot be made (its folder is a file) is reported and
// skipped; the entries after it are still written.
TEST_F(Unzip, AnEntryThatCannotBeWrittenIsReported) {
    Put(save + "blocked", "a file where a folder should be");
    MakeZip(game + "/pack.zip", {{"blocked/a.txt", "alpha"}, {"b.txt", "beta"}});
    EXPECT_EQ(Command_ZipUnzip((game + "/pack.zip").c_str(), save.c_str(), nullptr, 0, 0), 2);
    EXPECT_NE(Log().find("UNZIP: Failed to write compressed file entry :o\n"), std::string::npos) << Log();
    EXPECT_EQ(Read(save + "blocked"), "a file where a folder should be");
    EXPECT_EQ(Read(save + "b.txt"), "beta");
}

// Entries whose bytes are shared (the directory names one body many times, as a
// zip bomb does) are refused, every one of them; the others are written.
TEST_F(Unzip, EntriesSharingTheirBytesAreRefused) {
    const std::string body(4000, 'z');
    MakeZip(game + "/pack.zip", {{"a.txt", body}, {"b.txt", body}, {"c.txt", "clean"}, {"d.txt", body}});
    std::string bytes = Read(game + "/pack.zip");
    std::vector<size_t> records = CentralRecords(bytes);
    ASSERT_EQ(records.size(), 4u);
    // b and d point at a's local header and data.
    Put32(&bytes, records[1] + 42, Get32(bytes, records[0] + 42));
    Put32(&bytes, records[3] + 42, Get32(bytes, records[0] + 42));
    Put(game + "/bomb.zip", bytes);
    std::vector<ZipEntryRange> ranges;
    ASSERT_TRUE(Zip_ReadEntryRanges((game + "/bomb.zip").c_str(), &ranges));
    EXPECT_EQ(Zip_OverlappingRanges(ranges), (std::vector<bool>{true, true, false, true}));

    EXPECT_EQ(Extract("bomb.zip"), 4);
    EXPECT_EQ(Read(save + "out/c.txt"), "clean");
    for (const char* name : {"a.txt", "b.txt", "d.txt"}) EXPECT_FALSE(std::filesystem::exists(save + "out/" + name)) << name;
    EXPECT_NE(Log().find("UNZIP: Refused entry whose data overlaps another entry's: b.txt"), std::string::npos) << Log();
}

TEST_F(Unzip, OverlapsAreFoundWhateverTheOrder) {
    struct Case {
        std::vector<ZipEntryRange> ranges;
        std::vector<bool> overlapping;
    } cases[] = {
        {{{0, 10}, {10, 20}, {20, 30}}, {false, false, false}},
        {{{20, 30}, {0, 10}, {5, 15}}, {false, true, true}},
        {{{0, 100}, {10, 20}, {50, 60}, {100, 110}}, {true, true, true, false}},
        {{{0, 10}, {0, 10}, {0, 10}}, {true, true, true}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Zip_OverlappingRanges(c.ranges), c.overlapping);
}

// One call writes at most the total limit: the entries that would pass it are
// refused, the earlier ones kept.
TEST_F(Unzip, TheTotalWrittenIsCapped) {
    Command_SetUnzipTotalLimit(10000);
    MakeZip(game + "/big.zip", {{"1.bin", std::string(4000, '1')}, {"2.bin", std::string(4000, '2')},
                                {"3.bin", std::string(4000, '3')}, {"4.bin", std::string(1000, '4')}});
    EXPECT_EQ(Extract("big.zip"), 4);
    Command_SetUnzipTotalLimit(COMMAND_UNZIP_TOTAL_LIMIT);
    EXPECT_EQ(Read(save + "out/1.bin").size(), 4000u);
    EXPECT_EQ(Read(save + "out/2.bin").size(), 4000u);
    EXPECT_FALSE(std::filesystem::exists(save + "out/3.bin"));
    EXPECT_EQ(Read(save + "out/4.bin").size(), 1000u);  // still within the limit
    EXPECT_NE(Log().find("UNZIP: Refused entry, the archive unpacks to more than 10000 bytes: 3.bin"), std::string::npos)
        << Log();
}

// A damaged body (a wrong CRC) or one longer than the directory says is an
// error: nothing of that entry is kept.
TEST_F(Unzip, AWrongCrcOrMoreDataThanDeclaredKeepsNothingOfTheEntry) {
    const std::string text = "the quick brown fox jumps over the lazy dog, again and again and again";
    struct Case {
        const char* what;
        bool stored;
        void (*damage)(std::string* bytes, size_t record, const std::string& text);
    } cases[] = {
        {"a changed byte of a stored body", true,
         [](std::string* bytes, size_t, const std::string& text) { (*bytes)[bytes->find(text) + 4] ^= 1; }},
        {"a wrong CRC in the directory", false,
         [](std::string* bytes, size_t record, const std::string&) { (*bytes)[record + 16] ^= 0x55; }},
        {"a declared size below the data", false,
         [](std::string* bytes, size_t record, const std::string&) { Put32(bytes, record + 24, 10); }},
    };
    for (const Case& c : cases) {
        Log().clear();
        std::error_code ec;
        std::filesystem::remove_all(save + "out", ec);
        MakeZip(game + "/pack.zip", {{"a.txt", text + text}, {"b.txt", "fine"}}, c.stored);
        std::string bytes = Read(game + "/pack.zip");
        std::vector<size_t> records = CentralRecords(bytes);
        ASSERT_EQ(records.size(), 2u);
        c.damage(&bytes, records[0], text);
        Put(game + "/damaged.zip", bytes);
        EXPECT_EQ(Extract("damaged.zip"), 2) << c.what;
        EXPECT_FALSE(std::filesystem::exists(save + "out/a.txt")) << c.what;
        EXPECT_EQ(Read(save + "out/b.txt"), "fine") << c.what;
        EXPECT_NE(Log().find("UNZIP: Refused entry with a wrong CRC or size: a.txt"), std::string::npos) << c.what << Log();
    }
}

// Bytes flipped and archives cut anywhere: a count or 0, never a crash, and
// nothing outside the destination.
TEST_F(Unzip, DamagedArchivesFuzz) {
    MakeZip(game + "/pack.zip", {{"maps/", ""}, {"maps/a.txt", std::string(300, 'a')}, {"b.txt", "beta"}});
    const std::string good = Read(game + "/pack.zip");
    std::mt19937 rng(55);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        if (round % 3 == 0) bytes.resize(rng() % bytes.size());
        for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0 && !bytes.empty(); --flips)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        Put(game + "/fuzz.zip", bytes);
        const int n = Extract("fuzz.zip");
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 3);
        std::vector<ZipEntryRange> ranges;
        Zip_ReadEntryRanges((game + "/fuzz.zip").c_str(), &ranges);
    }
    EXPECT_FALSE(std::filesystem::exists(save + "b.txt"));
}

}  // namespace
