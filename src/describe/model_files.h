#pragma once
// Where the analysis finds its model files: beside an installed binary
// (<prefix>/share/quillory/models), else in the source tree it was built from.
#include <string>

namespace Engine {

// The full path of the model file `name`.
std::string modelFile(const std::string& name);

}  // namespace Engine
