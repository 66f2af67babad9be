// setup/SimulationSaver.cpp
#include "setup/SimulationSaver.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "core/Log.hpp"
#include "setup/persistence_user_message.hpp"

namespace tav::setup {

namespace {

constexpr std::string_view SAVE_LOG_NAME = "tav.setup.simulation_save";

double elapsed_ms(std::chrono::steady_clock::time_point started) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return std::round(ms * 100.0) / 100.0;
}

}  // namespace

SimulationSaver::SimulationSaver(const SessionManager& sessions, SimulationSaveFeedback& feedback,
                                 DocumentBuilder build, SymbolReader symbol)
    : sessions_(&sessions), feedback_(&feedback), build_(std::move(build)), symbol_(std::move(symbol)) {}

bool SimulationSaver::save_simulation_shortcut(core::UtcTime now) {
    if (!current_path_) {
        return save_simulation_as(now);
    }
    if (!save_simulation(*current_path_)) return false;
    feedback_->show_status_message(std::string(SIMULATION_SAVED_MESSAGE), SAVE_STATUS_MS);
    return true;
}

bool SimulationSaver::save_simulation_as(core::UtcTime now) {
    if (!feedback_->has_window()) return false;
    const std::filesystem::path proposed =
        sessions_->default_simulation_path(symbol_ ? symbol_() : std::string(), core::LocalTime{now.time_since_epoch()});
    const std::optional<std::filesystem::path> chosen =
        feedback_->choose_save_path(proposed, SAVE_SIMULATION_TITLE, SAVE_SIMULATION_FILTER);
    if (!chosen || chosen->empty()) return false;
    if (!save_simulation(*chosen)) return false;
    feedback_->show_status_message(std::string(SIMULATION_SAVED_MESSAGE), SAVE_STATUS_MS);
    return true;
}

std::optional<std::filesystem::path> SimulationSaver::save_simulation(const std::filesystem::path& path) {
    const auto started = std::chrono::steady_clock::now();
    feedback_->end_chart_trade_interaction(SAVE_INTERACTION_REASON);
    std::filesystem::path written;
    try {
        core::Json document;
        try {
            document = build_ ? build_() : core::Json::object();
        } catch (const SimulationPersistenceError&) {
            throw;
        } catch (const std::exception& error) {
            // A model that cannot describe itself is an invalid state, not a crash.
            throw SimulationSerializationError(std::string("Simulation state could not be captured: ") + error.what());
        }
        written = sessions_->save_session(path, document);
    } catch (const SimulationPersistenceError& error) {
        feedback_->record_telemetry(SESSION_SAVE_EVENT,
                                    core::Json{{"duration_ms", elapsed_ms(started)}, {"result", "failed"}});
        core::get_logger(SAVE_LOG_NAME)->error("Simulation save failed: {}", error.what());
        feedback_->show_critical(SIMULATION_SAVE_FAILED_TITLE, persistence_user_message(error, "save"));
        feedback_->show_status_message(std::string(SIMULATION_SAVE_FAILED_STATUS), SAVE_STATUS_MS);
        return std::nullopt;
    }
    current_path_ = written;
    feedback_->log_journal(SIMULATION_SAVED_JOURNAL_LINE);
    feedback_->record_telemetry(SESSION_SAVE_EVENT, core::Json{{"duration_ms", elapsed_ms(started)}, {"result", "ok"}});
    return written;
}

}  // namespace tav::setup
