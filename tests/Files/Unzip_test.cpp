// zip_unzip's back end: entries land below the destination in the save area;
// folder entries write nothing; names that climb out or are absolute are refused.
#include <zip.h>

#include "FilesFixture.h"
#include "Files/Run/Run_Command.h"

namespace {

class Unzip : public FilesFixture {
protected:
    // An archive of (name, content) entries; a name ending in '/' is a folder.
    void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, content] : entries) {
            if (!name.empty() && name.back() == '/') {
                ASSERT_GE(zip_dir_add(z, name.c_str(), 0), 0);
                continue;
            }
            zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
            ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0) << name;
        }
        ASSERT_EQ(zip_close(z), 0);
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

}  // namespace
