#include "engine/reference_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "base/text.h"
#include "engine/references.h"

using namespace Engine;

namespace {

// The strings of a set of file names as the reference check makes them: each distinct
// search string once, and for each name the indices of its strings.
struct Strings {
    std::vector<std::string> strings;
    std::vector<std::vector<unsigned>> forms;

    explicit Strings(const std::vector<std::string>& names) {
        std::map<std::string, unsigned> index;
        for (const auto& name : names) {
            std::vector<unsigned> group;
            for (auto& s : searchStrings(name)) {
                auto [it, fresh] = index.try_emplace(s, static_cast<unsigned>(strings.size()));
                if (fresh) strings.push_back(s);
                if (std::find(group.begin(), group.end(), it->second) == group.end()) group.push_back(it->second);
            }
            forms.push_back(std::move(group));
        }
    }
};

// The strings that occur in `text`, found one by one, ASCII letters in either case alike.
std::vector<unsigned> plainScan(const std::vector<std::string>& strings, std::string_view text) {
    const auto same = [](char a, char b) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return fold(a) == fold(b);
    };
    std::vector<unsigned> found;
    for (unsigned i = 0; i < strings.size(); ++i)
        if (std::search(text.begin(), text.end(), strings[i].begin(), strings[i].end(), same) != text.end())
            found.push_back(i);
    return found;
}

// The names of `names` that `text` mentions in one of their forms.
std::set<std::string> mentioned(const std::vector<std::string>& names, std::string_view text) {
    const Strings s(names);
    const ReferenceMatcher matcher(s.strings, s.forms);
    ReferenceMatcher::Scratch scratch(matcher);
    const std::vector<unsigned> found = matcher.scan(text, scratch);
    EXPECT_EQ(found, plainScan(s.strings, text)) << text;
    std::set<std::string> out;
    for (std::size_t n = 0; n < names.size(); ++n)
        for (const unsigned i : s.forms[n])
            if (std::binary_search(found.begin(), found.end(), i)) out.insert(names[n]);
    return out;
}

// Enough names for the search to go through shared tails: numbered photos and screenshots,
// their last bytes ".jpg" and ".png" held by many in few lengths.
std::vector<std::string> crowd() {
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back("IMG_" + std::to_string(5000 + i) + ".jpg");
    for (int i = 0; i < 40; ++i) names.push_back("Screenshot " + std::to_string(300 + i) + ".png");
    // More than a few names that share their last stretch ("8888.txt").
    for (int i = 0; i < 24; ++i) names.push_back("note " + std::string(1, static_cast<char>('a' + i)) + " 8888.txt");
    return names;
}

}  // namespace

