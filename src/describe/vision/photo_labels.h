#pragma once
// Photo labels from the open vocabulary: the photo's CLIP embedding (clip.h) against the
// embeddings of about 1,450 label texts (models/photo_labels.tsv and
// models/photo_label_embeddings.bin, made by tools/photo_label_embeddings.py), as CLIP's
// zero-shot classification does: the cosines scaled by CLIP's logit scale of 100 and turned
// into probabilities over the whole vocabulary.
//
// CLIP often hesitates between look-alikes (a duck or a goose, a cow or a zebu) when the
// photo plainly shows a bird or cattle: each label's probability is therefore taken together
// with those of the labels below it (models/photo_label_parents.tsv, WordNet's hypernyms with
// a table of our own), and the most specific label that is sure enough is given. A label is
// given only from its own threshold on that sum (models/photo_label_thresholds.tsv,
// calibrated on the real photos of bench/vision_set.tsv so that each label given is right at
// least 9 times in 10 there; a label without a row of its own uses the default row "*"; broad
// labels such as "animal" only gather the probabilities below them and are never given).
// The labels of people never describe a photo: their probabilities added up, from the
// threshold of the row "people", give "people", which makes the photo private; their absence
// clears nothing.
// Labels of screens and pages ("screenshot", "document", "text" ...) are in the vocabulary so
// that such pictures fall on them rather than on an object, but are never given: screens and
// pages are told by the signals of labels.h.
//
// Tables are read once per process, on first use, and read-only afterwards.
#include <memory>
#include <string>
#include <vector>

#include "describe/analyze.h"

namespace Engine {

struct PhotoLabel {
    std::string name;  // the identifier, lower case with underscores
    // people, animal, plant, food, vehicle, building, landscape, scene, object, art, document,
    // generic
    std::string group;
    float threshold = 1.01f;
    int parent = -1;  // the index of the more general label, or -1
};

class PhotoVocabulary {
public:
    // Reads the four tables; nothing when one is missing or they disagree (a parent that is no
    // label, a cycle).
    static std::unique_ptr<PhotoVocabulary> read(const std::string& labelsTsv, const std::string& embeddingsBin,
                                                 const std::string& thresholdsTsv, const std::string& parentsTsv);
    // The vocabulary of the installed tables, or null.
    static const PhotoVocabulary* shared();

    const std::vector<PhotoLabel>& labels() const { return labels_; }
    // The probability of each label for a photo's unit embedding, in the labels' order.
    std::vector<float> probabilities(const std::vector<float>& embedding) const;
    // Each label's probability with those of all the labels below it.
    std::vector<float> withDescendants(const std::vector<float>& probabilities) const;

private:
    std::vector<PhotoLabel> labels_;
    std::vector<float> embeddings_;  // labels_.size() x kClipDim
};

// What a photo's embedding says.
struct PhotoFindings {
    // Labels that describe the photo, from their thresholds, most confident first; each
    // confidence is above 0.25 and at most 1, rising from the threshold to a probability of 1.
    std::vector<Observation> labels;
    // The people labels' probabilities added up, from the people threshold, with that
    // confidence; 0 when below it.
    double people = 0;
};
PhotoFindings photoFindings(const PhotoVocabulary& vocabulary, const std::vector<float>& embedding);

// True for the groups whose labels never describe a photo.
bool peopleGroup(const std::string& group);
bool screenGroup(const std::string& group);

}  // namespace Engine
