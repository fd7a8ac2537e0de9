#pragma once
// TriggerGenericAction: an action the character can perform inside this trigger volume —
// a lever, a switch — started by a button press, a double press, a held button, on
// entry, or by a click of the HUD's lever button. It names the animation to play and
// raises its events when the action runs.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include <string>

namespace game {

enum class GenericActionInputType { GetButtonDown = 0, GetDoubleButton = 1, GetButtonTimer = 2, AutoAction = 3, ButtonClick = 4 };

class TriggerGenericAction : public engine::Behaviour {
    ENGINE_COMPONENT(TriggerGenericAction)

public:
    GenericActionInputType actionInputType = GenericActionInputType::GetButtonDown;
    std::string actionButton = "Interact";
    float buttonTimer = 1.0f;       // how long GetButtonTimer is held
    float doubleButtonTime = 0.35f; // window of the second press of GetDoubleButton
    std::string playAnimation = "PullLever";
    float actionDuration = 0;       // 0: the animation's length (1 s without one)
    bool activeFromForward = false; // only when the character faces the trigger's forward
    bool disableCollision = false;  // the trigger's colliders go off once used
    bool destroyAfter = false;
    bool isUsed = false;

    engine::Event<> OnDoAction;
    engine::Event<> OnEndAnimation;
    engine::Event<> OnPlayerEnter;
    engine::Event<> OnPlayerExit;

    void VisitFields(engine::FieldVisitor& v) override;
};

}  // namespace game

template <>
struct engine::EnumNames<game::GenericActionInputType> {
    static const EnumInfo* Get() {
        static const EnumInfo i{
            {{"GetButtonDown", 0}, {"GetDoubleButton", 1}, {"GetButtonTimer", 2}, {"AutoAction", 3}, {"ButtonClick", 4}}};
        return &i;
    }
};
