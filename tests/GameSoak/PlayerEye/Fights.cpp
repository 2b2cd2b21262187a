// The fights' plays by the boss's name (Fights.h); each play is made in its own file.
#include "Fights.h"

namespace playereye {

std::unique_ptr<FightPlay> MakeElevatorPlay(bool lose);   // Fight_helevator.cpp
std::unique_ptr<FightPlay> MakeRefakePlay(bool lose);     // Fight_refake.cpp
std::unique_ptr<FightPlay> MakeSellerPlay(bool lose);     // Fight_seller.cpp
std::unique_ptr<FightPlay> MakeSmileFacePlay(bool lose);  // Fight_smileface.cpp

namespace {

struct Entry {
    const char* boss;
    std::unique_ptr<FightPlay> (*make)(bool lose);
};

// One line per fight's play (each defined in its Fight_<boss>.cpp).
const Entry kPlays[] = {
    {"helevator", MakeElevatorPlay},
    {"refake", MakeRefakePlay},
    {"seller", MakeSellerPlay},
    {"smileface", MakeSmileFacePlay},
};

}  // namespace

std::unique_ptr<FightPlay> MakeFightPlay(const std::string& boss, bool lose) {
    for (const Entry& e : kPlays)
        if (e.make && boss == e.boss) return e.make(lose);
    return nullptr;
}

}  // namespace playereye
