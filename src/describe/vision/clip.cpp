#include "describe/vision/clip.h"

#include <cblas.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/fd.h"

namespace Engine {
namespace {

// CLIP's normalisation of RGB values in 0-1.
constexpr float kMean[3] = {0.48145466f, 0.4578275f, 0.40821073f};
constexpr float kDeviation[3] = {0.26862954f, 0.26130258f, 0.27577711f};
constexpr float kNormEpsilon = 1e-5f;
// The widened block of a half-precision matrix: about 384 KB, so it stays in the cache for
// the product that reads it.
constexpr std::size_t kBlockFloats = 96 * 1024;

// Indices into clipTensors(), in its order.
constexpr std::size_t kClassEmbedding = 0, kPositions = 1, kPatchFilters = 2, kPreNormWeight = 3, kPreNormBias = 4;
constexpr std::size_t kFirstLayer = 5, kPerLayer = 12;
enum Layer : std::size_t {
    norm1Weight,
    norm1Bias,
    qkvWeight,
    qkvBias,
    outWeight,
    outBias,
    norm2Weight,
    norm2Bias,
    fcWeight,
    fcBias,
    projWeight,
    projBias
};
constexpr std::size_t kPostNormWeight = kFirstLayer + kPerLayer * kClipLayers, kPostNormBias = kPostNormWeight + 1,
                      kProjection = kPostNormWeight + 2;

// y[rows x n] (+)= x[rows x k] . w[n x k]^T, w in half precision, widened block by block.
void product(const float* x, int rows, int k, const std::uint16_t* w, int n, float* y, bool accumulate,
             std::vector<float>& block) {
    const int step = std::max(1, int(kBlockFloats / std::size_t(k)));
    block.resize(std::size_t(step) * std::size_t(k));
    for (int n0 = 0; n0 < n; n0 += step) {
        const int m = std::min(step, n - n0);
        const std::uint16_t* from = w + std::size_t(n0) * std::size_t(k);
        halvesToFloats(from, block.data(), std::size_t(m) * std::size_t(k));
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, m, k, 1.0f, x, k, block.data(), k,
                    accumulate ? 1.0f : 0.0f, y + n0, n);
    }
}

void addBias(float* y, int rows, int n, const float* bias) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < n; ++c) y[std::size_t(r) * n + c] += bias[c];
}

void layerNorm(const float* x, float* y, int rows, int n, const float* weight, const float* bias) {
    for (int r = 0; r < rows; ++r) {
        const float* in = x + std::size_t(r) * n;
        float* out = y + std::size_t(r) * n;
        double sum = 0, squares = 0;
        for (int c = 0; c < n; ++c) sum += in[c];
        const double mean = sum / n;
        for (int c = 0; c < n; ++c) squares += (in[c] - mean) * (in[c] - mean);
        const float scale = float(1.0 / std::sqrt(squares / n + kNormEpsilon));
        for (int c = 0; c < n; ++c) out[c] = (in[c] - float(mean)) * scale * weight[c] + bias[c];
    }
}

// x * sigmoid(1.702 x), with OpenCV's vectorised exponential.
void quickGelu(std::vector<float>& x) {
    cv::Mat v(1, int(x.size()), CV_32F, x.data()), e;
    cv::exp(v * -1.702f, e);
    cv::divide(v, e + 1.0f, v);
}

void softmaxRows(float* x, int rows, int n) {
    for (int r = 0; r < rows; ++r) {
        float* row = x + std::size_t(r) * n;
        const float top = *std::max_element(row, row + n);
        float sum = 0;
        for (int c = 0; c < n; ++c) sum += row[c] = std::exp(row[c] - top);
        for (int c = 0; c < n; ++c) row[c] /= sum;
    }
}

}  // namespace

std::unique_ptr<ClipImageEncoder> ClipImageEncoder::open(const std::string& path, std::string_view sourceSha256) {
    if (!clipWeightsMatch(path, sourceSha256)) return nullptr;
    auto fd = Fd::open(path, O_RDONLY);
    if (!fd) return nullptr;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || std::size_t(st.st_size) != clipWeightsFileSize()) return nullptr;
    void* mapped = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, fd->get(), 0);
    if (mapped == MAP_FAILED) return nullptr;
    std::unique_ptr<ClipImageEncoder> encoder(new ClipImageEncoder());
    encoder->base_ = static_cast<const char*>(mapped);
    encoder->size_ = std::size_t(st.st_size);
    return encoder;
}

ClipImageEncoder::~ClipImageEncoder() {
    if (base_) ::munmap(const_cast<char*>(base_), size_);
}

const float* ClipImageEncoder::vector(std::size_t tensor) const {
    return reinterpret_cast<const float*>(base_ + clipTensors()[tensor].offset);
}

const std::uint16_t* ClipImageEncoder::matrix(std::size_t tensor) const {
    return reinterpret_cast<const std::uint16_t*>(base_ + clipTensors()[tensor].offset);
}

