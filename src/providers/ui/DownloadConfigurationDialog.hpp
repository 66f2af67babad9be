// providers/ui/DownloadConfigurationDialog.hpp
//
// The modal form in which the user chooses what to download for one symbol:
// provider, dataset type, resolution and date range, with what the chosen
// provider offers, a rough size and time estimate and a one-card review of
// the plan. It plans and downloads nothing itself; after acceptance the
// manager window reads `configuration()` and goes on. The rules and texts
// are the Qt-free ones of market_data_library/DownloadConfiguration.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "providers/market_data_library/DownloadConfiguration.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace tav::providers::ui {

class Notifier;

class DownloadConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    //! `providers` sorted by the window, the preferred first; `supported_data_types`
    //! decide the dataset types offered (both when empty). The invalid-range
    //! warning goes through `notifier` (Qt's box when null).
    DownloadConfigurationDialog(const QString& symbol, std::vector<ProviderDescriptor> providers,
                                QWidget* parent = nullptr, std::vector<std::string> supported_data_types = {},
                                std::shared_ptr<Notifier> notifier = nullptr);
    //! A plain provider name instead of descriptors, shown as a label.
    DownloadConfigurationDialog(const QString& symbol, const QString& provider_name = QStringLiteral("Dukascopy"),
                                QWidget* parent = nullptr, std::vector<std::string> supported_data_types = {},
                                std::shared_ptr<Notifier> notifier = nullptr);

    [[nodiscard]] DownloadConfiguration configuration() const;
    //! Fills the form with an earlier request of the same symbol: its
    //! provider (when offered), dataset type, resolution and days.
    void show_configuration(const DownloadConfiguration& earlier);
    //! "tick" when the dataset type reads "Tick Data", else "candle".
    [[nodiscard]] std::string dataset_type() const;
    [[nodiscard]] storage::RecordTimestamp start_datetime() const;
    [[nodiscard]] storage::RecordTimestamp end_datetime() const;
    //! Recomputes the estimate cards and the plan warnings line.
    void update_estimates();
    //! Refuses an end before the start with "Invalid Date Range".
    void accept() override;

    [[nodiscard]] const QString& provider() const noexcept { return provider_; }
    [[nodiscard]] const std::optional<ProviderDescriptor>& current_provider_descriptor() const noexcept {
        return current_descriptor_;
    }

    // Widgets (read by tests).
    QComboBox* provider_combo = nullptr;
    QLabel* provider_label = nullptr;
    QComboBox* dataset_type_combo = nullptr;
    QComboBox* timeframe_combo = nullptr;
    QDateEdit* start_date_edit = nullptr;
    QDateEdit* end_date_edit = nullptr;
    QLabel* readiness_label = nullptr;
    QLabel* size_estimate = nullptr;
    QLabel* time_estimate = nullptr;
    QLabel* plan_provider = nullptr;
    QLabel* plan_symbol = nullptr;
    QLabel* plan_range = nullptr;
    QLabel* plan_warnings = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* download_button = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void provider_changed();
    //! Selects "tick" for tick data and a candle timeframe for candles when the provider offers "tick".
    void pair_resolution_with_type();
    void refresh_plan_review();
    [[nodiscard]] QString provider_name() const;

    QString symbol_;
    std::vector<ProviderDescriptor> providers_;
    QString provider_;
    std::vector<std::string> supported_data_types_;
    std::optional<ProviderDescriptor> current_descriptor_;
    std::shared_ptr<Notifier> notifier_;
};

}  // namespace tav::providers::ui
