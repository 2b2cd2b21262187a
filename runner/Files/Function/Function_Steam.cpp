// The Steam built-ins: every one sets its failure value, tests its arguments'
// count and exact kinds ("Illegal argument count", "Illegal argument type"),
// answers the failure value while Steam is off, and otherwise converts its
// arguments and hands them to the Steam services (Files/Steam). Ids, counts and
// flags arrive as reals and are rounded (halves to even) where a row says so;
// Steam ids and handles travel as 64-bit integers.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Register.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Binding.h"
#include "Files/Steam/Steam_Friends.h"
#include "Files/Steam/Steam_RemoteStorage.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Steam/Steam_Workshop.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

// The value a built-in leaves behind when its arguments or Steam itself stop it. The choice also
// fixes the result's kind: Int64MinusOne goes with the built-ins that answer a 64-bit id or
// handle, so game code gets the same kind whether the call worked or not.
enum class Failure { MinusOne, Zero, Int64MinusOne, EmptyText };

// The setters free the old value first because one result is written twice in a normal call: once
// by SetFailure and again with the real answer.
void SetReal(Value* result, double d) {
    Value_Free(result);
    Value_SetReal(result, d);
}

// Writes the kind and the 64-bit field directly. Ids and handles go this way because a double is
// exact for whole numbers only up to 2 to the power 53.
void SetInt64(Value* result, int64_t v) {
    Value_Free(result);
    result->kind = VALUE_INT64;
    result->v64 = v;
}

// A null text counts as the empty string, so callers may pass on a service's pointer without
// testing it.
void SetText(Value* result, const char* text) {
    Value_Free(result);
    Value_SetString(result, text ? text : "");
}

// There is no default case: a new Failure needs its own line here, or the result would keep
// whatever it held before the call.
void SetFailure(Value* result, Failure failure) {
    switch (failure) {
        case Failure::MinusOne: SetReal(result, -1); break;
        case Failure::Zero: SetReal(result, 0); break;
        case Failure::Int64MinusOne: SetInt64(result, -1); break;
        case Failure::EmptyText: SetText(result, ""); break;
    }
}

// The shared front: the failure value, the argument test, Steam's test. True
// when the built-in goes on to its work.
template <typename... Kinds>
bool Enter(Value* result, Failure failure, int argc, Value* args, Kinds... kinds) {
    // The failure value goes in before any test, so each early return below, and each built-in
    // that simply skips its work, already has its answer in place.
    SetFailure(result, failure);
    // The pack supplies both the expected count and the kinds, so the two cannot disagree: S, R
    // gives a count of 2 and two kinds, and an empty pack gives a count of 0.
    if (!Code_CheckArguments(argc, args, static_cast<int>(sizeof...(Kinds)), static_cast<uint32_t>(kinds)...))
        return false;
    // Steam is asked last, so a call with wrong arguments is still caught while Steam is off.
    return Steam_IsInitialised();
}

// A string value may hold a null block, which stands for the empty text; callers therefore get a
// usable pointer in either case. The pointer belongs to the argument and must not outlive it.
const char* Text(const Value* args, int i) { return args[i].str ? args[i].str : ""; }
// Rounds through a 32-bit integer but returns a double, the type the stat, score and screenshot
// services are handed: 2.5 gives 2 and 3.5 gives 4. The argument must already have passed Enter as
// R, because the real field is read without looking at the kind.
double Whole(const Value* args, int i) { return Common_RoundToInt32(args[i].real); }
// Keeps the bits and changes only the sign reading, so -1 from game code becomes the id with all
// 64 bits set. Needs an argument that Enter has accepted as I64.
uint64_t Id64(const Value* args, int i) { return static_cast<uint64_t>(args[i].v64); }

// Short names for the argument kinds, so that the end of an Enter call reads like the built-in's
// signature: S, R, R is a string and two reals.
constexpr uint32_t R = VALUE_REAL;
constexpr uint32_t S = VALUE_STRING;
constexpr uint32_t I64 = VALUE_INT64;
constexpr uint32_t A = VALUE_ARRAY;

// ---- Identity, application and languages ----

void F_SteamInitialised(Value* result, CInstance*, CInstance*, int, Value*) {
    // Goes round Enter, because Steam being off is a proper answer here: the result is 0 and not a
    // failure value, and arguments are not looked at.
    SetReal(result, Steam_IsInitialised() ? 1 : 0);
}

