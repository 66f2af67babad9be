// providers/data_source_manager/DukascopyFallbackOrchestrator.cpp
#include "providers/data_source_manager/DukascopyFallbackOrchestrator.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"

namespace tav::providers::dukascopy {

namespace {

const char* LEGACY_DEGRADED = "LEGACY_DEGRADED";
const char* REZIR_HEALTHY = "REZIR_HEALTHY";

std::string_view state_text(DukascopyRoutingState state) {
    for (const auto& [member, name] : core::EnumText<DukascopyRoutingState>::VALUES) {
        if (member == state) {
            return name;
        }
    }
    return "STOPPED";
}

}  // namespace

DukascopyBackendHealthMemory::DukascopyBackendHealthMemory(double ttl_seconds, MonotonicClock clock)
    : ttl_(std::max(0.0, ttl_seconds)), clock_(clock ? std::move(clock) : performance_clock()) {}

void DukascopyBackendHealthMemory::mark(const std::string& name) {
    std::lock_guard lock(mutex_);
    expiry_[name] = clock_() + ttl_;
}

void DukascopyBackendHealthMemory::mark_legacy_degraded() { mark(LEGACY_DEGRADED); }
void DukascopyBackendHealthMemory::mark_rezir_healthy() { mark(REZIR_HEALTHY); }

BackendHealthSnapshot DukascopyBackendHealthMemory::snapshot() {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    std::erase_if(expiry_, [now](const auto& entry) { return entry.second <= now; });
    return {expiry_.contains(LEGACY_DEGRADED), expiry_.contains(REZIR_HEALTHY), ttl_};
}

void DukascopyBackendHealthMemory::clear() {
    std::lock_guard lock(mutex_);
    expiry_.clear();
}

DukascopyBackendHealthMemory& dukascopy_backend_health_memory() {
    static DukascopyBackendHealthMemory memory;
    return memory;
}

DukascopyFallbackOrchestrator::DukascopyFallbackOrchestrator(DukascopyBackendHealthMemory& health_memory)
    : health_(health_memory) {}

void DukascopyFallbackOrchestrator::record(const std::string& event, core::Json fields) {
    core::Json entry{{"event", event}};
    for (auto& [key, value] : fields.items()) {
        entry[key] = std::move(value);
    }
    events_.push_back(std::move(entry));
}

DukascopyRoutingState DukascopyFallbackOrchestrator::start(DukascopyBackend preferred_backend) {
    if (preferred_backend == DukascopyBackend::REZIR) {
        state_ = DukascopyRoutingState::REZIR_STICKY;
        record("explicit_rezir");
        return state_;
    }
    const auto health = health_.snapshot();
    if (health.legacy_degraded && health.rezir_healthy) {
        state_ = DukascopyRoutingState::REZIR_ADMISSION;
        record("recent_health_admission", {{"ttl_seconds", health.ttl_seconds}});
    } else {
        state_ = DukascopyRoutingState::LEGACY_PRIMARY;
        record("legacy_primary");
    }
    return state_;
}

void DukascopyFallbackOrchestrator::legacy_breaker_opened(const core::Json& details) {
    if (state_ != DukascopyRoutingState::LEGACY_PRIMARY) {
        throw core::RuntimeError("Dukascopy job attempted more than one backend switch.");
    }
    health_.mark_legacy_degraded();
    switch_count_ = 1;
    state_ = DukascopyRoutingState::REZIR_ADMISSION;
    record("legacy_breaker", {{"details", details}});
}

void DukascopyFallbackOrchestrator::admission_succeeded(core::UtcTime hour_start) {
    if (state_ != DukascopyRoutingState::REZIR_ADMISSION) {
        throw core::RuntimeError("Rezir admission succeeded outside admission state.");
    }
    health_.mark_rezir_healthy();
    state_ = DukascopyRoutingState::REZIR_STICKY;
    record("rezir_admission_succeeded", {{"hour", core::format_iso_utc(hour_start)}});
}

void DukascopyFallbackOrchestrator::admission_failed(core::UtcTime hour_start, const std::string& error) {
    if (state_ != DukascopyRoutingState::REZIR_ADMISSION) {
        throw core::RuntimeError("Rezir admission failed outside admission state.");
    }
    state_ = DukascopyRoutingState::STOPPED;
    record("rezir_admission_failed", {{"hour", core::format_iso_utc(hour_start)}, {"error", error}});
}

void DukascopyFallbackOrchestrator::complete() {
    state_ = DukascopyRoutingState::COMPLETE;
    record("complete");
}

void DukascopyFallbackOrchestrator::stop(const std::string& event, core::Json fields) {
    state_ = DukascopyRoutingState::STOPPED;
    record(event, std::move(fields));
}

core::Json DukascopyFallbackOrchestrator::trace() const {
    const auto health = health_.snapshot();
    core::Json events = core::Json::array();
    for (const auto& e : events_) {
        events.push_back(e);
    }
    return {{"state", std::string(state_text(state_))},
            {"switch_count", switch_count_},
            {"events", std::move(events)},
            {"health",
             {{"legacy_degraded", health.legacy_degraded},
              {"rezir_healthy", health.rezir_healthy},
              {"ttl_seconds", health.ttl_seconds}}}};
}

}  // namespace tav::providers::dukascopy
