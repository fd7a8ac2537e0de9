/*
 * Draws frames with OpenGL. BeginFrame prepares and clears the frame, RenderCameras draws what the
 * cameras see, DrawOverlay puts the UI and the fade on top, and EndFrame finishes the frame and
 * copies it to the window if needed. GPU copies of meshes, textures and render targets are made at
 * first use, kept by id, and renewed when the version of their source moves on. Binding caches and
 * a camera stamp skip uniform work already done, so code that binds textures or sets uniforms
 * directly has to reset them. The GL work needs a current context.
 */
#include "engine/render/gl/GLRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandList.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/gl/GLShaders.h"
#include "engine/ui/UiDrawList.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>

namespace engine::gl {

// ---------------------------------------------------------------- GPU objects

struct GLRenderer::Program {
    GLuint id = 0;
    // One active uniform as the linked program reports it. Locations and units stay fixed for the
    // life of the program, so GetProgram asks GL once and draws look them up here by name.
    struct Uniform {
        std::string name;
        GLenum type;
        GLint location;
        // Stays -1 for anything but a 2D sampler; GetProgram numbers the samplers from 0 in the
        // order GL lists them.
        int unit = -1;  // samplers
    };
    std::vector<Uniform> uniforms;
    // The camera stamp this program last took its camera uniforms for. Draw code sets it to 0
    // after overwriting one of them, so that SetCameraUniforms sends them again.
    uint64_t cameraStamp = 0;
    // A name the program does not use gives -1. GL ignores glUniform calls on that location, so
    // callers can set uniforms without checking.
    GLint Loc(const char* n) const {
        for (const auto& u : uniforms)
            if (u.name == n) return u.location;
        return -1;
    }
    // Also -1 for an unknown name, which is no valid texture unit: StreamDraw and BlitInto raise
    // it to 0 before adding it to GL_TEXTURE0.
    int Unit(const char* n) const {
        for (const auto& u : uniforms)
            if (u.name == n) return u.unit;
        return -1;
    }
    ~Program() {
        if (id) glDeleteProgram(id);
    }
};

// Something to draw into: a framebuffer with a colour texture and perhaps a depth texture, or the
// window itself. The window has fbo 0, so Usable and HasDepth look at the flag as well as the
// names. The struct owns its GL names and deletes them.
struct GLRenderer::Target {
    GLuint fbo = 0, color = 0, depth = 0;
    bool window = false;  // the window's own buffers (framebuffer 0, with its depth): nothing to make or free
    int w = 0, h = 0;
    RenderTextureFormat format = RenderTextureFormat::ARGB32;
    int depthBits = 0;
    // The version of the render texture when these objects were made; TargetFor compares it to
    // notice a resize or a reload.
    uint64_t version = 0;
    // Once this Ref has gone empty, CollectGarbage drops the entry together with its GL objects.
    Ref<RenderTexture> ref;
    bool Usable() const { return fbo != 0 || window; }
    bool HasDepth() const { return depth != 0 || window; }
    // The names are zeroed after deletion, so a second call, such as the one from the destructor,
    // deletes nothing. Size and format are left for the caller to set.
    void Release() {
        window = false;
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteTextures(1, &depth);
        fbo = color = depth = 0;
    }
    ~Target() { Release(); }
};

// The GPU copy of a mesh, in one of two layouts. A static mesh has its vertices interleaved in
// vbo; a dynamic one has a buffer per stream and leaves vbo at 0. Both keep the indices of all
// sub-meshes in ibo.
struct GLRenderer::GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint64_t version = 0;
    // Counted in indices, not bytes: a sub-mesh of 2 triangles that follows one of 10 is (30, 6).
    std::vector<std::pair<uint32_t, uint32_t>> subs;  // first index, count
    size_t vboBytes = 0, iboBytes = 0;
    Ref<Mesh> ref;
    // Dynamic meshes: one buffer per stream (position, normal, uv, colour), rewritten in
    // place while the layout stays; persistent buffers stay mapped.
    bool dynamic = false, persistent = false;
    GLuint streams[4] = {};
    // Addresses of the persistent mappings, null for buffers that are not mapped. Each holds until
    // its buffer is deleted, which also ends the mapping.
    void* mapped[4] = {};
    size_t streamBytes[4] = {};
    // The stream versions already uploaded, so a mesh whose positions alone move rewrites one
    // buffer and not four.
    uint64_t streamVersion[4] = {};
    uint64_t layoutVersion = 0;
    size_t vertexCount = 0;
    bool present[4] = {};
    // The frame of the last write. A second write in that same frame is not covered by the fence
    // of the frame before and has to wait for the GPU in another way.
    int64_t lastWriteFrame = -1;
    ~GpuMesh() {
        if (vao) glDeleteVertexArrays(1, &vao);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
        for (GLuint& b : streams)
            if (b) glDeleteBuffers(1, &b);
    }
};

struct GLRenderer::GpuTexture {
    GLuint tex = 0;
    uint64_t version = 0;
    Ref<Texture> ref;
    ~GpuTexture() {
        if (tex) glDeleteTextures(1, &tex);
    }
};

namespace {

// The strides count floats, so the attribute set-up multiplies by 4 for bytes: a mesh vertex takes
// 48 bytes, with the normal at 12, uv at 24 and colour at 32.
constexpr int MeshStride = 12;    // floats: position 3, normal 3, uv 2, colour 4
// A streamed vertex takes 36 bytes, with uv at 12 and colour at 20. It has no normal; Init gives
// that attribute a constant value.
constexpr int StreamStride = 9;   // floats: position 3, uv 2, colour 4

// Returns 0 on failure, with the log of the driver in error and the shader object already deleted.
// Otherwise the caller owns the shader and must delete it.
GLuint Compile(GLenum type, const std::string& src, const char* what, std::string* error) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string(what) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Acts on the texture bound to the active unit, so callers bind first. A new GL texture starts
// with a minifying filter that needs mipmaps; without this call a texture that has only level 0
// would be incomplete and could not be sampled.
void SetTexParams(GLenum filterMin, GLenum filterMag, GLenum wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filterMin));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filterMag));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
}

// The caller owns the texture, which is also left bound on the active unit.
GLuint MakeTexture(int w, int h, const uint8_t* rgba) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    SetTexParams(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    return t;
}

// What a property counts as when the material does not set it. White leaves whatever it multiplies
// unchanged, scale 1 with offset 0 leaves uvs alone, and zero emission adds no light.
Vector4 DefaultVector(const std::string& n) {
    if (n == "_MainTex_ST") return {1, 1, 0, 0};
    if (n == "_EmissionColor") return {0, 0, 0, 0};
    return {1, 1, 1, 1};  // _Color, _Tint and other colours
}
// An unset _Amount of 1 applies the grayscale effect in full. Names not listed here start at 0.
float DefaultFloat(const std::string& n) {
    if (n == "_Exposure" || n == "_Amount") return 1.0f;
    return 0.0f;
}

// Both lists follow the order of the faces in the sky cube that Init builds (+Z, -Z, +X, -X, +Y,
// -Y). DrawSky uses one index for the texture names and the geometry, so the three must change
// together.
const char* const SkyFaces[6] = {"_FrontTex", "_BackTex", "_RightTex", "_LeftTex", "_UpTex", "_DownTex"};
const char* const SkyFaces2[6] = {"_FrontTex2", "_BackTex2", "_RightTex2", "_LeftTex2", "_UpTex2", "_DownTex2"};

}  // namespace

// ---------------------------------------------------------------- set-up

GLRenderer::GLRenderer() = default;

// If Init stopped before it made anything, GL is not called at all. Otherwise the context must
// still be current here, so the renderer has to be destroyed before its context. GL ignores names
// that are 0 in these calls.
GLRenderer::~GLRenderer() {
    if (!initialized_) return;
    if (frameFence_) glDeleteSync(frameFence_);
    for (auto& p : programs_) p.reset();
    meshes_.clear();
    textures_.clear();
    targets_.clear();
    for (auto& [id, t] : uiTextures_) glDeleteTextures(1, &t.tex);
    frame_.reset();
    skyCube_.reset();
    GLuint bufs[] = {instanceVbo_, streamVbo_, uiVbo_, uiIbo_};
    glDeleteBuffers(4, bufs);
    GLuint vaos[] = {streamVao_, uiVao_, emptyVao_};
    glDeleteVertexArrays(3, vaos);
    GLuint texs[] = {whiteTex_, softDotTex_};
    glDeleteTextures(2, texs);
}

// Makes the objects that last as long as the renderer: shared buffers, vertex arrays, constant
// attributes, two small textures and the sky cube. Then it finds out whether frames can go
// straight into the window. It has to succeed before anything is drawn; shader programs are left
// to GetProgram.
bool GLRenderer::Init(std::string* error) {
    // epoxy reports ten times the version, so 30 is OpenGL 3.0. An older context passes only with
    // instanced arrays, which DrawItems needs for its matrix per instance.
    if (epoxy_gl_version() < 30 && !epoxy_has_gl_extension("GL_ARB_instanced_arrays")) {
        if (error) *error = "the GL context does not offer OpenGL 3";
        return false;
    }
    glGenBuffers(1, &instanceVbo_);
    glGenBuffers(1, &streamVbo_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiIbo_);
    glGenVertexArrays(1, &emptyVao_);

    glGenVertexArrays(1, &streamVao_);
    // An attribute pointer remembers the buffer bound at the moment it is set, so streamVbo_ is
    // bound before the pointers. Attributes 1 and 4 to 7 stay disabled and read the constants set
    // below.
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, StreamStride * 4, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, StreamStride * 4, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, StreamStride * 4, reinterpret_cast<void*>(20));

    glGenVertexArrays(1, &uiVao_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    // The index buffer binding is part of the vertex array and is recorded in uiVao_. The
    // GL_ARRAY_BUFFER binding is not, which is why DrawOverlay binds that one again before it
    // uploads.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    const GLsizei uiStride = sizeof(ui::UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, uiStride, reinterpret_cast<void*>(offsetof(ui::UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, uiStride, reinterpret_cast<void*>(offsetof(ui::UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, uiStride, reinterpret_cast<void*>(offsetof(ui::UiVertex, color)));
    glBindVertexArray(0);

    // Streams a VAO leaves disabled read these constants: an upward normal, white, and an
    // identity model matrix (so one program draws instanced meshes and plain vertices).
    glVertexAttrib4f(1, 0, 1, 0, 0);
    glVertexAttrib4f(2, 0, 0, 0, 0);
    glVertexAttrib4f(3, 1, 1, 1, 1);
    glVertexAttrib4f(4, 1, 0, 0, 0);
    glVertexAttrib4f(5, 0, 1, 0, 0);
    glVertexAttrib4f(6, 0, 0, 1, 0);
    glVertexAttrib4f(7, 0, 0, 0, 1);

    const uint8_t white[4] = {255, 255, 255, 255};
    // Takes the place of any texture that is missing or cannot be used, since multiplying by white
    // changes nothing.
    whiteTex_ = MakeTexture(1, 1, white);
    auto dot = Texture2D::SoftDot(64);
    softDotTex_ = MakeTexture(64, 64, dot->Pixels().data());

    // The sky cube: six faces seen from inside, uv upright for a viewer looking at each.
    skyCube_ = std::make_unique<GpuMesh>();
    {
        struct Face {
            Vector3 dir, up;
        };
        const Face faces[6] = {{{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
                               {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, 1}}};
        std::vector<float> v;
        std::vector<uint32_t> idx;
        for (int f = 0; f < 6; ++f) {
            // For the front face, up +Y and direction +Z give a right of +X, so u grows towards
            // the right of a viewer inside the cube.
            Vector3 d = faces[f].dir, u = faces[f].up, r = glm::cross(u, d);
            uint32_t base = static_cast<uint32_t>(v.size() / MeshStride);
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k picks the right side and bit 1 the top: k = 2 gives sx = -1, sy = 1
                // and the uv (0, 1), the top left corner.
                float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f;
                Vector3 p = d + r * sx + u * sy;
                float vert[MeshStride] = {p.x, p.y, p.z, 0, 0, 0, (sx + 1) * 0.5f, (sy + 1) * 0.5f, 1, 1, 1, 1};
                v.insert(v.end(), vert, vert + MeshStride);
            }
            // Bottom left, top left, top right, then bottom left, top right, bottom right:
            // clockwise for a viewer inside. DrawSky relies on each face having exactly 6 indices.
            idx.insert(idx.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
        }
        glGenVertexArrays(1, &skyCube_->vao);
        glGenBuffers(1, &skyCube_->vbo);
        glGenBuffers(1, &skyCube_->ibo);
        glBindVertexArray(skyCube_->vao);
        glBindBuffer(GL_ARRAY_BUFFER, skyCube_->vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * 4), v.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyCube_->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, MeshStride * 4, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, MeshStride * 4, reinterpret_cast<void*>(24));
        glBindVertexArray(0);
    }
    frame_ = std::make_unique<Target>();
    // Set ahead of the error check, so that after a failure there the destructor still frees what
    // was made.
    initialized_ = true;
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        if (error) *error = "GL error " + std::to_string(err) + " while setting up";
        return false;
    }
    // Frames go straight into the window when its buffers have depth to draw with.
    GLint depthType = GL_NONE, depthBits = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    // The size may be asked for only if there is a depth buffer; without one the query itself is a
    // GL error.
    if (depthType != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    // Fewer than 16 bits of depth, or an environment that sets SKYCLIMB_FRAME_IMAGE to anything,
    // keeps frames in an image of their own that EndFrame copies.
    windowFrames_ = depthBits >= 16 && !std::getenv("SKYCLIMB_FRAME_IMAGE");
    glGetError();  // a context without a default framebuffer answers with an error: frames are images then
    return true;
}

