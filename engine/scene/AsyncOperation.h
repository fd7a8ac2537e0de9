#pragma once
// AsyncOperation: a scene load running in the background. Progress goes 0..0.9 while the
// file is read and the objects are built, stays at 0.9 while allowSceneActivation is
// false, and becomes 1 with IsDone() once the new scene is active.
#include "engine/core/Event.h"
#include "engine/serialize/Json.h"
#include <atomic>
#include <future>
#include <memory>
#include <string>

namespace engine {

class Scene;

class AsyncOperation {
public:
    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    float Progress() const { return progress_.load(); }
    bool IsDone() const { return done_; }
    // False holds the finished load at 0.9 until it is set true again.
    bool allowSceneActivation = true;
    // A load that failed is done, with the reason here; the current scene stays.
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // The loaded scene once done (null after a failure).
    Scene* GetScene() const { return scene_; }

    // Raised once when the operation is done, after the scene-loaded notification.
    Event<AsyncOperation*> completed;

private:
    friend class SceneManager;
    struct Parsed {
        JsonValue doc;
        std::string error;
    };
    std::atomic<float> progress_{0.0f};  // declared before parse_: the worker writes it
    std::future<Parsed> parse_;
    bool done_ = false;
    bool built_ = false;
    std::string error_;
    Scene* scene_ = nullptr;
    std::string path_;
    std::string name_;
    int buildIndex_ = -1;
};

}  // namespace engine
