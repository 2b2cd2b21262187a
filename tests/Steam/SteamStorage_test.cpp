// Steam cloud files and the share-then-publish sequence, over the scripted client.
#include "Files/Steam/Steam_RemoteStorage.h"
#include "Steam/FakeSteam.h"
#include "Steam/SteamFixture.h"

using namespace steamtest;

namespace {

// Each test calls the storage built-ins by name and checks three traces: the returned number, the
// calls the client recorded in client_.calls, and the text TakeLog hands over. Steam's answers
// arrive only when a test sends them: Share and Publish queue an event with client_.Later and run
// one Step, so the test picks the order in which pending calls complete. A publish runs in stages,
// with its shares first, then PublishWorkshopFile, then that call's own answer, and
// Steam_PublishInProgress shows whether it has ended.
class SteamStorage : public StartedSteamTest {
protected:
    void SetUp() override {
        StartedSteamTest::SetUp();
        // The base class starts Steam first. Dropping whatever that recorded lets a test compare
        // the whole call list with exactly its own calls.
        client_.calls.clear();
    }
    // Answers the i-th share made, counting from 0 in the order of the FileShare calls. In a
    // publish with a preview, 0 is the level file and 1 the preview. With io set the outcome is an
    // IO failure, whatever result says.
    void Share(size_t i, int32_t result, bool io = false) {
        const SteamAPICall call = client_.shareCalls.at(i);
        client_.Later([=] { SteamEvent_FileShared(call, result, io); });
        Step();
    }
    // Needs the publish call to have been made already, so it comes after the last Share of the
    // sequence.
    void Publish(int32_t result) {
        const SteamAPICall call = client_.publishCall;
        client_.Later([=] { SteamEvent_WorkshopFilePublished(call, result, false); });
        Step();
    }
    // The file, title and description are fixed, so a test varies only the preview. An empty
    // preview means none, and level.dat must already be in the cloud or the call is refused.
    double PublishCall(const char* preview) {
        return CallReal("steam_publish_workshop_file", {Text("level.dat"), Text(preview), Text("T"), Text("D")});
    }
};

TEST_F(SteamStorage, steam_storage_WriteForgetsFirstAndSyncsOnlyOnSuccess) {
    EXPECT_EQ(CallReal("steam_file_write", {Text("save"), Text("hello"), Real(5)}), 1);
    EXPECT_EQ(client_.calls,
              (std::vector<std::string>{"FileForget save", "FileWrite save 5", "SetSyncPlatforms save -1"}));
    client_.calls.clear();
    // The client now refuses the write, so the built-in returns 0 and SetSyncPlatforms must be
    // missing from the calls. The forget has already happened by then.
    client_.writeAccepts = false;
    EXPECT_EQ(CallReal("steam_file_write", {Text("save"), Text("hello"), Real(5)}), 0);
    EXPECT_EQ(client_.calls, (std::vector<std::string>{"FileForget save", "FileWrite save 5"}));
    // A size beyond the data reads nothing past it; a negative one writes nothing.
    client_.writeAccepts = true;
    client_.calls.clear();
    EXPECT_EQ(CallReal("steam_file_write", {Text("big"), Text("abc"), Real(100000)}), 1);
    EXPECT_EQ(CallReal("steam_file_write", {Text("neg"), Text("abc"), Real(-4)}), 1);
    EXPECT_EQ(client_.cloud["big"], "abc");
    EXPECT_EQ(client_.cloud["neg"], "");
}

TEST_F(SteamStorage, steam_storage_ReadsAndQueries) {
    client_.cloud["a.txt"] = "text";
    client_.cloud["empty"] = "";
    EXPECT_EQ(CallText("steam_file_read", {Text("a.txt")}), "text");
    // An empty file and a missing one both read as an empty string. Only the log tells them apart,
    // which is why it is checked after each.
    EXPECT_EQ(CallText("steam_file_read", {Text("empty")}), "");
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(CallText("steam_file_read", {Text("none")}), "");
    EXPECT_EQ(TakeLog(), "File read failed: file does not exist\n");
    EXPECT_EQ(CallReal("steam_file_exists", {Text("a.txt")}), 1);
    EXPECT_EQ(CallReal("steam_file_size", {Text("a.txt")}), 4);
    EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_app"), 1);
    EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_account"), 0);
    // A local file that is in neither folder.
    EXPECT_EQ(CallReal("steam_file_write_file", {Text("c"), Text("no_such_local_file")}), 0);
    EXPECT_EQ(TakeLog(), "Failed to find local file no_such_local_file\n");
}

TEST_F(SteamStorage, steam_storage_PlainSharesLogTheirOutcome) {
    client_.cloud["f"] = "x";
    // The file must be in the cloud before it can be shared.
    EXPECT_EQ(CallReal("steam_file_share", {Text("missing")}), 0);
    EXPECT_EQ(CallReal("steam_file_share", {Text("f")}), 1);
    EXPECT_EQ(CallReal("steam_file_share", {Text("f")}), 1);
    EXPECT_EQ(CallReal("steam_file_share", {Text("f")}), 1);
    // Three shares of one file are pending at once, and each answer is matched by its call handle:
    // success, error 9, then an IO failure that wins over its result of 1.
    Share(0, 1);
    Share(1, 9);
    Share(2, 1, true);
    EXPECT_EQ(TakeLog(),
              "File share failed: \"missing\" does not exist, must write first\n"
              "Uploading f to cloud...\nUploading f to cloud...\nUploading f to cloud...\n"
              "File share success\nFile share failed with error: 9\nFile share failed : IO Failure\n");
    // The file still exists, so being logged off is the only reason left for the refusal.
    client_.loggedOn = false;
    EXPECT_EQ(CallReal("steam_file_share", {Text("f")}), 0);
    EXPECT_EQ(TakeLog(), "File share failed: must be logged on\n");
}

TEST_F(SteamStorage, steam_storage_APublishWaitsForBothSharesInEitherOrder) {
    client_.cloud["level.dat"] = "1";
    client_.cloud["shot.png"] = "2";
    for (const bool previewFirst : {false, true}) {
        SCOPED_TRACE(previewFirst);
        // Without this, indices 0 and 1 in the second pass would pick the first pass's finished
        // calls, and the count of publishes would start at 1.
        client_.shareCalls.clear();
        client_.calls.clear();
        EXPECT_EQ(PublishCall("shot.png"), 1);
        EXPECT_EQ(client_.calls, (std::vector<std::string>{"FileShare level.dat", "FileShare shot.png"}));
        // Only one publish may run at a time; this second request returns 0 and logs that one is
        // in progress.
        EXPECT_EQ(PublishCall("shot.png"), 0);
        Share(previewFirst ? 1 : 0, 1);
        // One answer is not enough, whichever file it belongs to.
        EXPECT_EQ(client_.Count("PublishWorkshopFile"), 0u);
        Share(previewFirst ? 0 : 1, 1);
        EXPECT_EQ(client_.CallsFrom("PublishWorkshopFile"),
                  (std::vector<std::string>{"PublishWorkshopFile level.dat [shot.png] 480 T D 0 0"}));
        // Sending the publish call does not end the sequence; its answer does.
        EXPECT_TRUE(Steam_PublishInProgress());
        Publish(1);
        EXPECT_FALSE(Steam_PublishInProgress());
        EXPECT_EQ(TakeLog(),
                  "workshop publish - uploading to cloud...\n"
                  "Workshop publish already in progress...\n"
                  "File share success\nFile share success\nworkshop publish success\n");
    }
    // Without a preview: one share, and the publish names no preview.
    client_.shareCalls.clear();
    client_.calls.clear();
    EXPECT_EQ(PublishCall(""), 1);
    Share(0, 1);
    // The brackets enclose the preview's name, so they are empty here.
    EXPECT_EQ(client_.CallsFrom("PublishWorkshopFile"),
              (std::vector<std::string>{"PublishWorkshopFile level.dat [] 480 T D 0 0"}));
    Publish(2);
    // Searches instead of comparing the whole log, because the upload and share lines come before
    // the error. A failed publish also ends the sequence.
    EXPECT_NE(TakeLog().find("Error publishing to workshop - error code 2\n"), std::string::npos);
    EXPECT_FALSE(Steam_PublishInProgress());
}

TEST_F(SteamStorage, steam_storage_AFailedShareAbandonsThePublish) {
    client_.cloud["level.dat"] = "1";
    client_.cloud["shot.png"] = "2";
    EXPECT_EQ(PublishCall("shot.png"), 1);
    Share(0, 1, true);
    // After one failure the publish stays open until the other share has answered too. Only then
    // is it dropped, without a publish call.
    EXPECT_TRUE(Steam_PublishInProgress());
    Share(1, 1);
    EXPECT_FALSE(Steam_PublishInProgress());
    EXPECT_EQ(client_.Count("PublishWorkshopFile"), 0u);
    // The publish share's failure text has no blank before its colon.
    EXPECT_EQ(TakeLog(),
              "workshop publish - uploading to cloud...\nFile share failed: IO Failure\nFile share success\n");
    // A new publish may start.
    EXPECT_EQ(PublishCall("shot.png"), 1);
}

TEST_F(SteamStorage, steam_storage_RefusalsAndSharesWithNoCall) {
    // The cloud is still empty, so level.dat itself is missing. Once it is added, the preview is
    // the next file to be found missing.
    EXPECT_EQ(PublishCall(""), 0);
    client_.cloud["level.dat"] = "1";
    EXPECT_EQ(PublishCall("gone.png"), 0);
    client_.loggedOn = false;
    EXPECT_EQ(PublishCall(""), 0);
    EXPECT_EQ(TakeLog(),
              "Write file \"level.dat\" to remote storage first\n"
              "Write file \"gone.png\" to remote storage first\n"
              "Workshop publish error - user must be logged on\n");
    // A share that starts no call can never answer: the publish ends at once
    // instead of refusing every later one.
    client_.loggedOn = true;
    client_.sharesGiveNoCall = true;
    EXPECT_EQ(PublishCall(""), 1);
    // PublishCall returned 1 although nothing is pending, so the return value alone does not mean
    // that an answer will follow.
    EXPECT_FALSE(Steam_PublishInProgress());
    client_.sharesGiveNoCall = false;
    EXPECT_EQ(PublishCall(""), 1);
    EXPECT_TRUE(Steam_PublishInProgress());
}

}  // namespace
