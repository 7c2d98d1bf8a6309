// Developer tool for calibrating the photo classifier: for each picture given, its photo
// embedding as the analysis computes it from the thumbnail, one JSON object a line:
//   {"path": ..., "screen": false, "e": [512 numbers]}
// "screen" tells a picture the analysis takes for a screen, which the classifier never sees.
// bench/photo_calibration.py turns these into the labels' probabilities and thresholds.
#include <iostream>
#include <nlohmann/json.hpp>

#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/ocr.h"
#include "describe/vision/photo_model.h"

int main(int argc, char** argv) {
    const Engine::ClipImageEncoder* encoder = Engine::photoEncoder();
    if (!encoder) {
        std::cerr << "the photo model is not installed (quillory models fetch)\n";
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        nlohmann::json j = {{"path", path}};
        if (const auto thumb = Engine::thumbnail(path)) {
            Engine::ImageSignals s = Engine::pixelSignals(*thumb);
            Engine::addLines(s, Engine::recognizeLines(*thumb, Engine::screenPixels(s)));
            j["screen"] = Engine::isScreen(s);
            j["e"] = encoder->embed(*thumb);
        }
        std::cout << j.dump() << std::endl;
    }
}
