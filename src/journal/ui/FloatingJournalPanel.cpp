// journal/ui/FloatingJournalPanel.cpp
#include "journal/ui/FloatingJournalPanel.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/Log.hpp"
#include "journal/JournalErrors.hpp"
#include "ui/qt_text.hpp"

namespace tav::journal::ui {
namespace {

struct ShotButton {
    std::string_view key;
    std::string_view label;
    std::string_view accessible_name;
};

constexpr std::array<ShotButton, 4> SHOT_BUTTONS{{
    {"htf", "HTF", "HTF Screenshot"},
    {"mtf", "MID", "Mid-TF Screenshot"},
    {"entry_tf", "ENTRY", "Entry Screenshot"},
    {"result", "RESULT", "Result Screenshot"},
}};

constexpr std::string_view BULLET = " \u2022 ";
constexpr std::string_view CHECK = "\u2713";
constexpr std::string_view CIRCLE = "\u25cb";

constexpr const char* STYLE_SHEET = R"(
QFrame#FloatingJournalPanel { background: #101720; border: 1px solid #40536b; border-radius: 8px;
  font-family: "Segoe UI"; font-size: 12px; }
QFrame#JournalTitleBar { background: #182333; border: none; border-bottom: 1px solid #31445b;
  border-top-left-radius: 7px; border-top-right-radius: 7px; }
