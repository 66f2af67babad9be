// tests/support/PublicationKills.hpp
//
// Runs a publication in a child process and kills it (SIGKILL) when the
// atomic-publish path reaches a chosen step for a chosen file, so a test can
// look at what a crash at that very moment leaves on disk. The step comes from
// the publication hook of core/AtomicFile.hpp, never from timing.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "core/AtomicFile.hpp"

namespace tav::test {

//! Where to kill: the `occurrence`-th time a publication of a file named
//! `file_name` reaches `step`. A name ending in "*" matches every name that
//! starts with the rest (for files named at the time of writing).
struct KillPoint {
    core::PublicationStep step;
    std::string file_name;
    int occurrence = 1;
};

inline const char* step_name(core::PublicationStep step) {
    switch (step) {
        case core::PublicationStep::TEMP_WRITTEN:
            return "temp written";
        case core::PublicationStep::SYNCED:
            return "synced";
        case core::PublicationStep::BEFORE_RENAME:
            return "before rename";
        case core::PublicationStep::RENAMED:
            return "renamed";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, const KillPoint& point) {
    out << point.file_name << " " << step_name(point.step);
    if (point.occurrence != 1) {
        out << " #" << point.occurrence;
    }
    return out;
}

enum class KillOutcome {
    KILLED,    //!< the child died at the kill point
    FINISHED,  //!< the publication ended without reaching the point
    FAILED,    //!< the publication threw, or the child died another way
};

namespace detail {
inline KillPoint armed_point;
inline std::atomic<int> hits{0};

inline void kill_when_reached(core::PublicationStep step, const std::filesystem::path& destination) {
    const std::string name = destination.filename().string();
    const std::string& wanted = armed_point.file_name;
    const bool named = wanted.ends_with('*') ? name.starts_with(std::string_view(wanted).substr(0, wanted.size() - 1))
                                             : name == wanted;
    if (step == armed_point.step && named &&
        hits.fetch_add(1) + 1 == armed_point.occurrence) {
        ::kill(::getpid(), SIGKILL);
    }
}

//! Forks; the child runs `body` and exits, 0 when it returned and 3 when it
//! threw; a child that hangs is ended by an alarm after 60 s. The child's
//! wait status, or nothing when it could not be started or waited for.
inline std::optional<int> run_in_child(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        int code = 0;
        try {
            body();
        } catch (...) {
            code = 3;
        }
        std::_Exit(code);
    }
    if (child < 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return status;
}

inline bool exited_cleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}
}  // namespace detail

//! Forks; the child arms the point, runs `publication` and exits. A child
//! that hangs is ended by an alarm after 60 s and counts as FAILED.
inline KillOutcome run_killed_at(const KillPoint& point, const std::function<void()>& publication) {
    const std::optional<int> status = detail::run_in_child([&] {
        detail::armed_point = point;
        detail::hits = 0;
        core::set_publication_step_hook(&detail::kill_when_reached);
        publication();
    });
    if (status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) {
        return KillOutcome::KILLED;
    }
    return detail::exited_cleanly(status) ? KillOutcome::FINISHED : KillOutcome::FAILED;
}

//! Runs `start` as the next start of the program would: in a process of its
//! own, begun after everything before the call (the kernel dates a process's
//! start to its clock tick, so the call first lets a few ticks pass). True
//! when `start` returned; its own checks belong to the caller, afterwards.
inline bool run_as_next_start(const std::function<void()>& start) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return detail::exited_cleanly(detail::run_in_child(start));
}

}  // namespace tav::test
