#pragma once
// The engine demo: a sky that blends between day and dusk, linear fog, a sun, a field of
// boxes on two layers (the far decoration layer culled at its own distance), a tower of
// platforms, a walking figure with a blob shadow, a particle fountain and a few widgets,
// seen from an orbiting camera. Shown until the game scenes exist, and the scene of the
// render benchmark.
#include <string>

namespace engine {

class Engine;
class Host;

struct DemoSettings {
    int boxes = 600;        // scattered boxes (one in four on the decoration layer)
    int platforms = 48;     // the tower's steps
    int widgets = 6;        // small UI images along the bottom of the screen
    int particles = 160;
    float decorCullDistance = 140.0f;  // layer 8, measured as a sphere round the camera
    float fogStart = 40.0f, fogEnd = 260.0f;
    bool orbit = true;      // the camera circles the tower
    bool ui = true;
    unsigned seed = 7;
};

// Reads settings from a JSON file (comments allowed), over the defaults. False with
// "<file>: <reason>" in `error` when the file cannot be read or a value has the wrong type.
bool LoadDemoSettings(const std::string& path, DemoSettings& settings, std::string* error);
// The settings file shipped in the asset folder ("demo/demo.json").
std::string DefaultDemoSettingsPath();

// Builds the demo in the engine's active scene.
void BuildDemoScene(Engine& engine, const DemoSettings& settings = {});
// Builds the demo (from the shipped settings) and runs the host until it ends; returns
// the host's exit code.
int RunDemo(Host& host, float seconds = -1.0f);

}  // namespace engine
