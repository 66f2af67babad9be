// The desktop's own files, read before the user manual is handed to the
// desktop's launcher: a desktop entry of the system's, one in a sub-folder of
// the user's, the system's mimeinfo.cache and the user's mimeapps.list, any
// of them written by another program or by hand. The input holds the four
// files, split at form feeds. The answer is yes only when some file names
// the type, and reading never fails.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/desktop_applications.hpp"
#include "fuzz/support/FuzzInput.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view DESKTOP_FUZZ_TYPES[] = {"application/pdf", "text/csv"};

void write_desktop_seeds(const fs::path& folder) {
    const std::string viewer = "[Desktop Entry]\nType=Application\nName=Document Viewer\nExec=viewer %U\n"
                               "MimeType=application/pdf;application/postscript;\n\n[Desktop Action New]\nName=New\n";
    const std::string hidden = "# written by the desktop\n[Desktop Entry]\nName=Sheets\nHidden=true\n"
                               "MimeType=text/csv;application/pdf\n";
    const std::string cache = "[MIME Cache]\napplication/pdf=viewer.desktop;kde-okular.desktop;\ntext/csv=sheets.desktop\n";
    const std::string list = "[Default Applications]\napplication/pdf=kde-okular.desktop\n[Added Associations]\n"
                             "text/csv = kde-sheets.desktop ; ;\n[Removed Associations]\napplication/pdf=viewer.desktop\n";
    tav::fuzz::write_seed(folder / "desktop.txt", viewer + "\f" + hidden + "\f" + cache + "\f" + list);
    tav::fuzz::write_seed(folder / "associations_only.txt", "\f[Desktop Entry]\nName=Okular\n\f" + cache + "\f" + list);
    tav::fuzz::write_seed(folder / "damaged.txt", "[Desktop Entry\nMimeType\n=application/pdf\f[]\f=\f[Default Applications]");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_desktop_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = tav::fuzz::as_text(data, size);
    const auto parts = tav::fuzz::split_parts(input, 4);
    const fs::path root = tav::fuzz::scratch_folder() / "xdg";
    fs::remove_all(root);
    tav::app::XdgDirectories directories{root / "home" / "share", {root / "usr" / "share"}, root / "home" / "config",
                                         {root / "etc" / "xdg"}};
    const fs::path system_applications = root / "usr" / "share" / "applications";
    const fs::path user_applications = root / "home" / "share" / "applications";
    fs::create_directories(system_applications);
    fs::create_directories(user_applications / "kde");
    fs::create_directories(directories.config_home);
    tav::fuzz::write_seed(system_applications / "viewer.desktop", parts[0]);
    tav::fuzz::write_seed(user_applications / "kde" / "okular.desktop", parts[1]);
    tav::fuzz::write_seed(system_applications / "mimeinfo.cache", parts[2]);
    tav::fuzz::write_seed(directories.config_home / "mimeapps.list", parts[3]);
    for (const std::string_view type : DESKTOP_FUZZ_TYPES) {
        const bool opens = tav::app::desktop_application_opens(type, directories);
        tav::fuzz::require(!opens || input.find(type) != std::string_view::npos,
                           "an application is found only where a file names the type");
    }
    return 0;
}
