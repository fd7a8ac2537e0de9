#pragma once
// BannerView: a banner of the standard size at the top or bottom of the screen, on its
// own canvas (above the game's screens, below a full-screen advert). It loads like the
// other formats; once loaded it shows unless hidden, and its first showing after each
// load is a paid impression.
#include "engine/core/Ref.h"
#include "sdk/ads/AdSettings.h"
#include "sdk/ads/AdTypes.h"
#include "sdk/ads/Signal.h"
#include <memory>
#include <string>

namespace engine {
class GameObject;
}

namespace sdk::ads {

class BannerView : public std::enable_shared_from_this<BannerView> {
public:
    static constexpr int SortingOrder = 900;
    // The canvas units of one banner pixel on the 1920x1080 reference canvas.
    static constexpr float UnitsPerDp = 3.0f;

    static std::shared_ptr<BannerView> Create(const std::string& adUnitId, AdSize size, AdPosition position);
    ~BannerView();

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    // Removes the strip; nothing more is raised.
    void Destroy();

    bool IsLoaded() const { return loaded_; }
    bool IsVisible() const { return visible_; }
    bool IsDestroyed() const { return destroyed_; }
    // Shown on screen now (loaded, not hidden, not destroyed).
    bool IsOnScreen() const;
    const std::string& AdUnitId() const { return adUnitId_; }
    AdSize Size() const { return size_; }
    AdPosition Position() const { return position_; }
    const ResponseInfo& GetResponseInfo() const { return response_; }
    // The banner's canvas object, once loaded.
    engine::GameObject* Strip() const { return strip_.Get(); }

    Signal<> OnBannerAdLoaded;
    Signal<AdError> OnBannerAdLoadFailed;
    Signal<AdValue> OnAdPaid;
    Signal<> OnAdClicked;

private:
    BannerView(std::string adUnitId, AdSize size, AdPosition position);
    void Loaded(ResponseInfo info, FormatSettings settings);
    void Apply();
    void Emit(std::function<void()> event);

    std::string adUnitId_;
    AdSize size_;
    AdPosition position_;
    ResponseInfo response_;
    FormatSettings settings_;
    engine::Ref<engine::GameObject> strip_;
    uint64_t generation_;
    uint64_t loadSerial_ = 0;
    bool loaded_ = false;
    bool visible_ = true;
    bool impressionPending_ = false;
    bool destroyed_ = false;
};

}  // namespace sdk::ads
