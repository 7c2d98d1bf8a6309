#include "describe/models/model_files.h"

#include <cstdlib>
#include <filesystem>

namespace Engine {

std::string modelFile(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path().parent_path() / "share/quillory/models" / name;
        if (fs::is_regular_file(installed, ec)) return installed.string();
    }
    return std::string(QUILLORY_MODEL_DIR) + "/" + name;
}

std::vector<LocalModel> localModels() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto model = [&](std::string title, std::string path) {
        const bool present = fs::is_regular_file(path, ec);
        return LocalModel{std::move(title), std::move(path), present};
    };
    // Tesseract reads $TESSDATA_PREFIX when set, else the folder Debian's package fills.
    std::string tessdata = "/usr/share/tesseract-ocr/5/tessdata";
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) tessdata = prefix;
    return {
        model("Object detector (CenterNet, COCO)", modelFile("centernet.onnx")),
        model("Face detector (BlazeFace)", modelFile("face_detection_back_256x256_barracuda.onnx")),
        model("Face cascades (OpenCV, frontal)", QUILLORY_HAAR_DIR "/haarcascade_frontalface_alt2.xml"),
        model("Face cascades (OpenCV, profile)", QUILLORY_HAAR_DIR "/haarcascade_profileface.xml"),
        model("Text recognition (Tesseract, English)", tessdata + "/eng.traineddata"),
    };
}

}  // namespace Engine
