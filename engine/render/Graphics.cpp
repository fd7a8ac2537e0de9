/*
 * Forwards drawing and depth calls to the device of the current RenderSystem, looked up anew on
 * each call. Blit and ExecuteCommandList log a warning when there is no device, while the depth
 * calls report it only through their result, false or a ticket of 0.
 */
#include "engine/render/Graphics.h"
#include "engine/core/Log.h"
#include "engine/render/RenderSystem.h"

namespace engine {

namespace {
RenderDevice* DeviceOrWarn(const char* what) {
    RenderSystem* rs = RenderSystem::Current();
    RenderDevice* d = rs ? rs->Device() : nullptr;
    if (!d) {
        // Blit and ExecuteCommandList share this flag, so a single warning appears, naming
        // whichever was called first.
        static bool warned = false;
        if (!warned) Log::Warning("Graphics.{}: no GPU in this run, nothing drawn", what);
        warned = true;
    }
    return d;
}
}  // namespace

void Graphics::Blit(Texture* source, RenderTexture* destination, Material* material) {
    if (RenderDevice* d = DeviceOrWarn("Blit")) d->Blit(source, destination, material);
}

void Graphics::ExecuteCommandList(const CommandList& list) {
    if (RenderDevice* d = DeviceOrWarn("ExecuteCommandList")) d->ExecuteCommandList(list);
}

bool Graphics::HasDevice() {
    RenderSystem* rs = RenderSystem::Current();
    return rs && rs->Device();
}

}  // namespace engine

namespace engine {

bool Graphics::ReadCameraDepth(int x, int y, float& linear01) {
    RenderSystem* rs = RenderSystem::Current();
    RenderDevice* d = rs ? rs->Device() : nullptr;
    // Without a device linear01 is left unwritten, so check the result before using it.
    return d && d->ReadCameraDepth(x, y, linear01);
}

uint64_t Graphics::RequestCameraDepth(int x, int y) {
    RenderSystem* rs = RenderSystem::Current();
    RenderDevice* d = rs ? rs->Device() : nullptr;
    return d ? d->RequestCameraDepth(x, y) : 0;
}

bool Graphics::TakeCameraDepth(uint64_t ticket, float& linear01) {
    RenderSystem* rs = RenderSystem::Current();
    RenderDevice* d = rs ? rs->Device() : nullptr;
    // Ticket 0 means the request failed and is turned away before it reaches the device.
    return d && ticket && d->TakeCameraDepth(ticket, linear01);
}

}  // namespace engine