// Builds a program at its first use and keeps it. A failure is remembered too, so a broken shader
// is logged once and not in every frame; callers get null and skip the draw.
GLRenderer::Program* GLRenderer::GetProgram(ProgramId id) {
    int i = static_cast<int>(id);
    if (programs_[i]) return programs_[i].get();
    if (programFailed_[i]) return nullptr;
    const char* vs = nullptr;
    const char* fs = nullptr;
    std::string defines;
    const char* what = "";
    switch (id) {
        case ProgramId::Lit: vs = shaders::MeshVertex; fs = shaders::MeshFragment; defines = "#define LIT 1\n"; what = "lit"; break;
        case ProgramId::Unlit: vs = shaders::MeshVertex; fs = shaders::MeshFragment; what = "unlit"; break;
        case ProgramId::LitPlain:
            vs = shaders::MeshVertex;
            fs = shaders::MeshFragment;
            defines = "#define LIT 1\n#define PLAIN 1\n";
            what = "lit plain";
            break;
        case ProgramId::UnlitPlain: vs = shaders::MeshVertex; fs = shaders::MeshFragment; defines = "#define PLAIN 1\n"; what = "unlit plain"; break;
        case ProgramId::Sky: vs = shaders::SkyVertex; fs = shaders::SkyFragment; what = "skybox"; break;
        case ProgramId::SkyOne: vs = shaders::SkyVertex; fs = shaders::SkyFragment; defines = "#define ONE_FACE 1\n"; what = "skybox one face"; break;
        case ProgramId::BlitCopy: vs = shaders::BlitVertex; fs = shaders::BlitCopyFragment; what = "copy"; break;
        case ProgramId::BlitGray: vs = shaders::BlitVertex; fs = shaders::BlitGrayscaleFragment; what = "grayscale"; break;
        case ProgramId::BlitDepth: vs = shaders::BlitVertex; fs = shaders::BlitDepthFragment; what = "depth"; break;
        case ProgramId::Ui: vs = shaders::UiVertex; fs = shaders::UiFragment; what = "ui"; break;
        case ProgramId::Count: return nullptr;
    }
    // The fog mode is compiled into the mesh programs, so each of them is valid for one mode only,
    // the one in meshFogMode_ at this moment.
    if (vs == shaders::MeshVertex) defines += "#define FOG_MODE " + std::to_string(meshFogMode_) + "\n";
    std::string err;
    GLuint v = Compile(GL_VERTEX_SHADER, shaders::WithHeader(vs, false, defines), what, &err);
    // Not tried after the vertex shader has failed, so err keeps the first message.
    GLuint f = v ? Compile(GL_FRAGMENT_SHADER, shaders::WithHeader(fs, false, defines), what, &err) : 0;
    GLuint prog = 0;
    if (v && f) {
        prog = glCreateProgram();
        glAttachShader(prog, v);
        glAttachShader(prog, f);
        glLinkProgram(prog);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(prog, sizeof log, nullptr, log);
            err = std::string(what) + " program: " + log;
            glDeleteProgram(prog);
            prog = 0;
        } else {
            // Detached, the shaders go with glDeleteShader below (attached, the driver keeps
            // their compiled code for as long as the program lives).
            glDetachShader(prog, v);
            glDetachShader(prog, f);
        }
    }
    // Both go in any case: after a good link the program no longer needs them, and after a failure
    // nothing else would free them.
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    if (!prog) {
        Log::Error("Shader compile failed: {}", err);
        programFailed_[i] = true;
        return nullptr;
    }
    auto p = std::make_unique<Program>();
    p->id = prog;
    GLint count = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    // glUniform1i writes to the program in use, so the new one must be made current to set its
    // samplers. This replaces the program a draw may have had in use, which is why draws call
    // glUseProgram after GetProgram, and why boundProgram_ is cleared below.
    glUseProgram(prog);
    int unit = 0;
    for (GLint u = 0; u < count; ++u) {
        char name[128];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(prog, static_cast<GLuint>(u), sizeof name, &len, &size, &type, name);
        Program::Uniform un{std::string(name, static_cast<size_t>(len)), type, glGetUniformLocation(prog, name)};
        if (type == GL_SAMPLER_2D) {
            // Every sampler gets a unit of its own for good; later draws only bind textures to
            // that unit.
            un.unit = unit++;
            glUniform1i(un.location, un.unit);
        }
        p->uniforms.push_back(un);
    }
    boundProgram_ = nullptr;
    programs_[i] = std::move(p);
    return programs_[i].get();
}

// Walks the enum up to Count and stops at the first failure. Programs that exist are just looked
// up, and mesh programs are tried for the current fog mode alone.
bool GLRenderer::CompileAll(std::string* error) {
    for (int i = 0; i < static_cast<int>(ProgramId::Count); ++i)
        if (!GetProgram(static_cast<ProgramId>(i))) {
            if (error) *error = "a shader did not compile (see the log)";
            return false;
        }
    return true;
}

GLRenderer::ProgramId GLRenderer::ProgramIdFor(ShaderProgram p) const {
    switch (p) {
        case ShaderProgram::Lit: return ProgramId::Lit;
        case ShaderProgram::Unlit: return ProgramId::Unlit;
        case ShaderProgram::Skybox: return ProgramId::Sky;
        case ShaderProgram::BlitCopy: return ProgramId::BlitCopy;
        case ShaderProgram::BlitGrayscale: return ProgramId::BlitGray;
        case ShaderProgram::BlitDepth: return ProgramId::BlitDepth;
    }
    return ProgramId::Lit;
}

Vector4 GLRenderer::FogParams() const {
    // (unused, linear scale, linear offset, exp2 coefficient) for the mode the mesh programs
    // were made for: see the mesh fragment shader.
    if (!RenderSettings::fog) return {0, 0, 1, 0};
    const float start = RenderSettings::fogStartDistance, end = RenderSettings::fogEndDistance;
    // Keeps the division valid when the end is not beyond the start. With start 10 and end 60 the
    // range is 50, the scale -0.02 and the offset 1.2: at a distance of 35 the factor is -0.7 +
    // 1.2 = 0.5, and at 60 it is 0.
    const float range = std::max(end - start, 1e-4f);
    const float density = RenderSettings::fogDensity;
    switch (static_cast<FogMode>(meshFogMode_)) {
        case FogMode::Linear: return {0, -1.0f / range, end / range, 0};
        // The coefficient is meant for a power of 2, and e^-x equals 2^-(x * log2(e)). In the
        // squared mode the constant sits inside the square, so its root is used: 1.20112241
        // squared is 1.44269504.
        case FogMode::Exponential: return {0, 0, 1, density * 1.44269504f};            // log2(e)
        case FogMode::ExponentialSquared: return {0, 0, 1, density * 1.20112241f};     // sqrt(log2(e))
    }
    return {0, 0, 1, 0};
}

void GLRenderer::FollowFogMode() {
    // The mesh programs (also the unlit one of shadows and particles) are made for the
    // scene's fog mode; a change of mode makes them again.
    const int fogMode = static_cast<int>(RenderSettings::fogMode);
    if (fogMode == meshFogMode_) return;
    // The failure marks are cleared as well, because another mode means other source text, which
    // may compile. GetProgram builds each program again when a draw next asks for it.
    for (ProgramId id : {ProgramId::Lit, ProgramId::Unlit, ProgramId::LitPlain, ProgramId::UnlitPlain}) {
        programs_[static_cast<int>(id)].reset();
        programFailed_[static_cast<int>(id)] = false;
    }
    // The pointer may name a program just deleted. A new one could be given the same address, and
    // BindMaterial would then wrongly skip its work.
    boundProgram_ = nullptr;
    meshFogMode_ = fogMode;
}

GLRenderer::Program* GLRenderer::ProgramFor(const ShaderDesc& d, const Material* m) {
    // Meshes draw with the mesh programs only; a sky or blit shader on a mesh draws unlit.
    // Software GL pays for a texture fetch in every fragment, even of a 1x1 white texture:
    // a material without a main texture draws with the program that fetches nothing.
    const bool plain = m && !m->mainTexture();
    // Plain programs are compiled without the main texture, so they suit only materials whose
    // mainTexture is null. A null material counts as textured.
    if (d.program == ShaderProgram::Lit) return GetProgram(plain ? ProgramId::LitPlain : ProgramId::Lit);
    return GetProgram(plain ? ProgramId::UnlitPlain : ProgramId::Unlit);
}

// ---------------------------------------------------------------- resources

