// journal/ImageCodec.hpp
//
// What the journal needs of an image library: read one picture, shrink it to
// fit a square and write it as JPEG. The model stays free of any toolkit; the
// desktop build passes the Qt codec (journal/ui/QtImageCodec.hpp).
#pragma once

#include <filesystem>

namespace tav::journal {

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

//! The size that fits inside a `longest_edge` square keeping the aspect
//! ratio (the shorter side in proportion, rounded down, at least 1); a size
//! already within it is kept, nothing is enlarged.
[[nodiscard]] ImageSize fit_within_edge(ImageSize size, int longest_edge) noexcept;

class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    //! Reads `source`, shrinks it by `fit_within_edge` with smooth filtering
    //! and writes it to `target` as JPEG at `quality` (0 to 100). False when
    //! the source cannot be decoded or the JPEG cannot be written; holds one
    //! image at a time.
    [[nodiscard]] virtual bool convert_to_jpeg(const std::filesystem::path& source,
                                               const std::filesystem::path& target, int longest_edge,
                                               int quality) = 0;
};

}  // namespace tav::journal
