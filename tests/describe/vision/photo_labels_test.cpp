// The photo classifier: CLIP's image tower over the weights downloaded from the model hub, the
// open vocabulary and its thresholds, and how its findings join the analysis' labels.
//
// The real model is fetched once into the user's model cache (~/.cache/quillory/models, which
// later runs on the same machine reuse) through the same code a user's `quillory models fetch`
// runs, before any test of this program starts.
#include "describe/vision/photo_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "describe/analyze.h"
#include "describe/models/model_store.h"
#include "describe/vision/clip.h"
#include "describe/vision/clip_weights.h"
#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/photo_model.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {

class FetchedPhotoModel : public ::testing::Environment {
public:
    void SetUp() override {
        if (findHubModel(photoLabelModel())) return;
        std::string why;
        if (!fetchHubModel(photoLabelModel(), {}, &why))
            std::fprintf(stderr, "photo model not fetched: %s\n", why.c_str());
    }
};
[[maybe_unused]] const auto* const kFetched = ::testing::AddGlobalTestEnvironment(new FetchedPhotoModel);

const std::string kSkimage = "/usr/lib/python3/dist-packages/skimage/data/";

double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) dot += double(a[i]) * b[i];
    return dot;
}

// The reference embeddings of tools/clip_reference.py: path -> unit vector.
std::vector<std::pair<std::string, std::vector<float>>> referenceEmbeddings() {
    std::ifstream in(std::string(QUILLORY_FIXTURES) + "/clip/reference_embeddings.tsv");
    std::vector<std::pair<std::string, std::vector<float>>> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        std::istringstream numbers(line.substr(tab + 1));
        std::vector<float> v;
        for (float x; numbers >> x;) v.push_back(x);
        out.emplace_back(line.substr(0, tab), std::move(v));
    }
    return out;
}

bool has(const std::vector<std::string>& labels, const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

}  // namespace

TEST(PhotoModel, EmbedsRealPhotosAsTheReferenceModelDoes) {
    const ClipImageEncoder* encoder = photoEncoder();
    ASSERT_NE(encoder, nullptr) << "the photo model is neither in the cache nor downloadable";
    const auto references = referenceEmbeddings();
    ASSERT_EQ(references.size(), 3u);
    for (std::size_t i = 0; i < references.size(); ++i) {
        SCOPED_TRACE(references[i].first);
        const auto thumb = thumbnail(references[i].first);
        ASSERT_TRUE(thumb);
        const std::vector<float> ours = encoder->embed(*thumb);
        ASSERT_EQ(ours.size(), std::size_t(kClipDim));
        // Our scaling of the picture differs a little from the reference's; the network itself
        // matches it to the last digits (the published weights are half precision already).
        EXPECT_GT(cosine(ours, references[i].second), 0.99);
        for (std::size_t j = 0; j < references.size(); ++j) {
            if (j == i) continue;
            EXPECT_LT(cosine(ours, references[j].second), 0.9) << references[j].first;
        }
    }
}

TEST(PhotoModel, NamesRealPhotosByWhatTheyShow) {
    ASSERT_NE(photoEncoder(), nullptr);
    ASSERT_NE(PhotoVocabulary::shared(), nullptr);
    struct Case {
        std::string file;
        std::vector<std::string> anyOf;
    } cases[] = {
        {"motorcycle_left.png", {"motorcycle"}},
        {"coffee.png", {"coffee", "coffee_cup", "cup", "espresso", "latte", "cappuccino"}},
        {"rocket.jpg", {"rocket", "space_shuttle", "missile"}},
    };
    for (const Case& c : cases) {
        const Info info = analyze(kSkimage + c.file);
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(std::any_of(c.anyOf.begin(), c.anyOf.end(), [&](const std::string& l) {
            return has(info.labels, l);
        })) << ::testing::PrintToString(info.labels);
        EXPECT_FALSE(has(info.labels, "people"));
    }
    // A person is never named by what the photo shows.
    const Info astronaut = analyze(kSkimage + "astronaut.png");
    ASSERT_FALSE(astronaut.labels.empty());
    EXPECT_EQ(astronaut.labels.front(), "people") << ::testing::PrintToString(astronaut.labels);
}

