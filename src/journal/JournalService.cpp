// journal/JournalService.cpp
#include "journal/JournalService.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "core/Log.hpp"
#include "journal/JournalErrors.hpp"

namespace tav::journal {
namespace {

std::string journal_service_upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

auto& log() {
    static const auto logger = core::get_logger("ovt.journal_service");
    return *logger;
}

}  // namespace

std::filesystem::path default_ovj_journal_path(const std::filesystem::path& journal_folder) {
    return journal_folder / std::string(DEFAULT_OVJ_FILE_NAME);
}

JournalService::JournalService(std::filesystem::path default_journal_path, PendingJournalQueue& queue,
                               ScreenshotManager& screenshot_manager, ReplayClockReader replay_clock)
    : default_path_(std::move(default_journal_path)),
      queue_(queue),
      screenshots_(screenshot_manager),
      replay_clock_(std::move(replay_clock)),
      manager_(default_path_, false) {}

void JournalService::forget_window(const JournalWindowPort* window) noexcept {
    if (window_ == window) window_ = nullptr;
}

void JournalService::status(const std::string& text) const {
    if (window_ != nullptr) {
        window_->show_status_message(text);
    } else {
        log().info("{}", text);
    }
}

JournalManager& JournalService::set_active_ovj_journal(const std::filesystem::path& path, bool create) {
    if (!has_ovj_extension(path)) throw JournalValueError("Active journal path must use the .ovj extension.");
    if (create) {
        manager_.create_ovj(path);
    } else {
        manager_.open_ovj(path);
    }
    std::error_code error;
    std::filesystem::create_directories(ovj_screenshot_root(manager_.path()), error);
    if (error) log().warn("Screenshot folder could not be created: {}", error.message());
    (void)remove_stale_screenshot_temporaries(manager_.path());
    active_path_ = manager_.path();
    update_active_journal_menu_label();
    status("Active journal: " + active_path_->filename().string());
    return manager_;
}

void JournalService::update_active_journal_menu_label(JournalWindowPort* window) const {
    JournalWindowPort* target = window != nullptr ? window : window_;
    if (target == nullptr) return;
    target->set_current_journal_item_text(active_path_ ? "Current: " + active_path_->filename().string()
                                                       : std::string(CURRENT_JOURNAL_ITEM));
}

JournalManager& JournalService::ensure_ovj_journal_manager() {
    if (!active_path_) throw JournalRuntimeError(std::string(NO_ACTIVE_JOURNAL_MESSAGE));
    if (manager_.path() != *active_path_) manager_.close_ovj();
    manager_.open_ovj(*active_path_);
    return manager_;
}

JournalManager& JournalService::manager_for_use() {
    if (!active_path_) {
        const std::string text(NO_ACTIVE_JOURNAL_MESSAGE);
        status(text);
        if (window_ != nullptr) window_->show_warning(std::string(NO_ACTIVE_JOURNAL_TITLE), text);
        throw JournalRuntimeError(text);
    }
    try {
        return ensure_ovj_journal_manager();
    } catch (const JournalValueError& error) {
        status(error.what());
        throw;
    } catch (const std::exception& error) {
        log().error("The active journal could not be opened: {}", error.what());
        status(std::string(JOURNAL_SAVE_FAILED_MESSAGE));
        throw;
    }
}

std::int64_t JournalService::save_ovj_journal_candidate(const JournalCandidate& candidate) {
    JournalManager& manager = manager_for_use();
    std::int64_t number = 0;
    try {
        number = manager.save_context_entry(candidate, replay_clock_ ? replay_clock_() : storage::TimeValue{});
    } catch (const JournalValueError& error) {
        status(error.what());
        throw;
    } catch (const std::exception& error) {
        log().error("Journal entry could not be saved: {}", error.what());
        status(std::string(JOURNAL_SAVE_FAILED_MESSAGE));
        throw;
    }
    if (journal_service_upper(candidate.trade_status) == TRADE_STATUS_CLOSED) {
        status(fmt::format("Journal entry {:06d} completed", number));
    } else {
        status(fmt::format("Journal draft {:06d} saved", number));
    }
    return number;
}

ScreenshotMetadata JournalService::capture_ovj_journal_screenshot(std::string_view screenshot_key,
                                                                  std::string_view existing_relative_path) {
    JournalManager& manager = manager_for_use();
    try {
        const std::int64_t number = current_journal_entry_number(manager);
        ChartImageSource* chart = window_ != nullptr ? window_->chart_image_source() : nullptr;
        return screenshots_.capture_chart_with_metadata(chart, manager.path(), number, screenshot_key,
                                                        existing_relative_path,
                                                        replay_clock_ ? replay_clock_() : storage::TimeValue{});
    } catch (const JournalValueError& error) {
        status(error.what());
        throw;
    } catch (const JournalRuntimeError& error) {
        status(error.what());
        throw;
    } catch (const std::exception& error) {
        log().error("Screenshot could not be captured: {}", error.what());
        status(std::string(SCREENSHOT_FAILED_MESSAGE));
        throw;
    }
}

std::int64_t JournalService::current_journal_entry_number(JournalManager& manager) {
    if (reservations_journal_ != manager.path()) {
        reservations_.clear();
        reservations_journal_ = manager.path();
    }
    std::string trade_id;
    if (JournalContext* context = queue_.selected_context()) trade_id = context->candidate_view().trade_id;
    if (!trade_id.empty()) {
        if (const auto row = manager.entry_number_for_trade(trade_id)) return *row;
        if (const auto it = reservations_.find(trade_id); it != reservations_.end()) return it->second;
    }
    std::int64_t number = manager.next_entry_number();
    for (const auto& [id, reserved] : reservations_) number = std::max(number, reserved + 1);
    if (!trade_id.empty()) reservations_.emplace(trade_id, number);
    return number;
}

bool JournalService::create_new_journal() {
    if (window_ == nullptr) return false;
    JournalWindowPort* window = window_;
    const auto chosen = window->choose_new_journal_file(default_path_.parent_path() /
                                                        std::string(NEW_JOURNAL_FILE_NAME));
    if (!chosen || chosen->empty()) return false;
    std::filesystem::path path = *chosen;
    path.replace_extension(".ovj");
    set_active_ovj_journal(path, true);
    window->show_journal_panel();
    return true;
}

bool JournalService::open_existing_journal() {
    if (window_ == nullptr) return false;
    JournalWindowPort* window = window_;
    const auto chosen = window->choose_existing_journal_file(default_path_.parent_path());
    if (!chosen || chosen->empty()) return false;
    set_active_ovj_journal(*chosen, false);
    window->show_journal_panel();
    return true;
}

}  // namespace tav::journal
