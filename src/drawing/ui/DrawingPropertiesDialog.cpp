// drawing/ui/DrawingPropertiesDialog.cpp
#include "drawing/ui/DrawingPropertiesDialog.hpp"

#include <cctype>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingPropertyModel.hpp"
#include "drawing/DrawingTemplateStore.hpp"
#include "drawing/PropertyValidationError.hpp"
#include "drawing/ui/drawing_ui_controls.hpp"
#include "ui/guarded.hpp"

namespace tav::drawing {
namespace {

QString title_case(std::string text) {
    bool after_letter = false;
    for (char& c : text) {
        if (c == '_') {
            c = ' ';
        }
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (letter) {
            c = static_cast<char>(after_letter ? std::tolower(static_cast<unsigned char>(c))
                                               : std::toupper(static_cast<unsigned char>(c)));
        }
        after_letter = letter;
    }
    return QString::fromStdString(text);
}

bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

double number_or(const PropertyValue& value, double fallback) {
    return value.is_number() ? value.number() : fallback;
}

QString drawing_properties_dialog_text_of(const PropertyValue& value) { return QString::fromStdString(value.text_form()); }

}  // namespace

QString property_label(const std::string& key) {
    const auto dot = key.find('.');
    return title_case(dot == std::string::npos ? key : key.substr(dot + 1));
}

QString fallback_drawing_name(const std::string& type_id) {
    if (type_id.empty()) {
        return QStringLiteral("Drawing");
    }
    const auto dot = type_id.rfind('.');
    return title_case(dot == std::string::npos ? type_id : type_id.substr(dot + 1));
}

DrawingPropertiesDialog::DrawingPropertiesDialog(DrawingObjectPtr item, const PropertyFramework& framework,
                                                 DrawingTemplateStore* template_store, ChangedCallback changed,
                                                 QWidget* parent)
    : QDialog(parent),
      item_(std::move(item)),
      framework_(framework),
      template_store_(template_store != nullptr ? *template_store : drawing_template_store()),
      changed_(std::move(changed)) {
    if (!item_) {
        throw ValueError("a drawing is required");
    }
    warning_presenter = [](QWidget* owner, const QString& title, const QString& text) {
        QMessageBox::warning(owner, title, text);
    };
    template_name_prompt = [](QWidget* owner) -> std::optional<QString> {
        bool accepted = false;
        const QString name = QInputDialog::getText(owner, QStringLiteral("Save Template"),
                                                   QStringLiteral("Template name"), QLineEdit::Normal, QString(),
                                                   &accepted);
        return accepted ? std::optional<QString>(name) : std::nullopt;
    };

    const DrawingPropertyModel& model = drawing_property_model();
    const PropertyValues values = framework_.values(*item_);
    const auto current_value = [&values](const PropertyDescriptor& descriptor) {
        const PropertyValue* found = values.find(descriptor.key);
        return (found != nullptr && !found->is_none()) ? *found : descriptor.default_value;
    };

    setObjectName(QStringLiteral("drawingPropertiesDialog"));
    const QString name = QString::fromStdString(item_->metadata().name);
    const QString title = (name.isEmpty() ? fallback_drawing_name(item_->type_id()) : name) + " Properties";
    setWindowTitle(title);
    resize(700, 480);
    setMinimumSize(640, 420);
    setStyleSheet(PROFESSIONAL_DRAWING_STYLE);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(14, 12, 14, 12);
    main->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title_label = new QLabel(title, this);
    title_label->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(title_label);
    header->addStretch(1);
    main->addLayout(header);

    if (const std::optional<PropertyDescriptor> name_descriptor = model.name_descriptor(item_.get())) {
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        auto* label = new QLabel(QStringLiteral("Drawing name"), this);
        QWidget* editor = make_editor(*name_descriptor, current_value(*name_descriptor));
        label->setBuddy(editor);
        row->addWidget(label);
        row->addWidget(editor, 1);
        main->addLayout(row);
    }

    auto* content = new QHBoxLayout();
    content->setSpacing(14);
    navigation_ = new QListWidget(this);
    navigation_->setObjectName(QStringLiteral("drawingPropertyNavigation"));
    navigation_->setFixedWidth(142);
    navigation_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navigation_->setFocusPolicy(Qt::StrongFocus);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("drawingPropertyPages"));
    content->addWidget(navigation_);
    content->addWidget(pages_, 1);
    main->addLayout(content, 1);

