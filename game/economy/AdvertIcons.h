#pragma once
// AdvertIcons: the advert badges of the economy's buttons (outfit cards, the daily
// reward's early claim) show the skip-it icon while the player owns a skip-it, as every
// advert button of the game does.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <string>
#include <vector>

namespace engine::ui {
class Image;
}

namespace game {

class AdvertIcons : public engine::Behaviour {
    ENGINE_COMPONENT(AdvertIcons)

public:
    std::vector<engine::Ref<engine::ui::Image>> images;
    std::string Ad_Image = "IconAd", SkipIt_Image = "IconSkipIt";  // sprite names

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void Refresh();

private:
    void Subscribe();
    bool subscribed_ = false;
};

}  // namespace game
