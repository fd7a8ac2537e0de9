#include "engine/render/CharacterFigure.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

ENGINE_REGISTER_TYPE(CharacterFigure).Base("Renderer");

namespace {
const char* SlotName(FigureSlot s) {
    switch (s) {
        case FigureSlot::ShirtJeans: return "ShirtJeans";
        case FigureSlot::Gloves: return "Gloves";
        case FigureSlot::Shoes: return "Shoes";
        case FigureSlot::Skin: return "Skin";
    }
    return "";
}

// Body measurements in metres at scale 1.
constexpr float HipHeight = 0.92f, UpperLeg = 0.44f, LowerLeg = 0.44f, HipSpread = 0.1f;
constexpr float TorsoHeight = 0.56f, TorsoWidth = 0.38f, TorsoDepth = 0.22f;
constexpr float ShoulderSpread = 0.25f, UpperArm = 0.3f, LowerArm = 0.27f, LimbWidth = 0.11f;
constexpr float HeadRadius = 0.12f, NeckLength = 0.07f;

Matrix4x4 Rx(float deg) { return glm::rotate(Matrix4x4(1.0f), deg * math::Deg2Rad, Vector3(1, 0, 0)); }
Matrix4x4 Rz(float deg) { return glm::rotate(Matrix4x4(1.0f), deg * math::Deg2Rad, Vector3(0, 0, 1)); }
Matrix4x4 T(float x, float y, float z) { return glm::translate(Matrix4x4(1.0f), Vector3(x, y, z)); }
Matrix4x4 S(float x, float y, float z) { return glm::scale(Matrix4x4(1.0f), Vector3(x, y, z)); }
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
    visor_->SetColor(Color(0.08f, 0.12f, 0.22f, 1));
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

FigurePose CharacterFigure::CurrentPose() const {
    if (useAnimator)
        if (auto* a = gameObject->GetComponentInParent<Animator>()) return FigurePoseFrom(*a);
    return pose;
}

Bounds CharacterFigure::LocalBounds() const {
    // Generous: arms raised and a flip both stay inside.
    return Bounds(Vector3(0, 1.0f * scale, 0), Vector3(2.2f, 2.6f, 2.2f) * scale);
}

void CharacterFigure::AppendDraws(std::vector<DrawItem>& out) const {
    const FigurePose p = CurrentPose();
    const Mesh* box = Mesh::Builtin(PrimitiveType::Cube);
    const Mesh* capsule = Mesh::Builtin(PrimitiveType::Capsule);  // 1 wide, 2 tall
    const Mesh* sphere = Mesh::Builtin(PrimitiveType::Sphere);    // 1 across
    const Material* cloth = SlotMaterial(FigureSlot::ShirtJeans);
    const Material* gloves = SlotMaterial(FigureSlot::Gloves);
    const Material* shoes = SlotMaterial(FigureSlot::Shoes);
    const Material* skin = SlotMaterial(FigureSlot::Skin);

    const Matrix4x4 root = transform->LocalToWorldMatrix() * S(scale, scale, scale);
    // Body pitch turns the whole figure about the pelvis.
    const Matrix4x4 pelvis = root * T(0, HipHeight + p.bodyHeight, 0) * Rx(p.bodyPitch);
    auto add = [&](const Mesh* m, const Material* mat, const Matrix4x4& at) { out.push_back({m, 0, mat, at}); };
    // A limb segment hanging down from a joint: a capsule from the joint to `length` below.
    auto limb = [&](const Matrix4x4& joint, float length, float width, const Material* mat) {
        add(capsule, mat, joint * T(0, -length * 0.5f, 0) * S(width, length * 0.5f + width * 0.25f, width));
    };

    // Legs: hip pitch swings forward (+), knee flexes the shin backwards.
    for (int side = -1; side <= 1; side += 2) {
        bool left = side < 0;
        float hip = left ? p.leftHipPitch : p.rightHipPitch;
        float knee = left ? p.leftKnee : p.rightKnee;
        Matrix4x4 hipJ = pelvis * T(side * HipSpread, 0, 0) * Rx(-hip);
        limb(hipJ, UpperLeg, LimbWidth * 1.25f, cloth);
        Matrix4x4 kneeJ = hipJ * T(0, -UpperLeg, 0) * Rx(knee);
        limb(kneeJ, LowerLeg, LimbWidth * 1.1f, cloth);
        add(box, shoes, kneeJ * T(0, -LowerLeg - 0.02f, 0.05f) * S(0.11f, 0.08f, 0.26f));
    }

    // Torso leans forward (+) about the pelvis; arms and head ride on it.
    Matrix4x4 spine = pelvis * Rx(p.spinePitch);
    add(box, cloth, spine * T(0, TorsoHeight * 0.5f, 0) * S(TorsoWidth, TorsoHeight, TorsoDepth));
    Matrix4x4 neck = spine * T(0, TorsoHeight, 0);
    add(capsule, skin, neck * T(0, NeckLength * 0.5f, 0) * S(0.08f, NeckLength * 0.5f + 0.02f, 0.08f));
    Matrix4x4 head = neck * T(0, NeckLength, 0) * Rx(p.headPitch);
    add(sphere, skin, head * T(0, HeadRadius, 0) * S(HeadRadius * 2, HeadRadius * 2.3f, HeadRadius * 2.1f));
    // The visor: a dark band across the front of the head (+Z), so the facing reads at a glance.
    add(box, visor_.get(), head * T(0, HeadRadius * 1.25f, HeadRadius * 0.85f) * S(HeadRadius * 1.7f, HeadRadius * 0.55f, HeadRadius * 0.6f));

    for (int side = -1; side <= 1; side += 2) {
        bool left = side < 0;
        float pitch = left ? p.leftShoulderPitch : p.rightShoulderPitch;
        float roll = left ? p.leftShoulderRoll : p.rightShoulderRoll;
        float elbow = left ? p.leftElbow : p.rightElbow;
        // Roll raises the arm away from the body: towards −X on the left, +X on the right.
        Matrix4x4 shoulder = spine * T(side * ShoulderSpread, TorsoHeight - 0.05f, 0) * Rz(side * roll) * Rx(-pitch);
        limb(shoulder, UpperArm, LimbWidth, cloth);
        Matrix4x4 elbowJ = shoulder * T(0, -UpperArm, 0) * Rx(-elbow);
        limb(elbowJ, LowerArm, LimbWidth * 0.9f, skin);
        add(sphere, gloves, elbowJ * T(0, -LowerArm - 0.04f, 0) * S(0.1f, 0.12f, 0.1f));
    }
}

}  // namespace engine