TEST(PhotoModel, WithoutTheModelPhotosAreNamedByTheDetector) {
    // A process whose model cache is empty and that names no folder has no photo classifier:
    // its analysis still gives the detector's labels.
    TempDir cache;
    const auto run = TestSupport::runQuillory(
        {"describe", "--json", kSkimage + "chelsea.png"},
        {{"XDG_CACHE_HOME", cache.str()}, {"QUILLORY_MODELS", std::nullopt}, {"QUILLORY_DATA", cache.str() + "/data"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"cat\""), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(cache.path() / "quillory/models/vit_base_patch32_clip_224.openai"));
}

TEST(ClipWeights, HalfPrecisionRoundsToNearestEven) {
    struct Case {
        float in;
        std::uint16_t half;
    } cases[] = {
        {0.0f, 0x0000},           {-0.0f, 0x8000},          {1.0f, 0x3C00},          {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},       {1e6f, 0x7C00},           {5.9604645e-8f, 0x0001},  // the smallest subnormal
        {1e-9f, 0x0000},          {1.00048828125f, 0x3C00},                           // a tie: down to even
        {1.00146484375f, 0x3C02},                                                     // a tie: up to even
        {6.1035156e-5f, 0x0400},                                                      // the smallest normal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(halfFromFloat(c.in), c.half) << c.in;
        const bool exact =
            c.half != 0x7C00 && std::fabs(c.in) >= 5.9604645e-8f && c.in != 1.00048828125f && c.in != 1.00146484375f;
        if (exact) {
            EXPECT_EQ(floatFromHalf(c.half), c.in) << c.in;
        }
    }
    std::vector<std::uint16_t> halves;
    for (std::uint32_t h = 0; h < 0x10000; ++h)
        if (((h >> 10) & 0x1F) != 0x1F) halves.push_back(std::uint16_t(h));  // not inf or nan
    std::vector<float> wide(halves.size());
    halvesToFloats(halves.data(), wide.data(), halves.size());
    for (std::size_t i = 0; i < halves.size(); ++i) {
        ASSERT_EQ(wide[i], floatFromHalf(halves[i])) << halves[i];
        ASSERT_EQ(halfFromFloat(wide[i]), halves[i]) << halves[i];
    }
}

namespace {

// A safetensors file: the header JSON, then `data`.
std::string safetensors(const std::string& header, const std::string& data) {
    std::string out(8, '\0');
    std::uint64_t n = header.size();
    for (int i = 0; i < 8; ++i) out[std::size_t(i)] = char((n >> (8 * i)) & 0xFF);
    return out + header + data;
}

}  // namespace

TEST(ClipWeights, RefusesAFileThatIsNotTheModelAndLeavesNothing) {
    TempDir dir;
    const std::string sha(64, 'a');
    const std::string oneTensor = R"({"visual.class_embedding":{"dtype":"F32","shape":[768],"data_offsets":[0,3072]}})";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a tower's tensors missing", safetensors(oneTensor, std::string(3072, '\0'))},
        {"half precision",
         safetensors(R"({"visual.class_embedding":{"dtype":"F16","shape":[768],"data_offsets":[0,1536]}})",
                     std::string(1536, '\0'))},
        {"another shape",
         safetensors(R"({"visual.class_embedding":{"dtype":"F32","shape":[769],"data_offsets":[0,3076]}})",
                     std::string(3076, '\0'))},
        {"data beyond the file", safetensors(oneTensor, std::string(100, '\0'))},
        {"a header longer than the file", std::string("\xff\xff\xff\x00\x00\x00\x00\x00{}", 10)},
        {"not JSON", safetensors("{nope", "")},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = dir.write("model.safetensors", c.bytes);
        const std::string out = dir.str() + "/converted.qlw";
        EXPECT_FALSE(convertClipWeights(source, sha, out));
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(ClipImageEncoder::open(out, sha), nullptr);
    }
}

