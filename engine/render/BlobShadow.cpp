#include "engine/render/BlobShadow.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include <cmath>

namespace engine {

ENGINE_REGISTER_TYPE(BlobShadow);

BlobShadow::BlobShadow() { wantsFrame = wantsLateFrame = wantsPhysicsStep = false; }

void BlobShadow::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("size", size);
    v("opacity", opacity);
    v("maxDistance", maxDistance);
    v("offset", offset);
    v("receiverMask", receiverMask);
    v("target", target);
}

void BlobShadow::InternalEnable() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->AddBlobShadow(this);
}
void BlobShadow::InternalDisable() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->RemoveBlobShadow(this);
}

bool BlobShadow::FindPlacement(Placement& out) const {
    RenderSystem* rs = RenderSystem::Current();
    if (!rs) return false;
    const Transform* caster = target ? target.Get() : transform;
    const Vector3 p = caster->Position() + offset;
    const float eps = 0.01f;
    bool found = false;
    float best = 0.0f;
    for (Renderer* r : rs->Renderers()) {
        GameObject* go = r->gameObject;
        if (!((receiverMask >> go->Layer()) & 1)) continue;
        // The object's own parts are not its ground.
        if (go->transform == caster || go->transform->IsChildOf(caster) || go->transform == transform) continue;
        float top = 0.0f;
        if (std::fabs(go->transform->Up().y) > 0.7f) {
            // An upright block, turned or not: under the point only inside its own outline
            // (the world box of a turned block reaches past its corners), and at the height
            // of its top face there (a ramp's top rises along it).
            const Bounds lb = r->LocalBounds();
            const Vector3 local = go->transform->InverseTransformPoint(p);
            const Vector3 lmn = lb.Min(), lmx = lb.Max();
            if (local.x < lmn.x || local.x > lmx.x || local.z < lmn.z || local.z > lmx.z) continue;
            top = go->transform->TransformPoint(Vector3(local.x, lmx.y, local.z)).y;
        } else {
            const Bounds b = r->WorldBounds();
            const Vector3 mn = b.Min(), mx = b.Max();
            if (p.x < mn.x || p.x > mx.x || p.z < mn.z || p.z > mx.z) continue;
            top = mx.y;
        }
        if (top > p.y + eps || p.y - top > maxDistance) continue;
        if (!found || top > best) {
            best = top;
            found = true;
        }
    }
    if (!found) return false;
    out.center = Vector3(p.x, best, p.z);
    out.height = p.y - best;
    out.alpha = opacity * (maxDistance > 0 ? std::clamp(1.0f - out.height / maxDistance, 0.0f, 1.0f) : 1.0f);
    return out.alpha > 0.0f;
}

}  // namespace engine