std::vector<float> ClipImageEncoder::embedInput(const std::vector<float>& input) const {
    // OpenBLAS's single-threaded build keeps one work buffer for the process: its products
    // run one at a time.
    static std::mutex products;
    const std::lock_guard hold(products);
    constexpr int T = kClipTokens, W = kClipWidth, P = kClipPatch, G = kClipInput / kClipPatch;
    constexpr int headWidth = W / kClipHeads;
    if (input.size() != std::size_t(3) * kClipInput * kClipInput) return {};
    std::vector<float> block;

    // Patches as rows of (channel, row, column), then their embedding.
    std::vector<float> patches(std::size_t(G) * G * 3 * P * P);
    for (int py = 0; py < G; ++py)
        for (int px = 0; px < G; ++px) {
            float* row = patches.data() + std::size_t(py * G + px) * 3 * P * P;
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < P; ++y) {
                    const float* in = input.data() + (std::size_t(c) * kClipInput + py * P + y) * kClipInput + px * P;
                    std::copy(in, in + P, row + (c * P + y) * P);
                }
        }
    std::vector<float> x(std::size_t(T) * W), normed(x.size()), attended(x.size());
    std::copy(vector(kClassEmbedding), vector(kClassEmbedding) + W, x.begin());
    product(patches.data(), G * G, 3 * P * P, matrix(kPatchFilters), W, x.data() + W, false, block);
    const float* positions = vector(kPositions);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += positions[i];
    layerNorm(x.data(), x.data(), T, W, vector(kPreNormWeight), vector(kPreNormBias));

    std::vector<float> qkv(std::size_t(T) * 3 * W), scores(std::size_t(T) * T), hidden(std::size_t(T) * kClipHidden);
    const float scale = 1.0f / std::sqrt(float(headWidth));
    for (int l = 0; l < kClipLayers; ++l) {
        const std::size_t at = kFirstLayer + kPerLayer * std::size_t(l);
        // Attention.
        layerNorm(x.data(), normed.data(), T, W, vector(at + norm1Weight), vector(at + norm1Bias));
        product(normed.data(), T, W, matrix(at + qkvWeight), 3 * W, qkv.data(), false, block);
        addBias(qkv.data(), T, 3 * W, vector(at + qkvBias));
        for (int h = 0; h < kClipHeads; ++h) {
            const float* q = qkv.data() + h * headWidth;
            const float* k = q + W;
            const float* v = q + 2 * W;
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, T, headWidth, scale, q, 3 * W, k, 3 * W, 0.0f,
                        scores.data(), T);
            softmaxRows(scores.data(), T, T);
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, T, headWidth, T, 1.0f, scores.data(), T, v, 3 * W,
                        0.0f, attended.data() + h * headWidth, W);
        }
        product(attended.data(), T, W, matrix(at + outWeight), W, x.data(), true, block);
        addBias(x.data(), T, W, vector(at + outBias));
        // Feed-forward with QuickGELU.
        layerNorm(x.data(), normed.data(), T, W, vector(at + norm2Weight), vector(at + norm2Bias));
        product(normed.data(), T, W, matrix(at + fcWeight), kClipHidden, hidden.data(), false, block);
        addBias(hidden.data(), T, kClipHidden, vector(at + fcBias));
        quickGelu(hidden);
        product(hidden.data(), T, kClipHidden, matrix(at + projWeight), W, x.data(), true, block);
        addBias(x.data(), T, W, vector(at + projBias));
    }

    // The class token, normed and projected.
    layerNorm(x.data(), normed.data(), 1, W, vector(kPostNormWeight), vector(kPostNormBias));
    std::vector<float> out(kClipDim);
    product(normed.data(), 1, W, matrix(kProjection), kClipDim, out.data(), false, block);
    double length = 0;
    for (float v : out) length += double(v) * v;
    length = std::sqrt(length);
    if (!(length > 0) || !std::isfinite(length)) return {};
    for (float& v : out) v = float(v / length);
    return out;
}

std::vector<float> ClipImageEncoder::embed(const Bitmap& image) const {
    if (image.empty()) return {};
    return embedInput(clipInput(image));
}

std::vector<float> clipInput(const Bitmap& image) {
    if (image.empty()) return {};
    const cv::Mat in(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
    const double scale = double(kClipInput) / std::min(image.width, image.height);
    const int w = std::max(kClipInput, int(std::lround(image.width * scale)));
    const int h = std::max(kClipInput, int(std::lround(image.height * scale)));
    cv::Mat scaled;
    cv::resize(in, scaled, cv::Size(w, h), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    const cv::Mat square = scaled(cv::Rect((w - kClipInput) / 2, (h - kClipInput) / 2, kClipInput, kClipInput));
    std::vector<float> out(std::size_t(3) * kClipInput * kClipInput);
    for (int y = 0; y < kClipInput; ++y) {
        const std::uint8_t* row = square.ptr<std::uint8_t>(y);
        for (int x = 0; x < kClipInput; ++x)
            for (int c = 0; c < 3; ++c)
                out[(std::size_t(c) * kClipInput + y) * kClipInput + x] =
                    (row[x * 3 + c] / 255.0f - kMean[c]) / kDeviation[c];
    }
    return out;
}

}  // namespace Engine
