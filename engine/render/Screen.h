#pragma once
// Screen: the size in pixels of what the game draws to (the window's drawable, or the
// offscreen frame of a headless run). The host sets it; cameras without a target use it.
namespace engine {

class Screen {
public:
    static int Width();
    static int Height();
    static void SetSize(int width, int height);
    static constexpr int DefaultWidth = 1280;
    static constexpr int DefaultHeight = 720;
};

}  // namespace engine
