// providers/ui/ImportConfirmationDialog.cpp
#include "providers/ui/ImportConfirmationDialog.hpp"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/AsciiText.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "providers/imports/ImportNameInference.hpp"
#include "providers/imports/ImportReviewText.hpp"
#include "ui/VerticalScrollArea.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {

namespace {

using tav::ui::qs;

const char* const IMPORT_CONFIRMATION_DIALOG_STYLE = R"(
QDialog#importConfirmationDialog { background: #10151c; color: #e8edf3; }
QScrollArea#confirmationScroll, QWidget#confirmationBody { background: transparent; }
QLabel { color: #e8edf3; }
QLabel#providerIcon { background: #0d78d5; color: white; border-radius: 8px; font-weight: bold; font-size: 15px; }
QLabel#sourceTitle { color: #f4f7fa; font-weight: 600; font-size: 22px; }
QLabel#dataBadge { background: #253140; color: #b7c6d8; padding: 4px 9px; border-radius: 7px;
                   font-weight: 600; font-size: 11px; }
QFrame#detailsCard { background: #171e27; border: 1px solid #293442; border-radius: 8px; }
QLabel[caption="true"] { color: #8190a3; font-weight: 600; font-size: 10px; }
QLabel#fieldValue { color: #edf2f7; font-weight: 500; font-size: 14px; }
QFrame#validationPanel { background: #13251f; border: 1px solid #285b49; border-radius: 7px; }
QLabel#validationIcon { color: #6dd6aa; font-weight: bold; font-size: 12px; }
QLabel#validationText { color: #bcebd8; }
QDialog#importConfirmationDialog[validationState="missing"] QFrame#validationPanel {
    background: #251f15; border: 1px solid #5c4a28; }
QDialog#importConfirmationDialog[validationState="missing"] QLabel#validationIcon,
QDialog#importConfirmationDialog[validationState="missing"] QLabel#validationText { color: #e7be68; }
QLabel[warning="true"] { color: #e7be68; }
QComboBox, QLineEdit#symbolEdit { min-height: 34px; padding: 0 10px; background: #111820; color: #edf2f7;
                                  border: 1px solid #3b4a5c; border-radius: 6px; }
QPushButton { min-height: 36px; padding: 0 16px; border-radius: 6px; border: 1px solid #3a4757;
              background: #1b2530; color: #dce5ee; font-weight: 600; font-size: 12px; }
QPushButton:hover { background: #253241; }
QPushButton#importButton { background: #0879d1; border: 1px solid #168be8; color: white; }
QPushButton#importButton:hover { background: #1188e3; }
QPushButton#importButton:disabled { background: #25303b; border: 1px solid #303b46; color: #6f7b87; }
QPushButton#advancedMappingButton { background: transparent; }
)";

QLabel* wrapped_label(const QString& text, QWidget* parent, const char* kind) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty(kind, true);
    return label;
}

}  // namespace

ImportConfirmationDialog::ImportConfirmationDialog(imports::ImportPreview preview, imports::ImportPreflight preflight,
                                                   QWidget* parent, std::string storage_message)
    : QDialog(parent),
      preview_(std::move(preview)),
      preflight_(std::move(preflight)),
      storage_message_(std::move(storage_message)) {
    setObjectName("importConfirmationDialog");
    setWindowTitle("Import Historical Data");
    setAccessibleName("Confirm market data import");
    setModal(true);
    setStyleSheet(IMPORT_CONFIRMATION_DIALOG_STYLE);
    asks_market_ = imports::confirmation_asks_market(preflight_);
    // Each choice starts again from these options, so nothing of an earlier
    // market (an Indian zone rule) stays with a later one.
    initial_options_ = preflight_.options;
    if (asks_market_) {
        preflight_ = imports::preflight_with_market(
            preview_, initial_options_, initial_options_.market_id.member().value_or(core::MarketId::UNKNOWN),
            initial_options_.exchange_id.member().value_or(core::ExchangeId::UNKNOWN));
    }
    build();
    refresh_validation();
    // As wide as the rows need (narrower, the details' values and the market
    // and exchange lists would overlap) and as tall as they are; a lower
    // screen scrolls the content rather than squeezing it.
    ensurePolished();
    layout()->activate();
    const int width = std::max(620, minimumSizeHint().width());
    setMinimumSize(width, 560);
    // The scroll area asks for a bounded height: the dialog asks for the whole content.
    const auto* scroll = findChild<QScrollArea*>("confirmationScroll");
    const QWidget* body = scroll->widget();
    int content = body->heightForWidth(width - 56);
    if (content < 0) {
        content = body->sizeHint().height();
    }
    resize(width, std::max(560, sizeHint().height() - scroll->sizeHint().height() + content));
}

void ImportConfirmationDialog::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(18);

    auto* header = new QHBoxLayout();
    auto* badge = new QLabel(qs(imports::provider_badge_text(preview_.detection.adapter_id)), this);
    badge->setObjectName("providerIcon");
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    header->addWidget(badge);
    auto* titles = new QVBoxLayout();
    title_ = new QLabel(qs(imports::source_title_text(preview_)), this);
    title_->setObjectName("sourceTitle");
    titles->addWidget(title_);
    auto* shape = new QLabel(qs(imports::shape_badge_text(preview_.metadata)), this);
    shape->setObjectName("dataBadge");
    titles->addWidget(shape, 0, Qt::AlignLeft);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // Between the header and the buttons the content scrolls where the screen
    // is too low for it (1280 x 720), instead of its rows being squeezed over each other.
    auto* body_widget = new QWidget;
    body_widget->setObjectName("confirmationBody");
    auto* body = new QVBoxLayout(body_widget);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(18);
    layout->addWidget(tav::ui::vertical_scroll_area(body_widget, "confirmationScroll", this), 1);

    body->addWidget(wrapped_label("Choose Source -> Preview File -> Profile Match -> Validate Dataset -> Import -> "
                                  "Verification -> Repository Update -> Ready for Replay",
                                  body_widget, "caption"));
    body->addWidget(build_details_card());
    body->addWidget(wrapped_label("Fast path import uses the detected profile and preflight validation. Use "
                                  "Advanced Mapping to inspect or change column mapping before publication.",
                                  body_widget, "warning"));

    auto* panel = new QFrame(this);
    panel->setObjectName("validationPanel");
    auto* panel_layout = new QHBoxLayout(panel);
    panel_layout->setContentsMargins(16, 12, 16, 12);
    validation_icon_ = new QLabel(panel);
    validation_icon_->setObjectName("validationIcon");
    validation_text_ = new QLabel(panel);
    validation_text_->setObjectName("validationText");
    validation_text_->setWordWrap(true);
    panel_layout->addWidget(validation_icon_);
    panel_layout->addWidget(validation_text_, 1);
    body->addWidget(panel);

    // Filled by refresh_validation: a market or exchange chosen here can
    // settle what a warning asked for.
    warnings_text_ = wrapped_label(QString(), body_widget, "warning");
    warnings_text_->setObjectName("warningsText");
    body->addWidget(warnings_text_);
    body->addStretch(1);

    auto* buttons = new QHBoxLayout();
    advanced_mapping_button_ = new QPushButton("Advanced Mapping", this);
    advanced_mapping_button_->setObjectName("advancedMappingButton");
    advanced_mapping_button_->setToolTip(
        "Open the guided mapping wizard to review columns, timestamp, instrument and profile settings.");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    import_button_ = new QPushButton("Import", this);
    import_button_->setObjectName("importButton");
    import_button_->setDefault(true);
    import_button_->setToolTip("Import through the existing Universal Import Engine and repository publication flow.");
    buttons->addWidget(advanced_mapping_button_);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(import_button_);
    layout->addLayout(buttons);

    connect(import_button_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(advanced_mapping_button_, &QPushButton::clicked, this, [this] {
        advanced_mapping_requested_ = true;
        reject();
    });
}

QWidget* ImportConfirmationDialog::build_details_card() {
    auto* card = new QFrame(this);
    card->setObjectName("detailsCard");
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(20, 18, 20, 18);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(14);
    // Two columns of one width: the right one's values are not wrapped to make room for the Symbol field.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto add_field = [&](const QString& label, QWidget* value, int row, int column, int span) {
        auto* cell = new QVBoxLayout();
        cell->setSpacing(4);
        auto* caption = new QLabel(label.toUpper(), card);
        caption->setProperty("caption", true);
        cell->addWidget(caption);
        cell->addWidget(value);
        grid->addLayout(cell, row, column, 1, span);
    };
    auto details = imports::confirmation_details(preview_, preflight_);
    if (asks_market_) {
        // Asked for below instead.
        std::erase_if(details, [](const imports::ReviewField& field) { return field.label == "Market"; });
    }
    for (std::size_t i = 0; i < details.size(); ++i) {
        QWidget* shown = nullptr;
        if (details[i].label == "Symbol") {
            symbol_edit_ = new QLineEdit(qs(preflight_.options.symbol_id), card);
            symbol_edit_->setObjectName("symbolEdit");
            symbol_edit_->setAccessibleName("Import symbol");
            symbol_edit_->setPlaceholderText("Symbol");
            symbol_edit_->setToolTip("The symbol the dataset is stored and listed under.");
            connect(symbol_edit_, &QLineEdit::textEdited, this,
                    tav::ui::guarded("ImportConfirmationDialog.symbol",
                                     [this](const QString& text) { choose_symbol(text); }));
            shown = symbol_edit_;
        } else {
            auto* value = new QLabel(qs(details[i].value), card);
            value->setObjectName("fieldValue");
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setWordWrap(true);
            shown = value;
        }
        add_field(qs(details[i].label), shown, static_cast<int>(i / 2), static_cast<int>(i % 2), 1);
    }

    const int exchange_row = static_cast<int>((details.size() + 1) / 2);
    // An odd number of values leaves the last row's right half free: the
    // exchange's text takes it rather than a row of its own.
    const bool beside_last = details.size() % 2 == 1;
    if (asks_market_) {
        market_selector_ = new QComboBox(card);
        market_selector_->setObjectName("marketSelector");
        market_selector_->setAccessibleName("Import market");
        market_selector_->addItem("Select market", QString());
        for (const core::MarketId market : imports::confirmation_markets()) {
            const std::string id(core::enum_text(market));
            market_selector_->addItem(qs(imports::market_choice_label(id)), qs(id));
            if (preflight_.options.market_id == market) {
                market_selector_->setCurrentIndex(market_selector_->count() - 1);
            }
        }
        exchange_selector_ = new QComboBox(card);
        exchange_selector_->setObjectName("exchangeSelector");
        exchange_selector_->setAccessibleName("Import exchange");
        fill_market_exchanges();
        connect(market_selector_, &QComboBox::currentIndexChanged, this,
                tav::ui::guarded("ImportConfirmationDialog.market", [this](int index) { choose_market(index); }));
        connect(exchange_selector_, &QComboBox::currentIndexChanged, this,
                tav::ui::guarded("ImportConfirmationDialog.marketExchange",
                                 [this](int index) { choose_market_exchange(index); }));
        add_field("Market", market_selector_, exchange_row, 0, 1);
        add_field("Exchange", exchange_selector_, exchange_row, 1, 1);
    } else if (preflight_.exchange_choices.empty()) {
        const std::string exchange = imports::exchange_display_text(preflight_.options.exchange_id.text());
        auto* value = new QLabel(qs(exchange.empty() ? "UNRESOLVED" : exchange), card);
        value->setObjectName("fieldValue");
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (beside_last) {
            add_field("Exchange", value, exchange_row - 1, 1, 1);
        } else {
            add_field("Exchange", value, exchange_row, 0, 2);
        }
    } else {
        exchange_selector_ = new QComboBox(card);
        exchange_selector_->setObjectName("exchangeSelector");
        exchange_selector_->addItem("Select exchange", QString());
        for (const core::ExchangeId choice : preflight_.exchange_choices) {
            const std::string id(core::enum_text(choice));
            exchange_selector_->addItem(qs(imports::exchange_display_text(id)), qs(id));
        }
        connect(exchange_selector_, &QComboBox::currentIndexChanged, this,
                tav::ui::guarded("ImportConfirmationDialog.exchange", [this](int index) { choose_exchange(index); }));
        add_field("Exchange", exchange_selector_, exchange_row, 0, 2);
    }
    return card;
}

void ImportConfirmationDialog::choose_symbol(const QString& text) {
    const std::string symbol = core::ascii_upper(core::trim_ascii(text.toStdString()));
    initial_options_.symbol_id = symbol;
    initial_options_.imported_symbol = symbol;
    imports::ImportPreview titled = preview_;
    titled.imported_symbol = symbol;
    title_->setText(qs(imports::source_title_text(titled)));
    if (asks_market_) {
        // A pair the library knows names its market while none is chosen.
        const imports::SymbolExchangeInference named = imports::infer_symbol_exchange(symbol);
        if (chosen_market() == core::MarketId::UNKNOWN && named.market_id != core::MarketId::UNKNOWN &&
            named.normalized_symbol == symbol) {
            {
                const QSignalBlocker quiet(market_selector_);
                market_selector_->setCurrentIndex(
                    std::max(0, market_selector_->findData(qs(core::enum_text(named.market_id)))));
            }
            preflight_.options.exchange_id = named.exchange_id;
            fill_market_exchanges();
        }
        choose_market_exchange(exchange_selector_->currentIndex());
        return;
    }
    imports::ImportOptions options = preflight_.options;
    options.symbol_id = symbol;
    options.imported_symbol = symbol;
    if (exchange_selector_ != nullptr) {
        imports::ImportPreflight recomputed = imports::preflight_with_exchange(
            preview_, options, exchange_selector_->currentData().toString().toStdString());
        recomputed.exchange_choices = preflight_.exchange_choices;
        preflight_ = std::move(recomputed);
    } else {
        preflight_ = imports::build_import_preflight(preview_, options);
    }
    refresh_validation();
}

void ImportConfirmationDialog::choose_exchange(int index) {
    const std::string exchange = exchange_selector_->itemData(index).toString().toStdString();
    imports::ImportPreflight recomputed = imports::preflight_with_exchange(preview_, preflight_.options, exchange);
    // The choices belong to the dialog's first preflight; keep offering them.
    recomputed.exchange_choices = preflight_.exchange_choices;
    preflight_ = std::move(recomputed);
    refresh_validation();
}

core::MarketId ImportConfirmationDialog::chosen_market() const {
    const std::string id = market_selector_->currentData().toString().toStdString();
    return id.empty() ? core::MarketId::UNKNOWN : core::parse_enum_strict<core::MarketId>(id);
}

void ImportConfirmationDialog::fill_market_exchanges() {
    // The exchanges of the chosen market, or every exchange while none is
    // chosen; the current exchange stays when it fits, a market of one
    // exchange picks it.
    const core::ExchangeId current = preflight_.options.exchange_id.member().value_or(core::ExchangeId::UNKNOWN);
    const std::vector<core::ExchangeId> exchanges = imports::exchanges_of_market(chosen_market());
    const QSignalBlocker quiet(exchange_selector_);
    exchange_selector_->clear();
    exchange_selector_->addItem("Select exchange", QString());
    for (const core::ExchangeId exchange : exchanges) {
        const std::string id(core::enum_text(exchange));
        exchange_selector_->addItem(qs(imports::market_choice_label(id)), qs(id));
        if (exchange == current || (exchanges.size() == 1 && chosen_market() != core::MarketId::UNKNOWN)) {
            exchange_selector_->setCurrentIndex(exchange_selector_->count() - 1);
        }
    }
}

void ImportConfirmationDialog::choose_market(int /*index*/) {
    if (chosen_market() == core::MarketId::UNKNOWN) {
        // No market: no exchange either, until one is chosen again.
        preflight_ = imports::preflight_with_market(preview_, initial_options_, core::MarketId::UNKNOWN,
                                                    core::ExchangeId::UNKNOWN);
    }
    fill_market_exchanges();
    choose_market_exchange(exchange_selector_->currentIndex());
}

void ImportConfirmationDialog::choose_market_exchange(int index) {
    const std::string id = exchange_selector_->itemData(index).toString().toStdString();
    const core::ExchangeId exchange =
        id.empty() ? core::ExchangeId::UNKNOWN : core::parse_enum_strict<core::ExchangeId>(id);
    core::MarketId market = chosen_market();
    if (market == core::MarketId::UNKNOWN && exchange != core::ExchangeId::UNKNOWN) {
        // An exchange chosen first names its market: Nasdaq is US Stocks.
        market = imports::market_of_exchange(exchange);
        const QSignalBlocker quiet(market_selector_);
        market_selector_->setCurrentIndex(std::max(0, market_selector_->findData(qs(core::enum_text(market)))));
    }
    preflight_ = imports::preflight_with_market(preview_, initial_options_, market, exchange);
    if (market != core::MarketId::UNKNOWN && exchange != core::ExchangeId::UNKNOWN) {
        // The other markets' exchanges go once the market is settled.
        fill_market_exchanges();
    }
    refresh_validation();
}

void ImportConfirmationDialog::refresh_validation() {
    if (symbol_edit_ != nullptr && symbol_edit_->text().trimmed().isEmpty()) {
        // A blank symbol is never filled in from the file's name behind the user's back.
        preflight_.options.symbol_id.clear();
        if (std::find(preflight_.missing_fields.begin(), preflight_.missing_fields.end(), "Symbol") ==
            preflight_.missing_fields.end()) {
            preflight_.missing_fields.insert(preflight_.missing_fields.begin(), "Symbol");
        }
        preflight_.use_fast_path = false;
    }
    const imports::ConfirmationValidation validation = imports::confirmation_validation(preflight_, storage_message_);
    import_button_->setEnabled(validation.ready);
    validation_icon_->setText(qs(validation.icon));
    validation_text_->setText(qs(validation.text));
    setProperty("validationState", qs(validation.state));
    QStringList warnings;
    for (const auto& warning : preflight_.warnings) {
        warnings << qs(warning);
    }
    warnings_text_->setText(warnings.join('\n'));
    warnings_text_->setVisible(!warnings.isEmpty());
    // Re-applying the sheet makes the rules keyed on the property take effect.
    setStyleSheet(IMPORT_CONFIRMATION_DIALOG_STYLE);
}

}  // namespace tav::providers::ui
