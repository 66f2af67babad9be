// setup/ui/ReplaySettingsPage.cpp
#include "setup/ui/ReplaySettingsPage.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QValidator>
#include <filesystem>

#include "setup/replay_settings_rules.hpp"
#include "setup/ui/ReflowGridLayout.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "ui/DateTimePartSelection.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {
namespace {

constexpr const char* CANDLE_REPLAY = "Candle Replay";
constexpr const char* TICK_REPLAY = "Tick Replay";

using tav::ui::qs;

QDate to_qdate(std::chrono::year_month_day date) {
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

QLabel* wrapped_subtitle(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("WizardSubtitle"));
    label->setWordWrap(true);
    return label;
}

QCheckBox* wizard_check_box(const QString& text) {
    auto* box = new QCheckBox(text);
    box->setObjectName(QStringLiteral("WizardCheckBox"));
    return box;
}

std::chrono::year_month_day to_picker_date(const QDate& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year()},
                                       std::chrono::month{static_cast<unsigned>(date.month())},
                                       std::chrono::day{static_cast<unsigned>(date.day())}};
}

//! The start date field. A whole date typed outside the data settles where a
//! stored one does (the data's last day past it, its first day before it). The
//! plain field refuses the keystroke that leaves its range instead, and Return
//! then rounds the half-typed part that is left, e.g. "2019-01-0" to the 1st.
class ReplayStartDateEdit final : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    QValidator::State validate(QString& input, int& position) const override {
        const QValidator::State state = QDateEdit::validate(input, position);
        if (state != QValidator::Invalid) {
            return state;
        }
        const QDate typed = QDate::fromString(input, displayFormat());
        if (!typed.isValid() || (typed >= minimumDate() && typed <= maximumDate())) {
            return state;
        }
        const setup::DateBounds bounds{to_picker_date(minimumDate()), to_picker_date(maximumDate())};
        const QDate settled = to_qdate(
            setup::start_date_within(bounds, typed.toString(QStringLiteral("yyyy-MM-dd")).toStdString()));
        QString settled_text = settled.toString(displayFormat());
        int settled_position = position;
        if (QDateEdit::validate(settled_text, settled_position) != QValidator::Acceptable) {
            return state;
        }
        input = settled_text;
        return QValidator::Acceptable;
    }
};

}  // namespace

