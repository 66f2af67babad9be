// The two challenge files a user keeps: the definitions and the sessions. The
// same input is read as each; a file that cannot be read ends in one of the
// repository's own errors, and what loads can be listed and saved again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "challenge/ChallengeErrors.hpp"
#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "fuzz/support/FuzzInput.hpp"

namespace {

using namespace tav::challenge;

void write_challenge_seeds(const std::filesystem::path& folder) {
    const std::filesystem::path work = tav::fuzz::scratch_folder() / "seed";
    std::filesystem::create_directories(work);
    ChallengeManager definitions(DeferredLoad{}, work / "prop_firm_challenges.json");
    ChallengeDefinition two_step;
    two_step.challenge_name = "Two-Step 100k";
    const ChallengeDefinition stored = definitions.create_challenge(two_step);
    ChallengeDefinition disabled;
    disabled.challenge_name = "Paused";
    disabled.enabled = false;
    (void)definitions.create_challenge(disabled);
    definitions.save();
    tav::fuzz::copy_seed(definitions.path(), folder / "definitions.json");

    ChallengeSessionManager sessions(DeferredLoad{}, work / "challenge_sessions.json");
    const ChallengeSession session = sessions.create_session(stored, "2024-03-01T00:00:00+00:00");
    (void)sessions.save_session(session);
    sessions.save();
    tav::fuzz::copy_seed(sessions.path(), folder / "sessions.json");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_challenge_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = tav::fuzz::scratch_folder() / "files";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    ChallengeManager definitions(DeferredLoad{}, tav::fuzz::input_file(data, size, "files/prop_firm_challenges.json"));
    tav::fuzz::allow_errors<ChallengePersistenceError>([&] {
        definitions.load();
        (void)definitions.available_challenges(true);
        (void)definitions.selected_challenge();
        definitions.save();
    });

    ChallengeSessionManager sessions(DeferredLoad{}, tav::fuzz::input_file(data, size, "files/challenge_sessions.json"));
    tav::fuzz::allow_errors<ChallengePersistenceError, ChallengeSessionStateError>([&] {
        sessions.load();
        (void)sessions.session_history();
        (void)sessions.active_session();
        sessions.save("fuzz");
    });
    return 0;
}
