// journal/JournalService.hpp
//
// The active OVJ journal of the program run and the two services the journal
// panel uses: saving a candidate and capturing a screenshot for it. The
// workspace window is reached only through `JournalWindowPort` (status
// messages, warnings, the chart, the Journal menu's "Current:" item, the
// panel and the file choosers), and the replay clock through a function, so
// everything here runs without Qt.
//
// Screenshot numbers of trades without a row are provisional. Each trade
// that captures before it is saved reserves a number: the larger of the
// journal's next number and the highest reservation + 1, so two unsaved
// trades never share file names. The screenshot manager adds "_2", ... to a
// fresh name whose file already exists, which covers what reservations cannot
// see (a recreated journal, captures of the empty state).
//
// Store and disk failures of a save or a capture are passed on to the caller
// after a status message, never silently. GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "journal/JournalCandidate.hpp"
#include "journal/JournalManager.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/ScreenshotManager.hpp"
#include "storage/TimeValue.hpp"

namespace tav::journal {

inline constexpr std::string_view NO_ACTIVE_JOURNAL_TITLE = "No Active Journal";
inline constexpr std::string_view NO_ACTIVE_JOURNAL_MESSAGE =
    "No active journal. Create a new journal or open an existing journal first.";
inline constexpr std::string_view CURRENT_JOURNAL_ITEM = "Current: No Active Journal";
inline constexpr std::string_view NEW_JOURNAL_FILE_NAME = "New Journal.ovj";
//! Status texts for store and disk failures whose own message is not for the trader's eyes.
inline constexpr std::string_view JOURNAL_SAVE_FAILED_MESSAGE = "Journal entry could not be saved.";
inline constexpr std::string_view SCREENSHOT_FAILED_MESSAGE = "Screenshot could not be captured.";

//! What the journal needs of a replay workspace window.
class JournalWindowPort {
public:
    virtual ~JournalWindowPort() = default;
    //! A transient status-bar message (the window's common status function).
    virtual void show_status_message(const std::string& text) = 0;
    virtual void show_warning(const std::string& title, const std::string& text) = 0;
    //! The chart that screenshots are taken of; nothing while there is none.
    [[nodiscard]] virtual ChartImageSource* chart_image_source() = 0;
    //! Sets and disables the Journal menu item registered as "Current: No
    //! Active Journal"; nothing when the window has no such item.
    virtual void set_current_journal_item_text(const std::string& text) = 0;
    //! Places and shows the journal panel over the chart.
    virtual void show_journal_panel() = 0;
    //! A save dialog proposing `proposed`; nothing when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_new_journal_file(
        const std::filesystem::path& proposed) = 0;
    //! An open dialog in `folder`; nothing when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_existing_journal_file(
        const std::filesystem::path& folder) = 0;
};

//! The replay clock's current reference time (nothing: the wall clock).
using ReplayClockReader = std::function<storage::TimeValue()>;

//! "MyJournal.ovj" in the workspace's Journal folder.
[[nodiscard]] std::filesystem::path default_ovj_journal_path(const std::filesystem::path& journal_folder);

class JournalService {
public:
    //! `ovj_journal_manager` starts on `default_journal_path` without loading.
    JournalService(std::filesystem::path default_journal_path, PendingJournalQueue& queue,
                   ScreenshotManager& screenshot_manager, ReplayClockReader replay_clock = {});

    //! The window whose Journal menu and chart the service uses; nullptr for none.
    void set_current_window(JournalWindowPort* window) noexcept { window_ = window; }
    [[nodiscard]] JournalWindowPort* current_window() const noexcept { return window_; }
    //! Forgets `window` if it is the current one (a closing window calls this).
    void forget_window(const JournalWindowPort* window) noexcept;

    [[nodiscard]] const std::optional<std::filesystem::path>& active_ovj_journal_path() const noexcept {
        return active_path_;
    }
    [[nodiscard]] JournalManager& ovj_journal_manager() noexcept { return manager_; }

    //! Activates the journal at `path` (".ovj" in any case). JournalValueError
    //! for another extension; store errors pass on. Either leaves the
    //! previously active journal active.
    JournalManager& set_active_ovj_journal(const std::filesystem::path& path, bool create = false);
    //! Sets the "Current:" item of `window` (default: the current window).
    void update_active_journal_menu_label(JournalWindowPort* window = nullptr) const;
    //! Reopens the active journal; JournalRuntimeError without one.
    JournalManager& ensure_ovj_journal_manager();
    //! Stores the candidate in the active journal; returns its entry number.
    std::int64_t save_ovj_journal_candidate(const JournalCandidate& candidate);
    //! Captures the chart for the selected trade under its entry number.
    ScreenshotMetadata capture_ovj_journal_screenshot(std::string_view screenshot_key,
                                                      std::string_view existing_relative_path = {});
    //! The saved row's number of the selected trade, else its reserved
    //! provisional number, else the first number no row or reservation holds.
    std::int64_t current_journal_entry_number(JournalManager& manager);

    //! "New Journal...": a save dialog proposing "New Journal.ovj" in the
    //! Journal folder; the chosen name gets ".ovj"; activates and shows the panel.
    //! False when cancelled.
    bool create_new_journal();
    //! "Open Journal...": an open dialog; activates the chosen file and shows the panel.
    bool open_existing_journal();

private:
    JournalManager& manager_for_use();
    void status(const std::string& text) const;

    std::filesystem::path default_path_;
    PendingJournalQueue& queue_;
    ScreenshotManager& screenshots_;
    ReplayClockReader replay_clock_;
    JournalManager manager_;
    std::optional<std::filesystem::path> active_path_;
    JournalWindowPort* window_ = nullptr;
    // Provisional numbers of unsaved trades, for the journal they were taken in.
    std::filesystem::path reservations_journal_;
    std::map<std::string, std::int64_t, std::less<>> reservations_;
};

}  // namespace tav::journal
