#pragma once
// AdOverlay: a shown full-screen advert. Its own canvas above every screen of the game
// holds a dark backdrop that takes every touch, the "Advertisement" label, the house
// creative, a countdown and the close button, which appears once the advert may be
// closed. It runs on real time (the game is usually paused under it).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <memory>

namespace engine {
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

namespace sdk::ads {

class FullScreenAd;

class AdOverlay final : public engine::Behaviour {
    ENGINE_COMPONENT(AdOverlay)

public:
    static constexpr int SortingOrder = 1000;  // above the game's overlays (the notification canvas is 100)

    // Puts the advert on screen (main thread, with an engine).
    static void Open(std::shared_ptr<FullScreenAd> ad);
    // Takes the advert's overlay down without raising its closed event.
    static void CloseFor(const FullScreenAd* ad);
    // The overlay on screen, or null.
    static AdOverlay* Current();

    void OnFrame() override;
    void OnDestroy() override;

    // The close button's action: ends the advert (and its overlay).
    void Close();
    bool Closable() const { return elapsed_ >= closableAfter_; }
    bool ReachedEnd() const { return ended_; }
    double Elapsed() const { return elapsed_; }

private:
    void Refresh();

    std::shared_ptr<FullScreenAd> ad_;
    engine::Ref<engine::ui::Text> countdown_;
    engine::Ref<engine::GameObject> closeButton_;
    double elapsed_ = 0, duration_ = 5, closableAfter_ = 5;
    bool rewarded_ = false;
    bool ended_ = false;
    bool closing_ = false;
};

}  // namespace sdk::ads
