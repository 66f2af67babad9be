// journal/ui/TradeReviewWorkspace.cpp
#include "journal/ui/TradeReviewWorkspace.hpp"

#include <array>
#include <exception>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "journal/journal_context.hpp"
#include "ui/accessibility/DialogFocusManager.hpp"
#include "ui/accessibility/ShortcutRegistry.hpp"
#include "ui/accessibility/accessibility_audit.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"
#include "ui/qt_text.hpp"

namespace tav::journal::ui {

namespace {

using tav::ui::qs;

constexpr std::array<const char*, 7> LIST_COLUMNS{"Journal Entry", "Order Number", "Date",    "Symbol",
                                                  "Buy/Sell",      "Result",       "Strategy"};

struct Fact {
    const char* key;
    const char* label;
};
constexpr std::array<Fact, 12> FACTS{{
    {"entry_number", "Journal Entry #"},
    {"trade_id", "Order Number"},
    {"entry_date", "Date"},
    {"entry_time", "Time"},
    {"symbol", "Symbol"},
    {"direction", "Direction"},
    {"entry_price", "Entry"},
    {"stop_loss", "Stoploss"},
    {"take_profit", "Take Profit"},
    {"result_money", "Result"},
    {"result_r", "Result R"},
    {"partial_realized", "Partial Realized"},
}};

constexpr std::array<std::pair<const char*, const char*>, 3> NOTES{{
    {"strategy", "Strategy"},
    {"mistake", "Mistake"},
    {"remarks", "Remarks"},
}};

constexpr const char* STYLE = R"(
QMainWindow, QWidget { background: #0f141d; color: #edf3fb; }
QWidget#ReviewPanel, QWidget#TradeListPanel { background: #121925; border: 1px solid #2c3748; border-radius: 4px; }
QLabel#SectionTitle { color: #f5f8fd; font-size: 15px; font-weight: 600; }
QLabel#FieldLabel { color: #9fb0c5; font-weight: 600; }
QLabel#FieldValue { color: #f2f6fb; background: #0d1420; border: 1px solid #253143; padding: 5px 7px; }
QLineEdit, QComboBox { color: #f2f6fb; background: #0d1420; border: 1px solid #344257; padding: 5px 7px; }
QLineEdit:focus, QComboBox:focus, QTableView:focus, QPlainTextEdit:focus, QPushButton:focus {
    border: 2px solid palette(highlight); }
QTableView { background: #0b111b; color: #edf3fb; border: none; gridline-color: #253143;
    selection-background-color: #1f5f9f; selection-color: white; }
QHeaderView::section { color: #dce7f4; background: #1b2533; border: none; padding: 6px; font-weight: 600; }
QPlainTextEdit { color: #f2f6fb; background: #0d1420; border: 1px solid #253143; padding: 7px; }
QPushButton { color: #eef3f9; background: #263244; border: 1px solid #46536a; padding: 5px 10px; }
QPushButton:hover { background: #324157; }
QLabel#ScreenshotPreview { background: #0a1019; color: #94a5ba; border: 1px solid #2c3748; }
)";

QLabel* section_title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("SectionTitle");
    return label;
}

QImage read_image(const std::filesystem::path& file) {
    QImageReader reader(qs(file.string()));
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

// ---- the list's rows ----

// Rows are positions into the workspace's entries, so a refill swaps one
// vector and resets; no item objects are made per cell.
class TradeReviewWorkspace::ListModel final : public QAbstractTableModel {
public:
    ListModel(const TradeReviewWorkspace& owner, QObject* parent) : QAbstractTableModel(parent), owner_(owner) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(owner_.filtered_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(LIST_COLUMNS.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({}) || index.column() >= columnCount({})) return {};
        const std::size_t position = owner_.filtered_[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
                return owner_.cells_[position][static_cast<std::size_t>(index.column())];
            case TradeReviewWorkspace::ENTRY_ROLE:
                return QVariant::fromValue<qlonglong>(owner_.entries_[position].entry_number);
            case TradeReviewWorkspace::TRADE_ROLE:
                return qs(owner_.entries_[position].trade_id);
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section >= 0 && section < columnCount({})) {
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString(LIST_COLUMNS[static_cast<std::size_t>(section)]);
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    void begin() { beginResetModel(); }
    void end() { endResetModel(); }

private:
    const TradeReviewWorkspace& owner_;
};

// ---- ScreenshotPreviewDialog ----

ScreenshotPreviewDialog::ScreenshotPreviewDialog(const QString& title, const std::filesystem::path& image_file,
                                                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setAccessibleName(title + " preview");
    resize(980, 640);
    auto* layout = new QVBoxLayout(this);
    image_ = new QLabel(this);
    image_->setAlignment(Qt::AlignCenter);
    image_->setFocusPolicy(Qt::StrongFocus);
    image_->setAccessibleName(title + " image");
    image_->setAccessibleDescription("Press Escape to close this preview.");
    layout->addWidget(image_);
    const QImage image = read_image(image_file);
    if (image.isNull()) {
        image_->setText(qs(REVIEW_NO_SCREENSHOT));
    } else {
        image_->setPixmap(
            QPixmap::fromImage(image.scaled(940, 590, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    focus_ = new tav::ui::DialogFocusManager(*this, image_);
}

// The focus manager watches this dialog: it goes while the dialog is still whole.
ScreenshotPreviewDialog::~ScreenshotPreviewDialog() { delete focus_; }

// ---- ScreenshotPreview ----

ScreenshotPreview::ScreenshotPreview(const QString& title, std::filesystem::path journal_folder, QWidget* parent)
    : QLabel(parent), title_(title), journal_folder_(std::move(journal_folder)) {
    setObjectName("ScreenshotPreview");
    setMinimumSize(220, 135);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription("Press Enter or Space to open the screenshot preview when an image is available.");
    opener_ = [](const QString& t, const std::filesystem::path& file, QWidget* owner) {
        ScreenshotPreviewDialog dialog(t, file, owner);
        dialog.exec();
    };
    reload_image();
}

void ScreenshotPreview::set_journal_folder(std::filesystem::path folder) {
    journal_folder_ = std::move(folder);
    set_relative_path(relative_);
}

void ScreenshotPreview::set_relative_path(const std::string& path) {
    relative_ = path;
    resolved_ = resolve_journal_screenshot(journal_folder_, relative_);
    reload_image();
}

bool ScreenshotPreview::shows_image() const { return !pixmap().isNull(); }

void ScreenshotPreview::reload_image() {
    QImage image;
    if (resolved_) {
        std::error_code error;
        const auto stamp = std::filesystem::last_write_time(*resolved_, error);
        const std::uintmax_t bytes = error ? 0 : std::filesystem::file_size(*resolved_, error);
        if (error) {
            cached_key_.reset();
            cached_ = QImage();
        } else {
            auto key = std::make_tuple(*resolved_, stamp, bytes);
            if (cached_key_ != key) {
                cached_ = read_image(*resolved_);
                cached_key_ = std::move(key);
            }
            image = cached_;
        }
    } else {
        cached_key_.reset();
        cached_ = QImage();
    }
    if (image.isNull()) {
        setPixmap(QPixmap());
        setText(qs(REVIEW_NO_SCREENSHOT));
        return;
    }
    setText(QString());
    setPixmap(QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ScreenshotPreview::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    try {
        if (resolved_) reload_image();
    } catch (const std::exception& error) {
        spdlog::error("Screenshot preview could not be redrawn: {}", error.what());
    }
}

bool ScreenshotPreview::open_preview() {
    std::error_code error;
    if (!resolved_ || !std::filesystem::is_regular_file(*resolved_, error) || !opener_) return false;
    try {
        opener_(title_, *resolved_, this);
    } catch (const std::exception& failure) {
        spdlog::error("Screenshot preview could not be opened: {}", failure.what());
    }
    return true;
}

void ScreenshotPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && open_preview()) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ScreenshotPreview::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && open_preview()) {
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

// ---- TradeReviewWorkspace ----

TradeReviewWorkspace::TradeReviewWorkspace(JournalManager& manager, QWidget* parent, TimezoneProvider replay_timezone)
    : QMainWindow(parent),
      manager_(&manager),
      timezone_provider_(std::move(replay_timezone)),
      index_([this](const std::size_t& i) { return qs(review_search_text(entries_[i])); }) {
    build();
    register_shortcuts();
    tav::ui::apply_accessibility_defaults(*this);
    reload_entries();
}

TradeReviewWorkspace::~TradeReviewWorkspace() = default;

std::string TradeReviewWorkspace::replay_timezone() const {
    if (!timezone_provider_) return "UTC";
    try {
        const std::string zone = timezone_provider_();
        return zone.empty() ? std::string("UTC") : zone;
    } catch (const std::exception& error) {
        spdlog::warn("Replay time zone unavailable for the trade review: {}", error.what());
        return "UTC";
    }
}

void TradeReviewWorkspace::build() {
    setWindowTitle("Trade Review Workspace");
    setAccessibleName("Trade Review Workspace");
    resize(1280, 760);
    setStyleSheet(STYLE);

    auto* toolbar = new QToolBar("Trade Review Navigation", this);
    toolbar->setMovable(false);
    toolbar->setAccessibleName("Trade review navigation toolbar");
    previous_ = new QPushButton("Previous Trade", toolbar);
    next_ = new QPushButton("Next Trade", toolbar);
    toolbar->addWidget(previous_);
    toolbar->addWidget(next_);
    addToolBar(toolbar);
    connect(previous_, &QPushButton::clicked, this, [this] { select_previous_trade(); });
    connect(next_, &QPushButton::clicked, this, [this] { select_next_trade(); });

    auto* splitter = new QSplitter(Qt::Horizontal, this);

    auto* list_panel = new QWidget(splitter);
    list_panel->setObjectName("TradeListPanel");
    auto* list_layout = new QVBoxLayout(list_panel);
    list_layout->setContentsMargins(10, 10, 10, 10);
    list_layout->addWidget(section_title("Trade List", list_panel));
    search_ = new QLineEdit(list_panel);
    search_->setPlaceholderText("Search symbol, strategy, mistake, remarks");
    search_->setAccessibleName("Search trade review");
    list_layout->addWidget(search_);
    auto* filter_row = new QHBoxLayout;
    direction_ = new QComboBox(list_panel);
    for (const std::string_view option : REVIEW_DIRECTION_OPTIONS) direction_->addItem(qs(option));
    direction_->setAccessibleName("Trade direction filter");
    result_ = new QComboBox(list_panel);
    for (const std::string_view option : REVIEW_RESULT_OPTIONS) result_->addItem(qs(option));
    result_->setAccessibleName("Trade result filter");
    strategy_ = new QComboBox(list_panel);
    strategy_->setAccessibleName("Trade strategy filter");
    filter_row->addWidget(direction_);
    filter_row->addWidget(result_);
    filter_row->addWidget(strategy_);
    list_layout->addLayout(filter_row);
    list_ = new QTableView(list_panel);
    model_ = new ListModel(*this, list_);
    list_->setModel(model_);
    list_->horizontalHeader()->setResizeContentsPrecision(200);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setAccessibleName("Trade review entries table");
    list_->setAccessibleDescription("Use arrow keys to select an entry. The review details update with selection.");
    list_layout->addWidget(list_, 1);

    auto* review_panel = new QWidget(splitter);
    review_panel->setObjectName("ReviewPanel");
    auto* review_layout = new QVBoxLayout(review_panel);
    review_layout->setContentsMargins(10, 10, 10, 10);
    review_layout->setSpacing(6);
    review_layout->addWidget(section_title("Trade Review", review_panel));
    auto* scroll = new QScrollArea(review_panel);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setSpacing(10);

    auto* facts = new QGridLayout;
    for (std::size_t i = 0; i < FACTS.size(); ++i) {
        const int row = static_cast<int>(i / 2);
        const int column = static_cast<int>(i % 2) * 2;
        auto* label = new QLabel(FACTS[i].label, content);
        label->setObjectName("FieldLabel");
        auto* value = new QLabel(qs(REVIEW_EMPTY_VALUE), content);
        value->setObjectName("FieldValue");
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setBuddy(value);
        facts->addWidget(label, row, column);
        facts->addWidget(value, row, column + 1);
        values_[FACTS[i].key] = value;
    }
    content_layout->addLayout(facts);

    auto* notes = new QHBoxLayout;
    for (const auto& [key, title] : NOTES) {
        auto* column = new QVBoxLayout;
        column->addWidget(section_title(title, content));
        auto* edit = new QPlainTextEdit(content);
        edit->setReadOnly(true);
        edit->setMinimumHeight(92);
        edit->setAccessibleName(QString("Trade ") + key);
        edit->setAccessibleDescription("Read-only trade review notes");
        column->addWidget(edit);
        notes->addLayout(column);
        notes_[key] = edit;
    }
    content_layout->addLayout(notes);

    auto* shots = new QGridLayout;
    for (std::size_t i = 0; i < REVIEW_SCREENSHOTS.size(); ++i) {
        const ReviewScreenshotSlot& slot = REVIEW_SCREENSHOTS[i];
        auto* cell = new QVBoxLayout;
        cell->addWidget(section_title(qs(slot.title), content));
        auto* preview = new ScreenshotPreview(qs(slot.title), {}, content);
        cell->addWidget(preview, 1);
        shots->addLayout(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
        previews_[std::string(slot.key)] = preview;
    }
    content_layout->addLayout(shots);
    content_layout->addStretch(1);
    scroll->setWidget(content);
    review_layout->addWidget(scroll, 1);

    splitter->addWidget(list_panel);
    splitter->addWidget(review_panel);
    splitter->setSizes({390, 890});
    setCentralWidget(splitter);

    const auto guarded = [this](const char* what, const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& error) {
            spdlog::error("Trade review {} failed: {}", what, error.what());
        }
    };
    connect(search_, &QLineEdit::textChanged, this, [this, guarded] { guarded("filter", [this] { apply_filters(); }); });
    for (QComboBox* box : {direction_, result_, strategy_}) {
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, guarded] { guarded("filter", [this] { apply_filters(); }); });
    }
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, guarded] { guarded("selection", [this] { on_row_changed(); }); });

    tav::ui::set_logical_tab_order(
        *this, {previous_, next_, search_, direction_, result_, strategy_, list_, notes_["strategy"],
                notes_["mistake"], notes_["remarks"], previews_["htf_screenshot"], previews_["mtf_screenshot"],
                previews_["entry_tf_screenshot"], previews_["result_screenshot"]});
}

void TradeReviewWorkspace::register_shortcuts() {
    shortcuts_ = new tav::ui::ShortcutRegistry(*this);
    shortcuts_->register_shortcut(
        "find", "Ctrl+F",
        [this] {
            search_->setFocus(Qt::ShortcutFocusReason);
            search_->selectAll();
        },
        "Focus trade search", Qt::WindowShortcut, search_);
    shortcuts_->register_shortcut("previous", "Alt+Left", [this] { select_previous_trade(); },
                                  "Select previous trade", Qt::WindowShortcut, previous_);
    shortcuts_->register_shortcut("next", "Alt+Right", [this] { select_next_trade(); }, "Select next trade",
                                  Qt::WindowShortcut, next_);
}

void TradeReviewWorkspace::reload_entries() {
    std::vector<OVJJournalEntry> loaded = manager_->ovj_entries();
    const std::string zone = replay_timezone();
    std::vector<std::array<QString, 7>> cells;
    cells.reserve(loaded.size());
    for (const OVJJournalEntry& entry : loaded) {
        cells.push_back({QString::number(entry.entry_number), qs(review_order_text(entry)),
                         qs(review_display_time(entry, zone).date), qs(entry.symbol), qs(entry.direction),
                         qs(review_result_text(entry)), qs(entry.strategy)});
    }
    entries_ = std::move(loaded);
    cells_ = std::move(cells);
    std::vector<std::size_t> positions(entries_.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    index_.rebuild(positions);

    {
        const QString remembered = strategy_->count() == 0 ? qs(REVIEW_ALL_STRATEGIES) : strategy_->currentText();
        const QSignalBlocker blocker(strategy_);
        strategy_->clear();
        for (const std::string& option : review_strategy_options(entries_)) strategy_->addItem(qs(option));
        const int found = strategy_->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        strategy_->setCurrentIndex(found >= 0 ? found : 0);
    }
    const std::filesystem::path folder = manager_->path().parent_path();
    for (auto& [key, preview] : previews_) preview->set_journal_folder(folder);
    apply_filters();
}

void TradeReviewWorkspace::apply_filters() {
    ReviewFilters filters;
    filters.direction = direction_->currentText().toStdString();
    filters.result = result_->currentText().toStdString();
    filters.strategy = strategy_->currentText().toStdString();
    filtered_.clear();
    for (const std::size_t i : index_.filter(search_->text().trimmed())) {
        if (passes_review_filters(entries_[i], filters)) filtered_.push_back(i);
    }
    fill_list();
}

void TradeReviewWorkspace::fill_list() {
    tav::ui::batched_widget_updates({list_}, {.block_signals = true, .suspend_sorting = false}, [this] {
        const QSignalBlocker blocker(list_->selectionModel());
        model_->begin();
        model_->end();
        list_->resizeColumnsToContents();
        if (!filtered_.empty()) list_->selectRow(0);
    });
    if (filtered_.empty()) {
        clear_review();
    } else {
        display_entry(entries_[filtered_.front()]);
    }
}

int TradeReviewWorkspace::selected_row() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TradeReviewWorkspace::on_row_changed() {
    const int row = selected_row();
    if (row < 0 || static_cast<std::size_t>(row) >= filtered_.size()) return;
    display_entry(entries_[filtered_[static_cast<std::size_t>(row)]]);
}

void TradeReviewWorkspace::display_entry(const OVJJournalEntry& entry) {
    const ReviewDisplayTime shown = review_display_time(entry, replay_timezone());
    const auto set = [this](const char* key, const std::string& text) { values_.at(key)->setText(qs(text)); };
    set("entry_number", std::to_string(entry.entry_number));
    set("trade_id", review_order_text(entry));
    set("entry_date", shown.date);
    set("entry_time", shown.time);
    set("symbol", entry.symbol.empty() ? std::string(REVIEW_EMPTY_VALUE) : entry.symbol);
    set("direction", entry.direction.empty() ? std::string(REVIEW_EMPTY_VALUE) : entry.direction);
    set("entry_price", review_price_text(entry.entry_price));
    set("stop_loss", review_price_text(entry.stop_loss));
    set("take_profit", review_price_text(entry.take_profit));
    set("result_money", review_money_text(entry.result_money));
    set("result_r", review_result_is_partial(entry) ? std::string(REVIEW_EMPTY_VALUE) : review_r_text(entry.result_r));
    set("partial_realized", review_money_text(entry.partial_realized));
    notes_.at("strategy")->setPlainText(qs(entry.strategy));
    notes_.at("mistake")->setPlainText(qs(entry.mistake));
    notes_.at("remarks")->setPlainText(qs(entry.remarks));
    for (const ReviewScreenshotSlot& slot : REVIEW_SCREENSHOTS) {
        previews_.at(std::string(slot.key))->set_relative_path(entry.*slot.field);
    }
}

void TradeReviewWorkspace::clear_review() {
    for (auto& [key, value] : values_) value->setText(qs(REVIEW_EMPTY_VALUE));
    for (auto& [key, note] : notes_) note->clear();
    for (auto& [key, preview] : previews_) preview->set_relative_path({});
}

void TradeReviewWorkspace::select_previous_trade() {
    const int row = list_->currentIndex().row();
    if (row > 0) list_->selectRow(row - 1);
}

void TradeReviewWorkspace::select_next_trade() {
    const int rows = model_->rowCount({});
    if (rows == 0) return;
    const int row = list_->currentIndex().row();
    if (row < 0) {
        list_->selectRow(0);
    } else if (row + 1 < rows) {
        list_->selectRow(row + 1);
    }
}

core::Json TradeReviewWorkspace::to_workspace_state() const {
    TradeReviewState state;
    state.visible = isVisible();
    state.search = search_->text().toStdString();
    state.direction = direction_->currentText().toStdString();
    state.result = result_->currentText().toStdString();
    state.strategy = strategy_->currentText().toStdString();
    if (const int row = selected_row(); row >= 0) {
        state.selected_entry = model_->index(row, 0).data(ENTRY_ROLE).toLongLong();
    }
    const QRect frame = geometry();
    state.geometry = std::array<int, 4>{frame.x(), frame.y(), frame.width(), frame.height()};
    return state.to_json();
}

void TradeReviewWorkspace::restore_workspace_state(const core::Json& value) {
    const std::optional<RestoredReviewState> state = parse_review_state(value);
    if (!state) return;
    search_->setText(qs(state->search));
    const auto choose = [](QComboBox* box, const std::optional<std::string>& text) {
        if (!text) return;
        const int found = box->findText(qs(*text), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0) box->setCurrentIndex(found);
    };
    choose(direction_, state->direction);
    choose(result_, state->result);
    choose(strategy_, state->strategy);
    apply_filters();
    if (state->selected_entry) {
        for (int row = 0; row < model_->rowCount({}); ++row) {
            if (model_->index(row, 0).data(ENTRY_ROLE).toLongLong() == *state->selected_entry) {
                list_->selectRow(row);
                break;
            }
        }
    }
    if (state->geometry) {
        const auto& g = *state->geometry;
        setGeometry(g[0], g[1], g[2], g[3]);
    }
}

QString TradeReviewWorkspace::value_text(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second->text();
}

QString TradeReviewWorkspace::note_text(const std::string& key) const {
    const auto it = notes_.find(key);
    return it == notes_.end() ? QString() : it->second->toPlainText();
}

ScreenshotPreview* TradeReviewWorkspace::preview(const std::string& key) const {
    const auto it = previews_.find(key);
    return it == previews_.end() ? nullptr : it->second;
}

}  // namespace tav::journal::ui
