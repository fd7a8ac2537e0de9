#include "engine/render/CharacterFigure.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include <cmath>

namespace engine {

ENGINE_REGISTER_TYPE(CharacterFigure).Base("Renderer");

namespace {
using B = FigureBody;

const char* SlotName(FigureSlot s) {
    switch (s) {
        case FigureSlot::ShirtJeans: return "ShirtJeans";
        case FigureSlot::Gloves: return "Gloves";
        case FigureSlot::Shoes: return "Shoes";
        case FigureSlot::Skin: return "Skin";
    }
    return "";
}

Matrix4x4 T(float x, float y, float z) { return glm::translate(Matrix4x4(1.0f), Vector3(x, y, z)); }
Matrix4x4 S(float x, float y, float z) { return glm::scale(Matrix4x4(1.0f), Vector3(x, y, z)); }
Matrix4x4 Rx(float deg) { return glm::rotate(Matrix4x4(1.0f), deg * math::Deg2Rad, Vector3(1, 0, 0)); }

// Every angle of a pose, and the pelvis height, for easing over jumps.
constexpr float FigurePose::* kAngles[] = {
    &FigurePose::spinePitch,       &FigurePose::headPitch,         &FigurePose::leftShoulderPitch,
    &FigurePose::rightShoulderPitch, &FigurePose::leftShoulderRoll, &FigurePose::rightShoulderRoll,
    &FigurePose::leftElbow,        &FigurePose::rightElbow,        &FigurePose::leftHipPitch,
    &FigurePose::rightHipPitch,    &FigurePose::leftKnee,          &FigurePose::rightKnee,
    &FigurePose::leftHipRoll,      &FigurePose::rightHipRoll,      &FigurePose::leftAnkle,
    &FigurePose::rightAnkle,
};
constexpr float kEaseSeconds = 0.08f;     // time constant of the easing after a jump
constexpr float kMetresAsDegrees = 200.0f;  // a 0.1 m jump of the pelvis counts like 20 degrees
}  // namespace

CharacterFigure::CharacterFigure() {
    const Color colours[4] = {{0.2f, 0.35f, 0.75f, 1}, {0.15f, 0.15f, 0.15f, 1}, {0.55f, 0.3f, 0.15f, 1},
                              {0.93f, 0.75f, 0.6f, 1}};
    for (int i = 0; i < 4; ++i) {
        defaults_[i] = std::make_unique<Material>("Standard");
        defaults_[i]->name = std::string("Figure") + SlotName(static_cast<FigureSlot>(i));
        defaults_[i]->SetColor(colours[i]);
    }
    visor_ = std::make_unique<Material>("Standard");
    visor_->name = "FigureVisor";
    visor_->SetColor(Color(0.1f, 0.55f, 0.85f, 1));
    visor_->SetFloat("_Glossiness", 0.9f);
    eyes_ = std::make_unique<Material>("Standard");
    eyes_->name = "FigureVisorRim";
    eyes_->SetColor(Color(0.08f, 0.08f, 0.1f, 1));
    trousers_ = std::make_unique<Material>("Standard");
    trousers_->name = "FigureTrousers";
}

CharacterFigure::~CharacterFigure() = default;

void CharacterFigure::VisitFields(FieldVisitor& v) {
    Renderer::VisitFields(v);
    v("useAnimator", useAnimator);
    v("shirtJeansRenderer", shirtJeansRenderer);
    v("glovesRenderer", glovesRenderer);
    v("shoesRenderer", shoesRenderer);
    v("skinMaterial", skinMaterial);
    v("scale", scale);
    v("spineAttachments", spineAttachments);
}

void CharacterFigure::SetMotion(FigureMotion motion, float normalizedTime, float amount) {
    useAnimator = false;
    pose = EvaluateFigureMotion(motion, normalizedTime, amount);
}

void CharacterFigure::CreateSlotRenderers() {
    Ref<SkinnedMeshRenderer>* fields[3] = {&shirtJeansRenderer, &glovesRenderer, &shoesRenderer};
    for (int i = 0; i < 3; ++i) {
        GameObject* child = GameObject::Create(SlotName(static_cast<FigureSlot>(i)), gameObject->GetScene());
        child->SetLayer(gameObject->Layer());
        child->transform->SetParent(transform, false);
        auto* r = child->AddComponent<SkinnedMeshRenderer>();
        r->SetMaterial(defaults_[i].get());
        fields[i]->Reset(r);
    }
}

SkinnedMeshRenderer* CharacterFigure::SlotRenderer(FigureSlot slot) const {
    const Ref<SkinnedMeshRenderer>* field = nullptr;
    switch (slot) {
        case FigureSlot::ShirtJeans: field = &shirtJeansRenderer; break;
        case FigureSlot::Gloves: field = &glovesRenderer; break;
        case FigureSlot::Shoes: field = &shoesRenderer; break;
        case FigureSlot::Skin: return nullptr;
    }
    if (SkinnedMeshRenderer* r = field->Get()) return r;
    if (Transform* t = transform->Find(SlotName(slot))) return t->gameObject->GetComponent<SkinnedMeshRenderer>();
    return nullptr;
}

Material* CharacterFigure::SlotMaterial(FigureSlot slot) const {
    if (slot == FigureSlot::Skin && skinMaterial) return skinMaterial.Get();
    if (SkinnedMeshRenderer* r = SlotRenderer(slot))
        if (Material* m = r->GetMaterial()) return m;
    return defaults_[static_cast<int>(slot)].get();
}

const Material* CharacterFigure::TrousersMaterial(const Material* cloth) const {
    // The shirt's material in a darker, bluer shade; remade only when the outfit changes.
    const Color c = cloth->color();
    if (cloth != trousersFrom_ || !(c == trousersFromColour_)) {
        trousers_->CopyPropertiesFrom(*cloth);
        trousers_->shader = cloth->shader;
        trousers_->SetColor(Color(c.r * 0.42f + 0.03f, c.g * 0.42f + 0.04f, c.b * 0.42f + 0.1f, c.a));
        trousersFrom_ = cloth;
        trousersFromColour_ = c;
    }
    return trousers_.get();
}

FigurePose CharacterFigure::CurrentPose() const {
    if (useAnimator)
        if (auto* a = gameObject->GetComponentInParent<Animator>()) return FigurePoseFrom(*a);
    return pose;
}

FigurePose CharacterFigure::ShownPose() const {
    // The eased pose while the late frame keeps it; a figure not stepped (a headless
    // capture, a test drawing one frame) shows the animator's pose as it is.
    if (useAnimator && hasShown_ && shownFrame_ >= Time::FrameCount() - 1) return shown_;
    return CurrentPose();
}

void CharacterFigure::OnLateFrame() {
    // Only drawn figures need their cycle and easing: a run without a display skips them.
    RenderSystem* rs = RenderSystem::Current();
    if (!useAnimator || !rs || !rs->Device()) return;
    Step(Time::DeltaTime());
}

void CharacterFigure::Step(float dt) {
    Animator* a = useAnimator ? gameObject->GetComponentInParent<Animator>() : nullptr;
    if (!a) {
        hasShown_ = false;
        return;
    }
    // The cycle advances by the ground covered, so a stance foot stays where it was put.
    const Vector3 at = transform->Position();
    const float size = std::max(scale, 0.01f);
    float covered = 0.0f;
    if (hasLast_ && dt > 0.0f) {
        Vector3 d = at - lastPosition_;
        d.y = 0.0f;
        covered = glm::length(d) / size;
        if (covered > 20.0f * dt + 0.5f) covered = 0.0f;  // a teleport, not a stride
    }
    lastPosition_ = at;
    hasLast_ = true;
    if (dt > 0.0f) {
        // Physics steps do not fall on every frame: smooth the speed the stride is shaped by.
        const float k = 1.0f - std::exp(-dt / 0.12f);
        gait_.speed += (covered / dt - gait_.speed) * k;
        gait_.phase += covered / std::max(LocomotionCycleLength(gait_.speed), 0.25f);
        gait_.phase -= std::floor(gait_.phase);
    }

    const FigurePose target = FigurePoseFrom(*a, &gait_);
    if (!hasShown_) {
        shown_ = lastTarget_ = target;
        offset_ = FigurePose{};
        for (auto f : kAngles) offset_.*f = 0.0f;
        hasShown_ = true;
    } else {
        float jump = std::fabs(math::DeltaAngle(lastTarget_.bodyPitch, target.bodyPitch));
        jump = std::max(jump, std::fabs(target.bodyHeight - lastTarget_.bodyHeight) * kMetresAsDegrees);
        for (auto f : kAngles) jump = std::max(jump, std::fabs(target.*f - lastTarget_.*f));
        if (jump > 20.0f + 900.0f * dt) {
            // Carry on from what was shown and ease into the new pose.
            for (auto f : kAngles) offset_.*f = shown_.*f - target.*f;
            offset_.bodyPitch = math::DeltaAngle(target.bodyPitch, shown_.bodyPitch);
            offset_.bodyHeight = shown_.bodyHeight - target.bodyHeight;
        } else {
            const float keep = std::exp(-dt / kEaseSeconds);
            for (auto f : kAngles) offset_.*f *= keep;
            offset_.bodyPitch *= keep;
            offset_.bodyHeight *= keep;
        }
        shown_ = target;
        for (auto f : kAngles) shown_.*f += offset_.*f;
        shown_.bodyPitch += offset_.bodyPitch;
        shown_.bodyHeight += offset_.bodyHeight;
        lastTarget_ = target;
    }
    shownFrame_ = Time::FrameCount();
    PlaceAttachments(shown_);
}

void CharacterFigure::PlaceAttachments(const FigurePose& shown) {
    if (spineAttachments.empty()) return;
    if (attachments_.size() != spineAttachments.size()) {
        attachments_.clear();
        for (const auto& n : spineAttachments) attachments_.push_back({n, Vector3(0.0f), Quaternion(1, 0, 0, 0), false});
    }
    // How the torso has moved from standing, in this object's space.
    const Matrix4x4 rest = PoseSkeleton(FigurePose{}).spine;
    const Matrix4x4 now = PoseSkeleton(shown).spine;
    const Matrix4x4 delta = S(scale, scale, scale) * now * glm::inverse(rest) * S(1 / scale, 1 / scale, 1 / scale);
    for (Attachment& att : attachments_) {
        Transform* t = transform->Find(att.name);
        if (!t) continue;
        if (!att.seen) {
            att.restPosition = t->LocalPosition();
            att.restRotation = t->LocalRotation();
            att.seen = true;
        }
        const Matrix4x4 m = delta * glm::translate(Matrix4x4(1.0f), att.restPosition) * glm::mat4_cast(att.restRotation);
        t->SetLocalPosition(Vector3(m[3]));
        t->SetLocalRotation(glm::normalize(glm::quat_cast(glm::mat3(m))));
    }
}

Bounds CharacterFigure::LocalBounds() const {
    // Generous: arms raised and a flip both stay inside.
    return Bounds(Vector3(0, 1.0f * scale, 0), Vector3(2.2f, 2.6f, 2.2f) * scale);
}

void CharacterFigure::AppendDraws(std::vector<DrawItem>& out) const {
    const FigurePose p = ShownPose();
    const FigureSkeleton k = PoseSkeleton(p);
    const Mesh* box = Mesh::Builtin(PrimitiveType::Cube);
    const Mesh* capsule = Mesh::Builtin(PrimitiveType::Capsule);  // 1 wide, 2 tall
    const Mesh* sphere = Mesh::Builtin(PrimitiveType::Sphere);    // 1 across
    const Material* cloth = SlotMaterial(FigureSlot::ShirtJeans);
    const Material* gloves = SlotMaterial(FigureSlot::Gloves);
    const Material* shoes = SlotMaterial(FigureSlot::Shoes);
    const Material* skin = SlotMaterial(FigureSlot::Skin);
    const Material* trousers = TrousersMaterial(cloth);

    const Matrix4x4 root = transform->LocalToWorldMatrix() * S(scale, scale, scale);
    auto add = [&](const Mesh* m, const Material* mat, const Matrix4x4& at) { out.push_back({m, 0, mat, root * at}); };
    // A limb segment hanging down from a joint: a capsule from the joint to `length` below.
    auto limb = [&](const Matrix4x4& joint, float length, float width, const Material* mat) {
        add(capsule, mat, joint * T(0, -length * 0.5f, 0) * S(width, length * 0.5f + width * 0.3f, width));
    };

    // Hips and legs in the trousers' shade; rounded shoes on a flat sole.
    add(sphere, trousers, k.pelvis * T(0, 0.03f, 0) * S(0.37f, 0.25f, 0.26f));
    for (int i = 0; i < 2; ++i) {
        limb(k.hip[i], B::UpperLeg, 0.19f, trousers);
        limb(k.knee[i], B::LowerLeg, 0.15f, trousers);
        add(sphere, shoes, k.ankle[i] * T(0, -B::AnkleHeight + 0.05f, 0.04f) * S(0.14f, 0.11f, 0.3f));
        add(box, shoes, k.ankle[i] * T(0, -B::AnkleHeight + 0.015f, 0.035f) * S(0.13f, 0.03f, 0.28f));
    }

    // Torso: a waist and a broad rounded chest, shoulders as balls so the arms join smoothly.
    add(capsule, cloth, k.spine * T(0, 0.17f, 0) * S(0.34f, 0.16f, 0.23f));
    add(sphere, cloth, k.spine * T(0, 0.34f, 0.0f) * S(0.44f, 0.36f, 0.27f));
    for (int i = 0; i < 2; ++i) add(sphere, cloth, k.shoulder[i] * S(0.16f, 0.16f, 0.16f));
    add(capsule, skin, k.neck * T(0, B::NeckLength * 0.5f, 0) * S(0.09f, B::NeckLength * 0.5f + 0.02f, 0.09f));

    // Head: a big round head with a cap whose brim and a bright visor point the way it faces.
    const float r = B::HeadRadius;
    add(sphere, skin, k.head * T(0, r * 0.95f, 0) * S(r * 1.9f, r * 2.05f, r * 1.95f));
    add(sphere, cloth, k.head * T(0, r * 1.3f, -r * 0.08f) * S(r * 2.02f, r * 1.55f, r * 2.05f));
    add(sphere, cloth, k.head * T(0, r * 1.42f, r * 0.95f) * Rx(-6.0f) * S(r * 1.5f, r * 0.16f, r * 1.1f));
    add(sphere, eyes_.get(), k.head * T(0, r * 0.98f, r * 0.62f) * S(r * 1.66f, r * 0.5f, r * 0.8f));
    add(sphere, visor_.get(), k.head * T(0, r * 0.98f, r * 0.68f) * S(r * 1.56f, r * 0.4f, r * 0.75f));

    // Arms: sleeves, bare forearms, gloved hands.
    for (int i = 0; i < 2; ++i) {
        limb(k.shoulder[i], B::UpperArm, 0.125f, cloth);
        limb(k.elbow[i], B::LowerArm, 0.105f, skin);
        add(sphere, gloves, k.wrist[i] * T(0, -B::HandDrop * 0.8f, 0.005f) * S(0.115f, 0.135f, 0.115f));
    }
}

}  // namespace engine