GLRenderer::Target* GLRenderer::TargetFor(RenderTexture* rt) {
    // Null stands for the frame itself. Other targets are found by instance id and reused while
    // version and size agree; any difference frees the GL objects and makes new ones, so what was
    // drawn before is lost.
    if (!rt) return frame_.get();
    auto& slot = targets_[rt->InstanceId()];
    if (!slot) slot = std::make_unique<Target>();
    Target* t = slot.get();
    if (t->fbo && t->version == rt->Version() && t->w == rt->Width() && t->h == rt->Height()) return t;
    t->Release();
    t->ref.Reset(rt);
    t->w = rt->Width();
    t->h = rt->Height();
    t->format = rt->Format();
    t->depthBits = rt->DepthBufferBits();
    t->version = rt->Version();
    // Made on demand, even mid-draw (a material's texture): keep the bound target.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glGenTextures(1, &t->color);
    glBindTexture(GL_TEXTURE_2D, t->color);
    GLenum internal = GL_RGBA8, type = GL_UNSIGNED_BYTE;
    // The internal format sets the precision of the image. The type only has to be a valid match,
    // as no pixels are uploaded.
    if (t->format == RenderTextureFormat::ARGBHalf) internal = GL_RGBA16F, type = GL_HALF_FLOAT;
    if (t->format == RenderTextureFormat::ARGBFloat) internal = GL_RGBA32F, type = GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), t->w, t->h, 0, GL_RGBA, type, nullptr);
    // 32-bit float images are sampled with nearest filtering even if bilinear is asked for. The
    // wrap mode of the render texture is not used: targets are always clamped.
    GLenum filter = rt->filterMode == FilterMode::Point || t->format == RenderTextureFormat::ARGBFloat ? GL_NEAREST : GL_LINEAR;
    SetTexParams(filter, filter, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->color, 0);
    // Depth is a texture and not a renderbuffer, because the depth blit has to sample it as
    // _CameraDepthTexture.
    if (t->depthBits > 0) {
        glGenTextures(1, &t->depth);
        glBindTexture(GL_TEXTURE_2D, t->depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, t->w, t->h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        SetTexParams(GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t->depth, 0);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Render texture '{}' ({}x{}) is not drawable: framebuffer status {:#x}", rt->name, t->w, t->h, status);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return t;
}

// Rectangles are in pixels from the bottom left. The scissor is set along with the viewport
// because glViewport does not limit glClear: without it, a camera on half the screen would clear
// the other half too. boundTarget_ tells DrawLists whether it draws into the frame.
void GLRenderer::BindTarget(Target* t, const RectInt* viewport) {
    boundTarget_ = t;
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    if (viewport) {
        glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
        glEnable(GL_SCISSOR_TEST);
        glScissor(viewport->x, viewport->y, viewport->width, viewport->height);
    } else {
        glViewport(0, 0, t->w, t->h);
        glDisable(GL_SCISSOR_TEST);
    }
}

// Gives the GPU copy of a mesh, uploading it when the version has moved on. Static meshes are
// packed into one interleaved buffer here, and dynamic ones go to DynamicMeshFor. An upload leaves
// no vertex array bound and changes the GL_ARRAY_BUFFER binding, so DrawItems binds its own
// afterwards.
GLRenderer::GpuMesh* GLRenderer::MeshFor(const Mesh* m) {
    if (!m) return nullptr;
    auto& slot = meshes_[m->InstanceId()];
    if (!slot) slot = std::make_unique<GpuMesh>();
    GpuMesh* g = slot.get();
    if (g->vao && g->version == m->Version()) return g;
    if (m->IsDynamic()) return DynamicMeshFor(m, g);
    g->ref.Reset(const_cast<Mesh*>(m));
    g->version = m->Version();
    const auto& pos = m->Vertices();
    const auto& nor = m->Normals();
    const auto& uv = m->UV();
    const auto& col = m->Colors();
    const size_t n = pos.size();
    // An optional array counts only if it has exactly one entry per vertex. Otherwise the defaults
    // below are used: an upward normal, uv 0 and white.
    const bool hasN = nor.size() == n, hasUv = uv.size() == n, hasC = col.size() == n;
    std::vector<float> data(n * MeshStride);
    for (size_t i = 0; i < n; ++i) {
        float* d = &data[i * MeshStride];
        d[0] = pos[i].x, d[1] = pos[i].y, d[2] = pos[i].z;
        Vector3 nn = hasN ? nor[i] : Vector3(0, 1, 0);
        d[3] = nn.x, d[4] = nn.y, d[5] = nn.z;
        Vector2 t = hasUv ? uv[i] : Vector2(0.0f);
        d[6] = t.x, d[7] = t.y;
        Color c = hasC ? col[i] : Color::White();
        d[8] = c.r, d[9] = c.g, d[10] = c.b, d[11] = c.a;
    }
    std::vector<uint32_t> idx;
    g->subs.clear();
    bool bad = false;
    for (int s = 0; s < m->SubMeshCount(); ++s) {
        const auto& tris = m->Triangles(s);
        uint32_t first = static_cast<uint32_t>(idx.size());
        // A triangle with an index outside 0 to n - 1 is left out, since drawing it would read
        // past the vertices. One or two indices left over at the end of a list are ignored.
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            if (static_cast<size_t>(tris[i]) >= n || static_cast<size_t>(tris[i + 1]) >= n ||
                static_cast<size_t>(tris[i + 2]) >= n || tris[i] < 0 || tris[i + 1] < 0 || tris[i + 2] < 0) {
                bad = true;
                continue;
            }
            idx.insert(idx.end(), {static_cast<uint32_t>(tris[i]), static_cast<uint32_t>(tris[i + 1]),
                                   static_cast<uint32_t>(tris[i + 2])});
        }
        // Added even when no triangle is left, so that sub-mesh numbers still match positions in
        // subs; DrawItems skips a count of 0.
        g->subs.emplace_back(first, static_cast<uint32_t>(idx.size()) - first);
    }
    if (bad) Log::Error("Mesh '{}': triangles that name missing vertices were left out", m->name);
    const GLenum usage = m->IsDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    if (!g->vao) {
        glGenVertexArrays(1, &g->vao);
        glGenBuffers(1, &g->vbo);
        glGenBuffers(1, &g->ibo);
        glBindVertexArray(g->vao);
        glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, MeshStride * 4, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, MeshStride * 4, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, MeshStride * 4, reinterpret_cast<void*>(24));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, MeshStride * 4, reinterpret_cast<void*>(32));
        // Attributes 4 to 7 are the columns of the model matrix and advance once per instance.
        // Their pointers are not set here, because DrawItems points them at a different place for
        // each run.
        for (GLuint a = 4; a < 8; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    } else {
        glBindVertexArray(g->vao);
        glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    }
    const size_t vbytes = data.size() * 4, ibytes = idx.size() * 4;
    // Same-size rewrites of a dynamic mesh update in place.
    if (vbytes == g->vboBytes && vbytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), data.data());
    else glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbytes), data.data(), usage);
    if (ibytes == g->iboBytes && ibytes > 0)
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), idx.data());
    else glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), idx.data(), usage);
    g->vboBytes = vbytes;
    g->iboBytes = ibytes;
    // While it stayed bound, the next index buffer bound elsewhere would be recorded in the vertex
    // array of this mesh.
    glBindVertexArray(0);
    return g;
}

namespace {
// The dynamic streams as the program reads them: attribute, components, mesh stream.
struct DynStream {
    GLuint attribute;
    GLint components;
    Mesh::Stream stream;
};
// The row number is also the index into streams, mapped and present, and the cases of StreamData
// and StreamSize count the same way. A change of order has to be made in all of these places.
constexpr DynStream DynStreams[4] = {{0, 3, Mesh::StreamPosition},
                                     {1, 3, Mesh::StreamNormal},
                                     {2, 2, Mesh::StreamUV},
                                     {3, 4, Mesh::StreamColor}};

// The arrays are uploaded just as they lie in memory and read with a stride of 0, so Vector3,
// Vector2 and Color have to remain plain runs of 3, 2 and 4 floats.
const void* StreamData(const Mesh* m, int i, size_t& bytes) {
    switch (i) {
        case 0: bytes = m->Vertices().size() * sizeof(Vector3); return m->Vertices().data();
        case 1: bytes = m->Normals().size() * sizeof(Vector3); return m->Normals().data();
        case 2: bytes = m->UV().size() * sizeof(Vector2); return m->UV().data();
        default: bytes = m->Colors().size() * sizeof(Color); return m->Colors().data();
    }
}
// Counts elements, not bytes, for the comparison with the number of vertices.
size_t StreamSize(const Mesh* m, int i) {
    switch (i) {
        case 0: return m->Vertices().size();
        case 1: return m->Normals().size();
        case 2: return m->UV().size();
        default: return m->Colors().size();
    }
}
}  // namespace

void GLRenderer::SetDynamicUpload(DynamicUpload mode) { dynamicUpload_ = mode; }