    const auto add_page = [this](const QString& page_title, QWidget* page) {
        auto* entry = new QListWidgetItem(page_title, navigation_);
        entry->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        pages_->addWidget(page);
    };

    for (const auto& [category, descriptors] : model.dialog_descriptors(item_.get())) {
        if (descriptors.empty()) {
            continue;
        }
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* page = new QWidget();
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 10, 16, 10);
        column->setSpacing(6);
        auto* form = new QFormLayout();
        form->setHorizontalSpacing(20);
        form->setVerticalSpacing(8);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (const PropertyDescriptor& descriptor : descriptors) {
            auto* label = new QLabel(property_label(descriptor.key), page);
            QWidget* editor = make_editor(descriptor, current_value(descriptor));
            label->setBuddy(editor);
            form->addRow(label, editor);
        }
        column->addLayout(form);
        column->addStretch(1);
        scroll->setWidget(page);
        add_page(QString::fromStdString(category), scroll);
    }
    add_page(QStringLiteral("Templates"), build_templates_page());

    connect(navigation_, &QListWidget::currentRowChanged, pages_, &QStackedWidget::setCurrentIndex);
    navigation_->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel,
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DrawingPropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DrawingPropertiesDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            ui::guarded("drawing properties apply", [this] { apply(); }));
    main->addWidget(buttons);

    reload_templates();
    take_snapshot();
}

QWidget* DrawingPropertiesDialog::make_editor(const PropertyDescriptor& descriptor, const PropertyValue& value) {
    const std::string& key = descriptor.key;
    const std::string& role = descriptor.toolbar_role;
    const std::string& type = descriptor.value_type;
    QWidget* widget = nullptr;
    std::function<PropertyValue()> read;

    if (type == "bool") {
        auto* box = new QCheckBox(this);
        box->setChecked(value.kind() == PropertyValue::Kind::BOOLEAN ? value.as_bool()
                                                                     : (value.is_number() && value.number() != 0));
        read = [box] { return PropertyValue(box->isChecked()); };
        widget = box;
    } else if (type == "choice" && (role == "line_style" || ends_with(key, "_style"))) {
        QStringList choices;
        for (const auto& choice : descriptor.choices) {
            choices.push_back(QString::fromStdString(choice));
        }
        auto* box = new LineStyleComboBox(line_styles_within(choices), drawing_properties_dialog_text_of(value), this);
        read = [box] { return PropertyValue(box->current_style().toStdString()); };
        widget = box;
    } else if (type == "choice") {
        auto* box = new QComboBox(this);
        for (const auto& choice : descriptor.choices) {
            box->addItem(QString::fromStdString(choice));
        }
        box->setCurrentText(drawing_properties_dialog_text_of(value));
        read = [box] { return PropertyValue(box->currentText().toStdString()); };
        widget = box;
    } else if (type == "color") {
        auto* button = new PropertyColorButton(drawing_properties_dialog_text_of(value), this);
        read = [button] { return PropertyValue(button->color().toStdString()); };
        widget = button;
    } else if (type == "float" && (role == "line_width" || ends_with(key, "line_width") || ends_with(key, "border_width"))) {
        const double width = number_or(value, 1.0);
        auto* box = new WidthPresetComboBox(width == 0.0 ? 1.0 : width, this,
                                            width_presets_within(descriptor.minimum, descriptor.maximum));
        read = [box] { return PropertyValue(box->value()); };
        widget = box;
    } else if (type == "float" && (role == "opacity" || contains(key, "opacity"))) {
        auto* control = new OpacityControl(number_or(value, 0.0), this);
        read = [control] { return PropertyValue(control->value()); };
        widget = control;
    } else if (type == "float") {
        auto* box = new QDoubleSpinBox(this);
        box->setDecimals(5);
        box->setSingleStep(contains(key, "price") ? 0.0001 : 1.0);
        box->setRange(descriptor.minimum.value_or(-1000000000000.0), descriptor.maximum.value_or(1000000000000.0));
        box->setValue(number_or(value, 0.0));
        read = [box] { return PropertyValue(box->value()); };
        widget = box;
    } else if (type == "int") {
        auto* box = new QSpinBox(this);
        box->setRange(static_cast<int>(descriptor.minimum.value_or(-100000)),
                      static_cast<int>(descriptor.maximum.value_or(100000)));
        box->setValue(static_cast<int>(number_or(value, 0.0)));
        read = [box] { return PropertyValue(static_cast<std::int64_t>(box->value())); };
        widget = box;
    } else {
        auto* edit = new QLineEdit(drawing_properties_dialog_text_of(value), this);
        read = [edit] { return PropertyValue(edit->text().toStdString()); };
        widget = edit;
    }
    widget->setEnabled(!descriptor.read_only);
    widget->setAccessibleName(property_label(key));
    editors_.push_back({key, widget, std::move(read)});
    editor_widgets_.emplace_back(key, widget);
    return widget;
}

