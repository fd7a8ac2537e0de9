#pragma once
// GLRenderer: the OpenGL 3.3 core backend (kept to what OpenGL ES 3.0 also has). Draws a
// frame into its own frame buffer object and copies that to the window, so the finished
// frame can be read back at any time (screenshots, tests).
//
// Per camera: clear, opaque draws grouped into instanced batches (one draw call per
// material + mesh), the AfterForwardOpaque command lists, the sky on the far plane, blob
// shadows, transparent draws back to front, particle billboards; then the render-image
// hooks, the grayscale pass and the AfterEverything command lists.
//
// GPU copies of meshes, textures and render textures are cached by object and follow
// their Version(); copies of destroyed objects are freed a little later.
#include "engine/render/RenderDevice.h"
#include "engine/render/Shaders.h"
#include <epoxy/gl.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class Camera;
class Mesh;
struct DrawItem;
struct VisibleSet;
}  // namespace engine

namespace engine::gl {

class GLRenderer final : public RenderDevice {
public:
    GLRenderer();
    ~GLRenderer() override;
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // Needs a current GL 3.3 context. False, with the reason, when it cannot run.
    bool Init(std::string* error);
    // Compiles every program now (otherwise each compiles on first use); false on a compile error.
    bool CompileAll(std::string* error);

    void BeginFrame(int width, int height) override;
    void RenderCameras(RenderSystem& scene) override;
    void DrawOverlay(const ui::UiDrawList* ui, const Color& fade) override;
    void EndFrame(bool present) override;

    void Blit(Texture* source, RenderTexture* destination, Material* material) override;
    void ExecuteCommandList(const CommandList& list) override;

    bool ReadActiveTarget(const RectInt& rect, std::vector<uint8_t>& rgba) override;
    bool ReadTexture(const RenderTexture& rt, std::vector<uint8_t>& rgba) override;
    bool ReadTextureFloat(const RenderTexture& rt, std::vector<float>& rgba) override;
    bool ReadFrame(std::vector<uint8_t>& rgbaTopRowFirst, int& width, int& height) override;

    const RenderStats& Stats() const override { return stats_; }
    // Whether the frame holds a depth image now (only while something draws depth-tested into it).
    bool FrameHasDepth() const;

    // How the streams of dynamic meshes reach the GPU each frame: orphaning (the buffer
    // is invalidated and written through a mapping) or persistent mapping (the buffers
    // stay mapped and are written after the last frame's draws are done; needs
    // ARB_buffer_storage, else orphaning is used).
    enum class DynamicUpload { Orphan, Persistent };
    void SetDynamicUpload(DynamicUpload mode);
    DynamicUpload GetDynamicUpload() const { return dynamicUpload_; }
    DynamicUpload EffectiveDynamicUpload() const;
    bool ReadCameraDepth(int x, int y, float& linear01) override;
    void PrepareMesh(const Mesh* mesh) override { MeshFor(mesh); }
    uint64_t RequestCameraDepth(int x, int y) override;
    bool TakeCameraDepth(uint64_t ticket, float& linear01) override;

    struct Program;
    struct Target;
    struct GpuMesh;
    struct GpuTexture;

private:
    // LitPlain/UnlitPlain: the mesh programs for materials without a main texture (no
    // texture fetch a fragment); SkyOne: the sky with one set of faces (no blend).
    enum class ProgramId { Lit, Unlit, LitPlain, UnlitPlain, Sky, SkyOne, BlitCopy, BlitGray, BlitDepth, Ui, Count };
    Program* GetProgram(ProgramId id);
    Program* ProgramFor(const ShaderDesc& d, const Material* m);
    Vector4 FogParams() const;
    void FollowFogMode();
    ProgramId ProgramIdFor(ShaderProgram p) const;

    Target* TargetFor(RenderTexture* rt);
    void BindTarget(Target* t, const RectInt* viewport);
    GpuMesh* MeshFor(const Mesh* m);
    GpuMesh* DynamicMeshFor(const Mesh* m, GpuMesh* g);
    GLuint TextureFor(Texture* t);
    GLuint UiTextureFor(const void* uiTexture);

