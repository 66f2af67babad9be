// journal/ui/FloatingJournalPanel.hpp
//
// The compact journal editor floating over the chart. It owns no journal
// data: the selected trade's candidate lives in the pending-journal queue's
// context, which the panel renders after every change and writes each edit
// back to at once. Saving and capturing are services handed in by the
// workspace window. Only CLOSED trades are saved.
//
// While no trade is bound the editors and the capture buttons are disabled,
// so nothing typed or captured there can belong to no trade. The panel checks
// after every queue notification that the context it holds is still in the
// queue (a saved trade's context is dropped), and forgets it otherwise.
//
// Every slot and event handler is an exception boundary: a failing service
// leaves the candidate unchanged and the service has reported the failure.
// The queue must outlive the panel. GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>

#include "core/Json.hpp"
#include "journal/JournalCandidate.hpp"
#include "journal/PendingJournalQueue.hpp"

namespace tav::journal::ui {

using JournalSaveService = std::function<void(const JournalCandidate&)>;
//! A capture answers with the file reference or with the capture's metadata.
using JournalCaptureResult = std::variant<std::string, ScreenshotMetadata>;
using JournalCaptureService =
    std::function<JournalCaptureResult(const std::string& screenshot_key, const std::string& existing_reference)>;
using JournalReplaceConfirmation = std::function<bool(const std::string& screenshot_key, const JournalCandidate&)>;
using JournalMoneyFormatter = std::function<std::string(double)>;

struct JournalPanelServices {
    JournalSaveService save_service;
    JournalCaptureService capture_service;
    JournalReplaceConfirmation replace_confirmation;
    JournalMoneyFormatter money_formatter;
};

class FloatingJournalPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int PANEL_WIDTH = 360;
    static constexpr int PANEL_HEIGHT = 300;
    static constexpr int FIRST_SHOW_Y = 58;

    explicit FloatingJournalPanel(QWidget* chart);
    ~FloatingJournalPanel() override;

    //! Stores the first three services as given; the money formatter only when given.
    void configure_journal_services(JournalPanelServices services);
    void bind_queue(PendingJournalQueue* queue);
    void bind_context(JournalContext* context);
    void refresh_pending_queue();
    void apply_journal_candidate(const JournalCandidate& candidate);
    void mark_screenshot_captured(const std::string& screenshot_key);
    void save_current_candidate();
    void show_over_chart();
    void close_panel() { hide(); }
    void keep_inside_chart();
    //! {"x", "y", "visible"}; JournalValueError for a coordinate that is not a number.
    void restore_saved_panel_state(const core::Json& state);
    //! {"visible", "x", "y"} for the saved simulation.
    [[nodiscard]] core::Json saved_panel_state() const;
    void dispose();

    [[nodiscard]] JournalContext* bound_context() const noexcept { return context_; }
    [[nodiscard]] QLabel* identity_label() const noexcept { return identity_; }
    [[nodiscard]] QComboBox* trade_chooser() const noexcept { return chooser_; }
    [[nodiscard]] QLineEdit* strategy_edit() const noexcept { return editors_[0]; }
    [[nodiscard]] QLineEdit* mistake_edit() const noexcept { return editors_[1]; }
    [[nodiscard]] QLineEdit* note_edit() const noexcept { return editors_[2]; }
    //! The button of a screenshot key (htf, mtf, entry_tf, result); nullptr for others.
    [[nodiscard]] QPushButton* screenshot_button(const std::string& screenshot_key) const;
    [[nodiscard]] QPushButton* save_button() const noexcept { return save_; }
    [[nodiscard]] QPushButton* hide_button() const noexcept { return hide_; }
    [[nodiscard]] QPushButton* close_button() const noexcept { return close_; }
    [[nodiscard]] QWidget* title_bar() const noexcept { return title_bar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void render_empty_state();
    void set_editor_text(QLineEdit* editor, const std::string& text);
    void edited(int field, const QString& text);
    void chooser_picked(int index);
    void detach_listeners();
    [[nodiscard]] bool context_alive();
    [[nodiscard]] bool confirm_replace(const std::string& key, const JournalCandidate& candidate);
    void set_controls_enabled(bool bound, bool complete);

    QPointer<QWidget> chart_;
    PendingJournalQueue* queue_ = nullptr;
    JournalContext* context_ = nullptr;
    std::string context_trade_id_;
    JournalQueueListenerHandle queue_listener_;
    JournalCandidateListenerHandle candidate_listener_;
    JournalPanelServices services_;
    bool positioned_ = false;
    bool applying_ = false;
    std::optional<QPoint> drag_offset_;

    QWidget* title_bar_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* identity_ = nullptr;
    QComboBox* chooser_ = nullptr;
    std::array<QLineEdit*, 3> editors_{};
    std::array<QPushButton*, 4> shot_buttons_{};
    QPushButton* save_ = nullptr;
    QPushButton* hide_ = nullptr;
};

//! "Replace existing {label} screenshot?" with Replace and Cancel; true for Replace.
[[nodiscard]] bool ask_replace_screenshot(QWidget* parent, const std::string& label);

}  // namespace tav::journal::ui
