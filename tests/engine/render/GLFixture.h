/*
 * Gives drawing tests a scene to build and pixels to check. SetUp attaches the shared device to
 * the current RenderSystem and sets a small screen; a test then adds cameras, materials and mesh
 * objects with the helpers, calls Draw, and reads colours back. Draw fills pixels, fw and fh, so
 * Pixel and Center may be used only after it has succeeded. TearDown detaches the device before
 * the engine is torn down, because the device outlives the test.
 */
#pragma once
// Tests that draw: one offscreen GL context (SDL's offscreen driver) for the whole test
// program, attached to each test's fresh engine. Without a context the tests fail with
// SDL's reason; they never pass by drawing nothing.
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/GLWindow.h"
#include "support/EngineFixture.h"
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct SharedGL {
    // Members are destroyed in reverse order, so the device goes while the window and its context
    // still exist.
    std::unique_ptr<engine::gl::GLWindow> window;
    std::unique_ptr<engine::gl::GLRenderer> device;
    std::string error;
    static SharedGL& Get() {
        // The lambda runs once, on the first call. A failure is kept as well: later tests find the
        // same null device and error without another attempt.
        static SharedGL gl = [] {
            SharedGL s;
            engine::gl::GLWindowOptions o;
            o.visible = false;
            o.resizable = false;
            o.vsync = false;
            o.offscreenDriver = true;
            o.width = 64;
            o.height = 64;
            s.window = engine::gl::GLWindow::Create(o, &s.error);
            if (s.window) {
                s.device = std::make_unique<engine::gl::GLRenderer>();
                // A device that fails to initialise is dropped, so a null device is the one sign
                // of failure that SetUp has to test, even if a window was made.
                if (!s.device->Init(&s.error)) s.device.reset();
            }
            return s;
        }();
        return gl;
    }
};

class GLTest : public EngineTest {
protected:
    static constexpr int W = 160, H = 90;

    void SetUp() override {
        EngineTest::SetUp();
        SharedGL& gl = SharedGL::Get();
        ASSERT_TRUE(gl.device) << "no offscreen GL context: " << gl.error;
        gl.window->MakeCurrent();
        rs = engine::RenderSystem::Current();
        ASSERT_NE(rs, nullptr);
        rs->AttachDevice(gl.device.get());
        engine::Screen::SetSize(W, H);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at an ASSERT, and rs may then still be null.
        if (rs) rs->AttachDevice(nullptr);
        EngineTest::TearDown();
    }

    // Draws one engine frame and reads it back.
    void Draw() {
        rs->RequestFrame();
        Frame();
        ASSERT_TRUE(rs->Device()->ReadFrame(pixels, fw, fh));
        ASSERT_EQ(fw, engine::Screen::Width());
    }
    // The pixel at x, y counted from the bottom-left corner.
    engine::Color Pixel(int x, int y) const {
        // The frame is stored top row first, so y is flipped: with fh = 90, y = 0 reads row 89.
        // Nothing checks the range; x and y must lie inside the frame.
        const uint8_t* p = &pixels[(static_cast<size_t>(fh - 1 - y) * fw + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    engine::Color Center() const { return Pixel(fw / 2, fh / 2); }

    engine::Camera* MakeCamera(const engine::Vector3& pos = {0, 0, 0}, const engine::Vector3& euler = {0, 0, 0}) {
        auto* go = Make("Camera");
        go->tag = "MainCamera";
        go->transform->SetPosition(pos);
        go->transform->SetEulerAngles(euler);
        auto* cam = go->AddComponent<engine::Camera>();
        cam->clearFlags = engine::CameraClearFlags::SolidColor;
        cam->backgroundColor = engine::Color::Black();
        return cam;
    }
    engine::Material* MakeMaterial(const engine::Color& c, const std::string& shader = "Unlit/Color") {
        // The fixture owns the material, so the returned pointer stays good until the fixture is
        // destroyed, after TearDown.
        owned.push_back(std::make_unique<engine::Material>(shader));
        owned.back()->SetColor(c);
        return owned.back().get();
    }
    engine::GameObject* MakeMeshObject(engine::Mesh* mesh, engine::Material* mat, const engine::Vector3& pos,
                                       const engine::Vector3& scale = {1, 1, 1}, int layer = 0) {
        auto* go = Make("Mesh");
        go->SetLayer(layer);
        go->transform->SetPosition(pos);
        go->transform->SetLocalScale(scale);
        go->AddComponent<engine::MeshFilter>()->SetMesh(mesh);
        go->AddComponent<engine::MeshRenderer>()->SetMaterial(mat);
        return go;
    }
    engine::Mesh* Quad() { return engine::Mesh::Builtin(engine::PrimitiveType::Quad); }
    engine::Mesh* Cube() { return engine::Mesh::Builtin(engine::PrimitiveType::Cube); }

    engine::RenderSystem* rs = nullptr;
    std::vector<uint8_t> pixels;
    int fw = 0, fh = 0;
    std::vector<std::unique_ptr<engine::Material>> owned;
};

// Alpha is not compared. The default tolerance is about 5 steps of an 8-bit channel (0.02 * 255 =
// 5.1).
inline bool Near(const engine::Color& a, const engine::Color& b, float tol = 0.02f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}
namespace engine {
// It sits in Color's own namespace so that argument-dependent lookup finds it when a test streams
// a colour into a failure message.
inline std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace engine