void F_SteamIsUserLoggedOn(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Three answers are possible: 1 when logged on, 0 when not, and -1 when Steam is off or an
    // argument was passed.
    if (Enter(result, Failure::MinusOne, argc, args)) SetReal(result, Steam_Backend().LoggedOn() ? 1 : 0);
}

void F_SteamGetUserSteamId(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The unsigned id is stored as a signed 64-bit value with the same bits; Id64 turns it back
    // when game code passes it to another built-in.
    if (Enter(result, Failure::Int64MinusOne, argc, args))
        SetInt64(result, static_cast<int64_t>(Steam_Backend().SteamId()));
}

void F_SteamGetUserAccountId(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The account number is the low 32 bits of the 64-bit Steam id. As an unsigned 32-bit number
    // it fits a real exactly, so this answer needs no 64-bit result.
    if (Enter(result, Failure::MinusOne, argc, args))
        SetReal(result, static_cast<uint32_t>(Steam_Backend().SteamId() & 0xFFFFFFFFu));
}

void F_SteamGetAppId(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The application's id is small enough for a real, unlike the user's Steam id above.
    if (Enter(result, Failure::MinusOne, argc, args)) SetReal(result, Steam_Backend().AppId());
}

// The one argument is neither used nor tested.
void F_SteamCurrentGameLanguage(Value* result, CInstance*, CInstance*, int, Value*) {
    // Calls SetFailure itself in place of Enter, since Enter would test the argument count.
    SetFailure(result, Failure::EmptyText);
    if (Steam_IsInitialised()) SetText(result, Steam_Backend().CurrentGameLanguage());
}

void F_SteamAvailableLanguages(Value* result, CInstance*, CInstance*, int, Value*) {
    // Follows the same path as F_SteamCurrentGameLanguage: no argument test, and the empty string
    // while Steam is off.
    SetFailure(result, Failure::EmptyText);
    if (Steam_IsInitialised()) SetText(result, Steam_Backend().AvailableGameLanguages());
}

// ---- Stats and achievements ----

template <double (*op)(const char*)>
void F_SteamNamed(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // One body serves the services that take a name and answer a number, for achievements, stats
    // and cloud files alike. The table in InitSteamFunctions picks the service through the
    // template argument, and its answer replaces the -1.
    if (Enter(result, Failure::MinusOne, argc, args, S)) SetReal(result, op(Text(args, 0)));
}

void F_SteamSetStatInt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The stat's value is rounded before it is sent, so 2.5 is passed on as 2; use the float form
    // to keep the fraction.
    if (Enter(result, Failure::MinusOne, argc, args, S, R))
        SetReal(result, Steam_SetStatInt(Text(args, 0), Whole(args, 1)));
}

void F_SteamSetStatFloat(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The value goes on unrounded, which is the difference from F_SteamSetStatInt.
    if (Enter(result, Failure::MinusOne, argc, args, S, R))
        SetReal(result, Steam_SetStatFloat(Text(args, 0), args[1].real));
}

void F_SteamSetStatAvgRate(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Both numbers after the name are passed as they came, with their fractions.
    if (Enter(result, Failure::MinusOne, argc, args, S, R, R))
        SetReal(result, Steam_SetStatAvgRate(Text(args, 0), args[1].real, args[2].real));
}

template <void (*reset)()>
void F_SteamReset(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // -1 in every case: the reset is sent, nothing is answered.
    if (Enter(result, Failure::MinusOne, argc, args)) reset();
}

void F_SteamStatsReady(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // With Steam off the answer is -1, not 0, so game code that tests for readiness should compare
    // with 1 and not just with 0.
    if (Enter(result, Failure::MinusOne, argc, args)) SetReal(result, Steam_StatsReady());
}

// ---- Leaderboards ----

void F_SteamCreateLeaderboard(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Both numbers are rounded to whole ones before the service sees them.
    if (Enter(result, Failure::MinusOne, argc, args, S, R, R))
        SetReal(result, Steam_CreateLeaderboard(Text(args, 0), Whole(args, 1), Whole(args, 2)));
}

void F_SteamUploadScore(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Shares Steam_UploadScore with F_SteamUploadScoreBuffer; the last argument, which that form
    // takes from game code, is fixed at -1 here.
    if (Enter(result, Failure::MinusOne, argc, args, S, R))
        SetReal(result, Steam_UploadScore(Text(args, 0), Whole(args, 1), -1));
}

