#pragma once
// CommandList: a recorded list of mesh draws (mesh, matrix, material), executed after a
// camera has rendered (attached to the camera) or at once on the active render target
// (Graphics::ExecuteCommandList, from a render-image hook).
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include <string>
#include <vector>

namespace engine {

class CommandList final : public Object {
public:
    CommandList() = default;
    explicit CommandList(std::string n) : name(std::move(n)) {}

    struct DrawMeshCommand {
        Ref<Mesh> mesh;
        Matrix4x4 matrix{1.0f};
        Ref<Material> material;
        int submesh = 0;
    };

    std::string name;
    void Clear() { draws_.clear(); }
    void DrawMesh(Mesh* mesh, const Matrix4x4& matrix, Material* material, int submesh = 0) {
        draws_.push_back({Ref<Mesh>(mesh), matrix, Ref<Material>(material), submesh});
    }
    const std::vector<DrawMeshCommand>& Draws() const { return draws_; }
    size_t Size() const { return draws_.size(); }

private:
    std::vector<DrawMeshCommand> draws_;
};

}  // namespace engine
