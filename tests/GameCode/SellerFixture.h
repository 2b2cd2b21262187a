// room_game entered as a loaded game finds it once the shop-keeper has taken fright (the flag
// "seller_fear"): the boss stands at its arena's furthest stand point, the shop gone. The player
// waits in the room's quiet corner unless a test moves it; helpers fire the boss's events, place
// it on a stand point and read the fight's instances.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "GameCode/HubFixture.h"

namespace sellertest {

constexpr double kPoints[4][2] = {{3624, 5856}, {3720, 5888}, {3832, 5888}, {3928, 5856}};
constexpr double kStationX = 3776, kStationY = 5952;
constexpr double kCornerTop = 400;  // the top of the corner's platform the player waits on

class SellerTest : public hubtest::HubTest {
protected:
    void EnterFight(const std::vector<std::string>& flags = {"seller_fear"}) {
        EnterWith(flags);
        boss_ = First(o_seller);
        StandInTheCorner(player_, kCornerTop);
    }
    static int Count(int32_t object) { return static_cast<int>(InstancesOf(object).size()); }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }
    static void UserEvent(CInstance* i, int n) { game::Call(i, i, FUNC_event_user, {n}); }
    static double SellerColour() { return MergeColour(0xFFFF00, 0xFF0000, 0.6); }
    static CInstance* Point(int k) { return PlacedAt(o_seller_point, kPoints[k][0], kPoints[k][1]); }
    // The boss standing on stand point `from`, its last point `from` and its next one `to`.
    void StandBossOn(int from, int to) {
        boss_->SetPosition(static_cast<float>(kPoints[from][0]), static_cast<float>(kPoints[from][1]));
        game::Set(boss_, VAR_point_prev, Point(from)->m_id);
        game::Set(boss_, VAR_point, Point(to)->m_id);
        game::Set(boss_, VAR_state, 0);
    }
    static std::vector<CInstance*> TicketsOfMode(double mode) {
        std::vector<CInstance*> out;
        for (CInstance* t : Exactly(o_seller_ticket))
            if (Var(t, VAR_mode) == mode) out.push_back(t);
        return out;
    }
    // The player catches a spark as touching it does.
    void Catch(CInstance* spark) { twl_Object_o_death_seller_spark_Collision_0(spark, player_); }
    static void NoError() { EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : ""); }

    CInstance* boss_ = nullptr;
};

}  // namespace sellertest
