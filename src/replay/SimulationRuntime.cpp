// replay/SimulationRuntime.cpp
#include "replay/SimulationRuntime.hpp"

#include <algorithm>
#include <optional>

namespace tav::replay {

namespace {

std::optional<std::size_t> index_of(std::string_view name) noexcept {
    const auto* found = std::find(REFERENCE_NAMES.begin(), REFERENCE_NAMES.end(), name);
    if (found == REFERENCE_NAMES.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - REFERENCE_NAMES.begin());
}

std::string joined(const std::vector<std::string_view>& names) {
    std::string text;
    for (const auto name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    return text;
}

constexpr std::size_t TRADE_ENGINE_ADAPTER = 3;
constexpr std::size_t POSITION_MANAGER = 4;
constexpr std::size_t ACCOUNT_MANAGER = 5;

}  // namespace

std::string_view simulation_runtime_state_text(SimulationRuntimeState state) noexcept {
    switch (state) {
        case SimulationRuntimeState::CREATED:
            return "CREATED";
        case SimulationRuntimeState::INITIALIZED:
            return "INITIALIZED";
        case SimulationRuntimeState::SHUTDOWN:
            return "SHUTDOWN";
        case SimulationRuntimeState::DISPOSED:
            return "DISPOSED";
    }
    return "CREATED";
}

void SimulationRuntime::refuse_unknown(const SimulationRuntimeReferences& references) {
    std::vector<std::string_view> unknown;
    for (const auto& [name, reference] : references) {
        if (!index_of(name)) {
            unknown.push_back(name);  // the map keeps them sorted
        }
    }
    if (!unknown.empty()) {
        throw SimulationRuntimeError("Unknown SimulationRuntime reference(s): " + joined(unknown) + ".");
    }
}

SimulationRuntime SimulationRuntime::create(const SimulationRuntimeReferences& references) {
    refuse_unknown(references);
    SimulationRuntime runtime;
    for (const auto& [name, reference] : references) {
        runtime.references_[*index_of(name)] = reference;
    }
    runtime.require_references();
    return runtime;
}

void SimulationRuntime::require_references() const {
    std::vector<std::string_view> missing;
    for (std::size_t k = 0; k < REQUIRED_REFERENCES.size(); ++k) {
        if (references_[k].is_none()) {
            missing.push_back(REFERENCE_NAMES[k]);
        }
    }
    if (!missing.empty()) {
        throw SimulationRuntimeError("Missing SimulationRuntime reference(s): " + joined(missing) + ".");
    }
}

void SimulationRuntime::bind_trade_managers() {
    const auto& adapter = references_[TRADE_ENGINE_ADAPTER];
    if (!adapter.offers_manager_binding()) {
        throw SimulationRuntimeError(std::string(SET_MANAGERS_MISSING_MESSAGE));
    }
    adapter.manager_binding()(references_[POSITION_MANAGER], references_[ACCOUNT_MANAGER]);
}

void SimulationRuntime::require_not_disposed() const {
    if (disposed()) {
        throw SimulationRuntimeError(std::string(SIMULATION_RUNTIME_DISPOSED_MESSAGE));
    }
}

SimulationRuntime& SimulationRuntime::initialize() {
    require_not_disposed();
    if (initialized()) {
        return *this;
    }
    require_references();
    bind_trade_managers();
    state_ = SimulationRuntimeState::INITIALIZED;
    return *this;
}

SimulationRuntime& SimulationRuntime::reset(const SimulationRuntimeReferences& references) {
    require_not_disposed();
    refuse_unknown(references);

    const auto noted = references_;
    bool changed = false;
    bool trade_changed = false;
    for (const auto& [name, reference] : references) {
        const auto index = *index_of(name);
        if (!reference.same_object(noted[index])) {
            changed = true;
            trade_changed = trade_changed || index == TRADE_ENGINE_ADAPTER || index == POSITION_MANAGER ||
                            index == ACCOUNT_MANAGER;
        }
    }
    if (!changed) {
        // A shut-down runtime comes back under the same generation.
        return initialize();
    }

    for (const auto& [name, reference] : references) {
        references_[*index_of(name)] = reference;
    }
    try {
        require_references();
        if (trade_changed) {
            bind_trade_managers();
        }
    } catch (...) {
        references_ = noted;
        throw;
    }
    ++generation_;
    state_ = SimulationRuntimeState::INITIALIZED;
    return *this;
}

void SimulationRuntime::shutdown() noexcept {
    if (!disposed()) {
        state_ = SimulationRuntimeState::SHUTDOWN;
    }
}

void SimulationRuntime::dispose() noexcept {
    if (disposed()) {
        return;
    }
    shutdown();
    references_.fill(SimulationRuntimeReference{});
    state_ = SimulationRuntimeState::DISPOSED;
}

std::vector<std::pair<std::string_view, SimulationRuntimeReference>> SimulationRuntime::references() const {
    require_not_disposed();
    std::vector<std::pair<std::string_view, SimulationRuntimeReference>> listed;
    listed.reserve(REFERENCE_NAMES.size());
    for (std::size_t k = 0; k < REFERENCE_NAMES.size(); ++k) {
        listed.emplace_back(REFERENCE_NAMES[k], references_[k]);
    }
    return listed;
}

const SimulationRuntimeReference& SimulationRuntime::reference(std::string_view name) const {
    const auto index = index_of(name);
    if (!index) {
        throw core::KeyError("Unknown SimulationRuntime reference: " + std::string(name));
    }
    return references_[*index];
}

}  // namespace tav::replay
