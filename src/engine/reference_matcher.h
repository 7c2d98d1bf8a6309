#pragma once
// The search of the reference check: which of a fixed set of strings occur in a text.
//
// The strings are the search strings of file names (searchStrings() in references.h), folded
// for search, and the texts those of searchableTexts(): an ASCII letter in a text matches the
// same letter in either case, any other byte only itself. A string is found wherever it occurs,
// inside longer words and names too ("17.jpg" occurs in "IMG_2017.jpg"), at the start or end of
// the text or overlapping another string's occurrence. The search runs over Vectorscan
// (Hyperscan's API); a search the compiler refuses is done string by string, with the same
// result.
//
// Built once for a set of strings, a matcher is read-only and may scan on several threads at
// once, each with its own Scratch.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hs_scratch;

namespace Engine {

class ReferenceMatcher {
public:
    // `strings` must outlive the matcher. `forms` lists, for each file name, the indices in
    // `strings` of its forms (plain, percent-encoded, with "+" for spaces); every string
    // belongs to at least one name. It tells the matcher which strings share most of their
    // bytes, and changes what it finds in no way.
    ReferenceMatcher(const std::vector<std::string>& strings, const std::vector<std::vector<unsigned>>& forms);
    ~ReferenceMatcher();
    ReferenceMatcher(const ReferenceMatcher&) = delete;
    ReferenceMatcher& operator=(const ReferenceMatcher&) = delete;

    // The working memory of one thread's scans.
    class Scratch {
    public:
        explicit Scratch(const ReferenceMatcher& matcher);
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

    private:
        friend class ReferenceMatcher;
        hs_scratch* scratch_ = nullptr;
    };

    // The indices in `strings` of those that occur in `text`, each once, in increasing order.
    std::vector<unsigned> scan(std::string_view text, Scratch& scratch) const;

private:
    class Search;
    std::unique_ptr<const Search> search_;
};

}  // namespace Engine
