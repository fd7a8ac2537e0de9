/*
 * Puts a quote's line on the panel and starts a routine that hides it again; each new quote
 * replaces the pending hide.
 */
#include "game/environment/Subtitles.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Text.h"
#include <algorithm>

namespace game {

void Subtitles::VisitFields(engine::FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("panel", panel);
    v("subtitleText", subtitleText);
    v("quoteLines", quoteLines);
    v("minSeconds", minSeconds);
}

void Subtitles::OnStart() { Hide(); }

void Subtitles::ShowQuote(int index, float clipSeconds) {
    if (index < 0 || index >= static_cast<int>(quoteLines.size())) return;
    shown_ = quoteLines[static_cast<size_t>(index)];
    if (subtitleText) subtitleText->text = shown_;
    if (panel) panel->SetActive(true);
    // Otherwise the earlier quote's timer would hide this line too soon.
    StopRoutine(hide_);
    // A 4 s clip stays for 4.5 s, a 1 s clip for minSeconds, 3 by default.
    hide_ = StartRoutine(HideAfter(std::max(minSeconds, clipSeconds + 0.5f)));
}

void Subtitles::Hide() {
    shown_.clear();
    if (panel) panel->SetActive(false);
}

engine::Routine Subtitles::HideAfter(float seconds) {
    co_await engine::Seconds(seconds);
    Hide();
}

ENGINE_REGISTER_TYPE(Subtitles);

}  // namespace game
