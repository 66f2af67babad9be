// journal/JournalTestSupport.hpp
//
// Small builders shared by the journal tests: trades and lifecycle events as
// the trade engine adapter hands them out, and a scratch folder per test.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "trading/Trade.hpp"
#include "trading/adapter/TradeLifecycleEvent.hpp"

namespace tav::journal::test {

inline std::shared_ptr<trading::Trade> make_trade(const std::string& id, const std::string& order = "7") {
    auto trade = std::make_shared<trading::Trade>();
    trade->trade_id = id;
    trade->visible_trade_id = order;
    trade->direction = "BUY";
    trade->entry_price = 1.1;
    trade->stop_loss = 1.095;
    trade->take_profit = 1.11;
    trade->initial_risk_amount = 50.0;
    return trade;
}

inline trading::TradeLifecycleEvent make_event(trading::LifecycleEventType type,
                                               std::shared_ptr<trading::Trade> trade, double realized = 0.0) {
    trading::TradeLifecycleEvent event;
    event.event_type = type;
    event.trade = std::move(trade);
    event.realized_money = realized;
    return event;
}

//! A fresh folder below the system temp folder, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device device;
        folder_ = std::filesystem::temp_directory_path() /
                  ("tav_journal_" + std::to_string(device()) + "_" + std::to_string(device()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

//! The whole of a file, as bytes.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tav::journal::test
