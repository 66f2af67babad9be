// indicators/ui/IndicatorManagerDialog.hpp
//
// The modal list of the chart's indicators with Hide/Show, Edit and Delete
// per row. Each button applies at once through the indicator manager (which
// saves "indicators.json") and refreshes the chart.
//
// Safe form chosen: every button is an exception boundary. A failed change
// (the settings file cannot be written, a calculation fails) is logged, the
// rows are rebuilt from the manager's list as it now is, and the fixed message
// INDICATOR_CHANGE_FAILED is reported.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "core/Json.hpp"

class QVBoxLayout;

namespace tav::indicators {

class IndicatorManager;

inline constexpr const char* NO_INDICATORS_ADDED = "No indicators added.";
inline constexpr const char* INDICATOR_CHANGE_FAILED = "The indicator change could not be completed.";

class IndicatorManagerDialog : public QDialog {
    Q_OBJECT
public:
    //! Runs the settings dialog for a type seeded with settings; the values on Save, nothing on Cancel.
    using SettingsEditor =
        std::function<std::optional<core::Json>(const std::string& type_id, const core::Json& settings, QWidget* parent)>;
    using ErrorReporter = std::function<void(const QString& message)>;

    //! `refresh_indicators` republishes the chart; the manager must outlive the dialog.
    IndicatorManagerDialog(IndicatorManager& manager, std::function<void()> refresh_indicators,
                           QWidget* parent = nullptr);

    void refresh_rows();
    void toggle_indicator(const std::string& indicator_id);
    void edit_indicator(const std::string& indicator_id);
    void delete_indicator(const std::string& indicator_id);

    void set_settings_editor(SettingsEditor editor) { editor_ = std::move(editor); }
    void set_error_reporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

    [[nodiscard]] QWidget* rows_widget() const noexcept { return rows_; }

private:
    void guarded_change(const char* context, const std::function<void()>& change);

    IndicatorManager* manager_;
    std::function<void()> refresh_indicators_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    SettingsEditor editor_;
    ErrorReporter reporter_;
};

//! Runs IndicatorSettingsDialog modally; the values on Save.
[[nodiscard]] std::optional<core::Json> run_indicator_settings_dialog(const std::string& type_id,
                                                                     const std::optional<core::Json>& settings,
                                                                     QWidget* parent);

}  // namespace tav::indicators
