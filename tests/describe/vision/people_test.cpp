// People found from any side, and labels given only where the detector is sure of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "describe/analyze.h"
#include "describe/context.h"
#include "describe/files.h"
#include "describe/local.h"
#include "describe/vision/labels.h"
#include "support/support.h"

using namespace Engine;
using TestSupport::TempDir;

namespace {
const std::string kSkimage = "/usr/lib/python3/dist-packages/skimage/data/";
const std::string kMatplotlib = "/usr/share/matplotlib/mpl-data/sample_data/";
const std::string kFixtures = QUILLORY_FIXTURES "/describe/";

// `photo` as a camera JPEG whose pixels are turned `degrees` clockwise; with `tagged`, its Exif
// orientation says how to show it upright again, as cameras store photos taken sideways.
std::string turnedJpeg(const TempDir& dir, const std::string& photo, int degrees, bool tagged) {
    const std::string name = "IMG_" + std::to_string(degrees) + (tagged ? "t" : "") + ".jpg";
    const std::string plain = dir.str() + "/plain-" + name;
    EXPECT_TRUE(TestFiles::convert({photo, "-rotate", std::to_string(degrees), "-strip"}, plain));
    const int orientation = degrees == 90 ? 8 : degrees == 180 ? 3 : 6;
    const std::string bytes = TestSupport::readFile(plain);
    return dir.write(name, tagged ? TestFiles::withOrientation(bytes, orientation) : bytes);
}

std::vector<std::string> ids(const ImageSignals& s) {
    std::vector<std::string> out;
    for (const auto& o : classify(s)) out.push_back(o.identifier);
    return out;
}

ImageSignals found(std::initializer_list<Detection> objects) {
    ImageSignals s;
    s.objects = objects;
    return s;
}
}  // namespace

TEST(People, PhotosStoredSidewaysOrUpsideDownArePrivate) {
    const struct {
        std::string photo;
        int degrees;
        bool tagged;
    } cases[] = {
        {kMatplotlib + "grace_hopper.jpg", 90, false},
        {kMatplotlib + "grace_hopper.jpg", 180, false},
        {kMatplotlib + "grace_hopper.jpg", 270, false},
        {kMatplotlib + "grace_hopper.jpg", 90, true},
        {kSkimage + "astronaut.png", 90, false},
        {kSkimage + "astronaut.png", 270, true},
        // Found upright only as an unsure person (0.31), confirmed on the closer look.
        {kSkimage + "astronaut.png", 270, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Info info = analyze(turnedJpeg(dir, c.photo, c.degrees, c.tagged));
        EXPECT_TRUE(isPrivatePhoto(info)) << c.photo << " turned " << c.degrees << (c.tagged ? " tagged" : "");
        Settings s;
        s.folders = {dir.str()};
        EXPECT_EQ(describeLocal(info, s), "Personal photo");
    }
}

TEST(People, TurnedPhotosWithoutPeopleStayUnlabelled) {
    // The search of the turned photo finds nobody where there is nobody.
    TempDir dir;
    for (const std::string& photo : {kSkimage + "coffee.png", kSkimage + "rocket.jpg"}) {
        const Info info = analyze(turnedJpeg(dir, photo, 90, false));
        EXPECT_FALSE(isPrivatePhoto(info)) << photo;
    }
}

TEST(People, AThingTakenForAPersonFromAfarIsDismissedOnACloserLook) {
    // The motorcycle in a garage: something dark at the photo's edge scores 0.30 as a person
    // once the photo is stored turned with its orientation tag (re-encoded); enlarged, in no
    // quarter turn is it a person, so the photo is not private and is named by what it shows.
    for (const int degrees : {90, 270}) {
        TempDir dir;
        const Info info = analyze(turnedJpeg(dir, kSkimage + "motorcycle_left.png", degrees, true));
        EXPECT_FALSE(isPrivatePhoto(info)) << degrees;
        EXPECT_NE(std::find(info.labels.begin(), info.labels.end(), "motorcycle"), info.labels.end()) << degrees;
    }
}

TEST(People, UnsureSignsOfPeopleMakeAPrivatePhoto) {
    const struct {
        float person;
        float face;  // an unconfirmed face proposal's score, 0 for none
        std::vector<float> turned;
        bool unsure;
        bool people;
    } cases[] = {
        {0.45f, 0, {}, false, true},     // a person upright
        {0.1f, 0, {0.6f}, false, true},  // a person or a face in the turned photo
        {0.35f, 0, {}, true, true},      // a person in the grey zone
        {0.1f, 0, {}, false, false},     // nothing of people
    };
    for (const auto& c : cases) {
        ImageSignals s = found({{0, c.person, 0, 0, 10, 10}});
        s.turnedPeople = c.turned;
        s.peopleUnsure = c.unsure;
        const auto labels = keepLabels(classify(s));
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "people"), c.people ? 1 : 0) << c.person;
    }
}

