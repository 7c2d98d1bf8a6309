#include "describe/vision/photo_labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "base/atomic_file.h"
#include "describe/models/model_files.h"
#include "describe/vision/clip_weights.h"

namespace Engine {
namespace {

constexpr float kLogitScale = 100.0f;
constexpr std::string_view kEmbeddingsMagic{"QLEMB\x01\x00\x00", 8};
constexpr std::size_t kTableLimit = 16u << 20;
// Confidences of given labels start above the analysis' cut of 0.25.
constexpr double kLowestConfidence = 0.26;

std::vector<std::vector<std::string>> tsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (header) {  // the column names
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::uint32_t littleEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

}  // namespace

bool peopleGroup(const std::string& group) { return group == "people"; }
bool screenGroup(const std::string& group) { return group == "document"; }

std::unique_ptr<PhotoVocabulary> PhotoVocabulary::read(const std::string& labelsTsv, const std::string& embeddingsBin,
                                                       const std::string& thresholdsTsv,
                                                       const std::string& parentsTsv) {
    const auto labels = readSmallFile(labelsTsv, kTableLimit);
    const auto embeddings = readSmallFile(embeddingsBin, kTableLimit);
    const auto thresholds = readSmallFile(thresholdsTsv, kTableLimit);
    const auto parents = readSmallFile(parentsTsv, kTableLimit);
    if (!labels || !embeddings || !thresholds || !parents) return nullptr;

    auto v = std::unique_ptr<PhotoVocabulary>(new PhotoVocabulary());
    std::unordered_map<std::string, float> limits;
    for (const auto& row : tsvRows(*thresholds)) {
        if (row.size() < 2) return nullptr;
        char* end = nullptr;
        const float t = std::strtof(row[1].c_str(), &end);
        if (end == row[1].c_str() || !std::isfinite(t)) return nullptr;
        limits[row[0]] = t;
    }
    const auto fallback = limits.find("*");
    if (fallback == limits.end()) return nullptr;
    for (const auto& row : tsvRows(*labels)) {
        if (row.size() < 2 || row[0].empty()) return nullptr;
        const auto own = limits.find(row[0]);
        v->labels_.push_back({row[0], row[1], own != limits.end() ? own->second : fallback->second});
    }

    std::unordered_map<std::string, int> index;
    for (std::size_t i = 0; i < v->labels_.size(); ++i) index.emplace(v->labels_[i].name, int(i));
    for (const auto& row : tsvRows(*parents)) {
        if (row.size() < 2 || row[1].empty()) continue;
        const auto child = index.find(row[0]), parent = index.find(row[1]);
        if (child == index.end() || parent == index.end() || child->second == parent->second) return nullptr;
        v->labels_[std::size_t(child->second)].parent = parent->second;
    }
    // Every chain of parents ends.
    for (std::size_t i = 0; i < v->labels_.size(); ++i) {
        std::size_t steps = 0;
        for (int at = v->labels_[i].parent; at >= 0; at = v->labels_[std::size_t(at)].parent)
            if (++steps > v->labels_.size()) return nullptr;
    }

    const std::string& bin = *embeddings;
    if (bin.size() < 16 || std::string_view(bin).substr(0, 8) != kEmbeddingsMagic) return nullptr;
    const std::uint32_t count = littleEndian32(bin.data() + 8), dim = littleEndian32(bin.data() + 12);
    if (count != v->labels_.size() || dim != std::uint32_t(kClipDim) || bin.size() != 16 + std::size_t(count) * dim * 4)
        return nullptr;
    v->embeddings_.resize(std::size_t(count) * dim);
    std::memcpy(v->embeddings_.data(), bin.data() + 16, v->embeddings_.size() * 4);
    return v;
}

const PhotoVocabulary* PhotoVocabulary::shared() {
    static const std::unique_ptr<PhotoVocabulary> vocabulary =
        read(modelFile("photo_labels.tsv"), modelFile("photo_label_embeddings.bin"),
             modelFile("photo_label_thresholds.tsv"), modelFile("photo_label_parents.tsv"));
    return vocabulary.get();
}

std::vector<float> PhotoVocabulary::probabilities(const std::vector<float>& embedding) const {
    if (embedding.size() != std::size_t(kClipDim) || labels_.empty()) return {};
    std::vector<float> p(labels_.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        const float* row = embeddings_.data() + i * kClipDim;
        float dot = 0;
        for (int d = 0; d < kClipDim; ++d) dot += row[d] * embedding[std::size_t(d)];
        p[i] = kLogitScale * dot;
    }
    const float top = *std::max_element(p.begin(), p.end());
    double sum = 0;
    for (float& x : p) sum += x = std::exp(x - top);
    for (float& x : p) x = float(x / sum);
    return p;
}

std::vector<float> PhotoVocabulary::withDescendants(const std::vector<float>& probabilities) const {
    std::vector<float> sum = probabilities;
    if (sum.size() != labels_.size()) return {};
    for (std::size_t i = 0; i < labels_.size(); ++i)
        for (int at = labels_[i].parent; at >= 0; at = labels_[std::size_t(at)].parent)
            sum[std::size_t(at)] += probabilities[i];
    return sum;
}

namespace {

// From the threshold up to 1, the confidence rises from just above the analysis' cut to 1,
// so that the labels keep their order of certainty.
double confidenceOver(double p, double threshold) {
    const double over = threshold < 1 ? (p - threshold) / (1.0 - threshold) : 1.0;
    return std::min(1.0, kLowestConfidence + (1.0 - kLowestConfidence) * std::max(0.0, over));
}

}  // namespace

PhotoFindings photoFindings(const PhotoVocabulary& vocabulary, const std::vector<float>& embedding) {
    PhotoFindings found;
    const std::vector<float> p = vocabulary.probabilities(embedding);
    if (p.empty()) return found;
    const std::vector<float> sum = vocabulary.withDescendants(p);
    const auto& labels = vocabulary.labels();
    double people = 0;
    float peopleThreshold = 1.01f;
    std::vector<bool> sure(labels.size(), false);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const PhotoLabel& l = labels[i];
        if (peopleGroup(l.group)) {
            people += p[i];
            if (l.name == "people") peopleThreshold = l.threshold;
            continue;
        }
        sure[i] = !screenGroup(l.group) && l.threshold <= 1 && sum[i] >= l.threshold;
    }
    if (peopleThreshold <= 1 && people >= peopleThreshold) found.people = confidenceOver(people, peopleThreshold);
    // The most specific sure labels: a label with a sure label below it is not given.
    std::vector<bool> covered(labels.size(), false);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (sure[i])
            for (int at = labels[i].parent; at >= 0; at = labels[std::size_t(at)].parent)
                covered[std::size_t(at)] = true;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (sure[i] && !covered[i])
            found.labels.push_back({labels[i].name, confidenceOver(sum[i], labels[i].threshold)});
    std::stable_sort(found.labels.begin(), found.labels.end(),
                     [](const Observation& a, const Observation& b) { return a.confidence > b.confidence; });
    return found;
}

}  // namespace Engine
