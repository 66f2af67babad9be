// providers/ui/DownloadConfigurationDialog.cpp
#include "providers/ui/DownloadConfigurationDialog.hpp"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "providers/ui/ManagerPrompts.hpp"
#include "ui/DateTimePartSelection.hpp"
#include "ui/desktop_geometry.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

using tav::ui::qs;

std::chrono::year_month_day day_of(const QDate& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year()},
                                       std::chrono::month{static_cast<unsigned>(date.month())},
                                       std::chrono::day{static_cast<unsigned>(date.day())}};
}

QLabel* labelled(const QString& text, const char* object_name, bool wrap = true) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setWordWrap(wrap);
    return label;
}

QDateEdit* date_field(const QDate& date, const char* accessible_name) {
    auto* edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setAccessibleName(QString::fromLatin1(accessible_name));
    tav::ui::take_typed_parts(*edit);
    return edit;
}

//! One estimate card: caption over value.
QFrame* metric_card(const QString& caption, QLabel*& value) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("LibraryMetric"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(labelled(caption, "LibraryMetricLabel"));
    value = labelled(QString(), "LibraryMetricValue");
    layout->addWidget(value);
    return card;
}

}  // namespace

DownloadConfigurationDialog::DownloadConfigurationDialog(const QString& symbol,
                                                         std::vector<ProviderDescriptor> providers, QWidget* parent,
                                                         std::vector<std::string> supported_data_types,
                                                         std::shared_ptr<Notifier> notifier)
    : QDialog(parent),
      symbol_(symbol),
      providers_(std::move(providers)),
      supported_data_types_(std::move(supported_data_types)),
      notifier_(std::move(notifier)) {
    if (!providers_.empty()) {
        provider_ = qs(providers_.front().display_name);
        current_descriptor_ = providers_.front();
    }
    build();
}

DownloadConfigurationDialog::DownloadConfigurationDialog(const QString& symbol, const QString& provider_name,
                                                         QWidget* parent, std::vector<std::string> supported_data_types,
                                                         std::shared_ptr<Notifier> notifier)
    : QDialog(parent),
      symbol_(symbol),
      provider_(provider_name),
      supported_data_types_(std::move(supported_data_types)),
      notifier_(std::move(notifier)) {
    build();
}

