#include "describe/vision/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/process.h"
#include "describe/analyze.h"
#include "describe/context.h"
#include "describe/files.h"
#include "describe/local.h"
#include "describe/vision/faces.h"
#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {
const std::string kSkimage = "/usr/lib/python3/dist-packages/skimage/data/";
const std::string kMatplotlib = "/usr/share/matplotlib/mpl-data/sample_data/";

bool hasLabel(const std::vector<std::string>& labels, const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// SciPy's "ascent" sample (two people climbing a staircase, seen from behind), a pickled
// 512 x 512 grey array, written out as a PNG.
bool ascentPhoto(const std::string& png) {
    const std::string pgm = png + ".pgm";
    const std::string script =
        "import pickle,sys\n"
        "a=pickle.load(open('/usr/lib/python3/dist-packages/scipy/misc/ascent.dat','rb'))\n"
        "open(sys.argv[1],'wb').write(b'P5 512 512 255\\n'+bytes(bytearray(int(v) for r in a for v in r)))\n";
    const auto run = runCapture({"/usr/bin/python3", "-c", script, pgm}, std::chrono::seconds(60), 1 << 16);
    return run && run->complete && TestFiles::convert({pgm}, png);
}

ImageSignals persons(std::vector<float> scores) {
    ImageSignals s;
    for (float v : scores) s.objects.push_back({0, v, 0, 0, 10, 10});
    return s;
}
}  // namespace

TEST(Objects, SamplePhotosAreLabelledByWhatTheyShow) {
    TempDir dir;
    const std::string ascent = dir.str() + "/ascent.png";
    ASSERT_TRUE(ascentPhoto(ascent));
    const struct {
        std::string path;
        std::vector<std::string> expected;
        std::vector<std::string> wrong;
    } photos[] = {
        {kSkimage + "astronaut.png", {"people"}, {"crowd"}},
        {kMatplotlib + "grace_hopper.jpg", {"people"}, {"crowd"}},
        {kSkimage + "camera.png", {"people"}, {"vehicle"}},
        {ascent, {"people"}, {"crowd"}},  // nobody faces the camera
        // Named by the photo classifier (tests/describe/vision/photo_labels_test.cpp installs it).
        {kSkimage + "chelsea.png", {"cat"}, {"people", "dog"}},
        {kSkimage + "motorcycle_left.png", {"motorcycle"}, {"people"}},
        {kSkimage + "coffee.png", {"coffee"}, {"people", "food"}},
        {kSkimage + "rocket.jpg", {"rocket"}, {"people", "vehicle"}},
        {kSkimage + "page.png", {"document"}, {"people"}},
    };
    for (const auto& p : photos) {
        const Info info = analyze(p.path);
        for (const auto& l : p.expected) EXPECT_TRUE(hasLabel(info.labels, l)) << p.path << " lacks " << l;
        for (const auto& l : p.wrong) EXPECT_FALSE(hasLabel(info.labels, l)) << p.path << " has " << l;
    }
}

TEST(Objects, PeopleSeenFromBehindMakeAPrivatePhoto) {
    TempDir dir;
    const std::string path = dir.str() + "/IMG_0001.png";
    ASSERT_TRUE(ascentPhoto(path));
    const auto thumb = thumbnail(path);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(findFaces(*thumb).empty()) << "the faces alone do not see these people";
    const Info info = analyze(path);
    EXPECT_TRUE(isPrivatePhoto(info));
}

TEST(Objects, AnAnimalPhotoInAFolderIsDescribedByTheAnimal) {
    TempDir dir;
    std::filesystem::create_directories(dir.str() + "/Garden");
    std::filesystem::copy_file(kSkimage + "chelsea.png", dir.str() + "/Garden/IMG_7.png");
    Settings s;
    s.folders = {dir.str()};
    EXPECT_EQ(describeLocal(analyze(dir.str() + "/Garden/IMG_7.png"), s), "Garden - cat image");
}

TEST(Objects, DetectionsComeAsPeaksWithBoxesInThePicture) {
    const auto cat = thumbnail(kSkimage + "chelsea.png");
    ASSERT_TRUE(cat);
    const auto found = detectObjects(*cat);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(cocoName(found.front().cocoClass), "cat");
    const Detection& d = found.front();
    EXPECT_GT(d.width * d.height, 0.25f * float(cat->width * cat->height)) << "the cat fills most of the photo";
    EXPECT_GT(d.x + d.width, 0.5f * float(cat->width));
    EXPECT_LT(d.x, 0.5f * float(cat->width));
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(),
                               [](const Detection& a, const Detection& b) { return a.score > b.score; }));
    EXPECT_TRUE(detectObjects(Bitmap{}).empty());
}

TEST(Objects, ClassesMapToTheVocabulary) {
    const struct {
        const char* coco;
        const char* label;
    } cases[] = {
        {"person", "people"},
        {"dog", "dog"},
        {"giraffe", "giraffe"},
        {"truck", "vehicle"},
        {"airplane", "vehicle"},
        {"pizza", "food"},
        {"potted_plant", "plant"},
        {"cell_phone", "consumer_electronics"},
        {"stop_sign", "sign"},
        {"boat", "boat"},
        {"cup", "cup"},
        {"toothbrush", ""},
        {"dining_table", ""},
    };
    for (const auto& c : cases) {
        int id = 0;
        while (id < kCocoClasses && cocoName(id) != c.coco) ++id;
        ASSERT_LT(id, kCocoClasses) << c.coco;
        EXPECT_EQ(objectLabel(id), c.label) << c.coco;
    }
    EXPECT_EQ(cocoName(-1), "");
    EXPECT_EQ(cocoName(kCocoClasses), "");
}

TEST(Objects, PersonScoresAndCrowds) {
    EXPECT_FALSE(showsPeople(persons({0.39f})));
    EXPECT_TRUE(showsPeople(persons({0.4f})));
    ImageSignals face;
    face.faces = {0.9f};
    EXPECT_TRUE(showsPeople(face));

    auto ids = [](const ImageSignals& s) {
        std::vector<std::string> out;
        for (const auto& o : classify(s)) out.push_back(o.identifier);
        return out;
    };
    EXPECT_EQ(ids(persons({0.7f, 0.6f, 0.5f, 0.45f, 0.4f})), (std::vector<std::string>{"people", "crowd"}));
    EXPECT_EQ(ids(persons({0.7f, 0.6f, 0.5f, 0.45f, 0.39f})), std::vector<std::string>{"people"});
    EXPECT_EQ(ids(persons({0.3f})), std::vector<std::string>{});

    // Objects merge with the other labels by confidence, each label once; a weaker finding on
    // a stronger one's box is that thing taken for another; the cut of six above 0.25 comes
    // after the merge.
    ImageSignals mixed = persons({0.5f});
    mixed.objects.push_back({60, 0.9f, 0, 0, 50, 50});    // dining table: no word for it
    mixed.objects.push_back({16, 0.6f, 0, 0, 50, 50});    // dog
    mixed.objects.push_back({16, 0.3f, 100, 0, 50, 50});  // another dog
    mixed.objects.push_back({15, 0.28f, 1, 0, 49, 50});   // the first dog taken for a cat
    mixed.objects.push_back({2, 0.26f, 200, 0, 50, 50});  // car
    mixed.objects.push_back({7, 0.24f, 300, 0, 50, 50});  // truck
    std::stable_sort(mixed.objects.begin(), mixed.objects.end(),
                     [](const Detection& a, const Detection& b) { return a.score > b.score; });
    EXPECT_EQ(keepLabels(classify(mixed)), (std::vector<std::string>{"dog", "people", "vehicle"}));
}
