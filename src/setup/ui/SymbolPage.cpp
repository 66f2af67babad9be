// setup/ui/SymbolPage.cpp
#include "setup/ui/SymbolPage.hpp"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "setup/ui/SymbolBrowserRow.hpp"
#include "setup/ui/browser_step_frame.hpp"
#include "storage/market_data_library.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {
namespace {

using tav::ui::qs;

bool is_shown_value(const std::string& text) {
    return !text.empty() && text != "Unknown" && text != "Unavailable" && text != "Not available" &&
           text != "None Available";
}

bool is_plain_key(const QKeyEvent& event, int key) {
    return event.key() == key && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

SymbolPage::SymbolPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
                       SymbolBrowserPreferences preferences, QWidget* parent)
    : SymbolStepPage(parent), context_(context), library_(std::move(library)), preferences_(std::move(preferences)) {
    QVBoxLayout* page = build_step_page(*this, 2, QStringLiteral("Choose Symbol"),
                                        QStringLiteral("Select a symbol from the chosen market."));
    setAccessibleName(QStringLiteral("Replay setup symbol step"));
    subtitle_ = findChild<QLabel*>(QStringLiteral("WizardSubtitle"));
    build_toolbar(*page);
    build_browser(*page);
    setTabOrder(search_, sort_);
    setTabOrder(sort_, filters_);
    setTabOrder(filters_, favorites_);
    setTabOrder(favorites_, list_);

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { focus_search(true); });
    update_details(nullptr);
}

void SymbolPage::build_toolbar(QVBoxLayout& page) {
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search symbol, provider, exchange..."));
    search_->setAccessibleName(QStringLiteral("Search symbols"));
    search_->setToolTip(QStringLiteral("Filter the symbol list by symbol, provider, exchange or source."));
    search_->setFocusPolicy(Qt::StrongFocus);
    search_->setClearButtonEnabled(true);
    toolbar->addWidget(search_, 1);
    sort_ = new QComboBox;
    sort_->setObjectName(QStringLiteral("WizardSortCombo"));
    sort_->setAccessibleName(QStringLiteral("Sort symbols"));
    for (const char* order : {setup::SYMBOL_SORT_ALPHABETICAL, setup::SYMBOL_SORT_FAVORITES_FIRST,
                              setup::SYMBOL_SORT_MOST_DATASETS, setup::SYMBOL_SORT_BEST_COVERAGE}) {
        sort_->addItem(QString::fromLatin1(order));
    }
    toolbar->addWidget(sort_);
    filters_ = make_secondary_button(QStringLiteral("Filters"));
    filters_->setEnabled(false);
    toolbar->addWidget(filters_);
    favorites_ = make_secondary_button(QStringLiteral("Favorites"));
    favorites_->setCheckable(true);
    favorites_->setToolTip(
        QStringLiteral("Show only favorite symbols. Favorites are saved for future wizard sessions."));
    toolbar->addWidget(favorites_);
    page.addLayout(toolbar);

    connect(search_, &QLineEdit::textChanged, this,
            ui::guarded("Replay setup symbol step: search", [this] { apply_filters(); }));
    connect(favorites_, &QPushButton::toggled, this,
            ui::guarded("Replay setup symbol step: favorites filter", [this] { apply_filters(); }));
    connect(sort_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        ui::run_guarded("Replay setup symbol step: sort", [this, &text] {
            sort_order_ = text.isEmpty() ? QString::fromLatin1(setup::SYMBOL_SORT_ALPHABETICAL) : text;
            apply_filters();
        });
    });
}

