// Developer tool: for each image given, every signal the search for people reads, with the
// values it compares with kLabelThresholds, as one JSON object a line: the confirmed faces
// and the best unconfirmed proposal upright and in each quarter turn, the best person the
// detector finds upright, the closer look's best person around each upright person from
// unsurePersonScore (every turn, not stopping at the first past closerLookScore), the best
// person in the photo turned on either side on the turned search's input (and the closer look
// around each person found there from unsurePersonScore), the photo classifier's people
// confidence, and what findPeople itself decided. For calibrating the people thresholds
// (bench/README.md, "Labels and people").
#include <algorithm>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "describe/vision/faces.h"
#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/objects.h"
#include "describe/vision/ocr.h"
#include "describe/vision/photo_labels.h"
#include "describe/vision/photo_model.h"

namespace {

constexpr const Engine::LabelThresholds& T = Engine::kLabelThresholds;

double bestPerson(const std::vector<Engine::Detection>& found) {
    double best = 0;
    for (const auto& d : found)
        if (d.cocoClass == 0) best = std::max(best, double(d.score));
    return best;
}

// The part of the picture the closer look reads (as labels.cpp cuts it).
Engine::Bitmap around(const Engine::Bitmap& image, const Engine::Detection& d) {
    const double side = std::max(d.width, d.height) * T.closerLookSide;
    const double cx = d.x + d.width / 2.0, cy = d.y + d.height / 2.0;
    cv::Rect area(int(std::lround(cx - side / 2)), int(std::lround(cy - side / 2)), int(std::lround(side)),
                  int(std::lround(side)));
    area &= cv::Rect(0, 0, image.width, image.height);
    if (area.width < 8 || area.height < 8) return {};
    const cv::Mat in(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
    const cv::Mat part = in(area).clone();
    Engine::Bitmap b;
    b.width = part.cols;
    b.height = part.rows;
    b.origin = image.origin;
    b.rgb.assign(part.data, part.data + part.total() * part.elemSize());
    return b;
}

nlohmann::json scores(const std::vector<Engine::Face>& faces) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& f : faces) out.push_back(f.score);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const auto thumb = Engine::thumbnail(path);
        if (!thumb) {
            std::cout << nlohmann::json{{"path", path}, {"unreadable", true}}.dump() << std::endl;
            continue;
        }
        nlohmann::json j = {{"path", path}};
        Engine::ImageSignals s = Engine::pixelSignals(*thumb);
        Engine::addLines(s, Engine::recognizeLines(*thumb));
        j["screen"] = Engine::isScreen(s);
        j["flat"] = Engine::screenPixels(s);
        nlohmann::json turns = nlohmann::json::array();
        for (int q = 0; q < 4; ++q) {
            const auto f = Engine::searchFaces(Engine::turned(*thumb, q));
            turns.push_back({{"faces", scores(f.confirmed)},
                             {"proposal", f.unconfirmed.empty() ? 0.0 : double(f.unconfirmed.front().score)}});
        }
        j["turns"] = turns;
        const auto objects = Engine::detectObjects(*thumb, float(T.personHint));
        j["person"] = bestPerson(objects);
        nlohmann::json closer = nlohmann::json::array();
        for (const auto& d : objects) {
            if (d.cocoClass != 0 || d.score < T.unsurePersonScore) continue;
            const auto part = around(*thumb, d);
            nlohmann::json look = nlohmann::json::array();
            for (int q = 0; q < 4 && !part.empty(); ++q)
                look.push_back(
                    bestPerson(Engine::detectObjects(Engine::turned(part, q), float(T.personHint), T.closerLookInput)));
            closer.push_back({{"score", d.score}, {"look", look}});
        }
        j["closer"] = closer;
        nlohmann::json side = nlohmann::json::array();
        nlohmann::json sideCloser = nlohmann::json::array();
        for (const int q : {1, 3}) {
            const Engine::Bitmap b = Engine::turned(*thumb, q);
            const auto found = Engine::detectObjects(b, float(T.personHint), T.turnedInput);
            side.push_back(bestPerson(found));
            // The closer look, as upright, around each person found turned from unsurePersonScore.
            nlohmann::json looks = nlohmann::json::array();
            for (const auto& d : found) {
                if (d.cocoClass != 0 || d.score < T.unsurePersonScore) continue;
                const auto part = around(b, d);
                double best = 0;
                for (int r = 0; r < 4 && !part.empty(); ++r)
                    best = std::max(best, bestPerson(Engine::detectObjects(Engine::turned(part, r), float(T.personHint),
                                                                           T.closerLookInput)));
                looks.push_back({d.score, best});
            }
            sideCloser.push_back(looks);
        }
        j["turnedPerson"] = side;
        j["turnedCloser"] = sideCloser;
        Engine::findPeople(s, *thumb);
        j["faces"] = s.faces;
        j["turnedPeople"] = s.turnedPeople;
        j["unsure"] = s.peopleUnsure;
        j["shows"] = Engine::showsPeople(s);
        // The classifier's people confidence, looked at whatever the search found.
        const auto* encoder = Engine::photoEncoder();
        const auto* vocabulary = Engine::PhotoVocabulary::shared();
        if (encoder && vocabulary && !j["screen"].get<bool>()) {
            const auto embedding = encoder->embed(*thumb);
            if (!embedding.empty()) j["clipPeople"] = Engine::photoFindings(*vocabulary, embedding).people;
        }
        std::cout << j.dump() << std::endl;
    }
}