QLabel#JournalTitle { background: transparent; color: #f4f7fb; font-size: 14px; font-weight: 750; padding-left: 8px; }
QLabel#JournalHeader { background: transparent; color: #aebdd0; padding: 4px 5px; font-weight: 650; }
QLineEdit, QComboBox { background: #0d1420; color: #f4f7fb; border: 1px solid #46536a; border-radius: 5px;
  min-height: 27px; padding: 3px 7px; selection-background-color: #1677d2; }
QLineEdit:hover, QComboBox:hover { border: 1px solid #60738c; }
QLineEdit:focus, QComboBox:focus { border: 2px solid #2da9ff; }
QPushButton { background: #263244; color: #eef3f9; border: 1px solid #46536a; border-radius: 5px;
  min-height: 27px; padding: 3px 8px; font-weight: 650; }
QPushButton:hover { background: #324157; border: 1px solid #60738c; }
QPushButton:pressed { background: #1d2838; }
QPushButton:focus { border: 2px solid #2da9ff; }
QPushButton:disabled { background: #171e28; color: #66758a; border: 1px solid #293447; }
QPushButton#JournalCloseButton { background: transparent; border: none; font-weight: 700; min-height: 0px;
  padding: 0px; }
QPushButton#JournalCloseButton:hover { background: #a9363e; }
)";

auto& log() {
    static const auto logger = core::get_logger("ovt.journal_panel");
    return *logger;
}

using tav::ui::qs;

std::string order_text(const JournalCandidate& c) { return c.order_number.empty() ? "Unassigned" : c.order_number; }

bool captured(const JournalCandidate& c, std::string_view key) {
    const auto it = c.screenshot_states.find(std::string(key));
    return it != c.screenshot_states.end() && it->second == SCREENSHOT_STATE_CAPTURED;
}

std::string file_of(const JournalCandidate& c, std::string_view key) {
    const auto it = c.screenshot_files.find(std::string(key));
    return it == c.screenshot_files.end() ? std::string() : it->second;
}

bool complete(const JournalCandidate& c) {
    std::string status = c.trade_status;
    std::transform(status.begin(), status.end(), status.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return status == TRADE_STATUS_CLOSED;
}

std::string chooser_text(const JournalCandidate& c) {
    std::string text = order_text(c);
    if (!c.symbol.empty()) text += " | " + c.symbol;
    if (!c.direction.empty()) text += " | " + c.direction;
    text += complete(c) ? " | Completed" : " | In Progress";
    return text;
}

std::string identity_text(const JournalCandidate& c) {
    std::string text = "#" + order_text(c);
    text += BULLET;
    text += c.symbol.empty() ? "Unknown" : c.symbol;
    text += BULLET;
    text += c.direction.empty() ? "\u2014" : c.direction;
    text += BULLET;
    text += complete(c) ? "READY" : "RUNNING";
    return text;
}

// Whole pixels from a saved coordinate: null, empty text and 0 give 0, a fraction is dropped.
int saved_coordinate(const core::Json& value) {
    if (value.is_null()) return 0;
    if (value.is_number_integer()) return static_cast<int>(value.get<long long>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number)) return static_cast<int>(std::trunc(number));
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text.empty()) return 0;
        try {
            std::size_t used = 0;
            const double number = std::stod(text, &used);
            if (used == text.size() && std::isfinite(number)) return static_cast<int>(std::trunc(number));
        } catch (const std::exception&) {
        }
    }
    throw JournalValueError("Saved journal panel position must be a number.");
}

template <typename Action>
void guarded(const char* what, Action&& action) noexcept {
    try {
        action();
    } catch (const std::exception& error) {
        log().error("{} failed: {}", what, error.what());
    } catch (...) {
        log().error("{} failed", what);
    }
}

}  // namespace

bool ask_replace_screenshot(QWidget* parent, const std::string& label) {
    QMessageBox box(parent);
    box.setWindowTitle("Replace Screenshot");
    box.setText(QString("Replace existing %1 screenshot?").arg(qs(label)));
    QPushButton* replace = box.addButton("Replace", QMessageBox::AcceptRole);
    box.addButton("Cancel", QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == replace;
}

FloatingJournalPanel::FloatingJournalPanel(QWidget* chart) : QFrame(chart), chart_(chart) {
    setObjectName("FloatingJournalPanel");
    build();
    setStyleSheet(STYLE_SHEET);
    if (chart != nullptr) chart->installEventFilter(this);
    render_empty_state();
    hide();
}

FloatingJournalPanel::~FloatingJournalPanel() { detach_listeners(); }

void FloatingJournalPanel::build() {
    setFixedSize(PANEL_WIDTH, PANEL_HEIGHT);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);

    auto* title_bar = new QFrame(this);
    title_bar->setObjectName("JournalTitleBar");
    title_bar->setFixedHeight(35);
    title_bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* title_layout = new QHBoxLayout(title_bar);
    title_layout->setContentsMargins(0, 0, 4, 0);
    auto* title = new QLabel("Journal", title_bar);
    title->setObjectName("JournalTitle");
    title_layout->addWidget(title);
    title_layout->addStretch(1);
    close_ = new QPushButton("X", title_bar);
    close_->setObjectName("JournalCloseButton");
    close_->setFixedSize(27, 25);
    close_->setToolTip("Close Journal");
    close_->setAccessibleName("Close Journal");
    title_layout->addWidget(close_);
    title_bar->installEventFilter(this);
    title_bar_ = title_bar;
    layout->addWidget(title_bar);

    identity_ = new QLabel("No pending journal", this);
    identity_->setObjectName("JournalHeader");
    identity_->setAccessibleName("Pending journal identity and state");
    layout->addWidget(identity_);

    auto* trade_row = new QHBoxLayout();
    auto* trade_label = new QLabel("Trade", this);
    trade_label->setObjectName("JournalHeader");
    trade_row->addWidget(trade_label);
    chooser_ = new QComboBox(this);
    chooser_->setAccessibleName("Pending Journal Queue");
    chooser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trade_row->addWidget(chooser_, 1);
    layout->addLayout(trade_row);

    auto* grid = new QGridLayout();
    const std::array<const char*, 3> names{"Strategy", "Mistake", "Note"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(names[static_cast<std::size_t>(i)], this);
        label->setObjectName("JournalHeader");
        auto* editor = new QLineEdit(this);
        editor->setPlaceholderText(names[static_cast<std::size_t>(i)]);
        editor->setAccessibleName(names[static_cast<std::size_t>(i)]);
        grid->addWidget(label, i, 0);
        grid->addWidget(editor, i, 1);
        editors_[static_cast<std::size_t>(i)] = editor;
        connect(editor, &QLineEdit::textChanged, this, [this, i](const QString& text) { edited(i, text); });
    }
    layout->addLayout(grid);

    auto* shots = new QHBoxLayout();
    for (std::size_t i = 0; i < SHOT_BUTTONS.size(); ++i) {
        auto* button = new QPushButton(this);
        button->setAccessibleName(qs(SHOT_BUTTONS[i].accessible_name));
        shots->addWidget(button);
        shot_buttons_[i] = button;
        const std::string key(SHOT_BUTTONS[i].key);
        connect(button, &QPushButton::clicked, this, [this, key] { mark_screenshot_captured(key); });
    }
    layout->addLayout(shots);

    auto* actions = new QHBoxLayout();
    save_ = new QPushButton("Save Journal", this);
    save_->setAccessibleName("Save Journal Entry");
    hide_ = new QPushButton("Hide", this);
    hide_->setAccessibleName("Hide Journal");
    actions->addWidget(save_);
    actions->addWidget(hide_);
    layout->addLayout(actions);

    connect(save_, &QPushButton::clicked, this, [this] { save_current_candidate(); });
    connect(hide_, &QPushButton::clicked, this, [this] { close_panel(); });
    connect(close_, &QPushButton::clicked, this, [this] { close_panel(); });
    connect(chooser_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { chooser_picked(index); });
}

QPushButton* FloatingJournalPanel::screenshot_button(const std::string& screenshot_key) const {
    for (std::size_t i = 0; i < SHOT_BUTTONS.size(); ++i) {
        if (SHOT_BUTTONS[i].key == screenshot_key) return shot_buttons_[i];
    }
    return nullptr;
}

void FloatingJournalPanel::configure_journal_services(JournalPanelServices services) {
    const bool formatter_given = static_cast<bool>(services.money_formatter);
    JournalMoneyFormatter formatter = formatter_given ? std::move(services.money_formatter)
                                                      : std::move(services_.money_formatter);
    services_ = std::move(services);
    services_.money_formatter = std::move(formatter);
    if (formatter_given && context_alive()) apply_journal_candidate(context_->candidate());
}

void FloatingJournalPanel::bind_queue(PendingJournalQueue* queue) {
    if (queue == queue_) return;
    if (queue_ != nullptr && queue_listener_) queue_->remove_listener(queue_listener_);
    queue_ = queue;
    queue_listener_.reset();
    if (queue_ == nullptr) return;
    queue_listener_ = make_queue_listener([this] { guarded("Journal queue refresh", [this] { refresh_pending_queue(); }); });
    queue_->add_listener(queue_listener_);
}

bool FloatingJournalPanel::context_alive() {
    if (context_ == nullptr) return false;
    // Without a queue the context's owner keeps it alive; with one, a context
    // the queue dropped (a saved trade) must not be touched again.
    if (queue_ != nullptr && queue_->find_context(context_trade_id_) != context_) {
        context_ = nullptr;
        context_trade_id_.clear();
        candidate_listener_.reset();
        return false;
    }
    return true;
}

void FloatingJournalPanel::bind_context(JournalContext* context) {
    if (context == context_ && context_alive()) return;
    if (context_alive() && candidate_listener_) context_->remove_listener(candidate_listener_);
    context_ = context;
    if (context != nullptr && queue_ != nullptr && queue_->selected_context() == context) {
        context_trade_id_ = queue_->selected_trade_id();
    } else {
        context_trade_id_ = context != nullptr ? context->candidate_view().trade_id : std::string();
    }
    candidate_listener_.reset();
    if (context_ == nullptr) {
        render_empty_state();
        return;
    }
    candidate_listener_ = make_candidate_listener([this](const JournalCandidate& candidate) {
        guarded("Journal candidate render", [&] { apply_journal_candidate(candidate); });
    });
    context_->add_listener(candidate_listener_);
}

void FloatingJournalPanel::refresh_pending_queue() {
    if (queue_ == nullptr) return;
    static_cast<void>(context_alive());  // forgets a context the queue dropped
    const std::vector<JournalCandidate> candidates = queue_->pending_candidates();
    const std::string selected = queue_->selected_trade_id();
    {
        const QSignalBlocker blocker(chooser_);
        chooser_->clear();
        int selected_index = 0;
        for (const JournalCandidate& candidate : candidates) {
            if (candidate.trade_id == selected) selected_index = chooser_->count();
            chooser_->addItem(QString::fromStdString(chooser_text(candidate)),
                              QString::fromStdString(candidate.trade_id));
        }
        if (candidates.empty()) chooser_->addItem("No pending trades", QString());
        chooser_->setCurrentIndex(selected_index);
        chooser_->setEnabled(!candidates.empty());
    }
    JournalContext* context = queue_->selected_context();
    if (context == nullptr && !candidates.empty()) {
        queue_->select_trade(candidates.front().trade_id);
        return;
    }
    if (context != nullptr) {
        bind_context(context);
    } else {
        render_empty_state();
    }
}

void FloatingJournalPanel::chooser_picked(int index) {
    guarded("Journal trade choice", [&] {
        if (index < 0 || queue_ == nullptr) return;
        const QString trade_id = chooser_->itemData(index).toString();
        if (trade_id.isEmpty()) return;
        queue_->select_trade(trade_id.toStdString());
    });
}

void FloatingJournalPanel::set_editor_text(QLineEdit* editor, const std::string& text) {
    // Rewriting an unchanged text would lose the cursor and the undo history.
    const QString value = QString::fromStdString(text);
    if (editor->text() != value) editor->setText(value);
}

void FloatingJournalPanel::set_controls_enabled(bool bound, bool is_complete) {
    for (QLineEdit* editor : editors_) editor->setEnabled(bound);
    for (std::size_t i = 0; i < SHOT_BUTTONS.size(); ++i) {
        shot_buttons_[i]->setEnabled(bound && (SHOT_BUTTONS[i].key != "result" || is_complete));
    }
    save_->setEnabled(bound && is_complete);
}

void FloatingJournalPanel::render_empty_state() {
    identity_->setText("No pending journal");
    for (QLineEdit* editor : editors_) set_editor_text(editor, {});
    for (std::size_t i = 0; i < SHOT_BUTTONS.size(); ++i) {
        shot_buttons_[i]->setText(qs(SHOT_BUTTONS[i].label) + " " + qs(CIRCLE));
    }
    set_controls_enabled(false, false);
}

void FloatingJournalPanel::apply_journal_candidate(const JournalCandidate& candidate) {
    if (candidate.trade_id.empty()) {
        render_empty_state();
        return;
    }
    applying_ = true;
    try {
        const bool is_complete = complete(candidate);
        identity_->setText(QString::fromStdString(identity_text(candidate)));
        set_editor_text(editors_[0], candidate.strategy);
        set_editor_text(editors_[1], candidate.mistake);
        set_editor_text(editors_[2], candidate.remarks);
        for (std::size_t i = 0; i < SHOT_BUTTONS.size(); ++i) {
            shot_buttons_[i]->setText(qs(SHOT_BUTTONS[i].label) + " " +
                                      qs(captured(candidate, SHOT_BUTTONS[i].key) ? CHECK : CIRCLE));
        }
        set_controls_enabled(true, is_complete);
    } catch (...) {
        applying_ = false;
        throw;
    }
    applying_ = false;
}

void FloatingJournalPanel::edited(int field, const QString& text) {
    guarded("Journal note edit", [&] {
        if (applying_ || !context_alive()) return;
        JournalUserFields fields;
        const std::string value = text.toStdString();
        if (field == 0) fields.strategy = value;
        if (field == 1) fields.mistake = value;
        if (field == 2) fields.remarks = value;
        context_->update_user_fields(fields);
    });
}

bool FloatingJournalPanel::confirm_replace(const std::string& key, const JournalCandidate& candidate) {
    if (services_.replace_confirmation) return services_.replace_confirmation(key, candidate);
    std::string label = key;
    for (const ShotButton& button : SHOT_BUTTONS) {
        if (button.key == key) label = std::string(button.label);
    }
    return ask_replace_screenshot(this, label);
}

void FloatingJournalPanel::mark_screenshot_captured(const std::string& screenshot_key) {
    guarded("Journal screenshot capture", [&] {
        if (!context_alive()) {
            if (QPushButton* button = screenshot_button(screenshot_key)) button->setText("Captured");
            return;
        }
        const JournalCandidate candidate = context_->candidate();
        if (screenshot_key == "result" && !complete(candidate)) return;
        if (captured(candidate, screenshot_key) && !confirm_replace(screenshot_key, candidate)) return;
        std::optional<std::string> reference;
        std::optional<ScreenshotMetadata> metadata;
        if (services_.capture_service) {
            JournalCaptureResult result = services_.capture_service(screenshot_key, file_of(candidate, screenshot_key));
            if (auto* text = std::get_if<std::string>(&result)) {
                if (!text->empty()) reference = std::move(*text);
            } else {
                metadata = std::get<ScreenshotMetadata>(std::move(result));
                if (!metadata->image.empty()) reference = metadata->image;
            }
        }
        // The service may have run a modal question; the context must still be there.
        if (!context_alive()) return;
        context_->mark_screenshot_captured(screenshot_key, reference, metadata);
    });
}

void FloatingJournalPanel::save_current_candidate() {
    guarded("Journal save", [&] {
        if (!context_alive()) return;
        const JournalCandidate candidate = context_->candidate();
        if (!complete(candidate)) return;
        // Without a save service nothing would be stored, so nothing is marked saved.
        if (!services_.save_service) return;
        services_.save_service(candidate);
        if (queue_ != nullptr && !candidate.trade_id.empty()) {
            queue_->mark_saved(candidate.trade_id);
        } else if (context_alive()) {
            context_->clear_after_successful_save();
        }
    });
}

void FloatingJournalPanel::show_over_chart() {
    if (!positioned_ && chart_ != nullptr) {
        move(std::max(8, (chart_->width() - width()) / 2), FIRST_SHOW_Y);
        positioned_ = true;
    }
    keep_inside_chart();
    show();
    raise();
}

void FloatingJournalPanel::keep_inside_chart() {
    if (chart_ == nullptr) return;
    const int max_x = std::max(0, chart_->width() - width());
    const int max_y = std::max(0, chart_->height() - height());
    move(std::clamp(x(), 0, max_x), std::clamp(y(), 0, max_y));
}

void FloatingJournalPanel::restore_saved_panel_state(const core::Json& state) {
    int new_x = x();
    int new_y = y();
    if (state.is_object()) {
        if (const auto it = state.find("x"); it != state.end()) new_x = saved_coordinate(*it);
        if (const auto it = state.find("y"); it != state.end()) new_y = saved_coordinate(*it);
    }
    move(new_x, new_y);
    positioned_ = true;
    keep_inside_chart();
    const auto visible = state.is_object() ? state.find("visible") : state.end();
    if (state.is_object() && visible != state.end() && visible->is_boolean() && visible->get<bool>()) {
        show();
        raise();
    } else {
        hide();
    }
}

core::Json FloatingJournalPanel::saved_panel_state() const {
    core::Json state = core::Json::object();
    state["visible"] = isVisible();
    state["x"] = x();
    state["y"] = y();
    return state;
}

void FloatingJournalPanel::detach_listeners() {
    if (context_alive() && candidate_listener_) context_->remove_listener(candidate_listener_);
    if (queue_ != nullptr && queue_listener_) queue_->remove_listener(queue_listener_);
    context_ = nullptr;
    context_trade_id_.clear();
    queue_ = nullptr;
    candidate_listener_.reset();
    queue_listener_.reset();
}

void FloatingJournalPanel::dispose() {
    detach_listeners();
    if (chart_ != nullptr) chart_->removeEventFilter(this);
    hide();
    deleteLater();
}

bool FloatingJournalPanel::eventFilter(QObject* watched, QEvent* event) {
    try {
        if (watched == chart_.data() && event->type() == QEvent::Resize && positioned_) {
            keep_inside_chart();
        } else if (watched == title_bar_) {
            auto* mouse = dynamic_cast<QMouseEvent*>(event);
            if (mouse != nullptr && event->type() == QEvent::MouseButtonPress &&
                mouse->button() == Qt::LeftButton) {
                drag_offset_ = mouse->globalPosition().toPoint() - pos();
                return true;
            }
            if (mouse != nullptr && event->type() == QEvent::MouseMove && drag_offset_ &&
                (mouse->buttons() & Qt::LeftButton)) {
                move(mouse->globalPosition().toPoint() - *drag_offset_);
                keep_inside_chart();
                return true;
            }
            if (mouse != nullptr && event->type() == QEvent::MouseButtonRelease && drag_offset_ &&
                mouse->button() == Qt::LeftButton) {
                drag_offset_.reset();
                return true;
            }
        }
    } catch (const std::exception& error) {
        log().error("Journal panel event failed: {}", error.what());
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tav::journal::ui