void SymbolPage::build_browser(QVBoxLayout& page) {
    const BrowserFrame frame =
        make_browser_frame(QStringLiteral("No symbols are currently available for this market."));
    browser_ = frame.browser;
    list_ = frame.list;
    list_->setUniformItemSizes(false);
    empty_label_ = frame.empty_label;
    QVBoxLayout* panel_layout = frame.panel_layout;
    empty_buttons_ = new QWidget;
    auto* buttons = new QHBoxLayout(empty_buttons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    QPushButton* open = make_secondary_button(QStringLiteral("Open Historical Data Manager"));
    buttons->addWidget(open);
    QPushButton* import = make_secondary_button(QStringLiteral("Import Market Data"));
    import->setEnabled(false);
    import->setToolTip(QStringLiteral("Future-ready import action. Use Historical Data Manager in this phase."));
    buttons->addWidget(import);
    buttons->addStretch(1);
    panel_layout->addWidget(empty_buttons_);
    panel_layout->addStretch(0);
    list_->hide();
    connect(open, &QPushButton::clicked, this, [this] { emit open_data_manager_requested(); });
    browser_->addWidget(frame.panel, 5);

    const DetailsPanel details = make_details_panel(QStringLiteral("Symbol Details"), {220, 340, 14, 14, 7});
    details_ = details.frame;
    QVBoxLayout* details_layout = details.layout;
    QLabel* title = details.title;
    // The panel never narrows below its title in the style sheet's font (with its margins and border).
    title->ensurePolished();
    details_->setMinimumWidth(std::max(details_->minimumWidth(), title->sizeHint().width() + 32));
    using R = setup::SymbolBrowserRecord;
    const std::vector<std::pair<QString, std::vector<std::pair<QString, std::string R::*>>>> groups{
        {QStringLiteral("General"),
         {{QStringLiteral("Full Name"), &R::display_name},
          {QStringLiteral("Ticker"), &R::symbol},
          {QStringLiteral("Market"), &R::market},
          {QStringLiteral("Exchange"), &R::exchange}}},
        {QStringLiteral("Replay"),
         {{QStringLiteral("Provider"), &R::providers},
          {QStringLiteral("Source"), &R::source},
          {QStringLiteral("Datasets"), &R::dataset_summary},
          {QStringLiteral("Coverage"), &R::coverage_summary},
          {QStringLiteral("Verification"), &R::verification_summary}}},
        {QStringLiteral("Future Notes"),
         {{QStringLiteral("Trading Currency"), &R::currency},
          {QStringLiteral("Tick Size"), &R::tick_size},
          {QStringLiteral("Trading Session"), &R::session},
          {QStringLiteral("Notes"), &R::notes}}},
    };
    for (std::size_t group = 0; group < groups.size(); ++group) {
        auto* group_title = new QLabel(groups[group].first);
        group_title->setObjectName(QStringLiteral("SymbolBrowserSectionTitle"));
        details_layout->addWidget(group_title);
        group_titles_.push_back(group_title);
        for (const auto& [label_text, field] : groups[group].second) {
            DetailRow row;
            row.label_text = label_text;
            row.field = field;
            row.group = static_cast<int>(group);
            row.label = make_section_label(label_text);
            row.value = make_detail_value(QString::fromLatin1(setup::NOT_AVAILABLE));
            details_layout->addWidget(row.label);
            details_layout->addWidget(row.value);
            detail_rows_.push_back(row);
        }
    }
    details_layout->addStretch(1);
    browser_->addWidget(details_, 1);
    page.addWidget(frame.host, 1);

    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { list_item_chosen(item); });
    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { list_item_chosen(current); });
    const auto proceed = [this](QListWidgetItem* item) {
        list_item_chosen(item);
        if (!context_.selected_symbol.empty()) {
            emit proceed_requested();
        }
    };
    connect(list_, &QListWidget::itemDoubleClicked, this, proceed);
    connect(list_, &QListWidget::itemActivated, this, proceed);
}

void SymbolPage::list_item_chosen(QListWidgetItem* item) {
    const QString symbol = list_item_key(item);
    if (syncing_list_ || symbol.isEmpty()) {
        return;
    }
    ui::run_guarded("Replay setup symbol step: list selection", [this, &symbol] { select_symbol(symbol, true, true); });
}

void SymbolPage::refresh_symbols() {
    empty_label_->setText(QStringLiteral("Loading symbols..."));
    const std::set<std::string> favorites = preferences_.favorite_keys();
    records_ = setup::build_symbol_records(
        storage::replay_datasets_for_market(library_.list(), context_.selected_market), favorites);
    subtitle_->setText(QStringLiteral("Select a symbol from %1.")
                           .arg(context_.selected_market.empty() ? QStringLiteral("the selected market")
                                                                 : qs(context_.selected_market)));
    apply_filters();
    // A refresh of every page also reaches this one while another step is
    // shown: only the visible page takes the focus.
    QPointer<SymbolPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) {
            self->focus_search(false);
        }
    });
}

void SymbolPage::apply_filters() {
    const bool search_had_focus = search_->hasFocus();
    const bool favorites_only = favorites_->isChecked();
    clear_list_rows(*list_);
    rows_.clear();
    const std::vector<std::size_t> kept = setup::filter_symbol_records(
        records_, search_->text().toStdString(), favorites_only, sort_order_.toStdString());
    syncing_list_ = true;
    for (const std::size_t index : kept) {
        auto* row = new SymbolBrowserRow(records_[index]);
        add_list_row(*list_, row, row->symbol());
        connect(row, &SymbolBrowserRow::selected, this, [this](const QString& symbol) {
            ui::run_guarded("Replay setup symbol step: row", [this, &symbol] { select_symbol(symbol, true, true); });
        });
        connect(row, &SymbolBrowserRow::favorite_toggled, this, [this](const QString& symbol) {
            ui::run_guarded("Replay setup symbol step: favorite", [this, &symbol] { toggle_favorite(symbol); });
        });
        rows_.insert(row->symbol(), row);
    }
    syncing_list_ = false;

    const bool any = !kept.empty();
    list_->setVisible(any);
    empty_label_->setVisible(!any);
    empty_buttons_->setVisible(!any);
    if (any) {
        list_->scrollToTop();
    } else if (favorites_only) {
        empty_label_->setText(QStringLiteral("No favorite symbols are available for this market yet. Clear Favorites "
                                             "or mark a downloaded symbol as a favorite."));
    } else if (!context_.selected_market.empty()) {
        empty_label_->setText(QStringLiteral("No downloaded %1 symbols are available yet. Open Historical Data "
                                             "Manager to download or verify data.")
                                  .arg(qs(context_.selected_market)));
    } else {
        empty_label_->setText(QStringLiteral("Choose a market first to browse downloaded symbols."));
    }

    const QString current = qs(context_.selected_symbol);
    if (!current.isEmpty() && rows_.contains(current)) {
        select_symbol(current, false, !search_had_focus);
    } else if (any) {
        select_symbol(qs(records_[kept.front()].symbol), false, !search_had_focus);
    } else {
        context_.selected_symbol.clear();
        update_details(nullptr);
        emit symbol_selected(QString());
    }
    if (search_had_focus) {
        focus_search_later();
    }
}

