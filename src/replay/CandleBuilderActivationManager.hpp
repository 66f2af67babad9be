// replay/CandleBuilderActivationManager.hpp
//
// Decides which timeframes the tick replay engine feeds while not every
// builder is live: the base set, the required set and the visible timeframe,
// in the order of the supported codes.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tav::replay {

class CandleBuilderActivationManager {
public:
    //! Every code of TIMEFRAME_RULES, nothing based or required.
    CandleBuilderActivationManager();
    //! ValueError "Unsupported candle timeframe: {code}" for a base or required code not supported.
    explicit CandleBuilderActivationManager(std::vector<std::string> supported_timeframes,
                                            std::span<const std::string> base_timeframes = {},
                                            std::span<const std::string> required_timeframes = {});

    //! Validates every code first; a failure keeps the previous set.
    void set_base_timeframes(std::span<const std::string> timeframes);
    void require_timeframe(std::string_view timeframe);
    //! Nothing when it was not required.
    void release_timeframe(std::string_view timeframe);
    void set_required_timeframes(std::span<const std::string> timeframes);

    //! Base, required and the visible code, each once, in the supported order.
    [[nodiscard]] std::vector<std::string> active_timeframes(std::string_view visible_timeframe) const;

    [[nodiscard]] const std::vector<std::string>& supported_timeframes() const noexcept { return supported_; }
    [[nodiscard]] const std::set<std::string, std::less<>>& base_timeframes() const noexcept { return base_; }
    [[nodiscard]] const std::set<std::string, std::less<>>& required_timeframes() const noexcept { return required_; }

private:
    void validate(std::string_view timeframe) const;
    [[nodiscard]] std::set<std::string, std::less<>> validated_set(std::span<const std::string> timeframes) const;

    std::vector<std::string> supported_;
    std::set<std::string, std::less<>> supported_set_;
    std::set<std::string, std::less<>> base_;
    std::set<std::string, std::less<>> required_;
};

}  // namespace tav::replay