void F_SteamUploadScoreBuffer(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The third argument is rounded like the score and takes the place of the fixed -1 in
    // F_SteamUploadScore.
    if (Enter(result, Failure::MinusOne, argc, args, S, R, R))
        SetReal(result, Steam_UploadScore(Text(args, 0), Whole(args, 1), Whole(args, 2)));
}

// Serves the two score downloads that take a leaderboard name and a pair of whole numbers; the
// friends' download needs the name alone and goes through F_SteamNamed.
template <double (*op)(const char*, double, double)>
void F_SteamDownloadRange(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (Enter(result, Failure::MinusOne, argc, args, S, R, R))
        SetReal(result, op(Text(args, 0), Whole(args, 1), Whole(args, 2)));
}

// ---- Overlay, persona names and screenshots ----

void F_SteamActivateOverlay(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Truncates where most of its neighbours round: 1.9 selects 1 here, while Whole would give 2.
    if (Enter(result, Failure::MinusOne, argc, args, R))
        SetReal(result, Steam_ActivateOverlay(Common_TruncToInt32(args[0].real)));
}

// Serves the services that take nothing and answer a number. They are asked only once Enter has
// found Steam running, so the -1 stays when it is off.
template <double (*op)()>
void F_SteamAnswer(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (Enter(result, Failure::MinusOne, argc, args)) SetReal(result, op());
}

void F_SteamGetPersonaName(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The text pointer is used within the same statement, so it stays valid while SetText runs
    // even if the name is a temporary string.
    if (Enter(result, Failure::EmptyText, argc, args)) SetText(result, Steam_GetPersonaName().c_str());
}

void F_SteamActivateOverlayBrowser(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Fails with 0, unlike steam_activate_overlay, which fails with -1.
    if (Enter(result, Failure::Zero, argc, args, S)) SetReal(result, Steam_ActivateOverlayBrowser(Text(args, 0)));
}

void F_SteamActivateOverlayUser(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The user id must arrive as a 64-bit integer; a real is refused by the kind test, even one
    // that holds a whole number.
    if (Enter(result, Failure::Zero, argc, args, S, I64))
        SetReal(result, Steam_ActivateOverlayUser(Text(args, 0), Id64(args, 1)));
}

void F_SteamActivateOverlayStore(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The real is passed on as it is, with no rounding on this side.
    if (Enter(result, Failure::Zero, argc, args, R)) SetReal(result, Steam_ActivateOverlayStore(args[0].real));
}

void F_SteamGetUserPersonaName(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Answers a number and not the name itself: the failure value is the real 0, and the service's
    // result is stored as a real.
    if (Enter(result, Failure::Zero, argc, args, I64)) SetReal(result, Steam_GetUserPersonaName(Id64(args, 0)));
}

void F_SteamSendScreenshot(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The two numbers after the file name are rounded to whole ones before the call.
    if (Enter(result, Failure::MinusOne, argc, args, S, R, R))
        SetReal(result, Steam_SendScreenshot(Text(args, 0), Whole(args, 1), Whole(args, 2)));
}

// ---- Cloud files and publishing ----

void F_SteamFileWrite(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The cast back to 32 bits loses nothing, because Whole has already brought the number into
    // that range.
    if (Enter(result, Failure::MinusOne, argc, args, S, S, R))
        SetReal(result, Steam_FileWrite(Text(args, 0), Text(args, 1), static_cast<int32_t>(Whole(args, 2))));
}

void F_SteamFileWriteFile(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Both arguments are texts: unlike F_SteamFileWrite, no length is passed.
    if (Enter(result, Failure::MinusOne, argc, args, S, S))
        SetReal(result, Steam_FileWriteFile(Text(args, 0), Text(args, 1)));
}

void F_SteamFileRead(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Leaves early, with the empty string already in the result, because the work below needs a
    // local buffer.
    if (!Enter(result, Failure::EmptyText, argc, args, S)) return;
    std::string bytes;
    // The service's own answer is not looked at: if it puts nothing into the buffer, the result is
    // again the empty string.
    Steam_FileRead(Text(args, 0), &bytes);
    // The bytes pass through a zero-terminated text, so the result ends at the first zero byte: a,
    // b, 0, c gives "ab".
    SetText(result, bytes.c_str());
}

void F_SteamPublishWorkshopFile(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // All four arguments must be strings; an empty one is passed on as "" and not as null.
    if (Enter(result, Failure::MinusOne, argc, args, S, S, S, S))
        SetReal(result, Steam_PublishWorkshopFile(Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3)));
}

