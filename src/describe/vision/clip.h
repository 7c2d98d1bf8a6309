#pragma once
// Photo embeddings from CLIP ViT-B/32's image tower (OpenAI's weights), run on the processor:
// the picture becomes a unit vector of kClipDim in the space where the label texts were
// embedded once by tools/photo_label_embeddings.py, so that its cosine with a label's vector
// says how well the label fits (photo_labels.h).
//
// The network is written out here layer by layer over OpenBLAS's single-precision products:
// patch embedding, class token and positions, twelve pre-norm transformer layers (multi-head
// attention, a QuickGELU feed-forward), the class token's final norm and projection. The
// weights are the converted file of clip_weights.h, mapped read-only: the half-precision
// matrices are widened block by block into a small buffer as each product needs them, so a
// process holds 176 MB of pages it shares with every other process that maps the same file.
//
// Thread safety: embed() may be called from several threads at once; the products run one at
// a time (OpenBLAS's single-threaded build keeps one work buffer for the process). The
// analysis runs one file at a time per worker process, so nothing waits there.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "describe/vision/bitmap.h"
#include "describe/vision/clip_weights.h"

namespace Engine {

class ClipImageEncoder {
public:
    // The encoder over the converted weights at `path`, made from the source file with this
    // SHA-256; nothing when that file is missing, of the wrong size or made from another.
    static std::unique_ptr<ClipImageEncoder> open(const std::string& path, std::string_view sourceSha256);
    ~ClipImageEncoder();
    ClipImageEncoder(const ClipImageEncoder&) = delete;
    ClipImageEncoder& operator=(const ClipImageEncoder&) = delete;

    // The unit vector of the picture (clipInput below); empty for an empty bitmap.
    std::vector<float> embed(const Bitmap& image) const;
    // The unit vector of an input already prepared: 3 x 224 x 224 floats, channel after
    // channel, normalised as clipInput does.
    std::vector<float> embedInput(const std::vector<float>& input) const;

private:
    ClipImageEncoder() = default;
    const float* vector(std::size_t tensor) const;
    const std::uint16_t* matrix(std::size_t tensor) const;

    const char* base_ = nullptr;
    std::size_t size_ = 0;
};

// The network's input for a picture: scaled so its shorter side is 224 pixels, the centre
// square of 224 x 224 cut out, and each channel normalised by CLIP's mean and deviation.
std::vector<float> clipInput(const Bitmap& image);

}  // namespace Engine