QWidget* DrawingPropertiesDialog::build_templates_page() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Drawing templates"), page);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    column->addWidget(heading);
    auto* hint =
        new QLabel(QStringLiteral("Apply a saved appearance preset or manage templates for this drawing type."), page);
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    template_combo_ = new QComboBox(page);
    template_combo_->setMinimumWidth(180);
    template_combo_->setAccessibleName(QStringLiteral("Drawing template"));
    row->addWidget(template_combo_, 1);
    auto* apply_button = new QPushButton(QStringLiteral("Apply template"), page);
    connect(apply_button, &QPushButton::clicked, this,
            ui::guarded("drawing template apply", [this] { apply_template(); }));
    row->addWidget(apply_button);
    auto* manage = new QToolButton(page);
    manage->setText(QStringLiteral("Manage"));
    manage->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(manage);
    // The store writes its file on every change; a failed write is told, not lost silently.
    const ui::UiErrorHandler template_failure = [this](const std::string& message) {
        warn(QStringLiteral("Drawing templates"),
             QStringLiteral("The template change could not be saved: ") + QString::fromStdString(message));
    };
    connect(menu->addAction(QStringLiteral("Save current as template")), &QAction::triggered, this,
            ui::guarded("drawing template save", [this] { save_template(); }, template_failure));
    connect(menu->addAction(QStringLiteral("Update selected template")), &QAction::triggered, this,
            ui::guarded("drawing template update", [this] { update_template(); }, template_failure));
    connect(menu->addAction(QStringLiteral("Set selected as default")), &QAction::triggered, this,
            ui::guarded("drawing template default", [this] { default_template(); }, template_failure));
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete selected template")), &QAction::triggered, this,
            ui::guarded("drawing template delete", [this] { delete_template(); }, template_failure));
    manage->setMenu(menu);
    row->addWidget(manage);
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

QWidget* DrawingPropertiesDialog::editor(const std::string& key) const {
    for (const auto& entry : editors_) {
        if (entry.key == key) {
            return entry.widget;
        }
    }
    return nullptr;
}

void DrawingPropertiesDialog::take_snapshot() {
    PropertyValues snapshot;
    for (const auto& entry : editors_) {
        snapshot.set(entry.key, entry.read());
    }
    snapshot_ = std::move(snapshot);
}

PropertyValues DrawingPropertiesDialog::draft() const {
    PropertyValues pending;
    for (const auto& entry : editors_) {
        if (!entry.widget->isEnabled()) {
            continue;
        }
        PropertyValue current = entry.read();
        const PropertyValue* initial = snapshot_.find(entry.key);
        if (initial == nullptr || !(*initial == current)) {
            pending.set(entry.key, std::move(current));
        }
    }
    return pending;
}