// The chosen mode is only a wish: persistent mapping needs OpenGL 4.4 or the buffer storage
// extension, and without either the streams are orphaned.
GLRenderer::DynamicUpload GLRenderer::EffectiveDynamicUpload() const {
    if (dynamicUpload_ == DynamicUpload::Persistent &&
        (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage")))
        return DynamicUpload::Persistent;
    return DynamicUpload::Orphan;
}

// Looks after meshes that change often, with one buffer per stream. While layout version, vertex
// count, set of streams and upload mode stay the same, only streams with a new version are
// rewritten. Any other change rebuilds all buffers and the vertex array. Triangles are uploaded
// only in a rebuild, so a change of indices has to show in LayoutVersion.
GLRenderer::GpuMesh* GLRenderer::DynamicMeshFor(const Mesh* m, GpuMesh* g) {
    const size_t n = m->Vertices().size();
    bool present[4];
    // With no vertices at all every empty stream counts as present; otherwise a stream of the
    // wrong length is treated as missing.
    for (int i = 0; i < 4; ++i) present[i] = StreamSize(m, i) == n;
    const bool persistent = EffectiveDynamicUpload() == DynamicUpload::Persistent;
    bool same = g->vao && g->dynamic && g->layoutVersion == m->LayoutVersion() && g->vertexCount == n &&
                g->persistent == persistent;
    for (int i = 0; i < 4 && same; ++i) same = present[i] == g->present[i];
    g->ref.Reset(const_cast<Mesh*>(m));
    g->version = m->Version();
    if (same) {
        // In place: one write per changed stream into the buffer it already has.
        for (int i = 0; i < 4; ++i) {
            const uint64_t v = m->StreamVersion(DynStreams[i].stream);
            if (v == g->streamVersion[i] || !present[i] || n == 0) continue;
            g->streamVersion[i] = v;
            size_t bytes = 0;
            const void* src = StreamData(m, i, bytes);
            if (persistent) {
                // The previous frame's draws may still read the buffer: wait for them (and,
                // for a second write in one frame, for this frame's).
                if (g->lastWriteFrame == frameCounter_) glFinish();
                else if (frameFence_) {
                    // The flag flushes first, because a fence still waiting in the command queue
                    // might never be reached. The limit is in nanoseconds, so one second. The
                    // fence stands for the whole frame before, so once waited for it is deleted
                    // and later writes in this frame go on without it.
                    glClientWaitSync(frameFence_, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
                    glDeleteSync(frameFence_);
                    frameFence_ = nullptr;
                }
                std::memcpy(g->mapped[i], src, bytes);
            } else {
                glBindBuffer(GL_ARRAY_BUFFER, g->streams[i]);
                // Invalidating the buffer lets the driver hand out fresh memory while earlier
                // draws still read the old, so there is no wait. The old contents are lost, which
                // is fine as the whole stream is written.
                void* dst = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                             GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
                if (dst) {
                    std::memcpy(dst, src, bytes);
                    glUnmapBuffer(GL_ARRAY_BUFFER);
                } else {
                    // Reached when the driver refuses the mapping; the data then goes up by an
                    // ordinary copy.
                    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), src);
                }
            }
            ++stats_.streamUploads;
        }
        g->lastWriteFrame = frameCounter_;
        return g;
    }

    // A new layout: new buffers for every stream and the indices.
    ++stats_.meshUploads;
    // Assigning a new GpuMesh over the old one does not run the destructor on its GL names, so
    // they are deleted by hand first or they would leak.
    if (g->vao) glDeleteVertexArrays(1, &g->vao);
    if (g->vbo) glDeleteBuffers(1, &g->vbo);
    if (g->ibo) glDeleteBuffers(1, &g->ibo);
    for (GLuint& b : g->streams)
        if (b) glDeleteBuffers(1, &b);
    *g = GpuMesh{};
    g->ref.Reset(const_cast<Mesh*>(m));
    g->version = m->Version();
    g->dynamic = true;
    g->persistent = persistent;
    g->layoutVersion = m->LayoutVersion();
    g->vertexCount = n;
    glGenVertexArrays(1, &g->vao);
    glBindVertexArray(g->vao);
    glGenBuffers(4, g->streams);
    for (int i = 0; i < 4; ++i) {
        const DynStream& d = DynStreams[i];
        g->present[i] = present[i];
        g->streamVersion[i] = m->StreamVersion(d.stream);
        size_t bytes = 0;
        const void* src = StreamData(m, i, bytes);
        // Declared out here because src may point into it until the upload further down.
        std::vector<float> fill;
        if (!present[i]) {
            // A missing stream reads its default: an upward normal, uv 0, white.
            fill.assign(n * static_cast<size_t>(d.components), i == 3 ? 1.0f : 0.0f);
            // Component 1 of each normal, so the data runs 0, 1, 0, 0, 1, 0 and so on.
            if (i == 1)
                for (size_t k = 0; k < n; ++k) fill[k * 3 + 1] = 1.0f;
            src = fill.data();
            bytes = fill.size() * 4;
        }
        g->streamBytes[i] = bytes;
        glBindBuffer(GL_ARRAY_BUFFER, g->streams[i]);
        // GL does not accept immutable storage or a mapping of 0 bytes, so an empty stream still
        // gets 4.
        const GLsizeiptr size = static_cast<GLsizeiptr>(std::max<size_t>(bytes, 4));
        if (persistent) {
            // Such a mapping may stay open while the GPU draws, and what is written shows up
            // without a flush. In return the CPU must not overwrite data still being drawn, which
            // is what the waits in the in-place path are for.
            const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
            glBufferStorage(GL_ARRAY_BUFFER, size, nullptr, flags);
            g->mapped[i] = glMapBufferRange(GL_ARRAY_BUFFER, 0, size, flags);
            if (g->mapped[i] && bytes) std::memcpy(g->mapped[i], src, bytes);
        } else {
            glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
            if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), src);
        }
        glEnableVertexAttribArray(d.attribute);
        glVertexAttribPointer(d.attribute, d.components, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    for (GLuint a = 4; a < 8; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    std::vector<uint32_t> idx;
    bool bad = false;
    for (int s = 0; s < m->SubMeshCount(); ++s) {
        const auto& tris = m->Triangles(s);
        uint32_t first = static_cast<uint32_t>(idx.size());
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            if (tris[i] < 0 || tris[i + 1] < 0 || tris[i + 2] < 0 || static_cast<size_t>(tris[i]) >= n ||
                static_cast<size_t>(tris[i + 1]) >= n || static_cast<size_t>(tris[i + 2]) >= n) {
                bad = true;
                continue;
            }
            idx.insert(idx.end(), {static_cast<uint32_t>(tris[i]), static_cast<uint32_t>(tris[i + 1]),
                                   static_cast<uint32_t>(tris[i + 2])});
        }
        g->subs.emplace_back(first, static_cast<uint32_t>(idx.size()) - first);
    }
    if (bad) Log::Error("Mesh '{}': triangles that name missing vertices were left out", m->name);
    glGenBuffers(1, &g->ibo);
    // Bound while the vertex array is, so that the array remembers it and a draw need not bind it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(idx.size() * 4, 4)), idx.data(),
                 GL_STATIC_DRAW);
    g->iboBytes = idx.size() * 4;
    glBindVertexArray(0);
    g->lastWriteFrame = frameCounter_;
    return g;
}

// Reads one depth value and turns it into eye depth divided by the far plane. x and y are pixels
// of the target from the bottom left, and callers clamp them to its rectangle. Without depth it
// returns false and leaves linear01 alone. glReadPixels makes the CPU wait until the drawing is
// done, so a read in mid-frame is expensive.
bool GLRenderer::ReadDepthPixel(Target* t, int x, int y, float n, float f, bool ortho, float& linear01) {
    if (!t || !t->Usable() || !t->HasDepth()) return false;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    float z = 1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Holds n above 0 and f above n, so that no division below is by 0.
    n = std::max(1e-4f, n);
    f = std::max(n + 1e-3f, f);
    // Orthographic depth is already linear: n = 1, f = 101 and z = 0.5 give 51 / 101, about 0.505.
    // The other line undoes the perspective: with n = 1 and f = 100, z = 0 gives 0.01 and z = 1
    // gives 1, while z = 0.99 is only about halfway, 0.5025.
    if (ortho) linear01 = (n + z * (f - n)) / f;
    else linear01 = (2.0f * n * f / (f + n - (z * 2.0f - 1.0f) * (f - n))) / f;
    linear01 = std::clamp(linear01, 0.0f, 1.0f);
    return true;
}

// Answers at once, at the price of waiting for the GPU; RequestCameraDepth is the way without that
// wait. It works only while a camera is being rendered.
bool GLRenderer::ReadCameraDepth(int x, int y, float& linear01) {
    Target* src = cameraSource_ ? cameraSource_ : cameraDepth_;
    Camera* cam = camera_;
    if (!src || !cam) return false;
    // The hooks' image starts at 0; a scene drawn straight into its output sits in the viewport.
    const RectInt r = cameraSource_ ? RectInt{0, 0, src->w, src->h} : cameraDepthVp_;
    // x and y count from the corner of the camera image, and points outside go to the nearest
    // edge: in a viewport that starts at 640 and is 640 wide, x = 700 reads column 1279.
    x = r.x + std::clamp(x, 0, std::max(0, r.width - 1));
    y = r.y + std::clamp(y, 0, std::max(0, r.height - 1));
    return ReadDepthPixel(src, x, y, cam->nearClipPlane, cam->farClipPlane, cam->orthographic, linear01);
}

// Notes a depth read for later and returns a ticket for TakeCameraDepth, or 0 if no camera is
// rendering. The clip planes and projection are copied now, since the camera may have changed by
// the time the depth is read.
uint64_t GLRenderer::RequestCameraDepth(int x, int y) {
    Camera* cam = camera_;
    if (!cam || !cameraDepth_) return 0;
    const RectInt& r = cameraDepthVp_;
    DepthRequest q;
    q.ticket = nextDepthTicket_++;
    // The render texture is kept, not the Target pointer, which would dangle if the texture and
    // its target went away first. In that case the request gets no answer.
    q.rt = cameraDepthRt_;
    q.frame = cameraDepth_ == frame_.get();
    q.x = r.x + std::clamp(x, 0, std::max(0, r.width - 1));
    q.y = r.y + std::clamp(y, 0, std::max(0, r.height - 1));
    q.n = cam->nearClipPlane;
    q.f = cam->farClipPlane;
    q.ortho = cam->orthographic;
    depthRequests_.push_back(std::move(q));
    return depthRequests_.back().ticket;
}

// An answer can be taken once. False means not yet as well as never, so a caller should not wait
// for a ticket without a limit.
bool GLRenderer::TakeCameraDepth(uint64_t ticket, float& linear01) {
    auto it = depthResults_.find(ticket);
    if (it == depthResults_.end()) return false;
    linear01 = it->second;
    depthResults_.erase(it);
    return true;
}

namespace {
// The levels below 0 of an RGBA8 image, each texel the rounded mean of the 2x2 texels above
// it (the last row or column of an odd size is dropped), uploaded to the bound texture.
// Made here, not by glGenerateMipmap: software GL compiles a blit shader for that at first
// use, which cost more than the filtering.
void UploadMipChain(const uint8_t* top, int w, int h) {
    std::vector<uint8_t> above, below;
    const uint8_t* src = top;  // the level the next one is made from
    // Goes on down to 1x1, because GL treats a mipmapped texture with missing levels as
    // incomplete: 5x2 is followed by 2x1 and 1x1.
    for (int level = 1; w > 1 || h > 1; ++level) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        below.resize(static_cast<size_t>(nw) * nh * 4);
        for (int y = 0; y < nh; ++y) {
            // Once the height is down to 1, the minimum makes both rows the same one, so a 4x1
            // level averages pairs of pixels with each counted twice.
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int x = 0; x < nw; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const uint8_t* a = &src[(static_cast<size_t>(y0) * w + x0) * 4];
                const uint8_t* b = &src[(static_cast<size_t>(y0) * w + x1) * 4];
                const uint8_t* c = &src[(static_cast<size_t>(y1) * w + x0) * 4];
                const uint8_t* d = &src[(static_cast<size_t>(y1) * w + x1) * 4];
                uint8_t* out = &below[(static_cast<size_t>(y) * nw + x) * 4];
                // Adding 2 rounds to the nearest value: 10, 11, 11 and 11 add up to 43, and 45 / 4
                // gives 11 where 43 / 4 would give 10.
                for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) / 4);
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, below.data());
        // The finished level becomes the source of the next, and the swap lets both vectors keep
        // their memory. src has to be taken anew, because the old source is what gets overwritten
        // next.
        above.swap(below);
        src = above.data();
        w = nw;
        h = nh;
    }
}

}  // namespace

