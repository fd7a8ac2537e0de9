#pragma once
// Subtitles: shows the line of a weather voice-over quote on screen while it plays.
// Lines are by quote index; the panel hides itself after the clip (at least minSeconds).
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/core/GenericSingleton.h"
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

namespace game {

class Subtitles : public GenericSingleton<Subtitles> {
    ENGINE_COMPONENT(Subtitles)

public:
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::ui::Text> subtitleText;
    std::vector<std::string> quoteLines;
    float minSeconds = 3.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;

    // Shows quote `index`'s line for `clipSeconds` (at least minSeconds); an index
    // without a line shows nothing.
    void ShowQuote(int index, float clipSeconds);
    void Hide();
    const std::string& Shown() const { return shown_; }

private:
    engine::Routine HideAfter(float seconds);
    engine::RoutineHandle hide_;
    std::string shown_;
};

}  // namespace game
