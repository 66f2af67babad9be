// journal/ui/TradeReviewWorkspace.hpp
//
// "Trade Review Workspace": a read-only window over the completed entries of
// the journal a JournalManager points to. A searchable, filterable list on
// the left; the selected entry's facts, notes and four screenshot previews on
// the right, each opening a larger preview. Nothing here writes the journal.
// Screenshot references are shown only when they name a file inside the
// journal's folder.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include "core/Json.hpp"
#include "journal/JournalManager.hpp"
#include "journal/OVJJournalEntry.hpp"
#include "journal/TradeReview.hpp"
#include "ui/performance/NormalizedFilterIndex.hpp"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace tav::ui {
class ShortcutRegistry;
}

namespace tav::journal::ui {

//! The larger view of one screenshot: 980 x 640, the image fitted within
//! 940 x 590, or "No Screenshot"; Escape closes it.
class ScreenshotPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ScreenshotPreviewDialog(const QString& title, const std::filesystem::path& image_file, QWidget* parent = nullptr);
    ~ScreenshotPreviewDialog() override;
    [[nodiscard]] QLabel* image_label() const { return image_; }

private:
    QLabel* image_ = nullptr;
    QObject* focus_ = nullptr;
};

//! One screenshot of the review: the image scaled to fit, or "No Screenshot".
class ScreenshotPreview : public QLabel {
    Q_OBJECT
public:
    //! Opens the preview of a resolved file (modally by default).
    using Opener = std::function<void(const QString& title, const std::filesystem::path& file, QWidget* parent)>;

    ScreenshotPreview(const QString& title, std::filesystem::path journal_folder, QWidget* parent = nullptr);

    void set_journal_folder(std::filesystem::path folder);
    void set_relative_path(const std::string& path);
    void set_opener(Opener opener) { opener_ = std::move(opener); }

    [[nodiscard]] const QString& title() const noexcept { return title_; }
    [[nodiscard]] const std::string& relative_path() const noexcept { return relative_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& resolved_file() const noexcept { return resolved_; }
    [[nodiscard]] bool shows_image() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload_image();
    bool open_preview();

    QString title_;
    std::filesystem::path journal_folder_;
    std::string relative_;
    std::optional<std::filesystem::path> resolved_;
    Opener opener_;
    // The decoded file, kept while the file stays the same (path, time and
    // size), so a resize only rescales.
    QImage cached_;
    std::optional<std::tuple<std::filesystem::path, std::filesystem::file_time_type, std::uintmax_t>> cached_key_;
};

class TradeReviewWorkspace : public QMainWindow {
    Q_OBJECT
public:
    using TimezoneProvider = std::function<std::string()>;

    //! Loads the entries at once: store errors pass to the creator.
    explicit TradeReviewWorkspace(JournalManager& manager, QWidget* parent = nullptr,
                                  TimezoneProvider replay_timezone = {});
    ~TradeReviewWorkspace() override;

    void set_manager(JournalManager& manager) { manager_ = &manager; }
    //! Reads the entries again and refills everything; a store error leaves
    //! the window as it was and passes on.
    void reload_entries();
    void apply_filters();
    void display_entry(const OVJJournalEntry& entry);
    void clear_review();
    void select_previous_trade();
    void select_next_trade();
    [[nodiscard]] core::Json to_workspace_state() const;
    //! JournalValueError for a geometry value that is not a number.
    void restore_workspace_state(const core::Json& state);

    // ---- views for the tests and the window ----
    [[nodiscard]] const std::vector<OVJJournalEntry>& entries() const noexcept { return entries_; }
    [[nodiscard]] std::size_t filtered_count() const noexcept { return filtered_.size(); }
    //! The list's cells carry the entry number in this role and the trade id in the next.
    static constexpr int ENTRY_ROLE = Qt::UserRole;
    static constexpr int TRADE_ROLE = Qt::UserRole + 1;
    [[nodiscard]] QTableView* list() const { return list_; }
    [[nodiscard]] QLineEdit* search_box() const { return search_; }
    [[nodiscard]] QComboBox* direction_filter() const { return direction_; }
    [[nodiscard]] QComboBox* result_filter() const { return result_; }
    [[nodiscard]] QComboBox* strategy_filter() const { return strategy_; }
    [[nodiscard]] QString value_text(const std::string& key) const;
    [[nodiscard]] QString note_text(const std::string& key) const;
    [[nodiscard]] ScreenshotPreview* preview(const std::string& key) const;
    [[nodiscard]] QPushButton* previous_button() const { return previous_; }
    [[nodiscard]] QPushButton* next_button() const { return next_; }

private:
    void build();
    void register_shortcuts();
    void fill_list();
    void on_row_changed();
    [[nodiscard]] std::string replay_timezone() const;

    JournalManager* manager_;
    TimezoneProvider timezone_provider_;
    std::vector<OVJJournalEntry> entries_;
    //! The list cells of every entry, made once per reload.
    std::vector<std::array<QString, 7>> cells_;
    //! Positions in `entries_` of the listed rows.
    std::vector<std::size_t> filtered_;
    [[nodiscard]] int selected_row() const;
    tav::ui::NormalizedFilterIndex<std::size_t> index_;

    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* direction_ = nullptr;
    QComboBox* result_ = nullptr;
    QComboBox* strategy_ = nullptr;
    QTableView* list_ = nullptr;
    class ListModel;
    ListModel* model_ = nullptr;
    std::map<std::string, QLabel*> values_;
    std::map<std::string, QPlainTextEdit*> notes_;
    std::map<std::string, ScreenshotPreview*> previews_;
    tav::ui::ShortcutRegistry* shortcuts_ = nullptr;
};

}  // namespace tav::journal::ui
