#pragma once
// OutfitBoostSO: the data asset of one outfit (name, stat boosts in percent, price,
// category, and whether it is owned).
#include "engine/core/Fields.h"
#include "engine/serialize/Asset.h"
#include "game/gameplay/PlayerAttributes.h"
#include <string>

namespace game {

enum class CostumeCategory { ShirtJeans = 0, Glove = 1, Shoes = 2 };

class OutfitBoostSO : public engine::Asset {
    ENGINE_COMPONENT(OutfitBoostSO)

public:
    std::string OutfitName;
    PlayerAttributes BoostProvided;
    int Cost = 0;
    bool IsUnlocked = false;  // run-time state, loaded from the store
    bool IsUnlockedByDefault = false;
    CostumeCategory costumeCategory = CostumeCategory::ShirtJeans;

    void VisitFields(engine::FieldVisitor& v) override {
        v("OutfitName", OutfitName);
        v("BoostProvided", BoostProvided);
        v("Cost", Cost);
        v("IsUnlockedByDefault", IsUnlockedByDefault);
        v("costumeCategory", costumeCategory);
    }

    void LoadDetails();
    void SaveDetails() const;
};

}  // namespace game

template <>
struct engine::EnumNames<game::CostumeCategory> {
    static const EnumInfo* Get() {
        static const EnumInfo info{{{"ShirtJeans", 0}, {"Glove", 1}, {"Shoes", 2}}};
        return &info;
    }
};