// Gives the GL name for a texture of either kind, and white for null. The call may upload pixels
// or create a target, which changes the binding of the active unit, so callers fetch the name
// first and bind it afterwards.
GLuint GLRenderer::TextureFor(Texture* t) {
    if (!t) return whiteTex_;
    if (auto* rt = dynamic_cast<RenderTexture*>(t)) return TargetFor(rt)->color;
    auto* t2 = dynamic_cast<Texture2D*>(t);
    if (!t2) return whiteTex_;
    auto& slot = textures_[t->InstanceId()];
    if (!slot) slot = std::make_unique<GpuTexture>();
    GpuTexture* g = slot.get();
    const auto& px = t2->Pixels();  // may generate the pixels, bumping the version
    if (g->tex && g->version == t->Version()) return g->tex;
    g->ref.Reset(t);
    g->version = t->Version();
    if (!g->tex) glGenTextures(1, &g->tex);
    glBindTexture(GL_TEXTURE_2D, g->tex);
    // Read after Pixels(), because a texture made from a file or pattern has no size before that.
    // A 0x0 texture becomes a single white pixel.
    int w = std::max(1, t2->Width()), h = std::max(1, t2->Height());
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.empty() ? white : px.data());
    const bool point = t->filterMode == FilterMode::Point;
    // Only repeating, filtered textures get mipmaps. Point-filtered and clamped ones, and those
    // one pixel wide or high, are sampled from level 0 alone.
    const bool mips = !point && t->wrapMode == TextureWrapMode::Repeat && w > 1 && h > 1;
    if (mips && !px.empty()) UploadMipChain(px.data(), w, h);
    else if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    SetTexParams(point ? GL_NEAREST : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR), point ? GL_NEAREST : GL_LINEAR,
                 t->wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    return g->tex;
}

