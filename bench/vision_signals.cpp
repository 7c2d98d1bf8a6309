// Developer tool: the raw findings of the face search and the object detector on each image
// given, upright (and with --turns also turned by each quarter turn), as one JSON object a
// line, for calibrating the label thresholds and the search for people. --small=N also runs
// the detector on an N x N input (0, the default, does not).
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>

#include "describe/vision/faces.h"
#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/objects.h"

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

nlohmann::json findings(const std::vector<Engine::Detection>& found) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& d : found)
        out.push_back({std::string(Engine::cocoName(d.cocoClass)), d.score, d.x, d.y, d.width, d.height});
    return out;
}

nlohmann::json faces(const std::vector<Engine::Face>& found) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& f : found) out.push_back({f.score, f.x, f.y, f.width, f.height});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int small = 0;
    int turns = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--small=", 0) == 0) {
            small = std::stoi(arg.substr(8));
            continue;
        }
        if (arg == "--turns") {
            turns = 4;
            continue;
        }
        const auto thumb = Engine::thumbnail(arg);
        if (!thumb) {
            std::cout << nlohmann::json{{"path", arg}, {"unreadable", true}}.dump() << std::endl;
            continue;
        }
        nlohmann::json j = {{"path", arg}, {"width", thumb->width}, {"height", thumb->height}};
        const auto pixels = Engine::pixelSignals(*thumb);
        j["flatness"] = pixels.flatness;
        j["colours"] = pixels.colours;
        for (int q = 0; q < turns; ++q) {
            const Engine::Bitmap b = Engine::turned(*thumb, q);
            auto start = std::chrono::steady_clock::now();
            const auto f = Engine::searchFaces(b);
            const double faceMs = msSince(start);
            start = std::chrono::steady_clock::now();
            const auto full = Engine::detectObjects(b, 0.1f);
            const double fullMs = msSince(start);
            start = std::chrono::steady_clock::now();
            const auto reduced = small ? Engine::detectObjects(b, 0.1f, small) : std::vector<Engine::Detection>{};
            const double smallMs = msSince(start);
            j["turns"].push_back({{"faces", faces(f.confirmed)},
                                  {"proposals", faces(f.unconfirmed)},
                                  {"objects", findings(full)},
                                  {"small", findings(reduced)},
                                  {"ms", {faceMs, fullMs, smallMs}}});
        }
        std::cout << j.dump() << std::endl;
    }
}
