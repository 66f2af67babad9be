// The approved help addresses, the user manual look-up, the desktop's
// applications for a type of file, and the Help actions and About dialog that
// use them, all through injected openers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/AboutDialog.hpp"
#include "app/desktop_applications.hpp"
#include "app/help_actions.hpp"
#include "app/manual_resources.hpp"
#include "app/public_resources.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view HOST = "tavrello.example";

struct RecordingOpener {
    std::vector<std::string> calls;
    bool answer = true;
    ResourceOpener opener() {
        return [this](const std::string& target) {
            calls.push_back(target);
            return answer;
        };
    }
};

class TempFolder {
public:
    TempFolder() {
        root_ = fs::temp_directory_path() / ("tav_help_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~TempFolder() { fs::remove_all(root_); }
    [[nodiscard]] fs::path path(const fs::path& relative) const { return root_ / relative; }
    fs::path file(const fs::path& relative) const {
        fs::create_directories(path(relative).parent_path());
        std::ofstream(path(relative)) << "%PDF-1.4\n";
        return fs::canonical(path(relative));
    }

private:
    fs::path root_;
};

TEST(PublicResources, OnlyTheExactApprovedTextsReachTheOpener) {
    EXPECT_EQ(website_url(HOST), "https://tavrello.example");
    EXPECT_EQ(tutorials_url(HOST), "https://tavrello.example/tutorials");
    EXPECT_EQ(support_url(HOST), "https://tavrello.example/support");
    EXPECT_EQ(release_manifest_url(HOST), "https://tavrello.example/releases/latest.json");

    RecordingOpener browser;
    for (const auto& url : {website_url(HOST), tutorials_url(HOST), support_url(HOST)}) {
        EXPECT_TRUE(open_public_url(url, browser.opener(), HOST)) << url;
    }
    EXPECT_EQ(browser.calls, (std::vector<std::string>{website_url(HOST), tutorials_url(HOST), support_url(HOST)}));
    browser.calls.clear();
    for (const std::string refused :
         {"https://tavrello.example/tutorials/", "https://tavrello.example/", "https://Tavrello.example/support",
          "https://tavrello.example/support?x=1", "https://tavrello.example/support#top",
          "http://tavrello.example/support", "https://tavrello.example/download", " https://tavrello.example", ""}) {
        EXPECT_FALSE(open_public_url(refused, browser.opener(), HOST)) << refused;
    }
    EXPECT_TRUE(browser.calls.empty());

    // A build without a website host approves nothing.
    EXPECT_TRUE(public_resource_urls("").empty());
    EXPECT_EQ(website_url(""), "");
    EXPECT_FALSE(open_public_url("https://tavrello.example", browser.opener(), ""));
    EXPECT_FALSE(open_public_url("", browser.opener(), ""));
    EXPECT_TRUE(browser.calls.empty());

    browser.answer = false;
    EXPECT_FALSE(open_public_url(support_url(HOST), browser.opener(), HOST));
    EXPECT_FALSE(open_public_url(support_url(HOST), [](const std::string&) -> bool { throw std::runtime_error("x"); },
                                 HOST));
}

TEST(ManualResources, CandidatesAreOrderedResolvedAndListedOnce) {
    TempFolder temp;
    fs::create_directories(temp.path("app/bin"));
    fs::create_directory_symlink(temp.path("app/bin"), temp.path("link"));
    ManualLocations locations;
    locations.executable_dir = temp.path("link");
    locations.unpack_dir = temp.path("app/bin/../bin");  // the same folder, written differently
    locations.application_root = temp.path("app");
    const auto candidates = user_manual_candidates(locations);
    const auto bin = fs::canonical(temp.path("app/bin"));
    EXPECT_EQ(candidates, (std::vector<fs::path>{bin / MANUAL_FILENAME, bin / "release" / MANUAL_FILENAME,
                                                 fs::canonical(temp.path("app")) / "release" / MANUAL_FILENAME}));

    const auto running = user_manual_candidates();
    ASSERT_FALSE(running.empty());
    EXPECT_EQ(running.front().filename(), MANUAL_FILENAME);
    EXPECT_TRUE(running.front().is_absolute());
}

TEST(ManualResources, FindsTheFirstRegularFileAndOpensOnlyIt) {
    TempFolder temp;
    fs::create_directories(temp.path("first") / MANUAL_FILENAME);  // a folder named like the manual
    const auto second = temp.file(fs::path("second") / MANUAL_FILENAME);
    (void)temp.file(fs::path("third") / MANUAL_FILENAME);
    const std::vector<fs::path> candidates = {temp.path("missing") / MANUAL_FILENAME, temp.path("first") / MANUAL_FILENAME,
                                              temp.path("second/../second") / MANUAL_FILENAME,
                                              temp.path("third") / MANUAL_FILENAME};
    EXPECT_EQ(find_user_manual(candidates), second);

    RecordingOpener viewer;
    EXPECT_TRUE(open_user_manual(viewer.opener(), candidates));
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{second.string()}));

