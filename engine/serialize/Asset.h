#pragma once
// Asset: base of data assets (sound tables, stat levels, outfits, presets). An asset type
// lists its fields in VisitFields, puts ENGINE_COMPONENT(T) in its body and is registered
// with ENGINE_REGISTER_TYPE(T); the AssetDatabase then loads it from "<Name>.asset.json".
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Object.h"

namespace engine {

class Asset : public Object {
public:
    // The registered type name (ENGINE_COMPONENT gives it).
    virtual const char* TypeName() const { return "Asset"; }
    virtual void VisitFields(FieldVisitor&) {}
};

}  // namespace engine
