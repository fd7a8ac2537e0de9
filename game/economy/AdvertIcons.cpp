/*
 * Keeps a set of badge images in step with the player's skip-its: a refresh picks one of two
 * sprite names and puts that sprite on each image that is set. The component listens to the wallet
 * while enabled, and subscribed_ keeps it to a single registration.
 */
#include "game/economy/AdvertIcons.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "game/economy/ResourceManager.h"

using namespace engine;

namespace game {

void AdvertIcons::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("images", images);
    v("Ad_Image", Ad_Image);
    v("SkipIt_Image", SkipIt_Image);
}

void AdvertIcons::Subscribe() {
    ResourceManager* w = ResourceManager::Instance();
    if (!w || subscribed_) return;
    w->OnUpdateSkipIts.Add(this, &AdvertIcons::Refresh);
    subscribed_ = true;
}

void AdvertIcons::OnEnable() {
    Subscribe();
    Refresh();
}

// The wallet may come to life after this component.
void AdvertIcons::OnStart() {
    Subscribe();
    Refresh();
}

void AdvertIcons::OnDisable() {
    if (!subscribed_) return;
    subscribed_ = false;
    if (ResourceManager* w = ResourceManager::Instance()) w->OnUpdateSkipIts.Remove(this, &AdvertIcons::Refresh);
}

// Without a wallet the advert icon is chosen. If the sprite isn't found, the images stay as they
// are. The native size is set after the sprite because it is taken from it.
void AdvertIcons::Refresh() {
    ResourceManager* w = ResourceManager::Instance();
    auto sprite = ui::SpriteLibrary::Find(w && w->HaveSkipIt() ? SkipIt_Image : Ad_Image);
    if (!sprite) return;
    for (auto& img : images) {
        if (!img) continue;
        img->SetSprite(sprite);
        img->SetNativeSize();
    }
}

ENGINE_REGISTER_TYPE(AdvertIcons).Method("Refresh", &AdvertIcons::Refresh);

}  // namespace game