    viewer.calls.clear();
    const std::vector<fs::path> nothing = {temp.path("missing") / MANUAL_FILENAME, temp.path("first") / MANUAL_FILENAME};
    EXPECT_EQ(find_user_manual(nothing), std::nullopt);
    EXPECT_FALSE(open_user_manual(viewer.opener(), nothing));
    EXPECT_TRUE(viewer.calls.empty());

    // A manual that no viewer opens is named with its place; a missing one is not installed.
    EXPECT_EQ(manual_failure_text(candidates),
              "No application on this computer opens PDF files. The Tavrello User Manual is at " + second.string() +
                  ".");
    EXPECT_EQ(manual_failure_text(nothing),
              "The Tavrello User Manual is not available in this installation. Please reinstall the documentation "
              "package or use Contact Support.");

    viewer.answer = false;
    EXPECT_FALSE(open_user_manual(viewer.opener(), candidates));
    EXPECT_FALSE(open_user_manual([](const std::string&) -> bool { throw std::runtime_error("viewer crashed"); },
                                  candidates));
    // An empty sequence searches the running program's own locations.
    EXPECT_EQ(find_user_manual({}), find_user_manual(user_manual_candidates()));
}

struct Warning {
    QString title;
    QString text;
};

HelpPorts recording_ports(RecordingOpener& browser, RecordingOpener& viewer, std::vector<Warning>& warnings) {
    HelpPorts ports;
    ports.browser = browser.opener();
    ports.file = viewer.opener();
    ports.warn = [&warnings](QWidget*, const QString& title, const QString& text) { warnings.push_back({title, text}); };
    return ports;
}

