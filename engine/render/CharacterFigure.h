#pragma once
// CharacterFigure: the player's body drawn as a simple articulated figure of rounded
// pieces (head with a cap and a visor, chest, hips, upper and lower arms and legs, hands,
// shoes), posed each frame from a FigurePose. The object's origin is between the feet,
// facing +Z; standing height is about 1.8 m.
//
// Colours come from material slots: ShirtJeans (shirt, cap, and a darker shade of it for
// the trousers), Gloves (hands), Shoes (shoes) and Skin (head, neck, forearms). A slot
// takes the material of the SkinnedMeshRenderer named in its field, else of a
// SkinnedMeshRenderer on a child object named like the slot ("ShirtJeans", "Gloves",
// "Shoes"), else a default colour - so outfit code that sets renderer materials re-dresses
// the figure.
//
// Following an animator, the figure keeps its own locomotion cycle, advanced by the ground
// distance it covers, so the feet do not slide at any speed; a pose that jumps from one
// frame to the next (a state switched without a fade) eases over instead of snapping.
// Children named in `spineAttachments` (a backpack, the jetpack) ride on the torso.
#include "engine/animation/FigurePose.h"
#include "engine/render/Renderer.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Animator;
class Transform;

enum class FigureSlot { ShirtJeans, Gloves, Shoes, Skin };

class CharacterFigure final : public Renderer {
    ENGINE_COMPONENT(CharacterFigure)
public:
    CharacterFigure();
    ~CharacterFigure() override;
    void VisitFields(FieldVisitor& v) override;
    void OnLateFrame() override;

    FigurePose pose;
    // Take the pose from an Animator on this object or a parent, when there is one.
    bool useAnimator = true;
    Ref<SkinnedMeshRenderer> shirtJeansRenderer, glovesRenderer, shoesRenderer;
    Ref<Material> skinMaterial;
    float scale = 1.0f;
    std::vector<std::string> spineAttachments{"Bag", "Jetpack"};

    // Sets `pose` from a named motion at a normalized time (and stops following an animator).
    void SetMotion(FigureMotion motion, float normalizedTime, float amount = 1.0f);
    // Adds child objects "ShirtJeans", "Gloves" and "Shoes" with SkinnedMeshRenderers whose
    // materials are the figure's defaults; returns the renderer of each.
    void CreateSlotRenderers();

    Material* SlotMaterial(FigureSlot slot) const;
    // The pose the animator gives now (or `pose` when not following one).
    FigurePose CurrentPose() const;
    // The pose drawn: CurrentPose() eased over jumps, with the figure's own gait.
    FigurePose ShownPose() const;
    const FigureGait& Gait() const { return gait_; }

    // Advances the gait and the easing by one frame of `dt` seconds (the late frame does it).
    void Step(float dt);

    Bounds LocalBounds() const override;
    void AppendDraws(std::vector<DrawItem>& out) const override;

private:
    struct Attachment {
        std::string name;
        Vector3 restPosition{0.0f};
        Quaternion restRotation{1, 0, 0, 0};
        bool seen = false;
    };
    SkinnedMeshRenderer* SlotRenderer(FigureSlot slot) const;
    const Material* TrousersMaterial(const Material* cloth) const;
    void PlaceAttachments(const FigurePose& shown);

    std::unique_ptr<Material> defaults_[4];
    std::unique_ptr<Material> visor_, eyes_;
    mutable std::unique_ptr<Material> trousers_;
    mutable const Material* trousersFrom_ = nullptr;
    mutable Color trousersFromColour_;

    FigureGait gait_;
    Vector3 lastPosition_{0.0f};
    bool hasLast_ = false;
    FigurePose lastTarget_, offset_, shown_;
    bool hasShown_ = false;
    int64_t shownFrame_ = -10;
    std::vector<Attachment> attachments_;
};

}  // namespace engine