ReplaySettingsPage::ReplaySettingsPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
                                       QWidget* parent)
    : ReplaySettingsStepPage(parent),
      context_(context),
      library_(std::move(library)),
      context_card_({QStringLiteral("Market"), QStringLiteral("Symbol"), QStringLiteral("Dataset"),
                     QStringLiteral("Provider"), QStringLiteral("Coverage")},
                    3) {
    setAccessibleName(QStringLiteral("Replay setup replay settings step"));
    QVBoxLayout* layout = build_step_page(
        *this, 4, QStringLiteral("Replay Settings"),
        QStringLiteral("Configure how the selected dataset should be replayed."),
        QStringLiteral("Replay behavior is constrained by the selected dataset. The wizard validates start date, "
                       "replay mode and timeframe before continuing."));
    layout->addWidget(context_card_.frame());

    // Two columns of cards, stacked where the window is too narrow for two.
    auto* cards = new ReflowGridLayout(2);

    QVBoxLayout* body = nullptr;
    cards->add_widget(make_settings_card(QStringLiteral("Replay Engine"), &body));
    candle_ = new QRadioButton(QString::fromLatin1(CANDLE_REPLAY));
    tick_ = new QRadioButton(QString::fromLatin1(TICK_REPLAY));
    auto* engine_group = new QButtonGroup(this);
    engine_group->setExclusive(true);
    for (QRadioButton* option : {candle_, tick_}) {
        option->setObjectName(QStringLiteral("WizardRadioOption"));
        engine_group->addButton(option);
    }
    body->addWidget(candle_);
    body->addWidget(wrapped_subtitle(QStringLiteral("Faster replay using completed candles.")));
    body->addSpacing(6);
    body->addWidget(tick_);
    body->addWidget(wrapped_subtitle(QStringLiteral("Highest realism using every available tick.")));

    cards->add_widget(make_settings_card(QStringLiteral("Starting Point"), &body));
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    date_ = new ReplayStartDateEdit;
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setAccessibleName(QStringLiteral("Replay start date"));
    // A part left half-typed settles on the nearest day the data has instead
    // of falling back to the value the field had before.
    date_->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    time_ = new QTimeEdit;
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    tav::ui::take_typed_parts(*date_);
    tav::ui::take_typed_parts(*time_);
    timeframe_ = new QComboBox;
    for (std::string_view name : setup::REPLAY_TIMEFRAME_NAMES) {
        timeframe_->addItem(qs(name));
    }
    form->addWidget(make_section_label(QStringLiteral("Start Date")), 0, 0);
    form->addWidget(date_, 0, 1);
    form->addWidget(make_section_label(QStringLiteral("Start Time")), 1, 0);
    form->addWidget(time_, 1, 1);
    form->addWidget(make_section_label(QStringLiteral("Timeframe")), 2, 0);
    form->addWidget(timeframe_, 2, 1);
    body->addLayout(form);
    coverage_ = wrapped_subtitle(qs(setup::NO_VALID_DATASET_COVERAGE));
    coverage_->setAccessibleName(QStringLiteral("Available replay data range"));
    body->addWidget(coverage_);

    cards->add_widget(make_settings_card(QStringLiteral("Replay Speed"), &body));
    auto* speeds = new QHBoxLayout;
    speeds->setSpacing(7);
    speed_group_ = new QButtonGroup(this);
    speed_group_->setExclusive(true);
    for (const int speed : setup::SPEEDS) {
        auto* button = new QPushButton(QStringLiteral("%1x").arg(speed));
        button->setObjectName(QStringLiteral("WizardSpeedButton"));
        button->setCheckable(true);
        speed_group_->addButton(button);
        speeds->addWidget(button);
        speed_buttons_.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, speed] { choose_speed(speed); });
    }
    speeds->addStretch(1);
    body->addLayout(speeds);

    cards->add_widget(make_settings_card(QStringLiteral("Display Options"), &body));
    news_events_ = wizard_check_box(QStringLiteral("Show News Events"));
    news_markers_ = wizard_check_box(QStringLiteral("Show News Markers"));
    auto_scroll_ = wizard_check_box(QStringLiteral("Auto Scroll Chart"));
    for (QCheckBox* box : {news_events_, news_markers_, auto_scroll_}) {
        body->addWidget(box);
    }
    layout->addLayout(cards);

    layout->addWidget(make_settings_card(QStringLiteral("Advanced"), &body));
    advanced_ = new QPushButton(QStringLiteral("Show Advanced Replay Options"));
    advanced_->setObjectName(QStringLiteral("WizardDisclosureButton"));
    advanced_->setCheckable(true);
    advanced_note_ = wrapped_subtitle(QStringLiteral("No advanced replay options are exposed for this dataset."));
    advanced_note_->hide();
    body->addWidget(advanced_, 0, Qt::AlignLeft);
    body->addWidget(advanced_note_);
    connect(advanced_, &QPushButton::toggled, this, [this](bool shown) {
        advanced_note_->setVisible(shown);
        advanced_->setText(shown ? QStringLiteral("Hide Advanced Replay Options")
                                 : QStringLiteral("Show Advanced Replay Options"));
    });

    validation_ = make_validation_label();
    validation_->hide();
    layout->addWidget(validation_);
    layout->addStretch(1);

    for (QRadioButton* option : {candle_, tick_}) {
        connect(option, &QRadioButton::toggled, this, [this] { settings_edited(); });
    }
    connect(date_, &QDateEdit::dateChanged, this, [this] { settings_edited(); });
    connect(time_, &QTimeEdit::timeChanged, this, [this] { settings_edited(); });
    connect(timeframe_, &QComboBox::currentTextChanged, this, [this] { settings_edited(); });
    for (QCheckBox* box : {news_events_, news_markers_, auto_scroll_}) {
        connect(box, &QCheckBox::toggled, this, [this] { settings_edited(); });
    }
}

QString ReplaySettingsPage::validation_text() const { return validation_->text(); }

QPushButton* ReplaySettingsPage::speed_button(int speed) const {
    for (std::size_t index = 0; index < setup::SPEEDS.size(); ++index) {
        if (setup::SPEEDS.at(index) == speed) {
            return speed_buttons_.at(index);
        }
    }
    return nullptr;
}

