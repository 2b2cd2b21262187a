// The achievement post queue and its cache file: the file's round trip, the
// service's steps (sent, failed, an unknown kind), and the limit.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Builtins/PlatformTestUtil.h"

using namespace builtins;

namespace {

// Builds the bytes expected for one cached post: the kind as four bytes, lowest first, the name
// with its zero byte, then the value as four bytes, lowest first. Record(1, "kept", 1) is 4 + 5 +
// 4 = 13 bytes.
std::string Record(uint32_t kind, const std::string& name, uint32_t value) {
    std::string r;
    for (int i = 0; i < 4; ++i) r += static_cast<char>(kind >> (8 * i));
    r += name;
    r += '\0';
    for (int i = 0; i < 4; ++i) r += static_cast<char>(value >> (8 * i));
    return r;
}

// A score travels as the bit pattern of its float, not as a converted integer: 2.5f becomes
// 0x40200000. Copying the bytes avoids reading a float through an integer pointer.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// What the fake service was handed.
std::vector<std::string> g_Sent;

// Each test starts with an empty queue, an empty g_Sent and a fake service that turns every
// delivery into a short text, such as a:ach:42 for an achievement or s2:board:12 for a score.
class PlatformAchievements : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The queue outlives a single test, so posts left by an earlier one are dropped before the
        // fake service goes in.
        Achievement_Clear();
        g_Sent.clear();
        AchievementService service;
        service.postAchievement = [](const char* name, uint32_t value) {
            g_Sent.push_back("a:" + std::string(name) + ":" + std::to_string(value));
        };
        service.postScore = [](uint32_t kind, const char* name, float value) {
            // The score arrives as a float and is cut to a whole number, which keeps the recorded
            // text simple: 12.0f is written as 12.
            g_Sent.push_back("s" + std::to_string(kind) + ":" + name + ":" + std::to_string(int(value)));
        };
        Achievement_SetService(service);
    }
    std::filesystem::path File() const { return area_.folder / Achievement_CacheFileName(); }
    // Reads in binary so that zero bytes and line ends survive. A file that cannot be opened also
    // gives an empty string, so an empty result does not prove that the file exists.
    std::string FileBytes() const {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const AchievementPostInfo& p : Achievement_Posts()) names.push_back(p.name);
        return names;
    }
};

TEST_F(PlatformAchievements, platform_CacheFileLoadsInOrderAndIsRewrittenPerRecord) {
    EXPECT_EQ(Achievement_CacheFileName(), "playerachievementcache.dat");
    // Three different records: a plain value, a score kept as float bits, and an empty name, which
    // takes only its zero byte in the file.
    const std::string file = Record(1, "first", 7) + Record(2, "second", FloatBits(2.5f)) + Record(3, "", 9);
    WriteSaveFile(Achievement_CacheFileName().c_str(), file);
    Achievement_LoadCache();
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", ""}));
    EXPECT_EQ(Achievement_Posts()[1].kind, 2u);
    EXPECT_EQ(Achievement_Posts()[1].value, FloatBits(2.5f));
    // Loading rewrites the file once for each of the three records, and the last write leaves the
    // same bytes that were read.
    EXPECT_EQ(Achievement_CacheWrites(), 3);
    EXPECT_EQ(FileBytes(), file);
    // Loading again with posts queued does nothing.
    Achievement_LoadCache();
    EXPECT_EQ(Achievement_Posts().size(), 3u);
}

TEST_F(PlatformAchievements, platform_CacheFileCutShortKeepsTheWholeRecords) {
    const std::string whole = Record(1, "kept", 1);
    // The tails break off at three places: inside the kind (2 bytes), right after the name's zero
    // byte (4 + 4 = 8) and halfway through the value (10). The first needs its explicit length,
    // since a plain literal would end at the zero byte.
    for (const std::string& tail :
         {std::string("\x01\x00", 2), Record(1, "cut", 5).substr(0, 8), Record(1, "cut", 5).substr(0, 10)}) {
        // A load does nothing while posts are queued, so the post kept from the previous tail has
        // to go first.
        Achievement_Clear();
        WriteSaveFile(Achievement_CacheFileName().c_str(), whole + tail);
        testing::internal::CaptureStdout();
        Achievement_LoadCache();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Names(), (std::vector<std::string>{"kept"}));
    }
}

