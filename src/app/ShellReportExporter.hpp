// app/ShellReportExporter.hpp
//
// The report side of the trading workspace's export command: the universal
// report of the running simulation (its history, open positions, pending
// orders and account figures at the replay's current time), written as one
// of the report tables in CSV, the JSON document, the printable HTML page or
// the complete report folder. The workspace runs the dialogs, the replace
// question and the notices; this only names and writes. GUI thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "journal/UniversalReport.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::app {

class ShellTradingWorkspace;

class ShellReportExporter final : public trading_ui::ReportExporter {
public:
    //! Reads `owner`'s trading workspace, which the owner builds after this exporter.
    explicit ShellReportExporter(ShellTradingWorkspace& owner) : owner_(&owner) {}

    [[nodiscard]] std::string default_export_name(std::string_view kind, std::string_view suffix) override;
    std::filesystem::path write(std::string_view kind, const trading_ui::ReportScopeRequest& scope,
                                const std::filesystem::path& target, bool overwrite) override;

    //! The report dataset of the running simulation for `scope`.
    [[nodiscard]] journal::UniversalReportDataset current_universal_report(const journal::ReportScope& scope) const;

private:
    ShellTradingWorkspace* owner_;
};

}  // namespace tav::app
