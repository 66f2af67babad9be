// providers/ui/ActiveDownloadRow.cpp
#include "providers/ui/ActiveDownloadRow.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/AsciiTitleCase.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

//! The value as display text; nothing for a missing key or null.
std::optional<std::string> text_of(const core::Json& mapping, std::string_view key) {
    const auto found = mapping.find(key);
    if (found == mapping.end() || found->is_null()) {
        return std::nullopt;
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (value == static_cast<double>(static_cast<std::int64_t>(value))) {
            return std::to_string(static_cast<std::int64_t>(value));
        }
    }
    return found->dump();
}

std::string text_or(const core::Json& mapping, std::string_view key, std::string_view fallback) {
    auto text = text_of(mapping, key);
    return text ? *text : std::string(fallback);
}

std::int64_t whole_of(const core::Json& mapping, std::string_view key) {
    const auto found = mapping.find(key);
    return found == mapping.end() ? 0 : json_whole_number(*found).value_or(0);
}

using tav::ui::qs;

QLabel* meta_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("RecentMeta");
    return label;
}

}  // namespace

ActiveDownloadRow::ActiveDownloadRow(QObject* operation, const QString& label, QWidget* parent)
    : QFrame(parent), operation_(operation) {
    setObjectName("DownloadQueueCard");
    setAccessibleName("Active historical data download");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    title_ = new QLabel(label, this);
    title_->setObjectName("RecentSymbol");
    stage_ = meta_label("Preparing download...", this);
    task_ = meta_label("Current task: waiting for provider runtime", this);
    texts->addWidget(title_);
    texts->addWidget(stage_);
    texts->addWidget(task_);
    top->addLayout(texts, 1);
    percent_ = new QLabel("0%", this);
    percent_->setObjectName("LibraryMetricValue");
    top->addWidget(percent_);
    pause_ = new QPushButton("Pause", this);
    pause_->setEnabled(false);
    pause_->setToolTip("Pause is reserved for a future certified acquisition workflow.");
    top->addWidget(pause_);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setToolTip("Cancel this active download after confirmation.");
    connect(cancel_, &QPushButton::clicked, this,
            tav::ui::guarded("ActiveDownloadRow.cancel", [this] { emit cancelled(operation_); }));
    top->addWidget(cancel_);
    layout->addLayout(top);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("DownloadProgress");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);

    details_ = meta_label("0 B / calculating    ETA: Calculating...", this);
    details_->setWordWrap(true);
    layout->addWidget(details_);
    recovery_ = meta_label("Recovery: retry or diagnostics actions appear if the provider reports a failure.", this);
    recovery_->setWordWrap(true);
    layout->addWidget(recovery_);
}

void ActiveDownloadRow::apply_progress(const core::Json& progress) {
    last_progress_ = progress.is_object() ? progress : core::Json::object();
    const core::Json& mapping = last_progress_;

    const std::int64_t percent = whole_of(mapping, "percent");
    progress_->setValue(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)));
    percent_->setText(QString::number(percent) + "%");

    std::string stage = text_or(mapping, "stage", "downloading");
    std::replace(stage.begin(), stage.end(), '_', ' ');
    stage = core::ascii_title_case(stage);
    stage_->setText(qs(stage));

    std::string task = "Current task: " + stage;
    auto symbol = text_of(mapping, "symbol");
    if (!symbol || symbol->empty()) {
        symbol = text_of(mapping, "current_symbol");
    }
    if (symbol && !symbol->empty()) {
        task += " | Symbol: " + *symbol;
    }
    std::optional<std::string> remaining;
    for (const char* key : {"remaining_items", "remaining_tasks"}) {
        auto value = text_of(mapping, key);
        if (value && !value->empty()) {
            remaining = std::move(value);
            break;
        }
    }
    if (!remaining) {
        remaining = text_of(mapping, "remaining");
    }
    if (remaining && !remaining->empty()) {
        task += " | Remaining: " + *remaining;
    }
    task_->setText(qs(task));

    details_->setText(qs(text_or(mapping, "speed", "Starting...") + "    " + text_or(mapping, "downloaded_size", "0 B") +
                         " / " + text_or(mapping, "remaining_size", "calculating") + " remaining    ETA: " +
                         text_or(mapping, "eta", "Calculating...")));

    const std::int64_t retries = whole_of(mapping, "retry_count");
    const std::int64_t timeouts = whole_of(mapping, "timeouts");
    if (retries != 0 || timeouts != 0) {
        recovery_->setText(QString("Recovery: retry count %1, timeouts %2. The provider runtime continues with its "
                                   "existing retry policy.")
                               .arg(retries)
                               .arg(timeouts));
    }
}

void ActiveDownloadRow::mark_finished(const QString& text) {
    stage_->setText(text);
    cancel_->setEnabled(false);
    if (text == "Completed") {
        progress_->setValue(100);
        percent_->setText("100%");
        last_progress_["percent"] = 100;
        last_progress_["stage"] = "completed";
        task_->setText("Current task: verification and repository update complete");
        recovery_->setText("Success: data is in the repository and ready for Replay Setup after refresh.");
    } else if (text == "Failed") {
        task_->setText("Current task: failed");
        recovery_->setText(
            "Recovery: review the error, reconnect provider if needed, retry the download or open Diagnostics.");
        // The bar stays where it was, but no share of a download that reached nothing is shown.
        percent_->setText(text);
        progress_->setFormat(text);
    } else if (text == "Cancelled") {
        task_->setText("Current task: cancelled by user");
        recovery_->setText("Recovery: start the download again when ready.");
        percent_->setText(text);
        progress_->setFormat(text);
        details_->setText("Nothing new was added to the library; downloading the range again fetches what is missing.");
    }
}

void ActiveDownloadRow::show_failure(const QString& message) {
    const QString reason = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    details_->setText(reason.isEmpty() ? QStringLiteral("The download failed.") : reason);
}

void ActiveDownloadRow::show_note(const QString& text) { details_->setText(text); }

}  // namespace tav::providers::ui
