// A chart screenshot captured for a journal entry whose stored reference
// comes from the journal (written by another version or by hand), beside a
// journal file of any name. The input holds the stored reference, the
// journal's file name and the screenshot key, split at form feeds. Every
// input ends in a reference or in the journal's own errors. A capture writes
// one PNG inside "<stem>_Screenshots/" and nothing else: the journal, the
// files beside it and above it stay as they are; the reference it returns
// names that file, and a second capture with it writes the same file again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/FuzzInput.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/ScreenshotManager.hpp"
#include "journal/journal_context.hpp"

namespace {

using namespace tav;
using namespace tav::journal;
namespace fs = std::filesystem;

constexpr std::string_view PNG_BYTES = "\x89PNG\r\n\x1a\n a chart";
constexpr std::string_view JOURNAL_BYTES = "the journal";
constexpr std::string_view BESIDE_BYTES = "a file of the user's";

class FixedChart final : public ChartImageSource {
public:
    class Image final : public ChartImage {
    public:
        [[nodiscard]] bool is_null() const override { return false; }
        [[nodiscard]] std::optional<std::string> encode_png() const override { return std::string(PNG_BYTES); }
    };
    [[nodiscard]] bool can_grab() const override { return true; }
    [[nodiscard]] std::unique_ptr<ChartImage> grab() override { return std::make_unique<Image>(); }
    [[nodiscard]] std::string timeframe() const override { return "H4"; }
    [[nodiscard]] std::string symbol() const override { return "EURUSD"; }
};

void write_seeds(const fs::path& folder) {
    const std::string reference = ScreenshotManager().relative_path("/j/MyJournal.ovj", 7, "htf", "2024-03-01T10:00:00Z");
    fuzz::write_seed(folder / "own_reference.txt", reference + "\fMyJournal.ovj\fhtf");
    fuzz::write_seed(folder / "windows_separators.txt", "MyJournal_Screenshots\\2024\\000007_HTF.PNG\fMyJournal.ovj\fmtf");
    fuzz::write_seed(folder / "fresh.txt", "\fTrades 2024.ovj\fentry_tf");
    fuzz::write_seed(folder / "the_journal_itself.txt", "MyJournal.ovj\fMyJournal.ovj\fresult");
    fuzz::write_seed(folder / "another_journal.txt", "Other_Screenshots/2024/x.png\fMyJournal.ovj\fhtf");
    fuzz::write_seed(folder / "climbing_out.txt", "MyJournal_Screenshots/../../beside.png\fMyJournal.ovj\fhtf");
}

//! The journal file name: a name of one component, or nothing.
std::optional<std::string> file_name(std::string_view text) {
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string_view::npos ||
        text.find('\0') != std::string_view::npos || text.size() > 200) {
        return std::nullopt;
    }
    return std::string(text);
}

//! Whether every file under `root` is one of the three planted ones as they
//! were, or the capture's `written` file.
bool only_the_capture_was_written(const fs::path& root, const fs::path& journal, const std::optional<fs::path>& written) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory()) continue;
        const fs::path& path = it->path();
        if (path == journal) {
            if (fuzz::read_text(path) != JOURNAL_BYTES) return false;
        } else if (path == root / "beside.png" || path == root / "Journals" / "beside.png") {
            if (fuzz::read_text(path) != BESIDE_BYTES) return false;
        } else if (!written || !fs::equivalent(path, *written) || fuzz::read_text(path) != PNG_BYTES) {
            return false;
        }
    }
    return !error;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 3);
    const std::optional<std::string> name = file_name(parts[1]);
    if (!name) return 0;
    const fs::path root = fuzz::scratch_folder() / "capture";
    const fs::path journals = root / "Journals";
    const fs::path journal = journals / *name;
    fs::remove_all(root);
    fs::create_directories(journals);
    fuzz::write_seed(journal, JOURNAL_BYTES);
    fuzz::write_seed(root / "beside.png", BESIDE_BYTES);
    if (journal.filename() != "beside.png") fuzz::write_seed(journals / "beside.png", BESIDE_BYTES);

    const ScreenshotManager manager;
    FixedChart chart;
    std::string reference;
    fuzz::allow_errors<JournalValueError, JournalRuntimeError>([&] {
        reference = manager.capture_chart(&chart, journal, 7, parts[2], parts[0], "2024-03-01T10:00:00Z");
    });
    if (reference.empty()) {
        fuzz::require(only_the_capture_was_written(root, journal, std::nullopt), "a refused capture writes nothing");
        return 0;
    }
    fuzz::require(is_journal_screenshot_reference(reference, journal.stem().string()),
                  "the reference names a picture of the journal's screenshot folder");
    const std::optional<fs::path> written = resolve_journal_screenshot(journals, reference);
    fuzz::require(written.has_value() && only_the_capture_was_written(root, journal, written),
                  "a capture writes one picture inside the journal's screenshot folder and nothing else");
    fuzz::require(manager.capture_chart(&chart, journal, 7, parts[2], reference, "2024-03-01T10:00:00Z") == reference,
                  "a second capture with the reference writes the same file again");
    return 0;
}
