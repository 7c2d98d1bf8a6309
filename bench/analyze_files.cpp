// Developer tool: analyses each file given and prints its Info record and the classification
// signals as one JSON object a line, with the time analysis took (--no-signals: the records only).
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>

#include "describe/analyze.h"
#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/ocr.h"

int main(int argc, char** argv) {
    // --no-signals: the records alone, without measuring the signals a second time.
    bool signals = true;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        if (path == "--no-signals") {
            signals = false;
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        const Info info = Engine::analyze(path);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        nlohmann::json j = {
            {"path", info.path}, {"ocr", info.ocr}, {"labels", info.labels}, {"text", info.text}, {"ms", ms}};
        j["title"] = info.title ? nlohmann::json(*info.title) : nlohmann::json();
        j["heading"] = info.heading ? nlohmann::json(*info.heading) : nlohmann::json();
        j["dur"] = info.dur ? nlohmann::json(*info.dur) : nlohmann::json();
        if (!signals) {
            std::cout << j.dump() << std::endl;
            continue;
        }
        if (const auto thumb = Engine::thumbnail(path)) {
            const auto s = Engine::measure(*thumb, Engine::recognizeLines(*thumb));
            j["signals"] = {{"flatness", s.flatness},
                            {"colours", s.colours},
                            {"light", s.lightFraction},
                            {"lines", s.lines},
                            {"chars", s.chars},
                            {"faces", s.faces},
                            {"software", s.origin.software},
                            {"camera", s.origin.cameraExif}};
        }
        std::cout << j.dump() << std::endl;
    }
}
