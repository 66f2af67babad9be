// challenge/ui/ChallengeConfigDialog.cpp
#include "challenge/ui/ChallengeConfigDialog.hpp"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "challenge/ChallengeErrors.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "trading/LeverageEngine.hpp"
#include "ui/guarded.hpp"

namespace tav::challenge::ui {
namespace {

constexpr std::pair<const char*, double> ACCOUNT_SIZE_OPTIONS[] = {
    {"5K", 5000.0}, {"10K", 10000.0}, {"25K", 25000.0}, {"50K", 50000.0}, {"100K", 100000.0}, {"200K", 200000.0},
};
constexpr const char* CURRENCIES[] = {"USD", "EUR", "GBP", "JPY", "AUD", "CAD", "CHF", "NZD"};

constexpr const char* TEMPLATES_UNUSABLE_TEXT =
    "Built-in challenge templates could not be loaded. Custom configuration is still available.";
constexpr const char* REPOSITORY_FAILURE_TEXT =
    "The challenge definitions could not be saved. The list shows what is stored.";

const auto& logger() {
    static const auto log = core::get_logger("challenge_config_dialog");
    return log;
}

QString two_decimals(double value) { return QString::fromStdString(core::format_fixed(value, 2)); }

bool is_percent(const std::string& type) {
    std::string t;
    for (char c : type) {
        if (c != ' ' && c != '\t') {
            t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return t == "%" || t == "percent" || t == "percentage";
}

// A choice set by its data value; a real value not found is tried as a whole number; else the first entry.
void select_data(QComboBox* combo, const QVariant& value) {
    int index = combo->findData(value);
    if (index < 0 && value.typeId() == QMetaType::Double) {
        const double v = value.toDouble();
        if (std::isfinite(v) && v == std::floor(v)) {
            index = combo->findData(QVariant(static_cast<int>(v)));
        }
    }
    combo->setCurrentIndex(std::max(index, 0));
}

//! An amount validator whose clean-up, when the field is left, writes the
//! amount plainly as every amount field reads it ("2,5" -> "2.5", "1,500" ->
//! "1500"), where Qt's would drop every comma and make "2,5" twenty-five.
class AmountValidator final : public QDoubleValidator {
public:
    using QDoubleValidator::QDoubleValidator;
    void fixup(QString& input) const override {
        const std::optional<core::TypedAmount> typed = core::read_typed_amount(input.toStdString());
        if (typed && typed->complete) input = QString::fromStdString(typed->plain);
    }
};

QLineEdit* amount_edit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    auto* validator = new AmountValidator(0.0, 1'000'000'000.0, 2, edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
    return edit;
}

}  // namespace

ChallengeConfigDialog::ChallengeConfigDialog(ChallengeManager& manager, QWidget* parent,
                                             const std::filesystem::path& templates_file)
    : QDialog(parent), manager_(manager) {
    warning_ = [this](const QString& title, const QString& text) { QMessageBox::warning(this, title, text); };
    question_ = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    load_templates(templates_file);
    build();
    rebuild_list();
}

void ChallengeConfigDialog::set_presenters(WarningPresenter warning, QuestionPresenter question) {
    warning_ = std::move(warning);
    question_ = std::move(question);
}

void ChallengeConfigDialog::load_templates(const std::filesystem::path& file) {
    QString error;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        error = QString("Built-in challenge templates could not be loaded because the template file is missing: %1. "
                        "Custom configuration is still available.")
                    .arg(QString::fromStdString(file.string()));
    } else {
        try {
            templates_ = load_challenge_templates(file);
        } catch (const std::exception& failure) {
            logger()->warn("Challenge templates could not be loaded from {}: {}", file.string(), failure.what());
            error = TEMPLATES_UNUSABLE_TEXT;
        }
    }
    if (!error.isEmpty()) {
        ChallengeTemplate custom;
        custom.template_id = "custom";
        custom.name = "Custom";
        custom.custom = true;
        templates_ = {custom};
    }
    load_error_label = new QLabel(error, this);
}

void ChallengeConfigDialog::build() {
    setWindowTitle("Configure Prop Firm Challenges");
    setObjectName("CommercialDialog");
    setModal(true);
    setMinimumSize(820, 580);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 18);
    outer->setSpacing(12);
    auto* title = new QLabel("Prop Firm Challenge Configuration", this);
    title->setObjectName("DialogTitle");
    auto* subtitle =
        new QLabel("Create and maintain challenge profiles without changing live replay or account rules.", this);
    subtitle->setObjectName("DialogSubtitle");
    subtitle->setWordWrap(true);
    load_error_label->setWordWrap(true);
    load_error_label->setStyleSheet("color: #C62828;");
    load_error_label->setVisible(!load_error_label->text().isEmpty());
    outer->addWidget(title);
    outer->addWidget(subtitle);
    outer->addWidget(load_error_label);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* list_side = new QWidget(splitter);
    auto* list_column = new QVBoxLayout(list_side);
    list_column->setContentsMargins(0, 0, 8, 0);
    definition_list = new QListWidget(list_side);
    list_column->addWidget(definition_list, 1);
    auto* list_buttons = new QHBoxLayout();
    create_button = new QPushButton("Create", list_side);
    duplicate_button = new QPushButton("Duplicate", list_side);
    delete_button = new QPushButton("Delete", list_side);
    delete_button->setObjectName("DangerDialogButton");
    list_buttons->addWidget(create_button);
    list_buttons->addWidget(duplicate_button);
    list_buttons->addWidget(delete_button);
    list_column->addLayout(list_buttons);