// ---- The Workshop ----

int32_t Int(const Value* args, int i) { return Common_RoundToInt32(args[i].real); }
// Goes through the signed rounding first and then reinterprets the bits, so -1 from game code
// arrives as 4294967295.
uint32_t App(const Value* args, int i) { return static_cast<uint32_t>(Int(args, i)); }

// A request id from an item or update handle and a text.
template <double (*op)(uint64_t, const char*)>
void F_SteamUgcText(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The text is handed over as a borrowed pointer into the argument, valid for the length of
    // this call.
    if (Enter(result, Failure::MinusOne, argc, args, I64, S)) SetReal(result, op(Id64(args, 0), Text(args, 1)));
}

// An answer from a handle and a whole number (a flag is true when not 0).
template <typename N, double (*op)(uint64_t, N)>
void F_SteamUgcNumber(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (!Enter(result, Failure::MinusOne, argc, args, I64, R)) return;
    // Rounding comes before the flag test below, so 0.5 counts as false (it rounds to 0) and 0.6
    // as true (it rounds to 1).
    const int32_t n = Int(args, 1);
    // The branch is chosen at compile time from the service's parameter type. For an unsigned
    // service the other branch turns -1 into 4294967295.
    if constexpr (std::is_same_v<N, bool>) SetReal(result, op(Id64(args, 0), n != 0));
    else SetReal(result, op(Id64(args, 0), static_cast<N>(n)));
}

// Serves the services that need a 64-bit handle or item id and nothing else.
template <double (*op)(uint64_t)>
void F_SteamUgcItem(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (Enter(result, Failure::MinusOne, argc, args, I64)) SetReal(result, op(Id64(args, 0)));
}

void F_SteamUgcDownload(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The first argument is a 64-bit handle and must have that kind; the text goes on unchanged.
    if (Enter(result, Failure::MinusOne, argc, args, I64, S))
        SetReal(result, Steam_UGCDownload(Id64(args, 0), Text(args, 1)));
}

void F_SteamUgcCreateItem(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The application id is passed as unsigned and the second number as signed, both after
    // rounding.
    if (Enter(result, Failure::MinusOne, argc, args, R, R))
        SetReal(result, Steam_UGCCreateItem(App(args, 0), Int(args, 1)));
}

void F_SteamUgcStartItemUpdate(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The handle comes back as a signed 64-bit value with its bits kept, ready for Id64 in the
    // item setters. A handle with all bits set reads as -1, the same as the failure value.
    if (Enter(result, Failure::Int64MinusOne, argc, args, R, I64))
        SetInt64(result, static_cast<int64_t>(Steam_UGCStartItemUpdate(App(args, 0), Id64(args, 1))));
}

void F_SteamUgcSetItemTags(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (!Enter(result, Failure::MinusOne, argc, args, I64, A)) return;
    // Past Enter the answer changes from -1 to 0, so an array without a single string gives 0,
    // while wrong arguments or Steam being off give -1.
    SetReal(result, 0);
    // The strings of the array's first row, in order; other elements are passed over.
    std::vector<const char*> tags;
    // The tag list below holds pointers into this array's strings and copies none of them, so the
    // array has to stay unchanged until the service returns.
    const ValueArray* array = args[1].arr;
    // An array with no storage or no rows is not an error: the tag list stays empty and the answer
    // is 0.
    if (array && array->rowCount > 0 && array->rows) {
        const ValueArrayRow& row = array->rows[0];
        // For a row holding "a", 5, "b" the list becomes "a", "b" and the count sent is 2, not 3.
        for (int32_t i = 0; i < row.length; ++i)
            if (row.elements[i].Kind() == VALUE_STRING) tags.push_back(Text(row.elements, i));
    }
    // The service is called only with at least one tag, so it is not used to send an empty list.
    if (!tags.empty())
        SetReal(result, Steam_UGCSetItemTags(Id64(args, 0), tags.data(), static_cast<int32_t>(tags.size())));
}

void F_SteamUgcGetSubscribedItems(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The argument is rounded to a whole number and passed as a signed value.
    if (Enter(result, Failure::MinusOne, argc, args, R)) SetReal(result, Steam_UGCGetSubscribedItems(Int(args, 0)));
}

