#pragma once
// The photo classifier of this process: CLIP's image tower over the weights the user
// downloaded from the model hub or keeps in a folder of their choice (model_store.h), loaded
// on first use and kept for the life of the process. Without the weights there is none, and
// the analysis names photos from the object detector alone.
#include <string>

#include "describe/vision/clip.h"

namespace Engine {

// The encoder, or null when the weights are not installed or cannot be read. Safe to call
// from several threads; the first call may convert a found download (prepareClipWeights,
// clip_weights.h).
const ClipImageEncoder* photoEncoder();

}  // namespace Engine
