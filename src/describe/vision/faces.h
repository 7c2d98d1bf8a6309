#pragma once
// Face finding for the "people" labels. A BlazeFace detector (the back-camera model, good at
// faces small in the frame) proposes faces; each proposal must be confirmed by one of OpenCV's
// Haar cascades for frontal and profile faces around it, because the network alone also answers
// to animal faces (it scores a cat 0.80).
// Each thread keeps its own detector and cascade, loaded on first use.
#include <vector>

#include "describe/vision/bitmap.h"

namespace Engine {

struct Face {
    float x = 0, y = 0, width = 0, height = 0;  // in the bitmap's pixels
    float score = 0;                            // the network's confidence, 0 to 1
};

// What one search found: the network's proposals that a cascade confirmed, and those it did
// not (an animal's face, or a person's face too small, turned or blurred for the cascades).
struct FaceSearch {
    std::vector<Face> confirmed;    // most confident first
    std::vector<Face> unconfirmed;  // most confident first
};

// Confirmed faces, most confident first. Empty when the models cannot be loaded.
std::vector<Face> findFaces(const Bitmap& image);

// The whole search, the unconfirmed proposals included.
FaceSearch searchFaces(const Bitmap& image);

}  // namespace Engine