// Laid out as a desktop lays its files out: entries under the data folders'
// "applications" (subfolders make "kde-okular.desktop"), the user's before the
// system's, and the associations of mimeapps.list and mimeinfo.cache.
TEST(DesktopApplications, AnApplicationOpensATypeWhenAnEntryThatIsNotHiddenDeclaresItOrIsAssociated) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // relative path, content
        bool opens;
    };
    const char* viewer = "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType=image/png;application/pdf;\n";
    const char* plain = "[Desktop Entry]\nType=Application\nName=Viewer\n";
    const std::vector<Case> cases{
        {"nothing installed", {}, false},
        {"a system viewer", {{"system/applications/viewer.desktop", viewer}}, true},
        {"a user viewer in a subfolder", {{"home/applications/kde/viewer.desktop", viewer}}, true},
        {"a viewer of other types", {{"system/applications/paint.desktop", plain}}, false},
        {"a hidden viewer", {{"system/applications/viewer.desktop", "[Desktop Entry]\nMimeType=application/pdf\nHidden=true\n"}},
         false},
        {"hidden by the user's own entry",
         {{"system/applications/viewer.desktop", viewer},
          {"home/applications/viewer.desktop", "[Desktop Entry]\nHidden=true\n"}},
         false},
        {"the user's default",
         {{"system/applications/reader.desktop", plain},
          {"config/mimeapps.list", "[Default Applications]\napplication/pdf=reader.desktop;\n"}},
         true},
        {"a default whose entry is gone",
         {{"config/mimeapps.list", "[Default Applications]\napplication/pdf=gone.desktop\n"}}, false},
        {"a removed association is no association",
         {{"system/applications/reader.desktop", plain},
          {"config/mimeapps.list", "[Removed Associations]\napplication/pdf=reader.desktop\n"}},
         false},
        {"the desktop's cache",
         {{"system/applications/kde/reader.desktop", plain},
          {"system/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=kde-reader.desktop;\n"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const auto& [relative, content] : c.files) {
            fs::create_directories(folder.path(relative).parent_path());
            std::ofstream(folder.path(relative)) << content;
        }
        XdgDirectories directories;
        directories.data_home = folder.path("home");
        directories.data_dirs = {folder.path("system")};
        directories.config_home = folder.path("config");
        directories.config_dirs = {folder.path("etc")};
        EXPECT_EQ(desktop_application_opens("application/pdf", directories), c.opens);
    }

    // Unset variables take the specification's defaults.
    const XdgDirectories defaults = xdg_directories([](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return "/home/trader";
        if (name == "XDG_DATA_DIRS") return "/opt/share::/usr/share";
        return std::nullopt;
    });
    EXPECT_EQ(defaults.data_home, "/home/trader/.local/share");
    EXPECT_EQ(defaults.data_dirs, (std::vector<fs::path>{"/opt/share", "/usr/share"}));
    EXPECT_EQ(defaults.config_home, "/home/trader/.config");
    EXPECT_EQ(defaults.config_dirs, (std::vector<fs::path>{"/etc/xdg"}));
}

TEST(HelpActions, FailuresWarnWithTheEntryLabel) {
    RecordingOpener browser;
    RecordingOpener viewer;
    std::vector<Warning> warnings;
    const auto ports = recording_ports(browser, viewer, warnings);

    EXPECT_FALSE(open_help_url(nullptr, "https://elsewhere.example/support", "Contact Support", ports));
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].title, "Tavrello");
    EXPECT_EQ(warnings[0].text, "Unable to open Contact Support in your default browser. Please check your browser "
                                "settings and internet connection.");
    EXPECT_TRUE(browser.calls.empty());

    if (!find_user_manual().has_value()) {
        EXPECT_FALSE(open_help_manual(nullptr, ports));
        ASSERT_EQ(warnings.size(), 2U);
        EXPECT_EQ(warnings[1].text, "The Tavrello User Manual is not available in this installation. Please reinstall "
                                    "the documentation package or use Contact Support.");
        EXPECT_TRUE(viewer.calls.empty());
    }
}

TEST(AboutDialog, ShowsTheProductAndOpensHelpThroughThePorts) {
    RecordingOpener browser;
    RecordingOpener viewer;
    std::vector<Warning> warnings;
    AboutDialog dialog(nullptr, recording_ports(browser, viewer, warnings));
    EXPECT_EQ(dialog.windowTitle(), "About Tavrello");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.product_label()->text(), "Tavrello");
    EXPECT_EQ(dialog.version_label()->text(), "Version 1.0.1");
    EXPECT_EQ(dialog.build_label()->text(), "Build " + build_identifier());
    EXPECT_FALSE(build_identifier().isEmpty());

    dialog.support_button()->click();
    if (approved_release_host().empty()) {
        // Without a website the link is disabled: nothing is opened and nothing blamed on the browser.
        EXPECT_FALSE(dialog.support_button()->isEnabled());
        EXPECT_TRUE(warnings.empty());
        EXPECT_TRUE(browser.calls.empty());
    } else {
        EXPECT_EQ(browser.calls, (std::vector<std::string>{support_url()}));
    }

    dialog.show();
    dialog.close_button()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(AboutDialog, WithoutAWebsiteItsLinksAreDisabledAndSaySo) {
    for (const std::string_view host : {std::string_view{}, std::string_view{"tavrello.example"}}) {
        SCOPED_TRACE(std::string(host));
        AboutDialog dialog(nullptr, HelpPorts{}, host);
        for (QPushButton* link : {dialog.website_button(), dialog.support_button()}) {
            EXPECT_EQ(link->isEnabled(), !host.empty());
            EXPECT_EQ(link->toolTip(), host.empty() ? "No website is configured for this build." : "");
        }
        EXPECT_TRUE(dialog.manual_button()->isEnabled());
    }
}

}  // namespace
}  // namespace tav::app