TEST(ClipWeights, OnlyTheWholeFileMadeFromThisDownloadIsUsed) {
    ASSERT_NE(photoEncoder(), nullptr);
    const auto downloaded = findHubModel(photoLabelModel());
    ASSERT_TRUE(downloaded);
    const std::string converted = clipWeightsFor(*downloaded);
    const std::string sha(photoLabelModel().sha256);
    ASSERT_TRUE(clipWeightsMatch(converted, sha));
    EXPECT_FALSE(clipWeightsMatch(converted, std::string(64, '0')));  // made from another file

    TempDir dir;
    std::ifstream in(converted, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    const std::string shortCopy = dir.write("short.qlw", head);
    EXPECT_FALSE(clipWeightsMatch(shortCopy, sha));
    EXPECT_EQ(ClipImageEncoder::open(shortCopy, sha), nullptr);
}

namespace {

// A vocabulary whose embeddings are the first axes, in the order of `rows` (name, group,
// parent), with thresholds.
struct SmallVocabulary {
    TempDir dir;
    std::string labels, embeddings, thresholds, parents;
    SmallVocabulary(const std::vector<std::array<std::string, 3>>& rows, const std::string& limits,
                    std::size_t count = 0) {
        std::string tsv = "label\tgroup\tprompts\n", tree = "label\tparent\n";
        for (const auto& [name, group, parent] : rows) {
            tsv += name + "\t" + group + "\ta photo of a " + name + ".\n";
            tree += name + "\t" + parent + "\n";
        }
        labels = dir.write("labels.tsv", tsv);
        parents = dir.write("parents.tsv", tree);
        const std::uint32_t n = std::uint32_t(count ? count : rows.size()), dim = kClipDim;
        std::string bin("QLEMB\x01\x00\x00", 8);
        for (std::uint32_t v : {n, dim})
            for (int i = 0; i < 4; ++i) bin += char((v >> (8 * i)) & 0xFF);
        for (std::uint32_t r = 0; r < n; ++r)
            for (std::uint32_t d = 0; d < dim; ++d) {
                const float x = d == r ? 1.0f : 0.0f;
                bin.append(reinterpret_cast<const char*>(&x), 4);
            }
        embeddings = dir.write("embeddings.bin", bin);
        thresholds = dir.write("thresholds.tsv", "label\tthreshold\n" + limits);
    }
    std::unique_ptr<PhotoVocabulary> read() const {
        return PhotoVocabulary::read(labels, embeddings, thresholds, parents);
    }
};

// A unit embedding between the first axes, leaning on them by `weights`.
std::vector<float> toward(const std::vector<float>& weights) {
    std::vector<float> e(kClipDim, 0.0f);
    double length = 0;
    for (float w : weights) length += double(w) * w;
    for (std::size_t i = 0; i < weights.size(); ++i) e[i] = float(weights[i] / std::sqrt(length));
    return e;
}

}  // namespace

TEST(PhotoVocabulary, ReadsOnlyTablesThatAgree) {
    const std::vector<std::array<std::string, 3>> rows = {
        {"dog", "animal", ""}, {"person", "people", ""}, {"screenshot", "document", ""}};
    EXPECT_NE(SmallVocabulary(rows, "*\t0.5\n").read(), nullptr);
    EXPECT_EQ(SmallVocabulary(rows, "dog\t0.5\n").read(), nullptr) << "no default threshold";
    EXPECT_EQ(SmallVocabulary(rows, "*\tsoon\n").read(), nullptr) << "a threshold that is no number";
    EXPECT_EQ(SmallVocabulary(rows, "*\t0.5\n", 2).read(), nullptr) << "fewer embeddings than labels";
    EXPECT_EQ(SmallVocabulary({{"dog", "animal", "wolf"}}, "*\t0.5\n").read(), nullptr) << "a parent that is no label";
    EXPECT_EQ(SmallVocabulary({{"dog", "animal", "canine"}, {"canine", "animal", "dog"}}, "*\t0.5\n").read(), nullptr)
        << "a cycle";
    const auto v = SmallVocabulary(rows, "*\t0.5\ndog\t0.3\n").read();
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->labels()[0].threshold, 0.3f);
    EXPECT_FLOAT_EQ(v->labels()[1].threshold, 0.5f);
}

