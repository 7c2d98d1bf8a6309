#pragma once
// Object detection for the everyday-object and "people" labels: a MobileNetV3 CenterNet
// trained on the 80 COCO classes (models/centernet.onnx), run by OpenCV's dnn module on the
// thumbnail letterboxed into its 512 x 512 input. A detection is a 3 x 3 local peak of a class's
// score map; its box comes from the size output.
// Each thread keeps its own network, loaded on first use.
#include <string_view>
#include <vector>

#include "describe/vision/bitmap.h"

namespace Engine {

// The COCO class names, lower case with underscores, in the network's order (0 is "person").
inline constexpr int kCocoClasses = 80;
std::string_view cocoName(int cocoClass);

struct Detection {
    int cocoClass = 0;
    float score = 0;                            // 0 to 1
    float x = 0, y = 0, width = 0, height = 0;  // in the bitmap's pixels
};

// The network's usual square input; a smaller one (a multiple of 32) costs less and finds
// only larger things.
inline constexpr int kDetectorInput = 512;

// Detections scoring at least `minScore`, most confident first, at most 100. Empty when the
// model cannot be loaded, the bitmap is empty or `inputSide` is no multiple of 32 from 64.
std::vector<Detection> detectObjects(const Bitmap& image, float minScore = 0.2f, int inputSide = kDetectorInput);

}  // namespace Engine
