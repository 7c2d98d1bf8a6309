#include "describe/vision/objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "describe/models/model_files.h"

namespace Engine {
namespace {

constexpr int kCell = 4;  // one cell of the output grid for 4 x 4 input pixels
constexpr std::size_t kMaxDetections = 100;

class Detector {
public:
    Detector() {
        try {
            net_ = cv::dnn::readNetFromONNX(modelFile("centernet.onnx"));
            ready_ = !net_.empty();
        } catch (const cv::Exception&) {
            ready_ = false;
        }
    }

    std::vector<Detection> detect(const Bitmap& image, float minScore, int side) {
        if (!ready_ || image.empty() || side < 64 || side % 32) return {};
        try {
            return run(image, minScore, side);
        } catch (const cv::Exception&) {
            return {};
        }
    }

private:
    std::vector<Detection> run(const Bitmap& image, float minScore, int input) {
        const int grid = input / kCell;
        // Letterboxed, centred, so that shapes keep their proportions: stretched, a cat is
        // taken for a dog.
        const cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
        const double scale = double(input) / std::max(rgb.cols, rgb.rows);
        const int w = std::clamp(int(std::lround(rgb.cols * scale)), 1, input);
        const int h = std::clamp(int(std::lround(rgb.rows * scale)), 1, input);
        cv::Mat square(input, input, CV_8UC3, cv::Scalar(0, 0, 0));
        const int padX = (input - w) / 2, padY = (input - h) / 2;
        cv::Mat resized;
        cv::resize(rgb, resized, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        resized.copyTo(square(cv::Rect(padX, padY, w, h)));
        net_.setInput(cv::dnn::blobFromImage(square));  // NCHW float, RGB 0-255

        std::vector<cv::Mat> outs;
        net_.forward(outs, std::vector<cv::String>{"keypoints", "wh"});
        const cv::Mat& scores = outs[0];
        const cv::Mat& sizes = outs[1];
        if (scores.total() != std::size_t(kCocoClasses) * grid * grid || sizes.total() != 4u * grid * grid) return {};
        const float* s = scores.ptr<float>();
        const float* d = sizes.ptr<float>();
        const std::size_t plane = std::size_t(grid) * grid;

        std::vector<Detection> found;
        for (int c = 0; c < kCocoClasses; ++c) {
            const float* map = s + plane * std::size_t(c);
            for (int y = 0; y < grid; ++y) {
                for (int x = 0; x < grid; ++x) {
                    const float v = map[y * grid + x];
                    if (v < minScore || !peak(map, grid, x, y, v)) continue;
                    const std::size_t at = std::size_t(y) * grid + std::size_t(x);
                    const float left = x * kCell - d[at], top = y * kCell - d[plane + at];
                    const float right = x * kCell + d[2 * plane + at], bottom = y * kCell + d[3 * plane + at];
                    found.push_back({c, v, float((left - padX) / scale), float((top - padY) / scale),
                                     float((right - left) / scale), float((bottom - top) / scale)});
                }
            }
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const Detection& a, const Detection& b) { return a.score > b.score; });
        if (found.size() > kMaxDetections) found.resize(kMaxDetections);
        return found;
    }

    // True when no neighbour in the 3 x 3 window scores higher.
    static bool peak(const float* map, int grid, int x, int y, float v) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < grid && ny < grid && map[ny * grid + nx] > v) return false;
            }
        return true;
    }

    cv::dnn::Net net_;
    bool ready_ = false;
};

}  // namespace

std::string_view cocoName(int cocoClass) {
    static constexpr std::array<std::string_view, kCocoClasses> names = {
        "person",        "bicycle",      "car",
        "motorcycle",    "airplane",     "bus",
        "train",         "truck",        "boat",
        "traffic_light", "fire_hydrant", "stop_sign",
        "parking_meter", "bench",        "bird",
        "cat",           "dog",          "horse",
        "sheep",         "cow",          "elephant",
        "bear",          "zebra",        "giraffe",
        "backpack",      "umbrella",     "handbag",
        "tie",           "suitcase",     "frisbee",
        "skis",          "snowboard",    "sports_ball",
        "kite",          "baseball_bat", "baseball_glove",
        "skateboard",    "surfboard",    "tennis_racket",
        "bottle",        "wine_glass",   "cup",
        "fork",          "knife",        "spoon",
        "bowl",          "banana",       "apple",
        "sandwich",      "orange",       "broccoli",
        "carrot",        "hot_dog",      "pizza",
        "donut",         "cake",         "chair",
        "couch",         "potted_plant", "bed",
        "dining_table",  "toilet",       "tv",
        "laptop",        "mouse",        "remote",
        "keyboard",      "cell_phone",   "microwave",
        "oven",          "toaster",      "sink",
        "refrigerator",  "book",         "clock",
        "vase",          "scissors",     "teddy_bear",
        "hair_drier",    "toothbrush"};
    return cocoClass >= 0 && cocoClass < kCocoClasses ? names[std::size_t(cocoClass)] : std::string_view{};
}

std::vector<Detection> detectObjects(const Bitmap& image, float minScore, int inputSide) {
    thread_local Detector detector;
    return detector.detect(image, minScore, inputSide);
}

}  // namespace Engine
