/*
 * Keeps the drawable size in two file-level integers that start at the defaults and are held at 1
 * or more.
 */
#include "engine/render/Screen.h"
#include <algorithm>

namespace engine {

namespace {
int g_width = Screen::DefaultWidth;
int g_height = Screen::DefaultHeight;
}  // namespace

int Screen::Width() { return g_width; }
int Screen::Height() { return g_height; }
void Screen::SetSize(int width, int height) {
    g_width = std::max(1, width);
    g_height = std::max(1, height);
}

}  // namespace engine
