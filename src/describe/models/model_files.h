#pragma once
// Where the analysis finds its model files: beside an installed binary
// (<prefix>/share/quillory/models), else in the source tree it was built from.
#include <string>
#include <vector>

namespace Engine {

// The full path of the model file `name`.
std::string modelFile(const std::string& name);

// A model file the analysis reads that comes with Quillory or with a Debian package, never
// downloaded (those are model_store.h's).
struct LocalModel {
    std::string title;
    std::string path;  // where the analysis reads it
    bool present = false;
};

// The object detector, the face detector, the face cascades and the English data of text
// recognition, in that order.
std::vector<LocalModel> localModels();

}  // namespace Engine