void F_SteamUgcCreateQueryUser(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The first three numbers go as signed values and the last as unsigned. The query handle is
    // returned as a 64-bit integer, the kind that the query setters and steam_ugc_send_query
    // demand.
    if (Enter(result, Failure::Int64MinusOne, argc, args, R, R, R, R))
        SetInt64(result, static_cast<int64_t>(
                             Steam_UGCCreateQueryUser(Int(args, 0), Int(args, 1), Int(args, 2), App(args, 3))));
}

void F_SteamUgcCreateQueryUserEx(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Takes seven reals where the plain form takes four; the last four are passed as unsigned.
    if (Enter(result, Failure::Int64MinusOne, argc, args, R, R, R, R, R, R, R))
        SetInt64(result,
                 static_cast<int64_t>(Steam_UGCCreateQueryUserEx(Int(args, 0), Int(args, 1), Int(args, 2), App(args, 3),
                                                                 App(args, 4), App(args, 5), App(args, 6))));
}

void F_SteamUgcCreateQueryAll(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Has one signed number fewer than F_SteamUgcCreateQueryUser; the handle is used in the same
    // way afterwards.
    if (Enter(result, Failure::Int64MinusOne, argc, args, R, R, R))
        SetInt64(result, static_cast<int64_t>(Steam_UGCCreateQueryAll(Int(args, 0), Int(args, 1), App(args, 2))));
}

void F_SteamUgcCreateQueryAllEx(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Two signed numbers come first, then three unsigned ones; each is rounded separately.
    if (Enter(result, Failure::Int64MinusOne, argc, args, R, R, R, R, R))
        SetInt64(result, static_cast<int64_t>(Steam_UGCCreateQueryAllEx(Int(args, 0), Int(args, 1), App(args, 2),
                                                                        App(args, 3), App(args, 4))));
}

}  // namespace

