#pragma once
// The client's inside: the worker thread that answers requests, the seeded draws of the
// local network and the delivery of events by the main-thread option.
#include "sdk/ads/AdSettings.h"
#include <cstdint>
#include <functional>

namespace sdk::ads::detail {

// Current generation of the client; Reset starts a new one and work of an older one is
// dropped wherever it is.
uint64_t Generation();
// Runs `work` on the worker thread once `delaySeconds` of published real time have
// passed (at once when 0 and the worker is free).
void Submit(double delaySeconds, std::function<void()> work);
// Hands an event of work started in `generation` to its receiver: through the main-thread
// executor when the option is on, otherwise at once on the calling thread.
void Deliver(uint64_t generation, std::function<void()> event);
// A draw in [0, 1) from the network's seeded generator (any thread).
double Draw();
// The next response id, "house-<n>".
std::string NextResponseId();
// The settings in force, copied (any thread).
AdSettings CurrentSettings();

}  // namespace sdk::ads::detail
