// core/JsonArrayFileMirror.hpp
//
// A list of records mirrored to one file as a JSON array indented by 2
// spaces (exactly the bytes a dump of the whole array gives), every version
// published atomically: readers see the previous or the new file whole, never
// a partial one. The trade history ("history.json") and the legacy journal
// ("journal.json") are kept this way.
//
// Such a list grows by a member or a few per close and holds many thousands,
// so an append does not write the file whole. Beside the file a hidden spare
// copy (".<name>.spare") holds an earlier version of it; an append patches the
// spare's tail with the members it lacks, keeps the published file under a
// second hidden name (".<name>.spare.kept") and renames the spare over the
// file. The kept file becomes the next spare. An append thus writes only the
// new members (and the ones the spare lacked), and the file's bytes are the
// same as a whole write of the list would give.
//
// The mirror trusts only what it published itself: whenever the file or the
// spare is not the one it left (another writer, a restart, members changed in
// place), the next write is whole again. A whole write of a long list (the
// first one after a session was reopened) can run on a thread of its own, so
// that the close asking for it does not wait: the members are then read from
// that thread, and appends asked for meanwhile follow once it has ended.
//
// One owner thread calls the mirror; only the background whole write runs
// elsewhere, and the mirror touches its own state there alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Json.hpp"

namespace tav::core {

class JsonArrayFileMirror {
public:
    //! The text of member `index` as the file holds it (see member_text).
    using MemberText = std::function<std::string(std::size_t index)>;
    //! A whole write of fewer members takes a few milliseconds: it is made at
    //! once even where it could run on its own thread.
    static constexpr std::size_t BACKGROUND_MEMBERS = 512;

    //! Removes what writes of `path` a killed process left: temporary files of
    //! the file and of its spare, and the published file's second name.
    explicit JsonArrayFileMirror(std::filesystem::path path);
    //! Waits for a background write to end (its error is dropped).
    ~JsonArrayFileMirror();
    JsonArrayFileMirror(const JsonArrayFileMirror&) = delete;
    JsonArrayFileMirror& operator=(const JsonArrayFileMirror&) = delete;

    //! Removes what writes of the file at `path` a killed process left beside
    //! it (core/StaleTemporaries.hpp): temporary files of the file and of its
    //! spare, and the published file's second name. Returns how many went.
    static std::size_t remove_stale_temporaries(const std::filesystem::path& path);

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    //! The hidden copy kept beside the file.
    [[nodiscard]] const std::filesystem::path& spare_path() const noexcept { return spare_path_; }

    //! Publishes members [0, count) whole, after a background write ended (the
    //! parent folder must exist). The file system's error passes on; the file
    //! is then the previous one.
    void write_all(std::size_t count, const MemberText& member);
    //! Publishes members [0, count) when the list published last was members
    //! [0, n) of it with n < count: only the members from n on are written.
    //! Anything else (an unknown file, a list that did not grow) writes whole.
    void write_appended(std::size_t count, const MemberText& member);
    //! As write_appended, except that a whole write of BACKGROUND_MEMBERS or
    //! more runs on a thread of its own and this returns at once: `member` is then called from there for
    //! indices below `count`, and the caller keeps those members unchanged in
    //! memory until the write has ended (writing_in_background() false, or
    //! settle()). While it runs, a call only notes the list's new length; the
    //! members from `count` on are appended by the next call after it ended,
    //! by settle() or by catch_up(). A failed background write throws from the
    //! call that learns of it.
    void write_appended_in_background(std::size_t count, MemberText member);
    [[nodiscard]] bool writing_in_background() const noexcept { return worker_.joinable(); }
    //! Once a background write has ended: the members noted meanwhile are
    //! appended (with the `member` of the latest call). Does nothing while it
    //! runs. Throws the error of either write.
    void catch_up();
    //! Waits for a background write to end, then as catch_up().
    void settle();
    //! The list changed in a way the mirror did not see: the next write is
    //! whole. A background write is stopped first (its file stays the previous one).
    void forget() noexcept;

    //! Gives a list kept in a vector room to grow without moving while a
    //! background write reads it: at least an eighth of its length free,
    //! reserved a quarter at a time (the cost stays that of plain growth).
    template <class T>
    static void keep_room(std::vector<T>& list) {
        if (list.capacity() - list.size() < list.size() / 8 + 16) list.reserve(list.size() + list.size() / 4 + 64);
    }

    //! The text of one member as the file holds it: a member of the array,
    //! indented one level, without the separator.
    [[nodiscard]] static std::string member_text(const Json& value);
    //! The whole file's text for members [0, count).
    [[nodiscard]] static std::string file_text(std::size_t count, const MemberText& member);

private:
    //! Which file a name holds and how it looked when this mirror left it.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    //! One published version: how many members it holds and its stamp.
    struct Version {
        std::size_t count = 0;
        Stamp stamp;
    };

    //! Streams members [0, count) into the file, then copies it to the spare.
    void publish_whole(std::size_t count, const MemberText& member);
    //! The append through the spare; false when it cannot be made (nothing
    //! published then: the caller writes whole).
    [[nodiscard]] bool append_through_spare(std::size_t count, const MemberText& member);
    //! Joins the finished background write; rethrows its error.
    void join_worker();
    [[nodiscard]] static std::optional<Stamp> stamp_of(const std::filesystem::path& path) noexcept;
    [[nodiscard]] bool still_as_left(const std::optional<Version>& version,
                                     const std::filesystem::path& path) const noexcept;

    std::filesystem::path path_;
    std::filesystem::path spare_path_;
    //! The published file is linked here while the spare replaces it.
    std::filesystem::path kept_path_;
    std::optional<Version> published_;
    std::optional<Version> spare_;
    //! Texts of the published members the spare lacks, in list order.
    std::vector<std::string> missing_from_spare_;

    std::thread worker_;
    std::atomic<bool> worker_done_{false};
    std::atomic<bool> cancel_{false};
    std::exception_ptr worker_error_;
    //! While the background write runs: the list's latest length and reader.
    std::size_t noted_count_ = 0;
    MemberText noted_member_;
};

}  // namespace tav::core