void SymbolPage::focus_search_later() {
    QPointer<SymbolPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->focus_search(false);
        }
    });
}

const setup::SymbolBrowserRecord* SymbolPage::find_record(const QString& symbol) const {
    const std::string key = symbol.toStdString();
    for (const setup::SymbolBrowserRecord& record : records_) {
        if (record.symbol == key) {
            return &record;
        }
    }
    return nullptr;
}

void SymbolPage::select_symbol(const QString& symbol, bool emit_signal, bool sync_list_focus) {
    const setup::SymbolBrowserRecord* record = find_record(symbol);
    if (record == nullptr) {
        return;
    }
    context_.selected_symbol = record->symbol;
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        it.value()->set_selected(it.key() == symbol);
    }
    if (sync_list_focus) {
        syncing_list_ = true;
        make_key_current(*list_, symbol);
        syncing_list_ = false;
    }
    update_details(record);
    if (emit_signal) {
        emit symbol_selected(symbol);
    }
}

void SymbolPage::toggle_favorite(const QString& symbol) {
    const std::string key = symbol.toStdString();
    auto found = std::find_if(records_.begin(), records_.end(),
                              [&key](const setup::SymbolBrowserRecord& record) { return record.symbol == key; });
    if (found == records_.end()) {
        return;
    }
    found->favorite = preferences_.toggle_favorite(found->market, found->symbol);
    if (SymbolBrowserRow* shown = rows_.value(symbol, nullptr)) {
        shown->set_favorite(found->favorite);
    }
    if (favorites_->isChecked() || sort_order_ == QLatin1String(setup::SYMBOL_SORT_FAVORITES_FIRST)) {
        apply_filters();
    }
}

void SymbolPage::focus_search(bool select_all) {
    search_->setFocus(Qt::ShortcutFocusReason);
    if (select_all) {
        search_->selectAll();
    } else {
        search_->deselect();
    }
}

void SymbolPage::clear_search() {
    if (!search_->text().isEmpty()) {
        search_->clear();
        focus_search(false);
    } else if (search_->hasFocus()) {
        list_->setFocus(Qt::OtherFocusReason);
    } else {
        focus_search(false);
    }
}

void SymbolPage::update_details(const setup::SymbolBrowserRecord* record) {
    std::vector<bool> group_shown(group_titles_.size(), false);
    for (DetailRow& row : detail_rows_) {
        const std::string* text = record != nullptr ? &(record->*row.field) : nullptr;
        const bool shown = text != nullptr && is_shown_value(*text);
        row.value->setText(shown ? qs(*text) : QString::fromLatin1(setup::NOT_AVAILABLE));
        row.label->setVisible(shown);
        row.value->setVisible(shown);
        if (shown) {
            group_shown[static_cast<std::size_t>(row.group)] = true;
        }
    }
    for (std::size_t group = 0; group < group_titles_.size(); ++group) {
        group_titles_[group]->setVisible(group_shown[group]);
    }
}

QString SymbolPage::detail_text(const QString& label) const {
    for (const DetailRow& row : detail_rows_) {
        if (row.label_text == label) {
            return row.value->isVisibleTo(this) ? row.value->text() : QString();
        }
    }
    return {};
}

void SymbolPage::set_compact_layout(bool compact) {
    if (compact == compact_) {
        return;
    }
    compact_ = compact;
    browser_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    details_->setMaximumWidth(compact ? QWIDGETSIZE_MAX : 340);
}

bool SymbolPage::event(QEvent* event) {
    // Escape inside the page belongs to the search (clear, then leave); the
    // wizard's own Escape applies everywhere else.
    if (event->type() == QEvent::ShortcutOverride && is_plain_key(*static_cast<QKeyEvent*>(event), Qt::Key_Escape)) {
        event->accept();
        return true;
    }
    return SymbolStepPage::event(event);
}

void SymbolPage::keyPressEvent(QKeyEvent* event) {
    if (is_plain_key(*event, Qt::Key_Escape)) {
        ui::run_guarded("Replay setup symbol step: Escape", [this] { clear_search(); });
        event->accept();
        return;
    }
    if ((is_plain_key(*event, Qt::Key_Return) || is_plain_key(*event, Qt::Key_Enter)) &&
        !context_.selected_symbol.empty() && !search_->hasFocus()) {
        emit proceed_requested();
        event->accept();
        return;
    }
    SymbolStepPage::keyPressEvent(event);
}

}  // namespace tav::setup_ui
