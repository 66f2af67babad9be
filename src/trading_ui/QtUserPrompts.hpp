// trading_ui/QtUserPrompts.hpp
//
// The production prompts: Qt's modal message boxes, file and folder choosers
// and the trade review dialog, each run with exec so the nested event loop
// holds the caller until the user answers.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "trading_ui/TradingWorkspacePorts.hpp"

class QDialog;
class QMenu;

namespace tav::trading_ui {

class QtUserPrompts final : public UserPrompts {
public:
    //! `parent` owns the dialogs (may be null).
    explicit QtUserPrompts(QWidget* parent = nullptr) : parent_(parent) {}

    void warning(const std::string& title, const std::string& text) override;
    void critical(const std::string& title, const std::string& text) override;
    bool question_yes_cancel(const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> save_file(const std::string& title, const std::filesystem::path& proposed,
                                                   const std::string& filter) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                       const std::filesystem::path& start) override;
    void show_trade_review(const TradeReviewContent& content) override;
    void information(const std::string& title, const std::string& text) override;
    std::optional<std::string> partial_close_quantity(const trading::PositionActionProjection& position,
                                                      std::optional<double> last_close_volume) override;
    void show_position_details(const trading::PositionActionProjection& position,
                               const std::function<std::string(std::optional<double>)>& format_price,
                               const std::function<std::string(double)>& format_money) override;
    void show_pending_order_details(const trading::PendingOrderActionProjection& order,
                                    const std::function<std::string(std::optional<double>)>& format_price) override;
    //! A QMenu at the mouse position, with submenus.
    std::optional<std::string> choose_menu_entry(const std::vector<MenuEntry>& entries) override;
    std::optional<std::string> choose_item(const std::string& title, const std::string& prompt,
                                           const std::vector<std::string>& items, int current) override;

    //! The review dialog, built but not run ("Trade Review", 760 x 560).
    [[nodiscard]] static std::unique_ptr<QDialog> build_trade_review_dialog(const TradeReviewContent& content,
                                                                            QWidget* parent = nullptr);

private:
    QPointer<QWidget> parent_;
};

//! Adds the entries to a Qt menu: separators, submenus with their children,
//! and actions carrying their text as data.
void add_menu_entries(QMenu& menu, const std::vector<MenuEntry>& entries);

}  // namespace tav::trading_ui
