#include "describe/vision/photo_model.h"

#include <memory>

#include "describe/models/model_store.h"

namespace Engine {

const ClipImageEncoder* photoEncoder() {
    static const std::unique_ptr<ClipImageEncoder> encoder = []() -> std::unique_ptr<ClipImageEncoder> {
        const auto downloaded = findHubModel(photoLabelModel());
        if (!downloaded) return nullptr;
        std::string error;
        if (!prepareClipWeights(*downloaded, error)) return nullptr;
        return ClipImageEncoder::open(clipWeightsFor(*downloaded), photoLabelModel().sha256);
    }();
    return encoder.get();
}

}  // namespace Engine
