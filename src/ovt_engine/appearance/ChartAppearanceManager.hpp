// ovt_engine/appearance/ChartAppearanceManager.hpp
//
// Owns the current chart appearance, keeps it in settings and tells listeners
// when it changes. One manager is shared by the chart and the properties
// dialog; the dialog previews by setting without persisting, and the chart
// repaints because it listens.
//
// The current appearance is handed out as a shared immutable value, so frame
// contexts keep it without copying. GUI thread only; listeners run
// synchronously inside `set_appearance`, after the save.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "ovt_engine/appearance/AppearanceSettingsStore.hpp"
#include "ovt_engine/appearance/ChartAppearance.hpp"

namespace tav::ovt_engine {

using AppearancePtr = std::shared_ptr<const ChartAppearance>;
using AppearanceListener = std::function<void(const AppearancePtr&)>;
//! Removes its registration; later calls do nothing.
using AppearanceUnsubscribe = std::function<void()>;

class ChartAppearanceManager {
public:
    //! The settings key of the stored form (its name keeps "v1" whatever the schema).
    static constexpr std::string_view SETTINGS_KEY = "chart/appearance_v1";
    static constexpr std::string_view SETTINGS_ORGANIZATION = "Orvanta Simulator";
    static constexpr std::string_view SETTINGS_APPLICATION = "ChartAppearance";

    //! `store` (optional, not owned) must outlive the manager. Starts from the
    //! validated `initial` appearance or the defaults, then loads once. An
    //! invalid `initial` throws ValueError.
    explicit ChartAppearanceManager(AppearanceSettingsStore* store = nullptr,
                                    const std::optional<ChartAppearance>& initial = std::nullopt);
    ~ChartAppearanceManager();
    ChartAppearanceManager(const ChartAppearanceManager&) = delete;
    ChartAppearanceManager& operator=(const ChartAppearanceManager&) = delete;

    [[nodiscard]] const AppearancePtr& appearance() const noexcept { return current_; }

    //! Registers a listener; the same callback may be registered twice and is then called twice.
    [[nodiscard]] AppearanceUnsubscribe subscribe(AppearanceListener listener);

    //! Validates (a failure reaches the caller, nothing changes); an equal look
    //! is neither saved nor announced. Otherwise it becomes current, is saved
    //! when `persist`, and every listener of this moment is called in
    //! subscription order. Gives the appearance now current.
    AppearancePtr set_appearance(const ChartAppearance& appearance, bool persist = true);
    //! Throws ValueError "unknown chart appearance preset: <id>" for an id
    //! without a preset, "custom" included.
    AppearancePtr apply_preset(std::string_view preset_id, bool persist = true);
    //! `set_appearance` of the current look's `with_updates(values)`.
    AppearancePtr update(const core::Json& values, bool persist = true);

    //! Writes the stored form and flushes the store at once. A store that
    //! refuses the write (read-only configuration, ...) is logged as a warning
    //! and gives false; without a store nothing happens and it gives true.
    bool save();
    //! Reads the stored form into the current look without notifying anybody.
    //! Missing, malformed, non-object or invalid stored values keep the current look.
    AppearancePtr load();
    //! The stored form indented by two spaces.
    [[nodiscard]] std::string export_json() const;

private:
    struct Registration {
        std::uint64_t id = 0;
        std::shared_ptr<AppearanceListener> listener;
    };

    AppearanceSettingsStore* store_;
    AppearancePtr current_;
    std::vector<Registration> listeners_;
    std::uint64_t next_id_ = 1;
    // Handles may outlive the manager; they check this before touching it.
    std::shared_ptr<ChartAppearanceManager*> self_;
};

}  // namespace tav::ovt_engine
