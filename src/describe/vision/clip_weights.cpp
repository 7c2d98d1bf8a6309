#include "describe/vision/clip_weights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/fd.h"
#include "describe/models/model_store.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace Engine {
namespace {

constexpr std::size_t kAlign = 64;
constexpr std::size_t kHeaderBytes = kClipWeightsMagic.size() + 64;
// A safetensors header of the two towers is 34 KB; anything far larger is no such file.
constexpr std::uint64_t kMaxSafetensorsHeader = 16u << 20;

std::size_t aligned(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

std::vector<ClipTensor> layout() {
    std::vector<ClipTensor> t;
    auto vec = [&](std::string name, int n) { t.push_back({"visual." + std::move(name), 1, n, false, false, 0}); };
    auto mat = [&](std::string name, int rows, int cols, bool transposed = false) {
        t.push_back({"visual." + std::move(name), rows, cols, true, transposed, 0});
    };
    vec("class_embedding", kClipWidth);
    t.push_back({"visual.positional_embedding", kClipTokens, kClipWidth, false, false, 0});
    mat("conv1.weight", kClipWidth, 3 * kClipPatch * kClipPatch);
    vec("ln_pre.weight", kClipWidth);
    vec("ln_pre.bias", kClipWidth);
    for (int l = 0; l < kClipLayers; ++l) {
        const std::string b = "transformer.resblocks." + std::to_string(l) + ".";
        vec(b + "ln_1.weight", kClipWidth);
        vec(b + "ln_1.bias", kClipWidth);
        mat(b + "attn.in_proj_weight", 3 * kClipWidth, kClipWidth);
        vec(b + "attn.in_proj_bias", 3 * kClipWidth);
        mat(b + "attn.out_proj.weight", kClipWidth, kClipWidth);
        vec(b + "attn.out_proj.bias", kClipWidth);
        vec(b + "ln_2.weight", kClipWidth);
        vec(b + "ln_2.bias", kClipWidth);
        mat(b + "mlp.c_fc.weight", kClipHidden, kClipWidth);
        vec(b + "mlp.c_fc.bias", kClipHidden);
        mat(b + "mlp.c_proj.weight", kClipWidth, kClipHidden);
        vec(b + "mlp.c_proj.bias", kClipWidth);
    }
    vec("ln_post.weight", kClipWidth);
    vec("ln_post.bias", kClipWidth);
    mat("proj", kClipDim, kClipWidth, true);
    std::size_t at = aligned(kHeaderBytes);
    for (ClipTensor& x : t) {
        x.offset = at;
        at = aligned(at + x.bytes());
    }
    return t;
}

// The published shape of a tensor as the safetensors header gives it.
std::vector<std::int64_t> publishedShape(const ClipTensor& t) {
    if (t.source == "visual.conv1.weight") return {kClipWidth, 3, kClipPatch, kClipPatch};
    if (t.rows == 1) return {t.cols};
    if (t.transposed) return {t.cols, t.rows};
    return {t.rows, t.cols};
}

Result<void> readAt(const Fd& fd, char* into, std::size_t n, std::uint64_t offset) {
    while (n > 0) {
        const auto r = fd.readAt(offset, {into, n});
        if (!r) return r.error();
        if (*r == 0) return std::make_error_code(std::errc::io_error);
        into += *r;
        n -= *r;
        offset += *r;
    }
    return {};
}

std::error_code notTheModel() { return std::make_error_code(std::errc::invalid_argument); }

}  // namespace

const std::vector<ClipTensor>& clipTensors() {
    static const std::vector<ClipTensor> tensors = layout();
    return tensors;
}

std::size_t clipWeightsFileSize() {
    const ClipTensor& last = clipTensors().back();
    return aligned(last.offset + last.bytes());
}

std::string clipWeightsName() { return "clip-vit-b32-image.qlw"; }

std::string clipWeightsFor(const std::string& downloaded) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(downloaded).parent_path();
    const std::string beside = (folder / clipWeightsName()).string();
    if (clipWeightsMatch(beside, photoLabelModel().sha256) || ::access(folder.c_str(), W_OK) == 0) return beside;
    return (fs::path(hubModelDownloadPath(photoLabelModel())).parent_path() / clipWeightsName()).string();
}

bool prepareClipWeights(const std::string& downloaded, std::string& error) {
    const std::string sha(photoLabelModel().sha256);
    const std::string target = clipWeightsFor(downloaded);
    if (clipWeightsMatch(target, sha)) return true;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    if (auto r = convertClipWeights(downloaded, sha, target); !r) {
        error = "could not convert it for the photo classifier: " + r.error().message();
        return false;
    }
    return true;
}

std::uint16_t halfFromFloat(float f) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(f);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    const std::uint32_t exp = (x >> 23) & 0xFFu;
    std::uint32_t mant = x & 0x7FFFFFu;
    if (exp == 0xFF) return std::uint16_t(sign | 0x7C00u | (mant ? 0x200u : 0));  // inf, nan
    const int e = int(exp) - 127 + 15;
    if (e >= 31) return std::uint16_t(sign | 0x7C00u);  // too large: infinity
    if (e <= 0) {
        if (e < -10) return std::uint16_t(sign);  // too small: zero
        mant |= 0x800000u;
        const int shift = 14 - e;
        std::uint32_t h = mant >> shift;
        const std::uint32_t rest = mant & ((1u << shift) - 1), half = 1u << (shift - 1);
        if (rest > half || (rest == half && (h & 1))) ++h;
        return std::uint16_t(sign | h);
    }
    std::uint32_t h = (std::uint32_t(e) << 10) | (mant >> 13);
    const std::uint32_t rest = mant & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1))) ++h;  // may carry into the exponent
    return std::uint16_t(sign | h);
}