void ReplaySettingsPage::refresh_settings() {
    syncing_ = true;
    // 1. The dataset; whatever fails to resolve is no dataset.
    dataset_ = library_.find(context_.selected_dataset_path);
    const storage::MarketDatasetInfo* dataset = dataset_ ? &*dataset_ : nullptr;

    // 2. The context card.
    context_card_.set_value(QStringLiteral("Market"), qs(context_.selected_market));
    context_card_.set_value(QStringLiteral("Symbol"), qs(context_.selected_symbol));
    context_card_.set_value(QStringLiteral("Dataset"), dataset != nullptr ? qs(dataset->display_type()) : QString());
    context_card_.set_value(QStringLiteral("Provider"), dataset != nullptr ? qs(dataset->provider) : QString());
    const std::string coverage = setup::context_coverage_text(dataset);
    context_card_.set_value(QStringLiteral("Coverage"),
                            coverage == setup::NOT_AVAILABLE_TEXT ? QString() : qs(coverage));

    // 3. Only the engine the dataset allows.
    const bool tick_dataset = dataset != nullptr && dataset->replay_mode() == TICK_REPLAY;
    candle_->setEnabled(dataset != nullptr && !tick_dataset);
    tick_->setEnabled(tick_dataset);
    (tick_dataset ? tick_ : candle_)->setChecked(true);

    // 4. The start bounds.
    apply_start_bounds();

    // 5. The timeframe.
    const setup::ReplayTimeframeChoice timeframe = setup::replay_timeframe_choice(dataset, context_.replay_timeframe);
    timeframe_->setCurrentText(qs(timeframe.shown));
    timeframe_->setEnabled(timeframe.enabled);

    // 6. The speed, 7. the display options.
    select_speed(context_.replay_speed);
    news_events_->setChecked(context_.news_enabled);
    news_markers_->setChecked(context_.news_markers_enabled);
    auto_scroll_->setChecked(context_.replay_auto_scroll_chart);

    // 8. One pass of the change handler writes, validates and reports.
    syncing_ = false;
    settings_edited();
}

void ReplaySettingsPage::apply_start_bounds() {
    const std::optional<setup::DateBounds> bounds = setup::replay_coverage_bounds(dataset_ ? &*dataset_ : nullptr);
    coverage_->setText(qs(setup::coverage_line(
        bounds, dataset_ ? dataset_->held_segments() : std::vector<storage::CoverageSegment>{})));
    if (!bounds) {
        const QDate today = QDate::currentDate();
        date_->setDateRange(today, today);
        date_->setDate(today);
        date_->setEnabled(false);
        return;
    }
    date_->setDateRange(to_qdate(bounds->first), to_qdate(bounds->last));
    std::chrono::year_month_day start = setup::start_date_within(*bounds, context_.replay_start_date);
    // A start picked on another dataset that this one does not cover is no
    // choice for this one: it starts on its first day, not at its end.
    if (!start_date_dataset_.empty() && start_date_dataset_ != context_.selected_dataset_path &&
        to_qdate(start).toString(QStringLiteral("yyyy-MM-dd")).toStdString() != context_.replay_start_date) {
        start = bounds->first;
    }
    date_->setDate(to_qdate(start));
    date_->setEnabled(true);
    if (!context_.replay_start_time.empty()) {
        const QTime time = QTime::fromString(qs(context_.replay_start_time), QStringLiteral("HH:mm"));
        time_->setTime(time.isValid() ? time : QTime(0, 0));
    }
}

void ReplaySettingsPage::select_speed(int speed) {
    const int chosen = setup::normalized_replay_speed(speed);
    if (QPushButton* button = speed_button(chosen)) {
        button->setChecked(true);
    }
    context_.replay_speed = chosen;
}

void ReplaySettingsPage::choose_speed(int speed) {
    select_speed(speed);
    settings_edited();
}

void ReplaySettingsPage::show_shared_switches() {
    syncing_ = true;
    news_events_->setChecked(context_.news_enabled);
    news_markers_->setChecked(context_.news_markers_enabled);
    syncing_ = false;
}

void ReplaySettingsPage::settings_edited() {
    if (syncing_) {
        return;
    }
    context_.replay_mode = tick_->isChecked() ? TICK_REPLAY : CANDLE_REPLAY;
    // Without a dataset the field shows today, disabled: that is no start the
    // user chose, and kept it would put the next dataset's start at its end.
    if (date_->isEnabled()) {
        context_.replay_start_date = date_->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        start_date_dataset_ = context_.selected_dataset_path;
    }
    context_.replay_start_time = time_->time().toString(QStringLiteral("HH:mm")).toStdString();
    const QString timeframe = timeframe_->currentText();
    context_.replay_timeframe = timeframe.isEmpty() ? "M1" : timeframe.toStdString();
    context_.news_enabled = news_events_->isChecked();
    context_.news_markers_enabled = news_markers_->isChecked();
    context_.replay_auto_scroll_chart = auto_scroll_->isChecked();

    setup::ReplaySettingsState state;
    state.dataset = dataset_ ? &*dataset_ : nullptr;
    if (state.dataset != nullptr) {
        std::error_code error;
        state.dataset_file_exists = std::filesystem::exists(state.dataset->path, error);
    }
    state.replay_mode = context_.replay_mode;
    state.date_enabled = date_->isEnabled();
    state.date_in_range = date_->date() >= date_->minimumDate() && date_->date() <= date_->maximumDate();
    state.start_date = to_picker_date(date_->date());
    const std::string message = setup::validate_replay_settings(state);
    validation_->setText(qs(message));
    validation_->setVisible(!message.empty());
    context_.replay_settings_valid = message.empty();
    emit settings_changed();
}

}  // namespace tav::setup_ui