    void RenderCamera(RenderSystem& scene, Camera& cam);
    void SetCameraUniforms(Program& p);
    void DrawItems(const std::vector<DrawItem>& items, bool transparent);
    void DrawSky(Camera& cam);
    void DrawShadows(const VisibleSet& vis);
    void DrawParticles(RenderSystem& scene, Camera& cam);
    void DrawCommandLists(Camera& cam, int evt);
    void DrawLists(const std::vector<DrawItem>& items);
    void BindMaterial(Program& p, const Material* m);
    void ApplyState(const ShaderDesc& d, bool forceNoDepthTest = false);
    void BlitInto(Texture* source, Target* target, const RectInt& viewport, Material* material);
    void StreamDraw(const std::vector<float>& verts, GLenum blendSrc, GLenum blendDst, GLuint texture,
                    bool depthTest, bool polygonOffset);
    void CollectGarbage();

    std::unique_ptr<Program> programs_[static_cast<int>(ProgramId::Count)];
    bool programFailed_[static_cast<int>(ProgramId::Count)] = {};

    std::unordered_map<uint32_t, std::unique_ptr<GpuMesh>> meshes_;
    std::unordered_map<uint32_t, std::unique_ptr<GpuTexture>> textures_;
    std::unordered_map<uint32_t, std::unique_ptr<Target>> targets_;
    struct UiTex {
        GLuint tex = 0;
        uint64_t version = 0;
        int64_t lastUsed = 0;
    };
    std::unordered_map<uint64_t, UiTex> uiTextures_;

    std::unique_ptr<Target> frame_;  // the frame being drawn
    // The frame's depth image exists only while something draws depth-tested into the frame
    // itself (a camera without an image of its own, command lists that test depth); a camera
    // that draws into its own image does not need it, and it is dropped after a while unused.
    uint64_t frameDepthUsed_ = 0;  // frame counter when it was last needed
    Target* boundTarget_ = nullptr;
    void NeedFrameDepth();
    int frameW_ = 0, frameH_ = 0;
    int64_t frameCounter_ = 0;

    // Current camera context (valid inside RenderCamera).
    Camera* camera_ = nullptr;
    Target* cameraOutput_ = nullptr;
    RectInt cameraViewport_;
    Target* cameraSource_ = nullptr;  // the camera's image while hooks run (its depth)
    Target* cameraDepth_ = nullptr;   // where the camera drew its scene, until it is done (depth reads)
    Ref<RenderTexture> cameraDepthRt_;  // that target's texture (null: the frame or the camera's target)
    RectInt cameraDepthVp_;
    struct DepthRequest {
        uint64_t ticket = 0;
        Ref<RenderTexture> rt;
        bool frame = false;  // the frame's own target
        int x = 0, y = 0;
        float n = 0.3f, f = 1000.0f;
        bool ortho = false;
    };
    std::vector<DepthRequest> depthRequests_;
    std::unordered_map<uint64_t, float> depthResults_;
    uint64_t nextDepthTicket_ = 1;
    bool ReadDepthPixel(Target* t, int x, int y, float n, float f, bool ortho, float& linear01);
    void AnswerDepthRequests(bool frameOnly);
    bool DrawsIntoWindow(int width, int height);
    Matrix4x4 viewProj_{1.0f};
    Vector3 cameraPos_{0.0f};
    uint64_t cameraStamp_ = 0;

    GLuint instanceVbo_ = 0;
    std::vector<float> instanceData_;
    GLuint streamVao_ = 0, streamVbo_ = 0;
    GLuint uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0;
    GLuint emptyVao_ = 0;
    GLuint whiteTex_ = 0;
    GLuint softDotTex_ = 0;
    std::unique_ptr<GpuMesh> skyCube_;

    // Last bound state, to skip redundant calls.
    Program* boundProgram_ = nullptr;
    const Material* boundMaterial_ = nullptr;
    uint64_t boundMaterialVersion_ = 0;

    RenderStats stats_;
    bool initialized_ = false;
    bool windowFrames_ = false;  // the window's buffers have depth: frames of its size are drawn into it
    int meshFogMode_ = 1;  // the fog mode the mesh programs are made for (RenderSettings::fogMode)
    DynamicUpload dynamicUpload_ = DynamicUpload::Orphan;
    GLsync frameFence_ = nullptr;
};

}  // namespace engine::gl
