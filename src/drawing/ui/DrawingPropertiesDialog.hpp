// drawing/ui/DrawingPropertiesDialog.hpp
//
// The one properties editor shared by every drawing tool. Its pages, rows
// and editors are generated from the descriptors the property model selects
// for the drawing; values come from and go back through the tool's property
// framework, which validates a draft all or nothing and records it as one
// undo step. The last page manages the appearance templates of the drawing's
// type.
//
// Only fields changed since the dialog opened (or since the last Apply that
// changed the drawing) are sent: opening and pressing OK records nothing. A
// refused draft shows "Invalid properties" with one line per failure and
// keeps the dialog open with the user's values. Cancel restores nothing:
// what Apply or Apply template already changed stays (and undoes as usual).
//
// The warning box and the template-name prompt are reached through
// replaceable hooks, so a host (or a test) can answer them without a modal
// loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "drawing/DrawingObject.hpp"
#include "drawing/PropertyDescriptor.hpp"
#include "drawing/PropertyFramework.hpp"
#include "drawing/PropertyValue.hpp"

class QComboBox;
class QListWidget;
class QStackedWidget;
class QWidget;

namespace tav::drawing {

class DrawingTemplateStore;

//! "appearance.line_color" gives "Line Color": the key after its first dot,
//! underscores as blanks, in title case.
[[nodiscard]] QString property_label(const std::string& key);
//! "annotation.vertical_line" gives "Vertical Line"; "Drawing" without a type id.
[[nodiscard]] QString fallback_drawing_name(const std::string& type_id);

class DrawingPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    using ChangedCallback = std::function<void()>;
    //! Shows a warning (parent, title, text).
    using WarningPresenter = std::function<void(QWidget*, const QString&, const QString&)>;
    //! Asks for a template name; nullopt when the user cancelled.
    using NamePrompt = std::function<std::optional<QString>(QWidget*)>;

    //! `template_store` defaults to the process-wide drawing template store.
    DrawingPropertiesDialog(DrawingObjectPtr item, const PropertyFramework& framework,
                            DrawingTemplateStore* template_store = nullptr, ChangedCallback changed = {},
                            QWidget* parent = nullptr);

    //! Every enabled editor whose value differs from the initial snapshot.
    [[nodiscard]] PropertyValues draft() const;
    //! Applies the pending changes; true when the dialog may close.
    bool apply();

    void reload_templates();
    void apply_template();
    void save_template();
    void update_template();
    void delete_template();
    void default_template();

    //! OK: closes only when `apply()` succeeded.
    void accept() override;

    [[nodiscard]] const DrawingObjectPtr& item() const noexcept { return item_; }
    //! Property key to editor, in page order, the name editor first.
    [[nodiscard]] const std::vector<std::pair<std::string, QWidget*>>& editors() const noexcept { return editor_widgets_; }
    [[nodiscard]] QWidget* editor(const std::string& key) const;
    [[nodiscard]] QListWidget* navigation() const noexcept { return navigation_; }
    [[nodiscard]] QStackedWidget* pages() const noexcept { return pages_; }
    [[nodiscard]] QComboBox* template_combo() const noexcept { return template_combo_; }

    WarningPresenter warning_presenter;
    NamePrompt template_name_prompt;

private:
    struct Editor {
        std::string key;
        QWidget* widget = nullptr;
        std::function<PropertyValue()> read;
    };

    QWidget* make_editor(const PropertyDescriptor& descriptor, const PropertyValue& value);
    QWidget* build_templates_page();
    void take_snapshot();
    [[nodiscard]] std::optional<std::string> selected_template_id() const;
    void warn(const QString& title, const QString& text);

    DrawingObjectPtr item_;
    const PropertyFramework& framework_;
    DrawingTemplateStore& template_store_;
    ChangedCallback changed_;
    std::vector<Editor> editors_;
    std::vector<std::pair<std::string, QWidget*>> editor_widgets_;
    PropertyValues snapshot_;
    QListWidget* navigation_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QComboBox* template_combo_ = nullptr;
};

}  // namespace tav::drawing
