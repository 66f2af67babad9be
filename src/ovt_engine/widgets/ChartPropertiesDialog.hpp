// ovt_engine/widgets/ChartPropertiesDialog.hpp
//
// Edits the chart appearance as a transaction on a ChartAppearanceManager.
// Every edit is previewed on the chart (the manager takes it without storing);
// Apply and OK store the edited look; Cancel, Escape and the close button put
// back, and store, the look the dialog opened with, also undoing an earlier
// Apply of the same opening. Pages and controls come from the appearance
// metadata table, so a new field appears here without further work.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/Json.hpp"
#include "ovt_engine/appearance/AppearanceProperty.hpp"
#include "ovt_engine/appearance/ChartAppearance.hpp"
#include "ovt_engine/appearance/ChartAppearanceManager.hpp"

class QListWidget;
class QStackedWidget;

namespace tav::ovt_engine {

class ColorSwatchButton;

struct PropertiesPage {
    std::string_view id;
    //! Both the navigation entry and the page heading.
    std::string_view label;
};

inline constexpr std::array<PropertiesPage, 7> PAGE_DEFINITIONS = {{
    {"candles", "Symbol / Candles"},
    {"scales", "Scales & Lines"},
    {"canvas", "Canvas"},
    {"trading", "Trading"},
    {"indicators", "Indicators"},
    {"subpanels", "Subpanels"},
    {"templates", "Templates"},
}};

//! The rows of a page in metadata order; the Templates page and an unknown id have none.
[[nodiscard]] std::vector<AppearanceProperty> properties_for_page(std::string_view page_id);

class ChartPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    //! Gives the chosen colour for `current`, or nullopt when the user cancels.
    using ColorChooser = std::function<std::optional<QString>(const QString& current, QWidget* parent)>;

    //! `manager` is not owned and must outlive the dialog.
    explicit ChartPropertiesDialog(ChartAppearanceManager& manager, QWidget* parent = nullptr);

    [[nodiscard]] const ChartAppearance& working_appearance() const noexcept { return working_; }

    //! Previews the "dark_professional" defaults; only Apply or OK store them.
    void restore_defaults();
    //! The manager takes the working look and stores it; the dialog stays open.
    void apply_changes();
    void accept() override;
    void reject() override;

    //! Replaces Qt's colour dialog (used by automation and tests).
    void set_color_chooser(ColorChooser chooser);

private:
    void build_ui();
    QWidget* build_page(std::string_view page_id, std::string_view label);
    QWidget* template_gallery();
    QWidget* make_control(const AppearanceProperty& row);
    void choose_color(const std::string& key, ColorSwatchButton* button);
    void value_changed(const std::string& key, const core::Json& value);
    void preview_preset(std::string_view preset_id);
    void sync_controls(const ChartAppearance& appearance);
    void apply_style();
    //! Runs one slot; a failure is logged and the controls show the working look again.
    template <class Slot>
    void guarded(const char* what, Slot&& slot) noexcept;

    ChartAppearanceManager& manager_;
    ChartAppearance opening_;
    ChartAppearance working_;
    std::map<std::string, QWidget*, std::less<>> controls_;
    QListWidget* navigation_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    ColorChooser color_chooser_;
    bool syncing_ = false;
    bool accepted_ = false;
};

}  // namespace tav::ovt_engine