TEST(Labels, EachNeedsItsCalibratedScore) {
    auto cls = [](const char* name) {
        int id = 0;
        while (id < kCocoClasses && cocoName(id) != name) ++id;
        return id;
    };
    const struct {
        std::vector<Detection> objects;
        std::vector<std::string> labels;
    } cases[] = {
        // Firm findings of an animal the detector knows.
        {{{cls("cat"), 0.53f, 0, 0, 100, 100}, {cls("dog"), 0.27f, 1, 0, 99, 100}}, {"cat"}},
        {{{cls("elephant"), 0.66f, 0, 0, 100, 100}}, {"elephant"}},
        // Weak findings: the nearest class of an animal it does not know.
        {{{cls("horse"), 0.46f, 0, 0, 100, 100}}, {}},
        {{{cls("cat"), 0.33f, 0, 0, 100, 100}}, {}},
        // Two look-alikes on one subject.
        {{{cls("sheep"), 0.6f, 0, 0, 100, 100}, {cls("cow"), 0.45f, 5, 5, 100, 100}}, {}},
        // A label that is never right enough is not given at any score; another needs a high one.
        {{{cls("horse"), 0.75f, 0, 0, 100, 100}}, {}},
        {{{cls("bear"), 0.68f, 0, 0, 100, 100}}, {}},
        {{{cls("bear"), 0.75f, 0, 0, 100, 100}}, {"bear"}},
        // Generic labels, never shown in a description, keep the detector's own cut.
        {{{cls("car"), 0.26f, 0, 0, 100, 100}}, {"vehicle"}},
        // Boats and cups have labels of their own, shown from a firm score.
        {{{cls("boat"), 0.46f, 0, 0, 100, 100}}, {"boat"}},
        {{{cls("boat"), 0.17f, 0, 0, 100, 100}}, {}},
        {{{cls("cup"), 0.59f, 0, 0, 100, 100}}, {"cup"}},
        {{{cls("cup"), 0.34f, 0, 0, 100, 100}}, {}},
    };
    for (const auto& c : cases) {
        ImageSignals s;
        s.objects = c.objects;
        EXPECT_EQ(ids(s), c.labels) << cocoName(c.objects.front().cocoClass) << " " << c.objects.front().score;
    }
}

TEST(Labels, AnAnimalTheDetectorDoesNotKnowGetsNoWrongName) {
    // Photos of a capybara and a doe: the detector's nearest classes are "bear" (0.68) and
    // "horse" (0.46), and neither may name the file. The photo classifier knows the doe for a
    // deer, and is not sure enough of the capybara to name it.
    const std::pair<std::string, std::optional<std::string>> animals[] = {{"capybara.png", std::nullopt},
                                                                          {"doe.png", "Garden - deer image"}};
    for (const auto& [a, named] : animals) {
        TempDir dir;
        std::filesystem::create_directories(dir.str() + "/Garden");
        std::filesystem::copy_file(kFixtures + a, dir.str() + "/Garden/IMG_7.png");
        const Info info = analyze(dir.str() + "/Garden/IMG_7.png");
        for (const char* wrong : {"bear", "horse", "dog", "cat", "cow", "sheep"})
            EXPECT_EQ(std::count(info.labels.begin(), info.labels.end(), wrong), 0) << a << " " << wrong;
        Settings s;
        s.folders = {dir.str()};
        EXPECT_EQ(describeLocal(info, s), named) << a;
    }
}