TEST_F(PlatformAchievements, platform_ServedOnePostAStepWhileAvailable) {
    Achievement_QueuePost(1, "ach", 42);
    Achievement_QueuePost(2, "board", FloatBits(12.0f));
    Achievement_Step();  // not available: nothing
    EXPECT_TRUE(g_Sent.empty());
    Achievement_SetAvailable(true);
    Achievement_Step();
    // The first step after the service becomes available hands over the front post and then waits
    // for an answer.
    EXPECT_EQ(Achievement_GetState(), AchievementState::Sending);
    EXPECT_EQ(g_Sent, (std::vector<std::string>{"a:ach:42"}));
    Achievement_Step();  // still waiting for the answer
    EXPECT_EQ(g_Sent.size(), 1u);
    Achievement_ReportResult(true);
    Achievement_Step();
    // The answered post leaves the queue on the step after the report. That step ends in Idle, and
    // the next post goes out one step later.
    EXPECT_EQ(Names(), (std::vector<std::string>{"board"}));
    EXPECT_EQ(Achievement_GetState(), AchievementState::Idle);
    Achievement_Step();
    EXPECT_EQ(g_Sent.back(), "s2:board:12");
    Achievement_ReportResult(true);
    Achievement_Step();
    EXPECT_TRUE(Achievement_Posts().empty());
    // Delivered posts leave the file too, so they are not posted again next time.
    EXPECT_EQ(FileBytes(), "");
}

TEST_F(PlatformAchievements, platform_FailedPostGoesBehindTheOthersAndWaits) {
    Achievement_QueuePost(1, "a", 1);
    Achievement_QueuePost(1, "b", 2);
    Achievement_SetAvailable(true);
    Achievement_Step();
    Achievement_ReportResult(false);
    Achievement_Step();
    // A failure keeps the post but moves it to the back, starts the wait at its full length and
    // writes the new order to the file, so a restart would load b before a.
    EXPECT_EQ(Achievement_GetState(), AchievementState::Waiting);
    EXPECT_EQ(Achievement_WaitCounter(), ACHIEVEMENT_RETRY_STEPS);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(FileBytes(), Record(1, "b", 2) + Record(1, "a", 1));
}

TEST_F(PlatformAchievements, platform_UnknownKindIsRemovedThenTheQueueWaits) {
    Achievement_QueuePost(9, "odd", 0);
    Achievement_QueuePost(1, "next", 3);
    Achievement_SetAvailable(true);
    Achievement_Step();
    // Kind 9 is dropped in a single step without reaching the fake service, and the queue then
    // waits as it does after a failure.
    EXPECT_EQ(Names(), (std::vector<std::string>{"next"}));
    EXPECT_TRUE(g_Sent.empty());
    EXPECT_EQ(Achievement_GetState(), AchievementState::Waiting);
    // Runs one step fewer than the wait, so the state is still Waiting. The next step only turns
    // it to Idle, and the one after that sends the remaining post.
    for (int step = 1; step < ACHIEVEMENT_RETRY_STEPS; ++step) Achievement_Step();
    EXPECT_EQ(Achievement_GetState(), AchievementState::Waiting);
    Achievement_Step();
    EXPECT_EQ(Achievement_GetState(), AchievementState::Idle);
    EXPECT_TRUE(g_Sent.empty());
    Achievement_Step();
    EXPECT_EQ(g_Sent, (std::vector<std::string>{"a:next:3"}));
}

TEST_F(PlatformAchievements, platform_PostPastTheLimitIsDropped) {
    // Each post rewrites the file: a save area that cannot be written keeps
    // the thousands of rewrites quick (a failed write is not reported).
    const std::filesystem::path folder = area_.folder.has_filename() ? area_.folder : area_.folder.parent_path();
    std::filesystem::remove_all(folder);
    // A plain file now stands where the folder was, so no cache file can be opened beneath it.
    std::ofstream(folder) << "not a folder";
    // Names run from 0 to 2047, so the last accepted post is the 2048th. The next one must be
    // refused and leave the queue as it is.
    for (int i = 0; i < ACHIEVEMENT_QUEUE_LIMIT; ++i)
        ASSERT_TRUE(Achievement_QueuePost(1, std::to_string(i).c_str(), 0)) << i;
    EXPECT_FALSE(Achievement_QueuePost(1, "2049th", 0));
    EXPECT_EQ(Achievement_Posts().size(), size_t(ACHIEVEMENT_QUEUE_LIMIT));
    EXPECT_EQ(Achievement_Posts().back().name, "2047");
}

TEST_F(PlatformAchievements, platform_UnchangedQueueLeavesTheFileAtExit) {
    WriteSaveFile(Achievement_CacheFileName().c_str(), "\x01");  // unreadable: nothing queued
    Achievement_LoadCache();
    // With nothing loaded and nothing queued, shutdown must leave the file alone. Writing out the
    // empty queue would replace the single byte with an empty file.
    Vovo_ShutdownAchievements();
    EXPECT_EQ(FileBytes(), "\x01");
}

}  // namespace
