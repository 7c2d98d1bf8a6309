#include "describe/vision/faces.h"

#include <algorithm>
#include <cmath>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "describe/models/model_files.h"

namespace Engine {
namespace {

constexpr int kInput = 256;                // the network's square input
constexpr float kProposalScore = 0.75f;    // the network's own default threshold
constexpr float kOverlap = 0.3f;           // proposals overlapping more are one face
constexpr double kCascadeFaceSide = 96.0;  // a proposal is scaled to about this for the cascade
constexpr float kMinFaceSide = 12.0f;      // proposals smaller than this, in pixels, are noise
constexpr int kFrontalNeighbours = 3;      // the cascades' agreement needed to confirm
constexpr int kProfileNeighbours = 2;

// The two output layers: 16 x 16 cells with 2 anchors, 8 x 8 cells with 6.
struct Layer {
    const char* scores;
    const char* boxes;
    int cells;
    int anchors;
};
constexpr Layer kLayers[] = {{"Identity:0", "Identity_2:0", 16, 2}, {"Identity_1:0", "Identity_3:0", 8, 6}};

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

class Detector {
public:
    Detector() {
        try {
            net_ = cv::dnn::readNetFromONNX(modelFile("face_detection_back_256x256_barracuda.onnx"));
            ready_ = !net_.empty() && frontal_.load(QUILLORY_HAAR_DIR "/haarcascade_frontalface_alt2.xml") &&
                     profile_.load(QUILLORY_HAAR_DIR "/haarcascade_profileface.xml");
        } catch (const cv::Exception&) {
            ready_ = false;
        }
    }

    FaceSearch find(const Bitmap& image) {
        FaceSearch found;
        if (!ready_ || image.empty()) return found;
        try {
            const cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.rgb.data()));
            for (const Face& f : proposals(rgb)) (confirmed(rgb, f) ? found.confirmed : found.unconfirmed).push_back(f);
        } catch (const cv::Exception&) {
            found = {};
        }
        return found;
    }

private:
    // The network's faces, letterboxed into its square input and mapped back.
    std::vector<Face> proposals(const cv::Mat& rgb) {
        const double scale = double(kInput) / std::max(rgb.cols, rgb.rows);
        const int w = std::max(1, int(std::lround(rgb.cols * scale)));
        const int h = std::max(1, int(std::lround(rgb.rows * scale)));
        const int padX = (kInput - w) / 2;
        const int padY = (kInput - h) / 2;
        cv::Mat resized;
        cv::resize(rgb, resized, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        cv::Mat square(kInput, kInput, CV_8UC3, cv::Scalar(0, 0, 0));
        resized.copyTo(square(cv::Rect(padX, padY, w, h)));
        cv::Mat input;
        square.convertTo(input, CV_32FC3, 2.0 / 255.0, -1.0);  // [-1, 1]
        const int shape[] = {1, kInput, kInput, 3};            // NHWC
        net_.setInput(cv::Mat(4, shape, CV_32F, input.data));

        std::vector<cv::Mat> outs;
        net_.forward(outs,
                     std::vector<cv::String>{kLayers[0].scores, kLayers[0].boxes, kLayers[1].scores, kLayers[1].boxes});
        std::vector<cv::Rect2d> boxes;
        std::vector<float> scores;
        for (int l = 0; l < 2; ++l) {
            const Layer& layer = kLayers[l];
            const cv::Mat& sc = outs[l * 2];
            const cv::Mat& bx = outs[l * 2 + 1];
            const int count = layer.cells * layer.cells * layer.anchors;
            if (sc.total() < std::size_t(count) || bx.total() < std::size_t(count) * 16) return {};
            const float* s = sc.ptr<float>();
            const float* b = bx.ptr<float>();
            for (int i = 0; i < count; ++i) {
                const float score = sigmoid(s[i]);
                if (score < kProposalScore) continue;
                const int cell = i / layer.anchors;
                const float ax = (float(cell % layer.cells) + 0.5f) / float(layer.cells);
                const float ay = (float(cell / layer.cells) + 0.5f) / float(layer.cells);
                const float* v = b + std::size_t(i) * 16;
                // Centre and size in the square input's pixels, then in the bitmap's.
                const double cx = (ax + v[0] / kInput) * kInput, cy = (ay + v[1] / kInput) * kInput;
                const double bw = v[2], bh = v[3];
                boxes.emplace_back((cx - bw / 2 - padX) / scale, (cy - bh / 2 - padY) / scale, bw / scale, bh / scale);
                scores.push_back(score);
            }
        }
        std::vector<int> keep;
        cv::dnn::NMSBoxes(boxes, scores, kProposalScore, kOverlap, keep);
        std::vector<Face> faces;
        for (int i : keep) {
            const cv::Rect2d& r = boxes[std::size_t(i)];
            if (r.width < kMinFaceSide || r.height < kMinFaceSide) continue;
            faces.push_back({float(r.x), float(r.y), float(r.width), float(r.height), scores[std::size_t(i)]});
        }
        std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.score > b.score; });
        return faces;
    }

    // True when a cascade also sees a face centred inside the proposal: a frontal face, or a
    // face in profile looking either way (the profile cascade knows faces turned one way).
    bool confirmed(const cv::Mat& rgb, const Face& f) {
        const double side = std::max(f.width, f.height);
        cv::Rect area(int(f.x + f.width / 2 - side), int(f.y + f.height / 2 - side), int(side * 2), int(side * 2));
        area &= cv::Rect(0, 0, rgb.cols, rgb.rows);
        if (area.width < 8 || area.height < 8) return false;
        cv::Mat grey;
        cv::cvtColor(rgb(area), grey, cv::COLOR_RGB2GRAY);
        const double k = kCascadeFaceSide / side;
        cv::resize(grey, grey, cv::Size(), k, k, k < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        cv::equalizeHist(grey, grey);
        const cv::Size minSize(int(kCascadeFaceSide * 0.5), int(kCascadeFaceSide * 0.5));
        auto inside = [&](const std::vector<cv::Rect>& found, bool mirrored) {
            for (const cv::Rect& r : found) {
                const double x = mirrored ? grey.cols - (r.x + r.width / 2.0) : r.x + r.width / 2.0;
                const double cx = area.x + x / k;
                const double cy = area.y + (r.y + r.height / 2.0) / k;
                if (cx >= f.x && cx <= f.x + f.width && cy >= f.y && cy <= f.y + f.height) return true;
            }
            return false;
        };
        std::vector<cv::Rect> found;
        frontal_.detectMultiScale(grey, found, 1.1, kFrontalNeighbours, 0, minSize);
        if (inside(found, false)) return true;
        profile_.detectMultiScale(grey, found, 1.1, kProfileNeighbours, 0, minSize);
        if (inside(found, false)) return true;
        cv::Mat mirror;
        cv::flip(grey, mirror, 1);
        profile_.detectMultiScale(mirror, found, 1.1, kProfileNeighbours, 0, minSize);
        return inside(found, true);
    }

    cv::dnn::Net net_;
    cv::CascadeClassifier frontal_;
    cv::CascadeClassifier profile_;
    bool ready_ = false;
};

}  // namespace

FaceSearch searchFaces(const Bitmap& image) {
    thread_local Detector detector;
    return detector.find(image);
}

std::vector<Face> findFaces(const Bitmap& image) { return searchFaces(image).confirmed; }

}  // namespace Engine
