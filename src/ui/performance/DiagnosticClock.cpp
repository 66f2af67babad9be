// ui/performance/DiagnosticClock.cpp
#include "ui/performance/DiagnosticClock.hpp"

namespace tav::ui {
namespace {

class SystemDiagnosticClock final : public DiagnosticClock {
public:
    double monotonic_seconds() override {
        using Seconds = std::chrono::duration<double>;
        return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
};

}  // namespace

DiagnosticClock& system_diagnostic_clock() noexcept {
    static SystemDiagnosticClock clock;
    return clock;
}

}  // namespace tav::ui