void DownloadConfigurationDialog::build() {
    setWindowTitle(QStringLiteral("Download Historical Data"));
    setModal(true);
    setMinimumSize(520, 420);
    setObjectName(QStringLiteral("LibraryDialog"));
    setAccessibleName(QStringLiteral("Download historical data configuration"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 16);
    root->setSpacing(12);
    root->addWidget(labelled(QStringLiteral("Download Historical Data"), "LibraryTitle"));
    root->addWidget(labelled(QStringLiteral("Provider -> Authentication -> Market -> Symbol -> Date Range -> Review "
                                            "Plan -> Download -> Verification -> Ready for Replay"),
                             "LibraryMuted"));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("DownloadConfigurationScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(18);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto row = [form](const char* caption, QWidget* field) {
        form->addRow(labelled(QString::fromLatin1(caption), "SectionLabel", false), field);
    };
    row("Symbol", labelled(symbol_, "LibraryValue"));
    if (!providers_.empty()) {
        provider_combo = new QComboBox;
        provider_combo->setAccessibleName(QStringLiteral("Choose historical data provider"));
        for (const ProviderDescriptor& descriptor : providers_) {
            provider_combo->addItem(qs(descriptor.display_name), qs(descriptor.provider_id));
        }
        row("Provider", provider_combo);
    } else {
        provider_label = labelled(provider_, "LibraryValue");
        row("Provider", provider_label);
    }
    dataset_type_combo = new QComboBox;
    dataset_type_combo->setAccessibleName(QStringLiteral("Choose dataset type"));
    for (const std::string& option : dataset_type_options(supported_data_types_)) {
        dataset_type_combo->addItem(qs(option));
    }
    row("Dataset Type", dataset_type_combo);
    timeframe_combo = new QComboBox;
    timeframe_combo->setAccessibleName(QStringLiteral("Choose resolution"));
    for (const std::string& timeframe : default_download_timeframes()) {
        timeframe_combo->addItem(qs(timeframe));
    }
    row("Timeframe", timeframe_combo);
    const QDate today = QDate::currentDate();
    start_date_edit = date_field(today.addMonths(-1), "Download start date");
    end_date_edit = date_field(today, "Download end date");
    row("Start Date", start_date_edit);
    row("End Date", end_date_edit);
    content->addLayout(form);

    readiness_label = labelled(QString(), "LibraryMuted");
    content->addWidget(readiness_label);

    auto* estimates = new QGridLayout;
    estimates->setHorizontalSpacing(16);
    estimates->setVerticalSpacing(10);
    estimates->addWidget(metric_card(QStringLiteral("Estimated Download Size"), size_estimate), 0, 0);
    estimates->addWidget(metric_card(QStringLiteral("Approximate Download Time"), time_estimate), 0, 1);
    estimates->setColumnStretch(0, 1);
    estimates->setColumnStretch(1, 1);
    content->addLayout(estimates);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("LibraryCard"));
    auto* review = new QGridLayout(card);
    review->setContentsMargins(16, 12, 16, 12);
    review->setHorizontalSpacing(14);
    review->setVerticalSpacing(8);
    review->addWidget(labelled(QStringLiteral("Download Plan Review"), "SectionLabel"), 0, 0, 1, 2);
    plan_provider = labelled(QString(), "LibraryMuted");
    plan_symbol = labelled(QString(), "LibraryMuted");
    review->addWidget(plan_provider, 1, 0);
    review->addWidget(plan_symbol, 1, 1);
    plan_range = labelled(QString(), "LibraryMuted");
    review->addWidget(plan_range, 2, 0, 1, 2);
    review->addWidget(
        labelled(QStringLiteral("Verification: automatic repository metadata and readability checks after "
                                "acquisition"),
                 "LibraryMuted"),
        3, 0, 1, 2);
    review->addWidget(labelled(QStringLiteral("Repository: configured Historical Data Manager storage"), "LibraryMuted"),
                      4, 0, 1, 2);
    plan_warnings = labelled(QString(), "LibraryMuted");
    review->addWidget(plan_warnings, 5, 0, 1, 2);
    content->addWidget(card);
    content->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    auto* footer_frame = new QFrame;
    footer_frame->setObjectName(QStringLiteral("DownloadDialogFooter"));
    auto* footer = new QHBoxLayout(footer_frame);
    footer->setContentsMargins(0, 8, 0, 0);
    footer->setSpacing(8);
    status_label = labelled(QStringLiteral("Ready to review and download."), "LibraryMuted");
    footer->addWidget(status_label, 1);
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    download_button = new QPushButton(QStringLiteral("Download"));
    download_button->setDefault(true);
    download_button->setAccessibleName(QStringLiteral("Confirm download plan"));
    download_button->setToolTip(QStringLiteral("Confirm the plan and start the existing provider download workflow."));
    footer->addWidget(cancel_button);
    footer->addWidget(download_button);
    root->addWidget(footer_frame);

    connect(cancel_button, &QPushButton::clicked, this,
            tav::ui::guarded("Download configuration cancel", [this] { reject(); }));
    connect(download_button, &QPushButton::clicked, this,
            tav::ui::guarded("Download configuration accept", [this] { accept(); }));
    const auto estimates_changed = tav::ui::guarded("Download configuration estimates", [this] { update_estimates(); });
    connect(dataset_type_combo, &QComboBox::currentTextChanged, this, estimates_changed);
    connect(dataset_type_combo, &QComboBox::currentTextChanged, this,
            tav::ui::guarded("Download configuration dataset type", [this] { pair_resolution_with_type(); }));
    connect(start_date_edit, &QDateEdit::dateChanged, this, estimates_changed);
    connect(end_date_edit, &QDateEdit::dateChanged, this, estimates_changed);
    connect(timeframe_combo, &QComboBox::currentTextChanged, this,
            tav::ui::guarded("Download configuration resolution", [this] { refresh_plan_review(); }));
    if (provider_combo != nullptr) {
        connect(provider_combo, &QComboBox::currentIndexChanged, this,
                tav::ui::guarded("Download configuration provider", [this] { provider_changed(); }));
    }
    provider_changed();
    update_estimates();
}

void DownloadConfigurationDialog::provider_changed() {
    if (providers_.empty()) {
        current_descriptor_.reset();
        refresh_plan_review();
        return;
    }
    const int index = provider_combo->currentIndex();
    current_descriptor_ = providers_.at(index < 0 ? 0 : static_cast<std::size_t>(index));
    const QString remembered = timeframe_combo->currentText();
    {
        const QSignalBlocker blocker(timeframe_combo);
        timeframe_combo->clear();
        for (const std::string& timeframe : provider_timeframes(*current_descriptor_)) {
            timeframe_combo->addItem(qs(timeframe));
        }
        const int kept = timeframe_combo->findText(remembered);
        timeframe_combo->setCurrentIndex(kept >= 0 ? kept : 0);
    }
    pair_resolution_with_type();
    readiness_label->setText(qs(provider_readiness_line(*current_descriptor_)));
    refresh_plan_review();
}