TEST(PhotoVocabulary, GivesTheMostSpecificSureLabel) {
    // bird above duck and goose, animal above bird: animal is never given.
    const SmallVocabulary small({{"bird", "animal", "animal"},
                                 {"duck", "animal", "bird"},
                                 {"goose", "animal", "bird"},
                                 {"animal", "generic", ""},
                                 {"dog", "animal", "animal"}},
                                "*\t0.6\nanimal\t1.01\n");
    const auto v = small.read();
    ASSERT_NE(v, nullptr);
    auto given = [&](const std::vector<float>& towards) {
        std::vector<std::string> out;
        for (const Observation& o : photoFindings(*v, toward(towards)).labels) out.push_back(o.identifier);
        return out;
    };
    EXPECT_EQ(given({0, 1}), (std::vector<std::string>{"duck"})) << "sure of the duck: not bird";
    EXPECT_EQ(given({0, 1, 1}), (std::vector<std::string>{"bird"})) << "a duck or a goose: a bird";
    EXPECT_EQ(given({0, 1, 0, 0, 1}), (std::vector<std::string>{})) << "a duck or a dog: never animal";
}

TEST(PhotoVocabulary, PeopleOnlyMakePrivateAndScreensAreNeverNamed) {
    const SmallVocabulary small({{"dog", "animal", ""},
                                 {"people", "people", ""},
                                 {"man", "people", ""},
                                 {"screenshot", "document", ""},
                                 {"cat", "animal", ""}},
                                "*\t0.6\ncat\t1.01\npeople\t0.6\n");
    const auto v = small.read();
    ASSERT_NE(v, nullptr);

    const PhotoFindings dog = photoFindings(*v, toward({1}));
    ASSERT_EQ(dog.labels.size(), 1u);
    EXPECT_EQ(dog.labels[0].identifier, "dog");
    EXPECT_GT(dog.labels[0].confidence, 0.25);
    EXPECT_LE(dog.labels[0].confidence, 1.0);
    EXPECT_EQ(dog.people, 0);

    // Two people labels, neither sure alone, are people together.
    const PhotoFindings person = photoFindings(*v, toward({0, 1, 1}));
    EXPECT_TRUE(person.labels.empty());
    EXPECT_GT(person.people, 0.25);

    EXPECT_TRUE(photoFindings(*v, toward({0, 0, 0, 1})).labels.empty()) << "a screen is told by its pixels";
    EXPECT_TRUE(photoFindings(*v, toward({0, 0, 0, 0, 1})).labels.empty()) << "a label that is never given";
    // Halfway between two labels, neither is sure enough.
    const PhotoFindings unsure = photoFindings(*v, toward({1, 0, 0, 0, 1}));
    EXPECT_TRUE(unsure.labels.empty());
}

TEST(Labels, ThePhotoClassifierNamesWhatItSeesAndOnlyAddsPeople) {
    Detection dog;
    dog.cocoClass = 16;  // dog
    dog.score = 0.9f;
    dog.width = dog.height = 100;
    Detection person = dog;
    person.cocoClass = 0;

    ImageSignals detectorOnly;
    detectorOnly.objects = {dog};
    EXPECT_EQ(keepLabels(classify(detectorOnly)), (std::vector<std::string>{"dog"}));

    ImageSignals seen = detectorOnly;
    seen.photo = PhotoFindings{{{"lighthouse", 0.9}, {"sea", 0.8}, {"rock", 0.5}, {"sky", 0.4}}, 0};
    EXPECT_EQ(keepLabels(classify(seen)), (std::vector<std::string>{"lighthouse", "sea", "rock"}))
        << "the classifier's labels in place of the detector's, three at most";

    ImageSignals personByPhoto = seen;
    personByPhoto.photo->people = 0.3;
    EXPECT_EQ(keepLabels(classify(personByPhoto)), (std::vector<std::string>{"people"}));

    ImageSignals personByDetector = seen;
    personByDetector.objects = {person};
    EXPECT_EQ(keepLabels(classify(personByDetector)), (std::vector<std::string>{"people"}))
        << "no people in the classifier's eyes clears nothing the detector found";

    ImageSignals unsure = seen;
    unsure.peopleUnsure = true;
    EXPECT_EQ(keepLabels(classify(unsure)), (std::vector<std::string>{"people"}));
}
