// ovt_engine/appearance/ChartAppearanceManager.cpp
#include "ovt_engine/appearance/ChartAppearanceManager.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace tav::ovt_engine {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = core::get_logger("ovt.chart_appearance");
    return instance;
}

}  // namespace

ChartAppearanceManager::ChartAppearanceManager(AppearanceSettingsStore* store,
                                               const std::optional<ChartAppearance>& initial)
    : store_(store),
      current_(std::make_shared<const ChartAppearance>(initial ? validate_appearance(*initial) : ChartAppearance{})),
      self_(std::make_shared<ChartAppearanceManager*>(this)) {
    load();
}

ChartAppearanceManager::~ChartAppearanceManager() { *self_ = nullptr; }

AppearanceUnsubscribe ChartAppearanceManager::subscribe(AppearanceListener listener) {
    const std::uint64_t id = next_id_++;
    listeners_.push_back({id, std::make_shared<AppearanceListener>(std::move(listener))});
    return [weak = std::weak_ptr<ChartAppearanceManager*>(self_), id] {
        const auto self = weak.lock();
        if (!self || *self == nullptr) {
            return;
        }
        auto& list = (*self)->listeners_;
        const auto found = std::find_if(list.begin(), list.end(), [id](const Registration& r) { return r.id == id; });
        if (found != list.end()) {
            list.erase(found);
        }
    };
}

AppearancePtr ChartAppearanceManager::set_appearance(const ChartAppearance& appearance, bool persist) {
    ChartAppearance validated = validate_appearance(appearance);
    if (validated == *current_) {
        return current_;
    }
    current_ = std::make_shared<const ChartAppearance>(std::move(validated));
    if (persist) {
        save();
    }
    // A copy, so listeners may unsubscribe (themselves or others) during the round.
    const std::vector<Registration> round = listeners_;
    const AppearancePtr announced = current_;
    for (const auto& registration : round) {
        (*registration.listener)(announced);
    }
    return current_;
}

AppearancePtr ChartAppearanceManager::apply_preset(std::string_view preset_id, bool persist) {
    const ChartAppearance* preset = find_theme_preset(preset_id);
    if (preset == nullptr) {
        throw core::ValueError("unknown chart appearance preset: " + std::string(preset_id));
    }
    return set_appearance(*preset, persist);
}

AppearancePtr ChartAppearanceManager::update(const core::Json& values, bool persist) {
    return set_appearance(current_->with_updates(values), persist);
}

bool ChartAppearanceManager::save() {
    if (store_ == nullptr) {
        return true;
    }
    // The look is already current and listeners must still hear of it, so a
    // failing store is reported, not thrown: the user keeps the look for this
    // session and the log says why it will not survive a restart.
    std::string problem;
    try {
        store_->write_text(SETTINGS_KEY, appearance_stored_text(*current_));
        problem = store_->sync();
    } catch (const std::exception& error) {
        problem = error.what();
    }
    if (!problem.empty()) {
        logger()->warn("Chart appearance could not be saved: {}", problem);
        return false;
    }
    return true;
}

AppearancePtr ChartAppearanceManager::load() {
    if (store_ == nullptr) {
        return current_;
    }
    try {
        const auto text = store_->read_text(SETTINGS_KEY);
        if (!text || text->empty()) {
            return current_;
        }
        const core::Json payload = core::parse_json(*text);
        if (payload.is_object()) {
            current_ = std::make_shared<const ChartAppearance>(ChartAppearance::from_dict(payload));
        }
    } catch (const std::exception&) {
        // Malformed or invalid stored text keeps the current look, silently by design.
    }
    return current_;
}

std::string ChartAppearanceManager::export_json() const { return appearance_export_text(*current_); }

}  // namespace tav::ovt_engine
