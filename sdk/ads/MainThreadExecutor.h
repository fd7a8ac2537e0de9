#pragma once
// MainThreadExecutor: work handed to the main thread from anywhere (the client's worker
// thread above all). Posted work runs at the next frame update, in the order posted;
// work posted while the queue runs waits for the frame after.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace sdk::ads {

class MainThreadExecutor {
public:
    // Thread-safe.
    static void Post(std::function<void()> work);
    // Runs what was posted before this call (main thread; the client's engine system calls
    // it at the start of each frame). Returns how many ran.
    static size_t RunPending();
    static size_t PendingCount();
    // Drops everything posted so far and anything still on its way from before this call.
    static void Clear();

    // Internal: posts on behalf of work started in an earlier generation of the client;
    // dropped when the client has been reset since.
    static void PostFrom(uint64_t generation, std::function<void()> work);
    static uint64_t Generation();
};

}  // namespace sdk::ads
