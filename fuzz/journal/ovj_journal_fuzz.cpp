// OVJ journals opened from damaged SQLite files: opening (with its migration
// and schema check) and reading the rows, read-only and through the open
// journal. Every input ends in entries or in the journal's own errors: a
// refused value or schema, or the database's message.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/FuzzInput.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/JournalManager.hpp"

namespace {

using namespace tav;
using namespace tav::journal;

JournalCandidate candidate(const std::string& trade_id, const std::string& status) {
    JournalCandidate c;
    c.trade_id = trade_id;
    c.order_number = "1";
    c.symbol = "EURUSD";
    c.direction = "BUY";
    c.entry_price = 1.1;
    c.stop_loss = 1.09;
    c.take_profit = 1.12;
    c.result_money = 25.5;
    c.result_r = 1.5;
    c.strategy = "Breakout";
    c.remarks = "r\xC3\xA9sum\xC3\xA9";
    c.trade_status = status;
    return c;
}

void write_seeds(const std::filesystem::path& folder) {
    JournalManager empty(folder / "journal.json", false);
    (void)empty.create_ovj(folder / "empty.ovj");
    JournalManager filled(folder / "journal.json", false);
    (void)filled.create_ovj(folder / "two_entries.ovj");
    const JournalCandidate entries[] = {candidate("T1", std::string(TRADE_STATUS_CLOSED)),
                                        candidate("T2", std::string(TRADE_STATUS_OPEN))};
    (void)filled.save_context_entries(entries, storage::TimeValue(std::string("2024-01-02T10:00:00Z")));
}

template <typename Read>
void read(Read&& body) {
    tav::fuzz::allow_errors<JournalValueError, JournalRuntimeError, OvjDatabaseError>(body);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = tav::fuzz::scratch_folder() / "journal";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "fuzz.ovj";
    tav::fuzz::write_file(path, {data, size});
    read([&] {
        JournalManager peek(path, false);
        (void)peek.ovj_entries_read_only(true);
    });
    read([&] {
        JournalManager journal(folder / "journal.json", false);
        (void)journal.open_ovj(path);
        (void)journal.ovj_entries(true);
        (void)journal.ovj_entry_count();
        (void)journal.next_entry_number();
        (void)journal.entry_number_for_trade(std::string_view("T1"));
    });
    return 0;
}
