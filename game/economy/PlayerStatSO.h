#pragma once
// PlayerStatSO: the data asset of one upgradable stat — its levels with cost and value.
#include "engine/serialize/Asset.h"
#include <vector>

namespace game {

struct PlayerStatLevel {
    int LevelNo = 0;
    int LevelCost = 0;
    float StatValue = 0;
    void VisitFields(engine::FieldVisitor& v) {
        v("LevelNo", LevelNo);
        v("LevelCost", LevelCost);
        v("StatValue", StatValue);
    }
};

class PlayerStatSO : public engine::Asset {
    ENGINE_COMPONENT(PlayerStatSO)

public:
    std::vector<PlayerStatLevel> levels;
    void VisitFields(engine::FieldVisitor& v) override { v("levels", levels); }
    // The stat value at a stored level; the nearest level when out of range, 0 when empty.
    float ValueAt(int level) const {
        if (levels.empty()) return 0;
        if (level < 0) level = 0;
        if (level >= static_cast<int>(levels.size())) level = static_cast<int>(levels.size()) - 1;
        return levels[level].StatValue;
    }
};

}  // namespace game