// UI textures have a cache of their own, by texture id and version. lastUsed is renewed at each
// use, so that CollectGarbage can drop those no longer drawn.
GLuint GLRenderer::UiTextureFor(const void* p) {
    const auto* t = static_cast<const ui::UiTexture*>(p);
    if (!t || t->width <= 0 || t->height <= 0) return whiteTex_;
    if (auto it = uiTextures_.find(t->id); it != uiTextures_.end() && it->second.tex && it->second.version == t->version) {
        it->second.lastUsed = frameCounter_;
        return it->second.tex;
    }
    const auto& px = t->Pixels();  // an image file's texture is decoded here, at its first draw
    const bool greyAlpha = t->format == ui::UiTextureFormat::LuminanceAlpha8;
    // GL reads width * height * bytes per pixel from the pointer it is given, so a shorter buffer
    // is refused and white is drawn in its place.
    if (px.size() < static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * t->BytesPerPixel()) return whiteTex_;
    UiTex& e = uiTextures_[t->id];
    e.lastUsed = frameCounter_;
    if (!e.tex) glGenTextures(1, &e.tex);
    glBindTexture(GL_TEXTURE_2D, e.tex);
    // Rows go up as they are: uv (0,0) is the first byte, which is what the UI asks for.
    if (greyAlpha) {
        // Two channels, read as (grey, grey, grey, alpha).
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        // Rows of two-byte pixels need not fill whole groups of 4 bytes: 3 pixels take 6 bytes,
        // and at an alignment of 4 GL would expect 2 more before the next row. Hence the alignment
        // of 2, put back to 4 afterwards.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, t->width, t->height, 0, GL_RG, GL_UNSIGNED_BYTE, px.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_GREEN);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    SetTexParams(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    e.version = t->version;
    t->ReleasePixels();  // GL holds them now; a file's pixels can be decoded again if GL lets go
    return e.tex;
}

// EndFrame runs this every 120 frames. Entries for meshes, textures and targets go once the object
// they copy is gone, and erasing them runs the destructors that delete the GL names. UI entries
// keep a bare name, which is deleted by hand.
void GLRenderer::CollectGarbage() {
    for (auto it = meshes_.begin(); it != meshes_.end();)
        it = it->second->ref ? std::next(it) : meshes_.erase(it);
    for (auto it = textures_.begin(); it != textures_.end();)
        it = it->second->ref ? std::next(it) : textures_.erase(it);
    for (auto it = targets_.begin(); it != targets_.end();)
        it = it->second->ref ? std::next(it) : targets_.erase(it);
    for (auto it = uiTextures_.begin(); it != uiTextures_.end();) {
        // Goes by frames without a draw. A UI texture that comes back later is uploaded again by
        // UiTextureFor.
        if (frameCounter_ - it->second.lastUsed > 300) {
            glDeleteTextures(1, &it->second.tex);
            it = uiTextures_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- state

void GLRenderer::ApplyState(const ShaderDesc& d, bool forceNoDepthTest) {
    // Blending, culling, depth test and depth writing are each set on or off every time, so a draw
    // does not inherit what the one before it left.
    switch (d.blend) {
        case BlendMode::Opaque: glDisable(GL_BLEND); break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            // The alpha channel is not multiplied by itself: a half transparent pixel drawn over
            // an empty one leaves an alpha of 0.5, where the colour factors would leave 0.25.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // The colour is weighted by its alpha, so 0.8 at an alpha of 0.5 adds 0.4. The alpha
            // of the target is left alone, here and for Add.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Add:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            break;
    }
    if (d.cull == CullMode::Back) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (d.depthTest && !forceNoDepthTest) {
        glEnable(GL_DEPTH_TEST);
        // Or-equal lets a second draw of the same surface pass although its depth is already
        // there.
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
}

// Sends the values shared by all draws of one camera, once for each program and camera. glUniform
// writes to the program in use, so glUseProgram comes first. A change of sun, ambient light or fog
// while a camera is being drawn does not reach a program that already carries its stamp.
void GLRenderer::SetCameraUniforms(Program& p) {
    if (p.cameraStamp == cameraStamp_) return;
    p.cameraStamp = cameraStamp_;
    glUniformMatrix4fv(p.Loc("u_ViewProj"), 1, GL_FALSE, &viewProj_[0][0]);
    glUniform3fv(p.Loc("u_CameraPos"), 1, &cameraPos_[0]);
    // Without an active sun the light is black, so its direction no longer matters.
    Vector3 sunDir(0, -1, 0), sunColor(0.0f);
    if (Light* sun = RenderSettings::sun())
        if (sun->IsActiveAndEnabled()) {
            sunDir = math::Normalized(sun->Direction());
            Color c = sun->EffectiveColor();
            sunColor = {c.r, c.g, c.b};
        }
    glUniform3fv(p.Loc("u_SunDir"), 1, &sunDir[0]);
    glUniform3fv(p.Loc("u_SunColor"), 1, &sunColor[0]);
    const Color& a = RenderSettings::ambientLight;
    const float ai = RenderSettings::ambientIntensity, ri = RenderSettings::reflectionIntensity * 0.35f;
    glUniform3f(p.Loc("u_Ambient"), a.r * ai, a.g * ai, a.b * ai);
    glUniform3f(p.Loc("u_Reflection"), a.r * ri, a.g * ri, a.b * ri);
    const Color& f = RenderSettings::fogColor;
    glUniform4f(p.Loc("u_FogColor"), f.r, f.g, f.b, f.a);
    const Vector4 fog = FogParams();
    glUniform4fv(p.Loc("u_FogParams"), 1, &fog[0]);
}

// Sends the properties of a material to the uniforms whose names begin with an underscore. It does
// nothing if program, material and version are those of the last call, so code that binds other
// textures afterwards must clear boundProgram_, or the next draw would use them. A null material
// gives the defaults and is never skipped.
void GLRenderer::BindMaterial(Program& p, const Material* m) {
    if (boundProgram_ == &p && boundMaterial_ == m && m && boundMaterialVersion_ == m->Version()) return;
    boundProgram_ = &p;
    boundMaterial_ = m;
    boundMaterialVersion_ = m ? m->Version() : 0;
    for (const auto& u : p.uniforms) {
        if (u.name.empty() || u.name[0] != '_') continue;
        switch (u.type) {
            case GL_FLOAT_VEC4: {
                Vector4 v = DefaultVector(u.name);
                // A colour wins over a vector of the same name.
                if (m && m->HasColor(u.name)) {
                    Color c = m->GetColor(u.name);
                    v = {c.r, c.g, c.b, c.a};
                } else if (m) {
                    v = m->GetVector(u.name, v);
                }
                glUniform4fv(u.location, 1, &v[0]);
                break;
            }
            case GL_FLOAT: glUniform1f(u.location, m ? m->GetFloat(u.name, DefaultFloat(u.name)) : DefaultFloat(u.name)); break;
            case GL_SAMPLER_2D:
                // This texture comes from the camera, not the material; BlitInto binds it to the
                // unit itself.
                if (u.name == "_CameraDepthTexture") break;
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.unit));
                // TextureFor is an argument and so runs before the bind: an upload that uses this
                // unit on the way is replaced by the right texture.
                glBindTexture(GL_TEXTURE_2D, TextureFor(m ? m->GetTexture(u.name) : nullptr));
                break;
            default: break;
        }
    }
    // Uploads and binds elsewhere work on the active unit, which is unit 0 between draws.
    glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------- frame

void GLRenderer::AnswerDepthRequests(bool frameOnly) {
    // Read once the frame that asked has been presented, before the next one clears its
    // depth: a read at the end of the asking frame would make software GL finish drawing
    // it there, with every thread waiting, before the copy to the window could start.
    // A frame drawn into the window has no copy to wait for, and its depth is gone after
    // the swap: those are read at the frame's end (frameOnly).
    // Answers nobody took for a while are dropped.
    size_t kept = 0;
    for (DepthRequest& q : depthRequests_) {
        if (frameOnly && !q.frame) {
            // Requests that stay are moved to the front in their old order. The test keeps an
            // element from being moved onto itself, which could empty it.
            if (&depthRequests_[kept] != &q) depthRequests_[kept] = std::move(q);
            ++kept;
            continue;
        }
        // A request whose render texture is gone gets a null target; ReadDepthPixel then returns
        // false and no result is stored.
        Target* t = q.frame ? frame_.get() : (q.rt ? TargetFor(q.rt.Get()) : nullptr);
        float d = 1.0f;
        if (ReadDepthPixel(t, q.x, q.y, q.n, q.f, q.ortho, d)) depthResults_[q.ticket] = d;
    }
    depthRequests_.resize(kept);
    // Tickets count upwards, so age is the distance to the next one: when that is 600, answers
    // below 344 are dropped.
    if (depthResults_.size() > 256)
        for (auto it = depthResults_.begin(); it != depthResults_.end();)
            it = it->first + 256 < nextDepthTicket_ ? depthResults_.erase(it) : std::next(it);
}

// Starts a frame: answers open depth requests, counts the frame, picks the window or an image to
// draw into, clears it and empties the binding caches. Anything drawn into the frame earlier is
// lost, so this comes before all other drawing.
void GLRenderer::BeginFrame(int width, int height) {
    AnswerDepthRequests(false);
    width = std::max(1, width);
    height = std::max(1, height);
    ++frameCounter_;
    stats_ = RenderStats{};
    const bool direct = DrawsIntoWindow(width, height);
    // A new size, or a change between window and image, frees the old objects. Only a colour image
    // is made below; depth waits until NeedFrameDepth is called.
    if (!frame_->Usable() || frameW_ != width || frameH_ != height || frame_->window != direct) {
        frame_->Release();
        frame_->w = width;
        frame_->h = height;
        frameW_ = width;
        frameH_ = height;
    }
    if (direct) {
        // The frame is the window's back buffer: no image of its own and no copy to present.
        frame_->window = true;
    } else if (!frame_->fbo) {
        glGenFramebuffers(1, &frame_->fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, frame_->fbo);
        glGenTextures(1, &frame_->color);
        glBindTexture(GL_TEXTURE_2D, frame_->color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        SetTexParams(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_->color, 0);
    }
    BindTarget(frame_.get(), nullptr);
    // Depth that has gone unused for more than 120 frames is given back, and NeedFrameDepth makes
    // it again on demand. It is taken off the framebuffer before it is deleted.
    if (frame_->depth && frameCounter_ - frameDepthUsed_ > 120) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glDeleteTextures(1, &frame_->depth);
        frame_->depth = 0;
    }
    // glClear obeys the depth mask, and draws such as the overlay leave it off, so depth would
    // otherwise not be cleared.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (frame_->HasDepth() ? GL_DEPTH_BUFFER_BIT : 0));
    glFrontFace(GL_CW);  // our triangles are clockwise seen from the front
    // The caches do not outlive a frame, so the first draw always sets its material anew.
    boundProgram_ = nullptr;
    boundMaterial_ = nullptr;
    FollowFogMode();
}

bool GLRenderer::FrameHasDepth() const { return frame_ && frame_->HasDepth(); }

// Needs an exact match in pixels: a 1280x720 frame for a window with a 1920x1080 drawable is drawn
// into an image.
bool GLRenderer::DrawsIntoWindow(int width, int height) {
    if (!windowFrames_) return false;
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    if (!w) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    return dw == width && dh == height;
}

// Gives the frame image a depth texture when something first needs it, so frames with nothing but
// UI do without. Each call also notes the frame number, which keeps BeginFrame from dropping the
// texture. The window has its own depth, so nothing is made for it.
void GLRenderer::NeedFrameDepth() {
    frameDepthUsed_ = frameCounter_;
    if (frame_->HasDepth() || !frame_->fbo) return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenTextures(1, &frame_->depth);
    glBindTexture(GL_TEXTURE_2D, frame_->depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, frameW_, frameH_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    SetTexParams(GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, frame_->depth, 0);
    // Cleared as the frame's start would have: nothing drew depth into the frame before now.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // The viewport of a camera may have left a scissor, which would limit the clear and leave the
    // rest of the new texture undefined.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

void GLRenderer::RenderCameras(RenderSystem& scene) {
    // Destroys asked for by hooks happen at the end of the frame, so every camera of the
    // list stays alive through the loop.
    for (Camera* cam : scene.CamerasInRenderOrder()) RenderCamera(scene, *cam);
    // A target left active by a hook would otherwise catch the ReadPixels calls and command lists
    // that follow the cameras.
    RenderTexture::SetActive(nullptr);
}

// Draws one camera: clear, opaque items, command lists, sky, blob shadows, transparent items,
// particles, then image effects and the late command lists. Blended things come after what lies
// behind them, since they mix with what is already there. A camera with effects or a depth texture
// draws into a temporary image that is then passed on to its output; others draw into the output
// directly.
void GLRenderer::RenderCamera(RenderSystem& scene, Camera& cam) {
    ++stats_.cameras;
    // With a new stamp, each program takes the camera uniforms again at its first draw.
    ++cameraStamp_;
    camera_ = &cam;
    RenderTexture* targetRt = cam.targetTexture.Get();
    Target* out = TargetFor(targetRt);
    RectInt vp = cam.PixelRect();
    auto hooks = cam.CollectImageHooks();
    const bool wantDepth = (cam.depthTextureMode & DepthTextureDepth) != 0;
    const bool needImage = !hooks.empty() || cam.grayscale || wantDepth;

    RenderTexture* srcRt = nullptr;
    Target* draw = out;
    RectInt drawVp = vp;
    if (needImage) {
        // As large as the viewport, with depth, and starting at 0, 0 wherever the viewport lies in
        // the output.
        srcRt = scene.GetTemporary({vp.width, vp.height, 24, RenderTextureFormat::ARGB32});
        draw = TargetFor(srcRt);
        drawVp = {0, 0, vp.width, vp.height};
    }
    // Comes before the clear, so the depth of the frame is there to be cleared with the rest of
    // the viewport.
    if (draw == frame_.get()) NeedFrameDepth();
    BindTarget(draw, &drawVp);
    cameraDepth_ = draw;
    // Lets RequestCameraDepth name the image after this camera is done. Null for a camera that
    // draws into the frame.
    cameraDepthRt_.Reset(needImage ? srcRt : targetRt);
    cameraDepthVp_ = drawVp;
    viewProj_ = cam.ViewProjectionMatrix();
    cameraPos_ = cam.transform->Position();

    glDepthMask(GL_TRUE);
    const Color& bg = cam.backgroundColor;
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor:
            // A skybox camera clears to its background colour too, which is what shows if no
            // skybox is set. The scissor keeps the clear inside the viewport.
            glClearColor(bg.r, bg.g, bg.b, bg.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }

    VisibleSet vis;
    scene.CollectVisible(cam, vis);
    DrawItems(vis.opaque, false);
    DrawCommandLists(cam, static_cast<int>(CameraEvent::AfterForwardOpaque));
    if (cam.clearFlags == CameraClearFlags::Skybox && RenderSettings::skybox()) DrawSky(cam);
    DrawShadows(vis);
    DrawItems(vis.transparent, true);
    DrawParticles(scene, cam);

    // Set before the hooks run: a Blit to null, ReadPixels and command lists find the output of
    // the camera through these two.
    cameraOutput_ = out;
    cameraViewport_ = vp;
    // The depth texture stays with the camera after its frame and goes back to the pool once the
    // camera no longer asks for it.
    if (!wantDepth && cam.DepthTexture()) {
        scene.ReleaseTemporary(cam.DepthTexture());
        cam.SetDepthTextureInternal(nullptr);
    }
    if (needImage) {
        // Lets the depth blit and ReadCameraDepth reach the depth of the scene while the effects
        // run. Cleared afterwards, since the image goes back to the pool.
        cameraSource_ = draw;
        if (wantDepth) {
            // A readable linear depth image: alpha = eye depth / far plane.
            RenderTexture* depthRt = scene.GetTemporary({vp.width, vp.height, 0, RenderTextureFormat::ARGBFloat});
            Material depthMat("Hidden/LensFlareDepthItem_GetDepthShader");
            BlitInto(srcRt, TargetFor(depthRt), {0, 0, vp.width, vp.height}, &depthMat);
            // The camera still held its old texture when GetTemporary was called, and gives it up
            // only now that the new one is filled.
            if (RenderTexture* old = cam.DepthTexture()) scene.ReleaseTemporary(old);
            cam.SetDepthTextureInternal(depthRt);
        }
        RenderTexture* cur = srcRt;
        for (size_t i = 0; i < hooks.size(); ++i) {
            // The last hook gets a null destination, which makes Blit write to the output of the
            // camera. With grayscale there is one step more, so the last hook also gets a
            // temporary.
            const bool last = i + 1 == hooks.size() && !cam.grayscale;
            RenderTexture* dst = last ? nullptr : scene.GetTemporary({vp.width, vp.height, 0, RenderTextureFormat::ARGB32});
            RenderTexture::SetActive(dst);
            hooks[i](cur, dst);
            // A temporary is released once the next hook has read it. With two hooks the image
            // goes from srcRt to A and from A to the output, and then A is released. srcRt is kept
            // to the end, because its depth may still be read.
            if (cur != srcRt) scene.ReleaseTemporary(cur);
            cur = dst;
        }
        RenderTexture::SetActive(nullptr);
        if (cam.grayscale) {
            Material gray("Hidden/Grayscale");
            BlitInto(cur, out, vp, &gray);
        } else if (hooks.empty()) {
            // With no hook and no grayscale the image was needed only for the depth texture, and
            // nothing has written the output yet.
            BlitInto(cur, out, vp, nullptr);
        }
        if (cur && cur != srcRt) scene.ReleaseTemporary(cur);
        cameraSource_ = nullptr;
    }
    // The effects may have left another target bound, so the output is bound again for the late
    // command lists.
    BindTarget(out, &vp);
    DrawCommandLists(cam, static_cast<int>(CameraEvent::AfterEverything));
    if (srcRt) scene.ReleaseTemporary(srcRt);
    glDisable(GL_SCISSOR_TEST);
    // Called while camera_ and cameraOutput_ are still set, so handlers can blit to this camera's
    // output or read from it.
    cam.onPostRender.Invoke(&cam);
    camera_ = nullptr;
    cameraOutput_ = nullptr;
    cameraDepth_ = nullptr;
    cameraDepthRt_.Reset();
}

// Draws items in the order given. Only neighbours with equal material, mesh and sub-mesh are
// joined, so the sorting done by the caller decides the number of draw calls: A, A, B, A makes
// three. All matrices go up in one buffer, and each run points its instance attributes at its own
// part.
void GLRenderer::DrawItems(const std::vector<DrawItem>& items, bool transparent) {
    if (items.empty()) return;
    // Runs of equal (material, mesh, sub-mesh) become one instanced draw.
    struct Run {
        size_t first, count;
    };
    static thread_local std::vector<Run> runs;  // reused: no allocation per frame
    runs.clear();
    instanceData_.resize(items.size() * 16);
    for (size_t i = 0; i < items.size(); ++i) {
        // A matrix is 16 floats or 64 bytes, so item 3 starts at float 48 and at byte 192 of the
        // buffer.
        std::memcpy(&instanceData_[i * 16], &items[i].matrix[0][0], 64);
        if (!runs.empty()) {
            const DrawItem& prev = items[runs.back().first];
            if (prev.material == items[i].material && prev.mesh == items[i].mesh && prev.submesh == items[i].submesh) {
                ++runs.back().count;
                continue;
            }
        }
        runs.push_back({i, 1});
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Allocating anew drops the old storage, so the driver need not wait for earlier draws that
    // still read it; this buffer is filled several times in a frame.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(items.size() * 64), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(items.size() * 64), instanceData_.data());
    for (const Run& r : runs) {
        const DrawItem& it = items[r.first];
        ShaderDesc desc = Shaders::Find(it.material->shader);
        // desc is a copy, so the shader table is not touched. An opaque shader in this list is
        // drawn blended and without writing depth, as it would otherwise hide what is drawn behind
        // it later.
        if (transparent && desc.blend == BlendMode::Opaque) {
            desc.blend = BlendMode::Alpha;
            desc.depthWrite = false;
        }
        // This and MeshFor may compile, upload and change GL bindings, so both come before
        // glUseProgram and the binding of the vertex array.
        Program* p = ProgramFor(desc, it.material);
        GpuMesh* g = MeshFor(it.mesh);
        // A program that failed to compile, a missing mesh or a sub-mesh number past the end costs
        // only this run.
        if (!p || !g || it.submesh >= static_cast<int>(g->subs.size())) continue;
        const auto [first, count] = g->subs[static_cast<size_t>(it.submesh)];
        if (count == 0) continue;
        glUseProgram(p->id);
        ApplyState(desc);
        SetCameraUniforms(*p);
        if (!desc.fog) {
            glUniform4f(p->Loc("u_FogParams"), 0, 0, 1, 0);  // a fog factor of 1 in every mode
            p->cameraStamp = 0;  // the next fogged draw sets the camera's values again
        }
        BindMaterial(*p, it.material);
        glBindVertexArray(g->vao);
        // An upload in MeshFor binds a buffer of its own, so the instance buffer is bound again
        // before the pointers are set. They carry the start of the run: for a run from item 5,
        // column 2 is at 5 * 64 + 2 * 16 = 352.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        for (GLuint a = 0; a < 4; ++a)
            glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, 64, reinterpret_cast<void*>(r.first * 64 + a * 16));
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(static_cast<uintptr_t>(first) * 4), static_cast<GLsizei>(r.count));
        ++stats_.drawCalls;
        stats_.instances += static_cast<int>(r.count);
        stats_.triangles += static_cast<int>(count / 3 * r.count);
    }
    glBindVertexArray(0);
}

// Draws the sky face by face, one call each, as every face has its own texture. The program that
// blends two images is used only if _Blend lies between 0 and 1 and at least one face has a
// different second image.
void GLRenderer::DrawSky(Camera& cam) {
    Material* sky = RenderSettings::skybox();
    if (!sky) return;
    // Between two blends the sky shows one set of faces: drawn with one fetch a fragment.
    const float blend = std::clamp(sky->GetFloat("_Blend", 0.0f), 0.0f, 1.0f);
    // At 0 only the first set shows and at 1 only the second, each with one fetch; a value such as
    // 0.3 may need both.
    bool second = blend >= 1.0f, mixed = blend > 0.0f && blend < 1.0f;
    if (mixed) {
        mixed = false;  // faces without a second image blend with themselves
        for (int f = 0; f < 6 && !mixed; ++f) {
            Texture* b = sky->GetTexture(SkyFaces2[f]);
            mixed = b && b != sky->GetTexture(SkyFaces[f]);
        }
    }
    Program* p = GetProgram(mixed ? ProgramId::Sky : ProgramId::SkyOne);
    if (!p) return;
    glUseProgram(p->id);
    ShaderDesc d = Shaders::Find("Skybox/6 Sided Blend");
    ApplyState(d);
    Matrix4x4 view = cam.WorldToCameraMatrix();
    view[3] = Vector4(0, 0, 0, 1);  // the sky is infinitely far: rotation only
    float rot = sky->GetFloat("_Rotation", 0.0f);
    // Applied from right to left: the sky is turned about the up axis, then by the rotation of the
    // camera, then projected. _Rotation is in degrees, hence Deg2Rad.
    Matrix4x4 m = cam.ProjectionMatrix() * view * glm::rotate(Matrix4x4(1.0f), -rot * math::Deg2Rad, Vector3(0, 1, 0));
    glUniformMatrix4fv(p->Loc("u_ViewProj"), 1, GL_FALSE, &m[0][0]);
    p->cameraStamp = 0;
    BindMaterial(*p, sky);
    boundProgram_ = nullptr;  // face textures below change the bindings
    glBindVertexArray(skyCube_->vao);
    const int u1 = p->Unit("u_Face1"), u2 = mixed ? p->Unit("u_Face2") : -1;
    for (int f = 0; f < 6; ++f) {
        Texture* a = sky->GetTexture(SkyFaces[f]);
        Texture* b = sky->GetTexture(SkyFaces2[f]);
        // A face without a second image keeps its first one at any blend.
        if (!b) b = a;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u1));
        glBindTexture(GL_TEXTURE_2D, TextureFor(mixed || !second ? a : b));
        if (mixed) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u2));
            glBindTexture(GL_TEXTURE_2D, TextureFor(b));
        }
        // Six indices of 4 bytes make 24 bytes a face, so face 2 starts at byte 48.
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, reinterpret_cast<void*>(static_cast<uintptr_t>(f) * 24));
        ++stats_.drawCalls;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
}

