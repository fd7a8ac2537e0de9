#pragma once
// Text: a string drawn in DejaVu Sans over its rectangle, with one of nine alignments,
// word wrapping (or overflow), vertical truncation (or overflow) and optional best fit
// (the largest size from resizeTextMinSize to resizeTextMaxSize that fits). fontSize is
// in canvas units; glyphs are rasterised at the size they have on screen.
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiEnums.h"
#include <string>
#include <vector>

namespace engine::ui {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Graphic {
    ENGINE_COMPONENT(Text)
public:
    Text();
    std::string text;
    FontStyle fontStyle = FontStyle::Normal;
    int fontSize = 14;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    // A copy of the glyphs drawn under them, offset in canvas units (x right, y up);
    // none while its alpha is 0.
    Color shadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2 shadowOffset{3.0f, -4.0f};

    void VisitFields(FieldVisitor& v) override;
    void SetText(const std::string& s) { text = s; }

    void Prepare(const UiContext& ctx) override;
    void Populate(UiMesh& mesh, const UiContext& ctx) override;
    // Width of the text on one line and the height of its lines, in canvas units.
    Vector2 PreferredSize(const UiContext& ctx) override;

    // ---- results of the last layout ----
    int ShownFontSize() const { return layout_.fontSize; }
    int GlyphCount() const { return static_cast<int>(layout_.quads.size()); }
    int LineCount() const { return layout_.lines; }

private:
    struct Quad {
        UiRect rect;       // local units
        UiRect atlasRect;  // atlas pixels
    };
    struct Layout {
        std::string key;
        std::vector<Quad> quads;
        int fontSize = 0;
        int lines = 0;
    };
    std::string LayoutKey(const UiContext& ctx) const;
    void Build(const UiContext& ctx);
    Layout layout_;
};

}  // namespace engine::ui

ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::TextAnchor)
ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::HorizontalWrapMode)
ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::VerticalWrapMode)
ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::FontStyle)
