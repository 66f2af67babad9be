// A picture a trader attaches to a journal entry, any file the file dialog
// lets through, converted as the journal converts it: decoded by Qt, shrunk
// to the journal's longest edge and written as JPEG. Every input ends in a
// JPEG or in a refusal; nothing crashes or allocates without bound.
#include <cstddef>
#include <cstdint>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include "fuzz/support/FuzzInput.hpp"
#include "journal/ui/QtImageCodec.hpp"

namespace {

void write_seeds(const std::filesystem::path& folder) {
    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(QColor(20, 120, 200, 128));
    for (const char* format : {"png", "jpg", "bmp", "gif", "ppm"}) {
        const QString name = QString::fromStdString((folder / ("chart." + std::string(format))).string());
        (void)picture.save(name, format);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QGuiApplication application(*argc, *argv);
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto source = tav::fuzz::input_file(data, size, "attached_picture");
    const auto target = tav::fuzz::scratch_folder() / "converted.jpg";
    tav::journal::ui::QtImageCodec codec;
    (void)codec.convert_to_jpeg(source, target, 64, 80);
    return 0;
}
