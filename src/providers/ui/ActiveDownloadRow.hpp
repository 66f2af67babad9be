// providers/ui/ActiveDownloadRow.hpp
//
// The card of one running download in the manager window's download queues:
// title, stage, current task, percent, a progress bar, sizes and time left,
// and a recovery hint. It shows the progress mappings of its download worker
// as they come and offers Cancel, which only reports the wish: the window
// confirms and cancels.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include "core/Json.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tav::providers::ui {

class ActiveDownloadRow : public QFrame {
    Q_OBJECT

public:
    //! `label` is the title: "{symbol} - {provider} - {Tick Data|Candle Data}".
    ActiveDownloadRow(QObject* operation, const QString& label, QWidget* parent = nullptr);

    //! Shows one progress mapping and keeps a copy of it.
    void apply_progress(const core::Json& progress);
    //! Shows an outcome: "Completed", "Partially completed", "Cancelled" or "Failed".
    void mark_finished(const QString& text);
    //! The reason a failed download gives, in the details line (its first line).
    void show_failure(const QString& message);
    //! Replaces the details line with what the outcome left behind.
    void show_note(const QString& text);

    [[nodiscard]] QObject* operation() const { return operation_; }
    [[nodiscard]] const core::Json& last_progress() const noexcept { return last_progress_; }
    [[nodiscard]] QProgressBar* progress_bar() const noexcept { return progress_; }
    [[nodiscard]] QLabel* stage_label() const noexcept { return stage_; }
    [[nodiscard]] QLabel* task_label() const noexcept { return task_; }
    [[nodiscard]] QLabel* percent_label() const noexcept { return percent_; }
    [[nodiscard]] QLabel* details_label() const noexcept { return details_; }
    [[nodiscard]] QLabel* recovery_label() const noexcept { return recovery_; }
    [[nodiscard]] QPushButton* cancel_button() const noexcept { return cancel_; }
    [[nodiscard]] QPushButton* pause_button() const noexcept { return pause_; }

signals:
    void cancelled(QObject* operation);

private:
    QPointer<QObject> operation_;
    core::Json last_progress_ = core::Json::object();
    QLabel* title_ = nullptr;
    QLabel* stage_ = nullptr;
    QLabel* task_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* details_ = nullptr;
    QLabel* recovery_ = nullptr;
};

}  // namespace tav::providers::ui