// Draws loose triangles whose vertices are already in world space, for shadows and particles.
// Their model matrix and normal come from the constant attributes set in Init. It never writes
// depth, so overlapping quads do not cut pieces out of each other.
void GLRenderer::StreamDraw(const std::vector<float>& verts, GLenum blendSrc, GLenum blendDst, GLuint texture,
                            bool depthTest, bool polygonOffset) {
    if (verts.empty()) return;
    Program* p = GetProgram(ProgramId::Unlit);
    if (!p) return;
    glUseProgram(p->id);
    SetCameraUniforms(*p);
    // Resets the properties to their defaults, which also binds white as _MainTex. The real
    // texture is bound over it next, so boundProgram_ is cleared to keep the record honest.
    BindMaterial(*p, nullptr);
    boundProgram_ = nullptr;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(std::max(0, p->Unit("_MainTex"))));
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    // The alpha factors keep the alpha of the target, so shadows and particles do not change it.
    glBlendFuncSeparate(blendSrc, blendDst, GL_ZERO, GL_ONE);
    glDisable(GL_CULL_FACE);
    if (depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(GL_FALSE);
    if (polygonOffset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // The negative values pull the triangles towards the viewer in depth, so a shadow almost
        // level with the ground does not flicker against it. ApplyState does not touch this
        // setting, so it is switched off again below.
        glPolygonOffset(-1.0f, -4.0f);
    }
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * 4), verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / StreamStride));
    ++stats_.drawCalls;
    glBindVertexArray(0);
    if (polygonOffset) glDisable(GL_POLYGON_OFFSET_FILL);
}

namespace {
// Writes 6 separate vertices of 9 floats, 54 in all, with two corners repeated, because StreamDraw
// draws without indices.
void PushQuad(std::vector<float>& v, const Vector3 c[4], const Color& col) {
    // Corners bottom-left, bottom-right, top-left, top-right.
    static const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    static const int order[6] = {0, 2, 3, 0, 3, 1};
    for (int k : order) {
        float vert[StreamStride] = {c[k].x, c[k].y, c[k].z, uv[k][0], uv[k][1], col.r, col.g, col.b, col.a};
        v.insert(v.end(), vert, vert + StreamStride);
    }
}
}  // namespace

void GLRenderer::DrawShadows(const VisibleSet& vis) {
    if (vis.shadows.empty()) return;
    static thread_local std::vector<float> v;  // reused: no allocation per frame
    v.clear();
    for (size_t i = 0; i < vis.shadows.size(); ++i) {
        // shadows and shadowSizes run in parallel: entry i of one belongs to entry i of the other.
        const auto& s = vis.shadows[i];
        // h is half the width: a size of 2 at a height of 4 gives 1 * 1.2 = 1.2.
        float h = vis.shadowSizes[i] * 0.5f * (1.0f + 0.05f * s.height);  // wider and softer higher up
        Vector3 c = s.center + Vector3(0, 0.01f, 0);
        Vector3 corners[4] = {c + Vector3(-h, 0, -h), c + Vector3(h, 0, -h), c + Vector3(-h, 0, h), c + Vector3(h, 0, h)};
        PushQuad(v, corners, Color(0, 0, 0, s.alpha));
    }
    StreamDraw(v, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, softDotTex_, true, true);
}

// Turns the particles of each batch into quads that face the camera and draws a batch with one
// call. The culling mask has one bit per layer, so a batch on layer 3 is drawn only if the bit of
// value 8 is set.
void GLRenderer::DrawParticles(RenderSystem& scene, Camera& cam) {
    const auto& batches = scene.Particles().Batches();
    if (batches.empty()) return;
    static thread_local std::vector<const ParticleBatch*> order;  // reused
    order.clear();
    for (const auto& b : batches)
        if (((static_cast<unsigned>(cam.cullingMask) >> b.layer) & 1u) && !b.particles.empty()) order.push_back(&b);
    // By sorting order, then in list order (the batches are one vector): a stable order
    // without stable_sort's temporary buffer.
    std::sort(order.begin(), order.end(), [](const ParticleBatch* a, const ParticleBatch* b) {
        return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder : a < b;
    });
    const Vector3 right = cam.transform->Right(), up = cam.transform->Up();
    static thread_local std::vector<float> v;  // reused: no allocation per frame
    for (const ParticleBatch* b : order) {
        v.clear();
        for (const ParticleBillboard& p : b->particles) {
            float h = p.size * 0.5f;
            float cs = std::cos(p.rotation * math::Deg2Rad), sn = std::sin(p.rotation * math::Deg2Rad);
            // Turns the axes of the quad within the plane of the view: at 90 degrees r points
            // along the camera's up and u to its left, so the image turns anticlockwise.
            Vector3 r = (right * cs + up * sn) * h, u = (up * cs - right * sn) * h;
            Vector3 c[4] = {p.position - r - u, p.position + r - u, p.position - r + u, p.position + r + u};
            PushQuad(v, c, p.color);
            ++stats_.particles;
        }
        // A batch without a texture is drawn with the soft round dot.
        GLuint tex = b->texture ? TextureFor(b->texture) : softDotTex_;
        if (b->blend == ParticleBlend::Additive) StreamDraw(v, GL_SRC_ALPHA, GL_ONE, tex, true, false);
        else StreamDraw(v, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, tex, true, false);
    }
}

void GLRenderer::DrawLists(const std::vector<DrawItem>& items) {
    // Some command lists hold only draws that ignore depth, such as lens flare quads. The frame
    // gets depth only if an item uses it, and before the first one is drawn. The test relies on
    // the target having been bound with BindTarget.
    if (boundTarget_ == frame_.get())
        for (const DrawItem& it : items) {
            const ShaderDesc d = Shaders::Find(it.material->shader);
            if (d.depthTest || d.depthWrite) {
                NeedFrameDepth();
                break;
            }
        }
    // Command lists keep their order; each draw honours its own material's state.
    for (const DrawItem& it : items) {
        // The transparent flag holds for a whole DrawItems call, while a list may mix both kinds,
        // so each item gets a call of its own. Equal neighbours are therefore not joined into one
        // draw here.
        std::vector<DrawItem> one{it};
        DrawItems(one, it.material->IsTransparent());
    }
}

// Draws into whatever target is bound, unlike ExecuteCommandList, which chooses one. Entries whose
// mesh or material is gone are passed over.
void GLRenderer::DrawCommandLists(Camera& cam, int evt) {
    const auto lists = cam.GetCommandLists(static_cast<CameraEvent>(evt));
    if (lists.empty()) return;
    std::vector<DrawItem> items;
    for (const CommandList* l : lists)
        for (const auto& d : l->Draws())
            if (d.mesh && d.material) items.push_back({d.mesh.Get(), d.submesh, d.material.Get(), d.matrix});
    DrawLists(items);
}

// Runs a list at once, seen from the camera being rendered or, outside of that, from the main
// camera. It draws into the active render texture if there is one, else into the output of the
// rendering camera, else into the frame, and leaves that target bound.
void GLRenderer::ExecuteCommandList(const CommandList& list) {
    Camera* cam = camera_ ? camera_ : Camera::Main();
    if (!cam) {
        Log::Warning("Graphics.ExecuteCommandList: no camera is rendering and there is no main camera");
        return;
    }
    const bool outside = camera_ == nullptr;
    if (outside) {
        // Between cameras the stored matrix is that of the last one drawn. It is replaced here,
        // and the new stamp makes the programs take it.
        ++cameraStamp_;
        viewProj_ = cam->ViewProjectionMatrix();
        cameraPos_ = cam->transform->Position();
    }
    RenderTexture* active = RenderTexture::Active();
    if (active) BindTarget(TargetFor(active), nullptr);
    else if (cameraOutput_) BindTarget(cameraOutput_, &cameraViewport_);
    else BindTarget(frame_.get(), nullptr);
    std::vector<DrawItem> items;
    for (const auto& d : list.Draws())
        if (d.mesh && d.material) items.push_back({d.mesh.Get(), d.submesh, d.material.Get(), d.matrix});
    DrawLists(items);
}