void DrawingPropertiesDialog::warn(const QString& title, const QString& text) {
    if (warning_presenter) {
        warning_presenter(this, title, text);
    }
}

bool DrawingPropertiesDialog::apply() {
    const PropertyValues pending = draft();
    if (pending.empty()) {
        return true;
    }
    bool changed = false;
    try {
        changed = framework_.apply(*item_, pending);
    } catch (const PropertyValidationError& error) {
        QString text = QStringLiteral("Please correct:");
        for (const auto& [key, message] : error.errors()) {
            text += QStringLiteral("\n• ") + QString::fromStdString(key) + QStringLiteral(": ") +
                    QString::fromStdString(message);
        }
        warn(QStringLiteral("Invalid properties"), text);
        return false;
    } catch (const ValueError& error) {
        warn(QStringLiteral("Invalid properties"),
             QStringLiteral("Please correct:\n• ") + QString::fromStdString(error.what()));
        return false;
    }
    if (changed) {
        take_snapshot();
        if (changed_) {
            changed_();
        }
    }
    return true;
}

void DrawingPropertiesDialog::accept() {
    bool may_close = false;
    ui::run_guarded("drawing properties ok", [&] { may_close = apply(); });
    if (may_close) {
        QDialog::accept();
    }
}

std::optional<std::string> DrawingPropertiesDialog::selected_template_id() const {
    const QVariant data = template_combo_->currentData();
    if (!data.isValid() || data.toString().isEmpty()) {
        return std::nullopt;
    }
    return data.toString().toStdString();
}

void DrawingPropertiesDialog::reload_templates() {
    const std::optional<std::string> remembered = selected_template_id();
    template_combo_->clear();
    template_combo_->addItem(QStringLiteral("No template"), QVariant());
    for (const DrawingTemplate& entry : template_store_.list_for(item_->type_id())) {
        QString label = QString::fromStdString(entry.name);
        if (entry.is_default) {
            label += QStringLiteral(" • Default");
        }
        template_combo_->addItem(label, QString::fromStdString(entry.template_id));
    }
    if (remembered) {
        const int index = template_combo_->findData(QString::fromStdString(*remembered));
        if (index >= 0) {
            template_combo_->setCurrentIndex(index);
        }
    }
}

void DrawingPropertiesDialog::apply_template() {
    const std::optional<std::string> id = selected_template_id();
    if (!id) {
        return;
    }
    const PropertyValues values = template_store_.get(*id).values;
    bool changed = false;
    try {
        changed = framework_.apply(*item_, values, std::string("Apply Drawing Template"));
    } catch (const ValueError& error) {
        ui::log_boundary_failure("drawing template apply", error.what());
        return;
    }
    if (changed && changed_) {
        changed_();
    }
}

void DrawingPropertiesDialog::save_template() {
    if (!template_name_prompt) {
        return;
    }
    const std::optional<QString> name = template_name_prompt(this);
    if (!name || name->trimmed().isEmpty()) {
        return;
    }
    template_store_.save(name->toStdString(), item_->type_id(), framework_.template_values(*item_));
    reload_templates();
}

void DrawingPropertiesDialog::update_template() {
    const std::optional<std::string> id = selected_template_id();
    if (!id) {
        return;
    }
    template_store_.update(*id, std::nullopt, framework_.template_values(*item_));
    reload_templates();
}

void DrawingPropertiesDialog::default_template() {
    const std::optional<std::string> id = selected_template_id();
    if (!id) {
        return;
    }
    template_store_.set_default(*id);
    reload_templates();
}

void DrawingPropertiesDialog::delete_template() {
    const std::optional<std::string> id = selected_template_id();
    if (!id) {
        return;
    }
    template_store_.remove(*id);
    reload_templates();
}

}  // namespace tav::drawing
