// challenge/ChallengeEvents.cpp
#include "challenge/ChallengeEvents.hpp"

#include <array>
#include <utility>

namespace tav::challenge {
namespace {

constexpr std::array<std::string_view, CHALLENGE_EVENT_KIND_COUNT> TYPE_NAMES = {
    "ChallengeEvent",   "SessionStartedEvent", "ChallengeWorkspaceRestoredEvent",
    "ReplayResetEvent", "TradeOpenedEvent",    "TradeClosedEvent",
    "BalanceChangedEvent", "EquityChangedEvent", "TradingDayChangedEvent",
};

// Row k holds the chain of kind k: {k, CHALLENGE_EVENT}; the base kind's chain is itself alone.
constexpr auto KIND_CHAINS = [] {
    std::array<std::array<ChallengeEventKind, 2>, CHALLENGE_EVENT_KIND_COUNT> chains{};
    for (std::size_t k = 0; k < CHALLENGE_EVENT_KIND_COUNT; ++k) {
        chains[k] = {static_cast<ChallengeEventKind>(k), ChallengeEventKind::CHALLENGE_EVENT};
    }
    return chains;
}();

// `event_kind` relies on the variant listing its alternatives in kind order after the base kind.
template <std::size_t... I>
constexpr bool alternatives_in_kind_order(std::index_sequence<I...>) {
    return ((std::variant_alternative_t<I, ChallengeEvent>::KIND == static_cast<ChallengeEventKind>(I + 1)) && ...);
}
static_assert(std::variant_size_v<ChallengeEvent> + 1 == CHALLENGE_EVENT_KIND_COUNT);
static_assert(alternatives_in_kind_order(std::make_index_sequence<std::variant_size_v<ChallengeEvent>>{}));

}  // namespace

std::string_view challenge_event_type_name(ChallengeEventKind kind) noexcept {
    return is_challenge_event_kind(kind) ? TYPE_NAMES[static_cast<std::size_t>(kind)] : std::string_view();
}

std::span<const ChallengeEventKind> challenge_event_kind_chain(ChallengeEventKind kind) noexcept {
    if (!is_challenge_event_kind(kind)) {
        return {};
    }
    const auto& chain = KIND_CHAINS[static_cast<std::size_t>(kind)];
    return kind == ChallengeEventKind::CHALLENGE_EVENT ? std::span(chain).first(1) : std::span(chain);
}

ChallengeEventKind event_kind(const ChallengeEvent& event) noexcept {
    return static_cast<ChallengeEventKind>(event.index() + 1);
}

std::string_view event_type_name(const ChallengeEvent& event) noexcept {
    return challenge_event_type_name(event_kind(event));
}

const std::string& event_id(const ChallengeEvent& event) noexcept {
    return std::visit([](const auto& e) -> const std::string& { return e.event_id; }, event);
}

const std::string& event_timestamp(const ChallengeEvent& event) noexcept {
    return std::visit([](const auto& e) -> const std::string& { return e.timestamp; }, event);
}

const std::string& event_session_id(const ChallengeEvent& event) noexcept {
    return std::visit([](const auto& e) -> const std::string& { return e.session_id; }, event);
}

bool is_trade_event(const ChallengeEvent& event) noexcept {
    const ChallengeEventKind kind = event_kind(event);
    return kind == ChallengeEventKind::TRADE_OPENED || kind == ChallengeEventKind::TRADE_CLOSED;
}

}  // namespace tav::challenge
