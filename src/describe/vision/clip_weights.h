#pragma once
// The weights of CLIP ViT-B/32's image tower in the form the photo classifier reads them.
//
// The hub publishes both towers of OpenAI's CLIP ViT-B/32 as one safetensors file in single
// precision (open_clip's names: "visual.conv1.weight", "visual.transformer.resblocks.N...").
// The classifier needs the image tower alone, so it is converted once, on the user's machine,
// into a file of our own beside the download: the tensors of the image tower in a fixed
// order, each at a 64-byte aligned offset, the large matrices in half precision (176 MB
// instead of 351 MB, mapped read-only and so shared by every analysis worker), the small
// vectors in single precision. Every matrix is stored as [outputs, inputs], row after row
// (the patch embedding's filters flattened in channel, row, column order; the final
// projection transposed), ready for a product with the tokens as rows.
//
// The file: 8 bytes "QLCLIPV1", the 64 hex digits of the source file's SHA-256, then the
// tensors of clipTensors() in order. Its size is fixed (clipWeightsFileSize()), which is
// how a short or foreign file is told apart. It is written to a temporary name and renamed
// into place, so a reader never sees half a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace Engine {

// ViT-B/32 at 224 x 224: 7 x 7 patches of 32 pixels and the class token, width 768, 12
// layers of 12 heads, projected to the 512 dimensions the label texts were embedded in.
inline constexpr int kClipInput = 224;
inline constexpr int kClipPatch = 32;
inline constexpr int kClipTokens = 50;
inline constexpr int kClipWidth = 768;
inline constexpr int kClipLayers = 12;
inline constexpr int kClipHeads = 12;
inline constexpr int kClipHidden = 3072;
inline constexpr int kClipDim = 512;

struct ClipTensor {
    std::string source;  // the tensor's name in the published file
    int rows = 1;        // as stored here: [rows, cols]
    int cols = 1;
    bool half = false;        // stored in half precision
    bool transposed = false;  // the published tensor is [cols, rows]
    std::size_t offset = 0;   // in our file
    std::size_t bytes() const { return std::size_t(rows) * std::size_t(cols) * (half ? 2 : 4); }
};

// The tensors of the image tower in the file's order, with their offsets.
const std::vector<ClipTensor>& clipTensors();
std::size_t clipWeightsFileSize();

inline constexpr std::string_view kClipWeightsMagic = "QLCLIPV1";

// The name of the converted file.
std::string clipWeightsName();

// Where the converted weights for the download at `downloaded` are: beside it, unless that
// folder cannot be written and holds none, then in the model cache.
std::string clipWeightsFor(const std::string& downloaded);

// Makes the converted weights for the verified download at `downloaded` where
// clipWeightsFor() says, unless they are there already (then it is quick). False, with the
// reason, when it fails. The model store runs it after a fetch and after a full check.
bool prepareClipWeights(const std::string& downloaded, std::string& error);

// Converts the published safetensors file at `source` (whose SHA-256 is `sourceSha256`)
// into our file at `destination`. Fails on a file that is not the expected model: a tensor
// missing, of another shape or not in single precision.
Result<void> convertClipWeights(const std::string& source, const std::string& sourceSha256,
                                const std::string& destination);

// True when `path` is a converted file of the right size made from the source with this
// SHA-256.
bool clipWeightsMatch(const std::string& path, std::string_view sourceSha256);

// Half-precision conversions (IEEE 754 binary16, round to nearest even).
std::uint16_t halfFromFloat(float f);
float floatFromHalf(std::uint16_t h);
// `n` halves to floats, with the processor's conversion instructions where it has them.
void halvesToFloats(const std::uint16_t* in, float* out, std::size_t n);

}  // namespace Engine
