// journal/ui/QtImageCodec.cpp
#include "journal/ui/QtImageCodec.hpp"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

namespace tav::journal::ui {

bool QtImageCodec::convert_to_jpeg(const std::filesystem::path& source, const std::filesystem::path& target,
                                   int longest_edge, int quality) {
    QImageReader reader(QString::fromStdString(source.string()));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return false;
    const ImageSize fitted = fit_within_edge({image.width(), image.height()}, longest_edge);
    if (fitted.width != image.width() || fitted.height != image.height()) {
        image = image.scaled(fitted.width, fitted.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
    QImageWriter writer(QString::fromStdString(target.string()), "jpg");
    writer.setQuality(quality);
    return writer.write(image);
}

}  // namespace tav::journal::ui
