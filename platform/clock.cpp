#include <atomic>
#include <chrono>

#include "platform/clock.h"
#include "platform/internal.h"

namespace platform {
namespace {

// Atomic because tests may read the headless clock from a thread other than the one moving it.
struct HeadlessClock {
    std::atomic<uint32_t> now{0};
    std::atomic<uint32_t> step{0};
};

HeadlessClock headless_clock;

}  // namespace

uint32_t tick_count() {
    if (!internal::system_backend_active()) return headless_clock.now.load();
    auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

void set_time(uint32_t ms) { headless_clock.now.store(ms); }

void advance_time(uint32_t ms) { headless_clock.now.fetch_add(ms); }

void headless_set_time_step(uint32_t ms) { headless_clock.step.store(ms); }

namespace internal {

void reset_clock() {
    headless_clock.now.store(0);
    headless_clock.step.store(0);
}

void step_clock() {
    if (!system_backend_active()) headless_clock.now.fetch_add(headless_clock.step.load());
}

}  // namespace internal
}  // namespace platform
