#include "game/gameplay/character/ZiplineAction.h"
#include "engine/core/TypeRegistry.h"

namespace game {

void ZiplineAction::VisitFields(engine::FieldVisitor& v) {
    engine::Behaviour::VisitFields(v);
    v("maxSpeed", maxSpeed);
    v("heightOffSet", heightOffSet);
    v("animationClip", animationClip);
    v("ziplineTag", ziplineTag);
    v("debugMode", debugMode);
    v("IsZiplineExited", IsZiplineExited);
    v("onZiplineEnter", onZiplineEnter);
    v("onZiplineUsing", onZiplineUsing);
    v("onZiplineExit", onZiplineExit);
}

ENGINE_REGISTER_TYPE(ZiplineAction);

}  // namespace game