void DownloadConfigurationDialog::pair_resolution_with_type() {
    // Ticks come at the "tick" resolution and candles at a candle timeframe,
    // where the provider offers both; "Tick Data" never shows beside "M1".
    const int tick = timeframe_combo->findText(QStringLiteral("tick"));
    if (tick < 0) {
        return;
    }
    if (dataset_type_combo->currentText() == qs(TICK_DATA)) {
        timeframe_combo->setCurrentIndex(tick);
    } else if (timeframe_combo->currentIndex() == tick) {
        const int minute = timeframe_combo->findText(QStringLiteral("M1"));
        timeframe_combo->setCurrentIndex(minute >= 0 ? minute : (tick == 0 && timeframe_combo->count() > 1 ? 1 : tick));
    }
}

QString DownloadConfigurationDialog::provider_name() const {
    return current_descriptor_ ? qs(current_descriptor_->display_name) : provider_;
}

void DownloadConfigurationDialog::refresh_plan_review() {
    plan_provider->setText(qs(plan_provider_line(provider_name().toStdString())));
    plan_symbol->setText(qs(plan_symbol_line(symbol_.toStdString(), dataset_type_combo->currentText().toStdString(),
                                             timeframe_combo->currentText().toStdString())));
    plan_range->setText(qs(plan_range_line(day_of(start_date_edit->date()), day_of(end_date_edit->date()))));
}

void DownloadConfigurationDialog::update_estimates() {
    const DownloadEstimate estimate = download_estimate(start_datetime(), end_datetime());
    size_estimate->setText(qs(estimate.size_card()));
    time_estimate->setText(qs(estimate.time_card()));
    plan_warnings->setText(qs(estimate.warnings_line()));
    refresh_plan_review();
}

std::string DownloadConfigurationDialog::dataset_type() const {
    return dataset_type_value(dataset_type_combo->currentText().toStdString());
}

storage::RecordTimestamp DownloadConfigurationDialog::start_datetime() const {
    return download_day_start(day_of(start_date_edit->date()));
}

storage::RecordTimestamp DownloadConfigurationDialog::end_datetime() const {
    return download_day_end(day_of(end_date_edit->date()));
}

DownloadConfiguration DownloadConfigurationDialog::configuration() const {
    DownloadConfiguration configuration;
    configuration.symbol = symbol_.toStdString();
    configuration.provider = current_descriptor_ ? current_descriptor_->provider_id : provider_.toStdString();
    configuration.dataset_type = dataset_type();
    configuration.timeframe = timeframe_combo->currentText().toStdString();
    configuration.start_datetime = start_datetime();
    configuration.end_datetime = end_datetime();
    return configuration;
}

void DownloadConfigurationDialog::show_configuration(const DownloadConfiguration& earlier) {
    if (provider_combo != nullptr) {
        const int offered = provider_combo->findData(qs(earlier.provider));
        if (offered >= 0) {
            provider_combo->setCurrentIndex(offered);
        }
    }
    const QString type = qs(earlier.dataset_type == "tick" ? TICK_DATA : CANDLE_DATA);
    if (const int found = dataset_type_combo->findText(type); found >= 0) {
        dataset_type_combo->setCurrentIndex(found);
    }
    if (const int found = timeframe_combo->findText(qs(earlier.timeframe)); found >= 0) {
        timeframe_combo->setCurrentIndex(found);
    }
    const auto date_of = [](const storage::RecordTimestamp& value) {
        const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(value.wall_clock())};
        return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                     static_cast<int>(static_cast<unsigned>(day.day())));
    };
    start_date_edit->setDate(date_of(earlier.start_datetime));
    end_date_edit->setDate(date_of(earlier.end_datetime));
    update_estimates();
}

void DownloadConfigurationDialog::accept() {
    if (end_datetime().epoch_us() < start_datetime().epoch_us()) {
        const QString title = QStringLiteral("Invalid Date Range");
        const QString text = QStringLiteral("End Date must be after Start Date.");
        if (notifier_) {
            notifier_->warning(this, title, text);
        } else {
            QtNotifier().warning(this, title, text);
        }
        return;
    }
    QDialog::accept();
}

void DownloadConfigurationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    tav::ui::run_guarded("DownloadConfigurationDialog.show",
                         [this] { (void)tav::ui::fit_window_to_available(*this, QSize(760, 700), QSize(520, 420)); });
}

}  // namespace tav::providers::ui