// Steam is started before the names are registered, so by the time game code can call a built-in,
// Steam_IsInitialised already reflects the outcome of the start.
void InitSteamFunctions() {
    Steam_Init();
    // The number in each row is the argument count and must agree with the kinds its function
    // gives to Enter: steam_ugc_create_query_user_ex has 7 and lists seven reals. The two language
    // rows say 1, although their functions do not test it.
    Function_Register({
        {"steam_activate_overlay", F_SteamActivateOverlay, 1},
        {"steam_is_overlay_enabled", F_SteamAnswer<Steam_IsOverlayEnabled>, 0},
        {"steam_is_overlay_activated", F_SteamAnswer<Steam_IsOverlayActivated>, 0},
        {"steam_get_persona_name", F_SteamGetPersonaName, 0},
        {"steam_initialised", F_SteamInitialised, 0},
        {"steam_is_cloud_enabled_for_app", F_SteamAnswer<Steam_IsCloudEnabledForApp>, 0},
        {"steam_is_cloud_enabled_for_account", F_SteamAnswer<Steam_IsCloudEnabledForAccount>, 0},
        {"steam_file_persisted", F_SteamNamed<Steam_FilePersisted>, 1},
        {"steam_get_quota_total", F_SteamAnswer<Steam_GetQuotaTotal>, 0},
        {"steam_get_quota_free", F_SteamAnswer<Steam_GetQuotaFree>, 0},
        {"steam_file_write", F_SteamFileWrite, 3},
        {"steam_file_write_file", F_SteamFileWriteFile, 2},
        {"steam_file_read", F_SteamFileRead, 1},
        {"steam_file_delete", F_SteamNamed<Steam_FileDelete>, 1},
        {"steam_file_exists", F_SteamNamed<Steam_FileExists>, 1},
        {"steam_file_size", F_SteamNamed<Steam_FileSize>, 1},
        {"steam_file_share", F_SteamNamed<Steam_FileShare>, 1},
        {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4},
        {"steam_is_screenshot_requested", F_SteamAnswer<Steam_IsScreenshotRequested>, 0},
        {"steam_send_screenshot", F_SteamSendScreenshot, 3},
        {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
        {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
        {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
        {"steam_available_languages", F_SteamAvailableLanguages, 1},
        {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
        {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
        {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
        {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
        {"steam_set_achievement", F_SteamNamed<Steam_SetAchievement>, 1},
        {"steam_get_achievement", F_SteamNamed<Steam_GetAchievement>, 1},
        {"steam_clear_achievement", F_SteamNamed<Steam_ClearAchievement>, 1},
        {"steam_set_stat_int", F_SteamSetStatInt, 2},
        {"steam_set_stat_float", F_SteamSetStatFloat, 2},
        {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
        {"steam_get_stat_int", F_SteamNamed<Steam_GetStatInt>, 1},
        {"steam_get_stat_float", F_SteamNamed<Steam_GetStatFloat>, 1},
        {"steam_get_stat_avg_rate", F_SteamNamed<Steam_GetStatAvgRate>, 1},
        {"steam_reset_all_stats", F_SteamReset<Steam_ResetAllStats>, 0},
        {"steam_reset_all_stats_achievements", F_SteamReset<Steam_ResetAllStatsAchievements>, 0},
        {"steam_stats_ready", F_SteamStatsReady, 0},
        {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
        {"steam_upload_score", F_SteamUploadScore, 2},
        {"steam_download_scores_around_user", F_SteamDownloadRange<Steam_DownloadScoresAroundUser>, 3},
        {"steam_download_scores", F_SteamDownloadRange<Steam_DownloadScores>, 3},
        {"steam_download_friends_scores", F_SteamNamed<Steam_DownloadFriendsScores>, 1},
        {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
        {"steam_get_app_id", F_SteamGetAppId, 0},
        {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
        {"steam_ugc_download", F_SteamUgcDownload, 2},
        {"steam_ugc_create_item", F_SteamUgcCreateItem, 2},
        {"steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2},
        {"steam_ugc_set_item_title", F_SteamUgcText<Steam_UGCSetItemTitle>, 2},
        {"steam_ugc_set_item_description", F_SteamUgcText<Steam_UGCSetItemDescription>, 2},
        {"steam_ugc_set_item_visibility", F_SteamUgcNumber<int32_t, Steam_UGCSetItemVisibility>, 2},
        {"steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2},
        {"steam_ugc_set_item_content", F_SteamUgcText<Steam_UGCSetItemContent>, 2},
        {"steam_ugc_set_item_preview", F_SteamUgcText<Steam_UGCSetItemPreview>, 2},
        {"steam_ugc_submit_item_update", F_SteamUgcText<Steam_UGCSubmitItemUpdate>, 2},
        {"steam_ugc_get_item_update_progress", F_SteamUgcNumber<int32_t, Steam_UGCGetItemUpdateProgress>, 2},
        {"steam_ugc_subscribe_item", F_SteamUgcItem<Steam_UGCSubscribeItem>, 1},
        {"steam_ugc_unsubscribe_item", F_SteamUgcItem<Steam_UGCUnsubscribeItem>, 1},
        {"steam_ugc_num_subscribed_items", F_SteamAnswer<Steam_UGCNumSubscribedItems>, 0},
        {"steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1},
        {"steam_ugc_get_item_install_info", F_SteamUgcNumber<int32_t, Steam_UGCGetItemInstallInfo>, 2},
        {"steam_ugc_get_item_update_info", F_SteamUgcNumber<int32_t, Steam_UGCGetItemUpdateInfo>, 2},
        {"steam_ugc_request_item_details", F_SteamUgcNumber<uint32_t, Steam_UGCRequestItemDetails>, 2},
        {"steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4},
        {"steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7},
        {"steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3},
        {"steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5},
        {"steam_ugc_query_set_cloud_filename_filter", F_SteamUgcText<Steam_UGCQuerySetCloudFilenameFilter>, 2},
        {"steam_ugc_query_set_match_any_tag", F_SteamUgcNumber<bool, Steam_UGCQuerySetMatchAnyTag>, 2},
        {"steam_ugc_query_set_search_text", F_SteamUgcText<Steam_UGCQuerySetSearchText>, 2},
        {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcNumber<uint32_t, Steam_UGCQuerySetRankedByTrendDays>, 2},
        {"steam_ugc_query_add_required_tag", F_SteamUgcText<Steam_UGCQueryAddRequiredTag>, 2},
        {"steam_ugc_query_add_excluded_tag", F_SteamUgcText<Steam_UGCQueryAddExcludedTag>, 2},
        {"steam_ugc_query_set_return_long_description", F_SteamUgcNumber<bool, Steam_UGCQuerySetReturnLongDescription>,
         2},
        {"steam_ugc_query_set_return_total_only", F_SteamUgcNumber<bool, Steam_UGCQuerySetReturnTotalOnly>, 2},
        {"steam_ugc_query_set_allow_cached_response", F_SteamUgcNumber<uint32_t, Steam_UGCQuerySetAllowCachedResponse>,
         2},
        {"steam_ugc_send_query", F_SteamUgcItem<Steam_UGCSendQuery>, 1},
    });
}
