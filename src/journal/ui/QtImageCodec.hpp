// journal/ui/QtImageCodec.hpp
//
// The journal's image codec on Qt: QImageReader reads the picture, a smooth
// scale shrinks it, QImageWriter writes the JPEG.
#pragma once

#include "journal/ImageCodec.hpp"

namespace tav::journal::ui {

class QtImageCodec final : public ImageCodec {
public:
    [[nodiscard]] bool convert_to_jpeg(const std::filesystem::path& source, const std::filesystem::path& target,
                                       int longest_edge, int quality) override;
};

}  // namespace tav::journal::ui
