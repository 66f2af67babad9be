// libFuzzer target of the saved-simulation loader: every input must end in a
// document or a SimulationPersistenceError, never a crash or another error.
// Built by hand (see the command in the commit that added it); not part of CI.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "setup/SessionManager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tav-fuzz-" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static const tav::setup::SessionManager manager{file.parent_path()};
    try {
        (void)manager.load_session(file);
    } catch (const tav::setup::SimulationPersistenceError&) {
    }
    return 0;
}
