#pragma once
// CharacterFigure: the player's body drawn as a simple articulated figure (head, torso,
// upper and lower arms and legs, hands, feet) built from boxes and capsules, posed each
// frame from a FigurePose. The object's origin is between the feet, facing +Z; standing
// height is about 1.8 m.
//
// Colours come from material slots: ShirtJeans (torso, arms, legs), Gloves (hands), Shoes
// (feet) and Skin (head, neck). A dark visor over the eyes shows which way the figure faces. A slot takes the material of the SkinnedMeshRenderer
// named in its field, else of a SkinnedMeshRenderer on a child object named like the
// slot ("ShirtJeans", "Gloves", "Shoes"), else a default colour - so outfit code that sets
// renderer materials re-dresses the figure.
#include "engine/animation/FigurePose.h"
#include "engine/render/Renderer.h"
#include <memory>

namespace engine {

class Animator;

enum class FigureSlot { ShirtJeans, Gloves, Shoes, Skin };

class CharacterFigure final : public Renderer {
    ENGINE_COMPONENT(CharacterFigure)
public:
    CharacterFigure();
    ~CharacterFigure() override;
    void VisitFields(FieldVisitor& v) override;

    FigurePose pose;
    // Take the pose from an Animator on this object or a parent, when there is one.
    bool useAnimator = true;
    Ref<SkinnedMeshRenderer> shirtJeansRenderer, glovesRenderer, shoesRenderer;
    Ref<Material> skinMaterial;
    float scale = 1.0f;

    // Sets `pose` from a named motion at a normalized time (and stops following an animator).
    void SetMotion(FigureMotion motion, float normalizedTime, float amount = 1.0f);
    // Adds child objects "ShirtJeans", "Gloves" and "Shoes" with SkinnedMeshRenderers whose
    // materials are the figure's defaults; returns the renderer of each.
    void CreateSlotRenderers();

    Material* SlotMaterial(FigureSlot slot) const;
    FigurePose CurrentPose() const;

    Bounds LocalBounds() const override;
    void AppendDraws(std::vector<DrawItem>& out) const override;

private:
    SkinnedMeshRenderer* SlotRenderer(FigureSlot slot) const;
    std::unique_ptr<Material> defaults_[4];
    std::unique_ptr<Material> visor_;
};

}  // namespace engine