TEST(ReferenceMatcher, FindsEachNameInAnyFormWhereverItOccurs) {
    struct Case {
        std::vector<std::string> names;
        std::string text;
        std::set<std::string> found;
    };
    const Case cases[] = {
        // Letter case of ASCII letters does not matter; a byte more or less does.
        {{"IMG_1234.jpg"}, "see img_1234.JPG here", {"IMG_1234.jpg"}},
        {{"IMG_1234.jpg"}, "IMG_1234.jpe IMG_234.jpg", {}},
        {{"IMG_1234.jpg"}, "IMG_21234.jpg", {}},
        // Inside a longer name, at the very start and end, and overlapping another.
        {{"17.jpg"}, "IMG_2017.jpg", {"17.jpg"}},
        {{"IMG_1234.jpg"}, "IMG_1234.jpg", {"IMG_1234.jpg"}},
        {{"IMG_1234.jpg", "1234.jpg.txt"}, "[IMG_1234.jpg.txt]", {"IMG_1234.jpg", "1234.jpg.txt"}},
        {{"IMG_1234.jpg"}, "", {}},
        {{"a much longer name than the text.pdf"}, "name than the text.pdf", {}},
        // The forms of a name with a space share its last stretch; the byte before that stretch
        // tells the forms apart, and a longer number is no form.
        {{"Screenshot 17.png"}, "![](Screenshot%2017.png)", {"Screenshot 17.png"}},
        {{"Screenshot 17.png"}, "q=screenshot+17.PNG", {"Screenshot 17.png"}},
        {{"Screenshot 17.png"}, "Screenshot 2017.png Screenshot_17.png Screenshot%217.png", {}},
        {{"Screenshot 17.png"}, "Screenshot  17.png", {}},
        // Letters beyond ASCII match only as they are (the walk folds such texts); their
        // percent-encoded form matches in either case.
        {{"Caf\u00e9 Men\u00fc 3.pdf"}, "caf\u00e9 men\u00fc 3.PDF", {"Caf\u00e9 Men\u00fc 3.pdf"}},
        {{"Caf\u00e9 Men\u00fc 3.pdf"}, "CAF\u00c9 MEN\u00dc 3.pdf", {}},
        {{"Caf\u00e9 Men\u00fc 3.pdf"}, "CAF%C3%A9%20MEN%C3%BC%203.pdf", {"Caf\u00e9 Men\u00fc 3.pdf"}},
        // The byte before the shared stretch is a letter of the encoding, in either case.
        {{"Men\u00fc1234.pdf"}, "MEN%C3%BC1234.PDF", {"Men\u00fc1234.pdf"}},
        {{"Men\u00fc1234.pdf"}, "men%c3%bd1234.pdf", {}},
        // Among many names sharing one stretch, each is told by the bytes before it.
        {{"note c 8888.txt"}, "note+c+8888.txt note d 8888.txt", {"note c 8888.txt"}},
    };
    const std::vector<std::string> others = crowd();
    for (const Case& c : cases) {
        EXPECT_EQ(mentioned(c.names, c.text), c.found) << c.text;
        // The same among a crowd of names, which the text may mention too.
        std::vector<std::string> names = others;
        names.insert(names.end(), c.names.begin(), c.names.end());
        std::set<std::string> found = mentioned(names, c.text);
        for (const auto& other : others)
            if (std::find(c.names.begin(), c.names.end(), other) == c.names.end()) found.erase(other);
        EXPECT_EQ(found, c.found) << c.text << " among many names";
    }
    EXPECT_EQ(
        mentioned(crowd(), "IMG_5007.JPG and IMG_50070.jpg, Screenshot%20333.png, note z 8888.txt, note b 8888.txt"),
        (std::set<std::string>{"IMG_5007.jpg", "Screenshot 333.png", "note b 8888.txt"}));
}

TEST(ReferenceMatcher, FindsWhatASearchForEachStringFinds) {
    // Names and texts made of few pieces, so that names share anchors, tails and the bytes
    // before them, and texts hold them whole, cut and run into each other.
    std::mt19937 random(11);
    const char* const pieces[] = {"IMG_",   "Shot ",  "1", "17", "2017", "7", " ", "+", "%20", ".jpg",  ".JPG",  ".png",
                                  "\u00e9", "%C3%A9", "a", "B",  "_",    "(", ")", "0", "2",   "IMG_2", "Shot 1"};
    const auto pick = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += pieces[random() % std::size(pieces)];
        return s;
    };
    const auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += "0127"[random() % 4];
        return s;
    };
    // Names of any length, and numbered names of one length each, whose last bytes the search
    // goes through.
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        if (i % 3 == 0)
            names.push_back(pick(3 + static_cast<int>(random() % 4)) + ".jpg");
        else if (i % 3 == 1)
            names.push_back("IMG_" + digits(4) + ".png");
        else
            names.push_back("Shot " + digits(3) + ".png");
    }
    const Strings s(names);
    const ReferenceMatcher matcher(s.strings, s.forms);
    ReferenceMatcher::Scratch scratch(matcher);
    for (int t = 0; t < 300; ++t) {
        std::string text = pick(static_cast<int>(random() % 60));
        if (t % 3 == 0) text += names[random() % names.size()];  // a name whole, in one form
        EXPECT_EQ(matcher.scan(text, scratch), plainScan(s.strings, text)) << text;
    }
}
