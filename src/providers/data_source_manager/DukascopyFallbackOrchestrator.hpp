// providers/data_source_manager/DukascopyFallbackOrchestrator.hpp
//
// Routing of one Dukascopy job between the hourly datafeed and the Rezir
// service. The datafeed is primary unless Rezir is asked for; when its
// failure-storm breaker opens, one hour is first fetched through Rezir as an
// admission test, and only when it arrives does Rezir serve the rest of the
// job. A job switches at most once. A process-wide health memory keeps the
// evidence of a recent storm and a recent admission for 120 s, so that jobs
// started soon after go straight to the admission test.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/data_source_manager/DukascopyBackend.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"

namespace tav::providers::dukascopy {

enum class DukascopyRoutingState { LEGACY_PRIMARY, REZIR_ADMISSION, REZIR_STICKY, STOPPED, COMPLETE };

struct BackendHealthSnapshot {
    bool legacy_degraded = false;
    bool rezir_healthy = false;
    double ttl_seconds = 120.0;
};

class DukascopyBackendHealthMemory {
public:
    static constexpr double DEFAULT_TTL_SECONDS = 120.0;

    //! A negative TTL becomes 0 (a mark is gone at the next snapshot).
    explicit DukascopyBackendHealthMemory(double ttl_seconds = DEFAULT_TTL_SECONDS,
                                          MonotonicClock clock = performance_clock());

    void mark_legacy_degraded();
    void mark_rezir_healthy();
    //! Drops the marks that have lapsed, then reports the others.
    [[nodiscard]] BackendHealthSnapshot snapshot();
    void clear();

    [[nodiscard]] double ttl_seconds() const noexcept { return ttl_; }

private:
    void mark(const std::string& name);

    const double ttl_;
    const MonotonicClock clock_;
    std::mutex mutex_;
    std::map<std::string, double> expiry_;
};

//! The one memory of the process, made on first use.
[[nodiscard]] DukascopyBackendHealthMemory& dukascopy_backend_health_memory();

class DukascopyFallbackOrchestrator {
public:
    explicit DukascopyFallbackOrchestrator(DukascopyBackendHealthMemory& health_memory);

    DukascopyRoutingState start(DukascopyBackend preferred_backend);
    //! Throws RuntimeError outside LEGACY_PRIMARY.
    void legacy_breaker_opened(const core::Json& details);
    //! Both throw RuntimeError outside REZIR_ADMISSION.
    void admission_succeeded(core::UtcTime hour_start);
    void admission_failed(core::UtcTime hour_start, const std::string& error);
    void complete();
    void stop(const std::string& event, core::Json fields = core::Json::object());

    [[nodiscard]] DukascopyRoutingState state() const noexcept { return state_; }
    [[nodiscard]] int switch_count() const noexcept { return switch_count_; }
    [[nodiscard]] const std::vector<core::Json>& events() const noexcept { return events_; }
    //! {"state", "switch_count", "events", "health"}.
    [[nodiscard]] core::Json trace() const;

private:
    void record(const std::string& event, core::Json fields = core::Json::object());

    DukascopyBackendHealthMemory& health_;
    DukascopyRoutingState state_ = DukascopyRoutingState::LEGACY_PRIMARY;
    int switch_count_ = 0;
    std::vector<core::Json> events_;
};

}  // namespace tav::providers::dukascopy

namespace tav::core {

template <>
struct EnumText<providers::dukascopy::DukascopyRoutingState> {
    using M = providers::dukascopy::DukascopyRoutingState;
    static constexpr std::string_view TYPE_NAME = "DukascopyRoutingState";
    static constexpr std::array<std::pair<M, std::string_view>, 5> VALUES{{
        {M::LEGACY_PRIMARY, "LEGACY_PRIMARY"},
        {M::REZIR_ADMISSION, "REZIR_ADMISSION"},
        {M::REZIR_STICKY, "REZIR_STICKY"},
        {M::STOPPED, "STOPPED"},
        {M::COMPLETE, "COMPLETE"},
    }};
};

}  // namespace tav::core