// ---------------------------------------------------------------- blits

void GLRenderer::BlitInto(Texture* source, Target* target, const RectInt& viewport, Material* material) {
    // Draws the source over the viewport with one large triangle. Only the grayscale and depth
    // shaders have blit programs of their own; a material with another shader, or none, copies the
    // image.
    ShaderDesc d = material ? Shaders::Find(material->shader) : Shaders::Find("Hidden/BlitCopy");
    ProgramId id = ProgramId::BlitCopy;
    if (d.program == ShaderProgram::BlitGrayscale) id = ProgramId::BlitGray;
    else if (d.program == ShaderProgram::BlitDepth) id = ProgramId::BlitDepth;
    Program* p = GetProgram(id);
    if (!p || !target) return;
    // Reading and writing one texture is undefined: go through a copy.
    auto* srcRt = dynamic_cast<RenderTexture*>(source);
    if (srcRt && TargetFor(srcRt) == target) {
        RenderSystem* rs = RenderSystem::Current();
        if (!rs) return;
        RenderTexture* tmp = rs->GetTemporary({srcRt->Width(), srcRt->Height(), 0, srcRt->Format()});
        // Neither of the two inner calls has the same texture on both sides, so this goes only one
        // level deep.
        BlitInto(source, TargetFor(tmp), {0, 0, tmp->Width(), tmp->Height()}, nullptr);
        BlitInto(tmp, target, viewport, material);
        rs->ReleaseTemporary(tmp);
        return;
    }
    GLuint srcTex = TextureFor(source);  // before binding the target: may create targets
    BindTarget(target, &viewport);
    glUseProgram(p->id);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // Sets the properties of the material, including its own _MainTex or white; the source image
    // takes that place just below.
    BindMaterial(*p, material);
    boundProgram_ = nullptr;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(std::max(0, p->Unit("_MainTex"))));
    glBindTexture(GL_TEXTURE_2D, srcTex);
    int depthUnit = p->Unit("_CameraDepthTexture");
    if (depthUnit >= 0) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(depthUnit));
        // Without a camera image that has depth, white is bound, which reads as a depth of 1, the
        // far plane.
        glBindTexture(GL_TEXTURE_2D, cameraSource_ && cameraSource_->depth ? cameraSource_->depth : whiteTex_);
        Camera* cam = camera_;
        float n = cam ? cam->nearClipPlane : 0.3f, f = cam ? cam->farClipPlane : 1000.0f;
        glUniform4f(p->Loc("u_ZParams"), n, f, cam && cam->orthographic ? 1.0f : 0.0f, 0.0f);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao_);
    // The vertex array is empty, so the corners can come only from the vertex number in the
    // shader. A core profile still wants some vertex array bound.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    ++stats_.drawCalls;
}

// Also makes the destination the active render texture, and it stays so after the call, which
// steers later ReadPixels calls and command lists. A null destination means the viewport of the
// rendering camera or, without one, the whole frame.
void GLRenderer::Blit(Texture* source, RenderTexture* destination, Material* material) {
    RenderTexture::SetActive(destination);
    if (destination) {
        Target* t = TargetFor(destination);
        BlitInto(source, t, {0, 0, t->w, t->h}, material);
    } else if (cameraOutput_) {
        BlitInto(source, cameraOutput_, cameraViewport_, material);
    } else {
        BlitInto(source, frame_.get(), {0, 0, frameW_, frameH_}, material);
    }
}

// ---------------------------------------------------------------- overlay and end

void GLRenderer::DrawOverlay(const ui::UiDrawList* list, const Color& fade) {
    // Draws the UI commands in list order and then the fade above them, always onto the frame, not
    // onto the active render texture.
    Program* p = GetProgram(ProgramId::Ui);
    if (!p) return;
    BindTarget(frame_.get(), nullptr);
    glUseProgram(p->id);
    boundProgram_ = nullptr;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    if (list && !list->commands.empty() && !list->vertices.empty()) {
        // UI positions are in the screen size the list was laid out for; a size of 0 falls back to
        // that of the frame.
        const float sw = list->screenWidth > 0 ? static_cast<float>(list->screenWidth) : static_cast<float>(frameW_);
        const float sh = list->screenHeight > 0 ? static_cast<float>(list->screenHeight) : static_cast<float>(frameH_);
        glUniform2f(p->Loc("u_ScreenSize"), sw, sh);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->vertices.size() * sizeof(ui::UiVertex)),
                     list->vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->indices.size() * 4), list->indices.data(),
                     GL_STREAM_DRAW);
        // Clip rectangles are in UI units while glScissor wants frame pixels: a UI laid out 1280
        // wide on a 1920 frame has kx = 1.5.
        const float kx = frameW_ / sw, ky = frameH_ / sh;
        const size_t vertexCount = list->vertices.size();
        for (const auto& c : list->commands) {
            // The sum is made in size_t, so a very large firstIndex cannot wrap around and pass
            // the test.
            if (c.indexCount == 0 || static_cast<size_t>(c.firstIndex) + c.indexCount > list->indices.size()) continue;
            // An index past the vertices would read outside the buffer: skip the command.
            bool inRange = true;
            for (uint32_t i = c.firstIndex; i < c.firstIndex + c.indexCount && inRange; ++i)
                inRange = list->indices[i] < vertexCount;
            if (!inRange) continue;
            if (c.clipped) {
                glEnable(GL_SCISSOR_TEST);
                // Rounded outwards, so pixels covered in part are kept: at kx = 1.5 a clip from 10
                // to 20.5 covers columns 15 to 31.
                int x0 = static_cast<int>(std::floor(c.clip.x * kx)), y0 = static_cast<int>(std::floor(c.clip.y * ky));
                int x1 = static_cast<int>(std::ceil(c.clip.XMax() * kx)), y1 = static_cast<int>(std::ceil(c.clip.YMax() * ky));
                glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            glBindTexture(GL_TEXTURE_2D, c.texture ? UiTextureFor(c.texture) : whiteTex_);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(c.firstIndex) * 4));
            ++stats_.drawCalls;
            ++stats_.uiDrawCalls;
            stats_.uiTriangles += static_cast<int>(c.indexCount / 3);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    // A quad over the whole frame, in frame pixels, so the screen size is set again. With the
    // white texture its colour is the vertex colour alone. It refills the UI buffers, which is
    // allowed because GL keeps the old data for draws already issued.
    if (fade.a > 0.0f) {
        const float w = static_cast<float>(frameW_), h = static_cast<float>(frameH_);
        const ui::UiVertex quad[4] = {{{0, 0}, {0, 0}, fade}, {{w, 0}, {1, 0}, fade}, {{0, h}, {0, 1}, fade}, {{w, h}, {1, 1}, fade}};
        const uint32_t idx[6] = {0, 2, 3, 0, 3, 1};
        glUniform2f(p->Loc("u_ScreenSize"), w, h);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STREAM_DRAW);
        glBindTexture(GL_TEXTURE_2D, whiteTex_);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
}

// Finishes the frame but does not swap the buffers of the window, which is left to the caller. A
// frame image is copied to the window only if present is set; a frame drawn into the window is
// there already.
void GLRenderer::EndFrame(bool present) {
    if (EffectiveDynamicUpload() == DynamicUpload::Persistent) {
        // Writes into persistently mapped streams wait for this frame's draws.
        if (frameFence_) glDeleteSync(frameFence_);
        // One fence is enough: GL runs commands in order, so once the newest has passed, the
        // frames before it are done as well.
        frameFence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    if (frame_->window) {
        // The window's depth is not kept past the swap: the frame's depth reads are answered
        // now. The frame is finished here, as the copy into the window made it be: an
        // offscreen surface's swap does nothing, and software GL would otherwise keep
        // gathering frames in flight, each with its own working memory.
        AnswerDepthRequests(true);
        glFinish();
    } else if (present) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_->fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The copy obeys the scissor, so a rectangle left over from a camera would cut it off.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, frameW_, frameH_, 0, 0, frameW_, frameH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (frameCounter_ % 120 == 0) CollectGarbage();
    // Counts over the whole run, so an error that returns in every frame adds five lines to the
    // log at most.
    static int reported = 0;
    GLenum err = glGetError();
    if (err != GL_NO_ERROR && reported < 5) {
        ++reported;
        Log::Error("GL error {:#x} in frame {}", err, frameCounter_);
    }
}

// ---------------------------------------------------------------- read-back

bool GLRenderer::ReadActiveTarget(const RectInt& rect, std::vector<uint8_t>& rgba) {
    // Picks the target in the same order as ExecuteCommandList: active render texture, output of
    // the rendering camera, frame. Rows come bottom first, the way Texture2D keeps them.
    RenderTexture* active = RenderTexture::Active();
    Target* t = active ? TargetFor(active) : (cameraOutput_ ? cameraOutput_ : frame_.get());
    // For a camera's output the rectangle counts from the corner of its viewport: x = 10 in a
    // camera that starts at 640 reads column 650.
    int ox = (!active && cameraOutput_) ? cameraViewport_.x : 0, oy = (!active && cameraOutput_) ? cameraViewport_.y : 0;
    if (rect.width <= 0 || rect.height <= 0 || !t->Usable()) return false;
    rgba.assign(static_cast<size_t>(rect.width) * rect.height * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.x + ox, rect.y + oy, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
}

// Gives 8 bits per channel whatever the format of the image. Values outside 0 to 1 in a float
// image are clamped on the way, so those need ReadTextureFloat.
bool GLRenderer::ReadTexture(const RenderTexture& rt, std::vector<uint8_t>& rgba) {
    Target* t = TargetFor(const_cast<RenderTexture*>(&rt));
    rgba.assign(static_cast<size_t>(t->w) * t->h * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t->w, t->h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
}

// Keeps the full range of the float formats; an ARGB32 image works too and gives values from 0 to
// 1.
bool GLRenderer::ReadTextureFloat(const RenderTexture& rt, std::vector<float>& rgba) {
    Target* t = TargetFor(const_cast<RenderTexture*>(&rt));
    rgba.assign(static_cast<size_t>(t->w) * t->h * 4, 0.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo);
    glReadPixels(0, 0, t->w, t->h, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
}

// Reads the whole frame at the size given to BeginFrame, and returns false if no frame has been
// started. Unlike the other read-backs it delivers the top row first, which is what Screenshot
// passes on to the PNG writer.
bool GLRenderer::ReadFrame(std::vector<uint8_t>& out, int& width, int& height) {
    if (!frame_->Usable()) return false;
    width = frameW_;
    height = frameH_;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    out.resize(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    // GL delivers the bottom row first, so the rows are copied in reverse: at a height of 720,
    // output row 0 comes from row 719.
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * stride], &rows[static_cast<size_t>(height - 1 - y) * stride], stride);
    return true;
}

}  // namespace engine::gl