float floatFromHalf(std::uint16_t h) {
    const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    const std::uint32_t exp = (h >> 10) & 0x1Fu;
    std::uint32_t mant = h & 0x3FFu;
    if (exp == 0x1F) return std::bit_cast<float>(sign | 0x7F800000u | (mant << 13));
    if (exp == 0) {
        if (mant == 0) return std::bit_cast<float>(sign);
        int e = -1;
        do {
            ++e;
            mant <<= 1;
        } while (!(mant & 0x400u));
        return std::bit_cast<float>(sign | (std::uint32_t(127 - 15 - e) << 23) | ((mant & 0x3FFu) << 13));
    }
    return std::bit_cast<float>(sign | ((exp + 127 - 15) << 23) | (mant << 13));
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx,f16c"))) void halvesToFloatsF16c(const std::uint16_t* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
    for (; i < n; ++i) out[i] = floatFromHalf(in[i]);
}
// Whether the processor has F16C and the system saves the AVX registers its conversions use
// (asked of the processor itself: both compilers take cpuid.h, not every one takes "f16c" in
// __builtin_cpu_supports).
bool hasF16c() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0 || (ecx & bit_F16C) == 0) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6;  // the SSE and AVX states
}
#endif

}  // namespace

void halvesToFloats(const std::uint16_t* in, float* out, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool f16c = hasF16c();
    if (f16c) {
        halvesToFloatsF16c(in, out, n);
        return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = floatFromHalf(in[i]);
}

Result<void> convertClipWeights(const std::string& source, const std::string& sourceSha256,
                                const std::string& destination) {
    if (sourceSha256.size() != 64) return notTheModel();
    auto fd = Fd::open(source, O_RDONLY);
    if (!fd) return fd.error();
    char lengthBytes[8];
    if (auto r = readAt(*fd, lengthBytes, 8, 0); !r) return r.error();
    std::uint64_t headerLength = 0;
    for (int i = 7; i >= 0; --i) headerLength = (headerLength << 8) | static_cast<unsigned char>(lengthBytes[i]);
    if (headerLength == 0 || headerLength > kMaxSafetensorsHeader) return notTheModel();
    std::string headerText(headerLength, '\0');
    if (auto r = readAt(*fd, headerText.data(), headerText.size(), 8); !r) return r.error();
    const nlohmann::json header = nlohmann::json::parse(headerText, nullptr, false);
    if (!header.is_object()) return notTheModel();
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return lastError();
    const std::uint64_t dataStart = 8 + headerLength;

    std::string out(clipWeightsFileSize(), '\0');
    std::memcpy(out.data(), kClipWeightsMagic.data(), kClipWeightsMagic.size());
    std::memcpy(out.data() + kClipWeightsMagic.size(), sourceSha256.data(), 64);
    std::vector<float> values;
    for (const ClipTensor& t : clipTensors()) {
        const auto entry = header.find(t.source);
        if (entry == header.end() || !entry->is_object() || entry->value("dtype", "") != "F32") return notTheModel();
        const auto shape = entry->find("shape");
        const auto offsets = entry->find("data_offsets");
        if (shape == entry->end() || offsets == entry->end() || !offsets->is_array() || offsets->size() != 2)
            return notTheModel();
        if (*shape != nlohmann::json(publishedShape(t))) return notTheModel();
        const std::size_t count = std::size_t(t.rows) * std::size_t(t.cols);
        const auto begin = (*offsets)[0].get<std::uint64_t>(), end = (*offsets)[1].get<std::uint64_t>();
        if (end < begin || end - begin != count * 4 || dataStart + end > std::uint64_t(st.st_size))
            return notTheModel();
        values.resize(count);
        if (auto r = readAt(*fd, reinterpret_cast<char*>(values.data()), count * 4, dataStart + begin); !r)
            return r.error();
        if (t.transposed) {
            std::vector<float> flipped(count);
            for (int r = 0; r < t.rows; ++r)
                for (int c = 0; c < t.cols; ++c)
                    flipped[std::size_t(r) * t.cols + c] = values[std::size_t(c) * t.rows + r];
            values.swap(flipped);
        }
        char* at = out.data() + t.offset;
        if (t.half) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint16_t h = halfFromFloat(values[i]);
                std::memcpy(at + 2 * i, &h, 2);
            }
        } else {
            std::memcpy(at, values.data(), count * 4);
        }
    }
    return replaceFileAtomically(destination, out);
}

bool clipWeightsMatch(const std::string& path, std::string_view sourceSha256) {
    auto fd = Fd::open(path, O_RDONLY);
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) != clipWeightsFileSize())
        return false;
    char head[kHeaderBytes];
    if (!readAt(*fd, head, sizeof head, 0)) return false;
    return std::string_view(head, kClipWeightsMagic.size()) == kClipWeightsMagic &&
           std::string_view(head + kClipWeightsMagic.size(), 64) == sourceSha256;
}

}  // namespace Engine