    auto* form_side = new QWidget(splitter);
    auto* form = new QFormLayout(form_side);
    form->setContentsMargins(8, 0, 0, 0);
    form->setVerticalSpacing(8);
    template_combo = new QComboBox(form_side);
    for (const ChallengeTemplate& t : templates_) {
        template_combo->addItem(QString::fromStdString(t.name), QString::fromStdString(t.template_id));
    }
    name_edit = new QLineEdit(form_side);
    currency_combo = new QComboBox(form_side);
    for (const char* currency : CURRENCIES) {
        currency_combo->addItem(currency, QString(currency));
    }
    account_size_combo = new QComboBox(form_side);
    for (const auto& [label, size] : ACCOUNT_SIZE_OPTIONS) {
        account_size_combo->addItem(label, size);
    }
    profit_target_edit = amount_edit(form_side);
    daily_loss_edit = amount_edit(form_side);
    max_drawdown_edit = amount_edit(form_side);
    min_days_combo = new QComboBox(form_side);
    for (int day = 0; day <= 100; ++day) {
        min_days_combo->addItem(QString::number(day), day);
    }
    max_days_combo = new QComboBox(form_side);
    max_days_combo->addItem("Optional", QVariant());
    for (int day = 1; day <= 365; ++day) {
        max_days_combo->addItem(QString::number(day), day);
    }
    leverage_combo = new QComboBox(form_side);
    for (int leverage : trading::SUPPORTED_LEVERAGE_VALUES) {
        leverage_combo->addItem(QString("1:%1").arg(leverage), leverage);
    }
    enabled_check = new QCheckBox("Enabled", form_side);
    notes_edit = new QPlainTextEdit(form_side);
    notes_edit->setFixedHeight(90);
    form->addRow("Template", template_combo);
    form->addRow("Challenge name", name_edit);
    form->addRow("Currency", currency_combo);
    form->addRow("Account size", account_size_combo);
    form->addRow("Profit target", profit_target_edit);
    form->addRow("Daily loss limit", daily_loss_edit);
    form->addRow("Maximum drawdown", max_drawdown_edit);
    form->addRow("Minimum trading days", min_days_combo);
    form->addRow("Maximum trading days", max_days_combo);
    form->addRow("Leverage", leverage_combo);
    form->addRow("Status", enabled_check);
    form->addRow("Notes", notes_edit);
    splitter->addWidget(list_side);
    splitter->addWidget(form_side);
    splitter->setSizes({250, 510});
    outer->addWidget(splitter, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    save_button = new QPushButton("Save", this);
    save_button->setObjectName("PrimaryDialogButton");
    auto* cancel = new QPushButton("Cancel", this);
    footer->addWidget(save_button);
    footer->addWidget(cancel);
    outer->addLayout(footer);

    connect(definition_list, &QListWidget::currentItemChanged, this,
            tav::ui::guarded("ChallengeConfigDialog.select", [this](QListWidgetItem* item, QListWidgetItem*) {
                if (item == nullptr || loading_) {
                    return;
                }
                if (const auto d = manager_.get_challenge(item->data(Qt::UserRole).toString().toStdString())) {
                    show_definition(*d);
                }
            }));
    connect(template_combo, &QComboBox::currentIndexChanged, this,
            tav::ui::guarded("ChallengeConfigDialog.template", [this](int) {
                if (!loading_) {
                    apply_template(true);
                }
            }));
    connect(account_size_combo, &QComboBox::currentIndexChanged, this,
            tav::ui::guarded("ChallengeConfigDialog.account_size", [this](int) {
                if (!loading_ && !current_template().custom) {
                    apply_template(false);
                }
            }));
    connect(create_button, &QPushButton::clicked, this, tav::ui::guarded("ChallengeConfigDialog.create", [this] { on_create(); }));
    connect(duplicate_button, &QPushButton::clicked, this,
            tav::ui::guarded("ChallengeConfigDialog.duplicate", [this] { on_duplicate(); }));
    connect(delete_button, &QPushButton::clicked, this, tav::ui::guarded("ChallengeConfigDialog.delete", [this] { on_delete(); }));
    connect(save_button, &QPushButton::clicked, this, tav::ui::guarded("ChallengeConfigDialog.save", [this] { on_save(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ChallengeConfigDialog::rebuild_list(const std::string& preferred_id) {
    loading_ = true;
    definition_list->clear();
    int current = -1;
    for (const ChallengeDefinition& d : manager_.all_challenges()) {
        auto* item = new QListWidgetItem(QString::fromStdString(d.challenge_name) + (d.enabled ? "" : " (Disabled)"));
        item->setData(Qt::UserRole, QString::fromStdString(d.challenge_id));
        definition_list->addItem(item);
        if (d.challenge_id == preferred_id) {
            current = definition_list->count() - 1;
        }
    }
    if (current < 0 && definition_list->count() > 0) {
        current = 0;
    }
    if (current >= 0) {
        definition_list->setCurrentRow(current);
    }
    loading_ = false;
    if (current >= 0) {
        show_definition(manager_.all_challenges()[static_cast<std::size_t>(current)]);
    } else {
        show_definition(default_definition());
    }
}

ChallengeDefinition ChallengeConfigDialog::default_definition() const {
    const auto ftmo = std::ranges::find(templates_, std::string("ftmo"), &ChallengeTemplate::template_id);
    const ChallengeTemplate& chosen = ftmo != templates_.end() ? *ftmo : templates_.front();
    ChallengeDefinition d;
    if (chosen.custom) {
        return d;  // "New Challenge" with the record defaults
    }
    d.challenge_name = chosen.name + " 10K";
    d.template_id = chosen.template_id;
    d.template_name = chosen.name;
    d.starting_balance = d.account_size = 10000.0;
    d.profit_target = chosen.profit_target_percent.value_or(0.0);
    d.daily_loss_limit = chosen.daily_loss_percent.value_or(0.0);
    d.maximum_drawdown = chosen.max_drawdown_percent.value_or(0.0);
    d.profit_target_type = d.daily_loss_limit_type = d.maximum_drawdown_type = "percent";
    d.drawdown_policy = chosen.drawdown_policy;
    d.minimum_trading_days = chosen.minimum_trading_days;
    d.maximum_trading_days = chosen.maximum_trading_days;
    d.leverage = chosen.leverage;
    return d;
}

const ChallengeTemplate& ChallengeConfigDialog::template_for(const ChallengeDefinition& d) const {
    for (const ChallengeTemplate& t : templates_) {
        if (t.template_id == d.template_id && !t.custom) {
            return t;
        }
    }
    for (const ChallengeTemplate& t : templates_) {
        if (!t.custom && is_percent(d.profit_target_type) && is_percent(d.daily_loss_limit_type) &&
            is_percent(d.maximum_drawdown_type) && t.profit_target_percent == d.profit_target &&
            t.daily_loss_percent == d.daily_loss_limit && t.max_drawdown_percent == d.maximum_drawdown &&
            t.minimum_trading_days == d.minimum_trading_days && t.maximum_trading_days == d.maximum_trading_days &&
            t.leverage == d.leverage) {
            return t;
        }
    }
    const auto custom = std::ranges::find(templates_, std::string("custom"), &ChallengeTemplate::template_id);
    return custom != templates_.end() ? *custom : templates_.back();
}

const ChallengeTemplate& ChallengeConfigDialog::current_template() const {
    const std::string id = template_combo->currentData().toString().toStdString();
    const auto found = std::ranges::find(templates_, id, &ChallengeTemplate::template_id);
    return found != templates_.end() ? *found : templates_.back();
}

double ChallengeConfigDialog::account_size() const { return account_size_combo->currentData().toDouble(); }

void ChallengeConfigDialog::show_definition(const ChallengeDefinition& d) {
    loading_ = true;
    active_id_ = d.challenge_id;
    const ChallengeTemplate& chosen = template_for(d);
    template_combo->setCurrentIndex(std::max(template_combo->findData(QString::fromStdString(chosen.template_id)), 0));
    name_edit->setText(QString::fromStdString(d.challenge_name));
    select_data(currency_combo, QString::fromStdString(d.currency));
    select_data(account_size_combo, d.account_size != 0.0 ? d.account_size : d.starting_balance);
    profit_target_edit->setText(two_decimals(d.profit_target));
    daily_loss_edit->setText(two_decimals(d.daily_loss_limit));
    max_drawdown_edit->setText(two_decimals(d.maximum_drawdown));
    select_data(min_days_combo, d.minimum_trading_days);
    if (d.maximum_trading_days) {
        select_data(max_days_combo, *d.maximum_trading_days);
    } else {
        max_days_combo->setCurrentIndex(0);
    }
    select_data(leverage_combo, d.leverage);
    enabled_check->setChecked(d.enabled);
    notes_edit->setPlainText(QString::fromStdString(d.notes));
    apply_template(false);
    loading_ = false;
}

void ChallengeConfigDialog::apply_template(bool update_name) {
    const ChallengeTemplate& t = current_template();
    // A prepared template fixes the limits: the fields say so, as they take no keys.
    const std::pair<QLineEdit*, std::optional<double>> limits[] = {{profit_target_edit, t.profit_target_percent},
                                                                   {daily_loss_edit, t.daily_loss_percent},
                                                                   {max_drawdown_edit, t.max_drawdown_percent}};
    for (const auto& [edit, percent] : limits) {
        edit->setReadOnly(!t.custom);
        edit->setToolTip(t.custom ? QString()
                                  : QString("Set by the %1 template: %2% of the account size. Choose the Custom "
                                            "template to type your own amount.")
                                        .arg(QString::fromStdString(t.name),
                                             QString::fromStdString(core::format_general(percent.value_or(0.0)))));
    }
    for (QComboBox* combo : {min_days_combo, max_days_combo, leverage_combo}) {
        combo->setEnabled(t.custom);
    }
    if (t.custom) {
        return;
    }
    select_data(min_days_combo, t.minimum_trading_days);
    if (t.maximum_trading_days) {
        select_data(max_days_combo, *t.maximum_trading_days);
    } else {
        max_days_combo->setCurrentIndex(0);
    }
    select_data(leverage_combo, t.leverage);
    const double size = account_size();
    profit_target_edit->setText(two_decimals(size * t.profit_target_percent.value_or(0.0) / 100.0));
    daily_loss_edit->setText(two_decimals(size * t.daily_loss_percent.value_or(0.0) / 100.0));
    max_drawdown_edit->setText(two_decimals(size * t.max_drawdown_percent.value_or(0.0) / 100.0));
    const QString name = name_edit->text().trimmed();
    if (update_name && (name.isEmpty() || name == "New Challenge")) {
        name_edit->setText(QString::fromStdString(t.name) + " " + account_size_combo->currentText());
    }
}

std::optional<ChallengeDefinition> ChallengeConfigDialog::form_definition() {
    const QString title = "Invalid Challenge";
    const QString name = name_edit->text().trimmed();
    if (name.isEmpty()) {
        warning_(title, "Challenge name is required.");
        return std::nullopt;
    }
    const QVariant maximum = max_days_combo->currentData();
    if (maximum.isValid() && maximum.toInt() < min_days_combo->currentData().toInt()) {
        warning_(title, "Maximum trading days must be greater than or equal to minimum trading days.");
        return std::nullopt;
    }
    const ChallengeTemplate& t = current_template();
    ChallengeDefinition d;
    if (t.custom) {
        const std::pair<const char*, QLineEdit*> fields[] = {
            {"Profit target", profit_target_edit}, {"Daily loss limit", daily_loss_edit},
            {"Maximum drawdown", max_drawdown_edit}};
        double amounts[3] = {};
        bool valid = true;
        for (int i = 0; i < 3; ++i) {
            const std::string text = fields[i].second->text().trimmed().toStdString();
            // A comma reads as in every amount field: "1,500" is fifteen hundred, "2,5" two and a half.
            const std::optional<core::TypedAmount> typed = core::read_typed_amount(text);
            const std::optional<double> value =
                typed && typed->complete ? core::parse_double(typed->plain) : std::nullopt;
            if (text.empty()) {
                warning_(title, QString("%1 is required.").arg(fields[i].first));
            } else if (!value || !std::isfinite(*value)) {
                warning_(title, QString("%1 must be a numeric value.").arg(fields[i].first));
            }
            valid = valid && value && std::isfinite(*value);
            amounts[i] = value.value_or(0.0);
        }
        if (!valid) {
            return std::nullopt;
        }
        d.profit_target = amounts[0];
        d.daily_loss_limit = amounts[1];
        d.maximum_drawdown = amounts[2];
        d.profit_target_type = d.daily_loss_limit_type = d.maximum_drawdown_type = "currency";
    } else {
        d.profit_target = t.profit_target_percent.value_or(0.0);
        d.daily_loss_limit = t.daily_loss_percent.value_or(0.0);
        d.maximum_drawdown = t.max_drawdown_percent.value_or(0.0);
        d.profit_target_type = d.daily_loss_limit_type = d.maximum_drawdown_type = "percent";
    }
    d.challenge_id = active_id_;
    d.challenge_name = name.toStdString();
    d.template_id = t.template_id;
    d.template_name = t.name;
    d.starting_balance = d.account_size = account_size();
    d.currency = currency_combo->currentData().toString().toStdString();
    d.drawdown_policy = t.drawdown_policy;
    d.minimum_trading_days = min_days_combo->currentData().toInt();
    d.maximum_trading_days = maximum.isValid() ? std::optional<int>(maximum.toInt()) : std::nullopt;
    d.leverage = leverage_combo->currentData().toInt();
    d.notes = notes_edit->toPlainText().trimmed().toStdString();
    d.enabled = enabled_check->isChecked();
    return d;
}

void ChallengeConfigDialog::change(const char* context, const std::function<void()>& body) {
    QString message;
    try {
        body();
        return;
    } catch (const ChallengeConfigurationPermissionError& refused) {
        message = QString::fromStdString(refused.what());
    } catch (const std::exception& failure) {
        logger()->error("{} failed: {}", context, failure.what());
        message = REPOSITORY_FAILURE_TEXT;
    }
    warning_("Challenge Configuration", message);
    rebuild_list(active_id_);
}

void ChallengeConfigDialog::on_create() {
    change("Creating a challenge definition", [this] {
        const ChallengeDefinition created = manager_.create_challenge(default_definition());
        rebuild_list(created.challenge_id);
    });
}

void ChallengeConfigDialog::on_duplicate() {
    if (active_id_.empty() || !manager_.get_challenge(active_id_)) {
        return;
    }
    change("Duplicating a challenge definition", [this] {
        if (const std::optional<ChallengeDefinition> copy = manager_.duplicate_challenge(active_id_)) {
            rebuild_list(copy->challenge_id);
        }
    });
}

void ChallengeConfigDialog::on_delete() {
    if (active_id_.empty() || !question_("Delete Challenge", "Delete this challenge definition?")) {
        return;
    }
    change("Deleting a challenge definition", [this] {
        (void)manager_.delete_challenge(active_id_);
        active_id_.clear();
        rebuild_list();
    });
}

void ChallengeConfigDialog::on_save() {
    const std::optional<ChallengeDefinition> definition = form_definition();
    if (!definition) {
        return;
    }
    change("Saving a challenge definition", [this, &definition] {
        const ChallengeDefinition saved = manager_.update_challenge(*definition);
        rebuild_list(saved.challenge_id);
    });
}

}  // namespace tav::challenge::ui
