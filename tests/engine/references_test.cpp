#include "engine/references.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "base/text.h"
#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {

// The reference check as a plain search: every text gathered first, then searched for the
// strings of each path in turn; the first text in walk order wins, and a file never refers
// to itself.
std::vector<std::optional<std::string>> plainSearch(const std::vector<std::string>& paths, const Settings& settings) {
    std::vector<std::pair<std::string, std::string>> texts;
    // Each text is copied, because the searching starts only after the walk has ended. Nothing is
    // folded here: the needles are in lower case, so a mention in capitals is found only if the
    // text arrives folded.
    textFiles(settings, [&](const std::string& p, std::string& t) {
        texts.emplace_back(p, t);
        return true;
    });
    std::vector<std::map<std::string, bool>> known(texts.size());  // each search done once per text
    auto contains = [&](std::size_t t, const std::string& needle) {
        // try_emplace adds an entry only for a needle not yet looked up in this text; otherwise it
        // returns the stored answer. Paths of the same name in several folders thus share one
        // search.
        auto [it, fresh] = known[t].try_emplace(needle, false);
        if (fresh) it->second = texts[t].second.find(needle) != std::string::npos;
        return it->second;
    };
    std::vector<std::optional<std::string>> out;
    for (const auto& path : paths) {
        const auto needles = searchStrings(lastPathComponent(path));
        std::optional<std::string> first;
        // Whole paths are compared below, so a text of the same name in another folder can still
        // be the referrer.
        for (std::size_t t = 0; t < texts.size() && !first; ++t)
            if (texts[t].first != path &&
                std::any_of(needles.begin(), needles.end(), [&](const std::string& n) { return contains(t, n); }))
                first = texts[t].first;
        out.push_back(first);
    }
    return out;
}

std::string sparse(const std::string& path, off_t size) {
    // ftruncate extends the empty file with a hole that reads as zero bytes, so large sizes need
    // hardly any disk space or writing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
}

}  // namespace

TEST(References, SearchStringsCoverPlainEncodedAndPlusForms) {
    struct Case {
        const char* name;
        std::array<std::string, 3> strings;
    };
    // The order is plain, percent-encoded, plus. Encoding takes the bytes of the name before its
    // letters are lowered: a capital U with diaeresis gives %c3%9c, the bytes of the capital,
    // although the plain form holds the small letter. The plus form replaces spaces and nothing
    // else, so "50% #1;?.txt" keeps its other signs.
    const Case cases[] = {
        {"My Photo.png", {"my photo.png", "my%20photo.png", "my+photo.png"}},
        {"IMG_1234.PNG", {"img_1234.png", "img_1234.png", "img_1234.png"}},
        {"a!$&'()*+,-.:=_~@b", {"a!$&'()*+,-.:=_~@b", "a!$&'()*+,-.:=_~@b", "a!$&'()*+,-.:=_~@b"}},
        {"50% #1;?.txt", {"50% #1;?.txt", "50%25%20%231%3b%3f.txt", "50%+#1;?.txt"}},
        {"\u00dcber Caf\u00e9.md", {"\u00fcber caf\u00e9.md", "%c3%9cber%20caf%c3%a9.md", "\u00fcber+caf\u00e9.md"}},
        // A decomposed name is searched composed; its encoding keeps its own bytes.
        {"Cafe\u0301.md", {"caf\u00e9.md", "cafe%cc%81.md", "caf\u00e9.md"}},
    };
    for (const auto& c : cases) EXPECT_EQ(searchStrings(c.name), c.strings) << c.name;

    std::string ascii, lowered;
    for (int c = 1; c < 128; ++c) {
        ascii += static_cast<char>(c);
        lowered += static_cast<char>(std::tolower(c));
    }
    EXPECT_EQ(foldForSearch(ascii + ascii), lowered + lowered);
    EXPECT_EQ(foldForSearch("\u039f\u0394\u039f\u03a3 \u0130STANBUL Cafe\u0301"),
              lower("\u039f\u0394\u039f\u03a3 \u0130STANBUL Caf\u00e9"));
    EXPECT_EQ(foldForSearch("\u039f\u0394\u039f\u03a3"), "\u03bf\u03b4\u03bf\u03c2");  // final sigma
}

TEST(References, AnyFormOfTheNameInAnyLetterCaseBlocks) {
    Sandbox box;
    box.file("Documents/notes.md", "# Trip\n![](img_1234.PNG)\n");
    box.file("Documents/site/page.html", "<img src=\"photos/My%20Photo.png\">");
    box.file("Desktop/link.url", "[InternetShortcut]\nURL=https://example.org/q?f=BIG+PLAN.pdf\n");
    box.file("Desktop/d.txt", "CAFE\u0301.PDF and \u00dcBERSICHT.TXT");
    box.file("Desktop/self.txt", "this is self.txt");
    const std::vector<std::string> paths = {
        box.path("Desktop/IMG_1234.png"),  box.path("Desktop/My Photo.png"),       box.path("Documents/Big Plan.pdf"),
        box.path("Desktop/Caf\u00e9.pdf"), box.path("Desktop/\u00fcbersicht.txt"), box.path("Desktop/self.txt"),
        box.path("Desktop/nobody.png"),
    };
    // Results stand in the order of the paths, not of the walk. The last two are empty because
    // self.txt is mentioned only in itself and nobody.png nowhere.
    EXPECT_EQ(referringFiles(paths, box.settings),
              (std::vector<std::optional<std::string>>{
                  box.path("Documents/notes.md"), box.path("Documents/site/page.html"), box.path("Desktop/link.url"),
                  box.path("Desktop/d.txt"), box.path("Desktop/d.txt"), std::nullopt, std::nullopt}));
}

TEST(References, OnlyTheTextFilesOfTheTidiedFoldersAreRead) {
    Sandbox box;
    // Makes the data directory one of the walked folders; otherwise data/notes.txt would go unread
    // merely for lying outside them, and the check below would prove nothing.
    box.settings.folders.push_back(box.data);
    box.settings.excluded = {box.path("Documents/Excluded")};
    box.settings.logPath = box.path("Documents/my log.txt");
    struct Case {
        std::string file;  // below the home folder
        bool read;
    };
    // Extensions match in any letter case, but folder names are compared exactly: build and x.pvt
    // are passed over, Build and x.PVT are read. An excluded folder is still read for references.
    std::vector<Case> cases = {
        {"Documents/plain.txt", true},     {"Documents/LOUD.TXT", true},           {"Documents/page.Html", true},
        {"Documents/table.csv", false},    {"Documents/noextension", false},       {"Documents/.hidden.md", false},
        {"Documents/.config/a.md", false}, {"Documents/node_modules/a.md", false}, {"Documents/build/a.md", false},
        {"Documents/Library/a.md", false}, {"Documents/Build/a.md", true},         {"Documents/x.pvt/a.md", false},
        {"Documents/x.PVT/a.md", true},    {"Documents/Site.app/a.md", true},      {"Documents/Excluded/a.md", true},
        {"Documents/my log.txt", false},   {"Desktop/deep/er/still.json", true},
    };
    std::vector<std::string> paths;
    std::vector<bool> expected;
    auto add = [&](const std::string& name, bool read) {
        // No text file is put in Elsewhere, so the rule that a file never refers to itself cannot
        // affect these results.
        paths.push_back(box.path("Elsewhere/" + name));
        expected.push_back(read);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The extension right after the number keeps the names apart: "target1.png" does not occur
        // inside "target11.png".
        const std::string target = "target" + std::to_string(i) + ".png";
        box.file(cases[i].file, "see " + target);
        add(target, cases[i].read);
    }
    // Sizes: under 5,000,000 bytes is read, that size is not.
    box.file("Documents/edge.txt", "edge.png " + std::string(4'999'999 - 9, ' '));
    // "edge.png " is 9 bytes, and 4,999,990 spaces bring the file to 4,999,999. "big.png " is 8
    // bytes, and 4,999,992 spaces bring it to 5,000,000.
    add("edge.png", true);
    box.file("Documents/big.txt", "big.png " + std::string(5'000'000 - 8, ' '));
    add("big.png", false);
    // Not UTF-8; and the data directory.
    box.file("Documents/latin1.txt", "caf\xe9 latin.png");
    // The name itself is plain ASCII in that file; the single byte e9 before it is what rules the
    // whole file out.
    add("latin.png", false);
    box.dir.write("data/notes.txt", "data.png");
    add("data.png", false);
    // Through a link, the file it names.
    box.dir.write("outside/real.md", "linked.png");
    ::symlink((box.dir.str() + "/outside/real.md").c_str(), box.path("Documents/link.md").c_str());
    add("linked.png", true);
    // A pipe is never opened: opening it would block a plain reader.
    const std::string pipe = box.path("Documents/pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // The watch must be in place before the search runs. IN_NONBLOCK makes the read below fail at
    // once when no event came, where it would otherwise wait forever.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(::inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);

    const auto found = referringFiles(paths, box.settings);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(found[i].has_value(), expected[i]) << paths[i];
    // Room for an event with the longest file name. With too small a buffer read would fail as
    // well, and the check would pass although the pipe had been opened.
    char event[sizeof(inotify_event) + 256];
    EXPECT_LT(::read(watch, event, sizeof event), 0) << "the pipe was opened";
    ::close(watch);
}

TEST(References, NoFileIsReadOnceTheTotalPassesTheLimit) {
    Sandbox box;
    const std::string first = box.path("Documents");
    // 80 files of 4,999,999 bytes and one of 79: 399,999,999 bytes, not past the limit.
    for (int i = 0; i < 80; ++i) sparse(first + "/zeros" + std::to_string(i) + ".txt", 4'999'999);
    box.file("Documents/small.txt", std::string(79, 'z'));
    box.file("Desktop/later.md", "later.png");
    const std::vector<std::string> paths = {box.path("Elsewhere/later.png")};
    // later.md is read although its own 9 bytes carry the sum beyond 400,000,000, so what counts
    // is the total before a file. The one byte added next makes that total exactly 400,000,000,
    // and later.md is left out. Both results need Documents to be walked before Desktop.
    EXPECT_TRUE(referringFiles(paths, box.settings)[0].has_value());
    box.file("Documents/one more.txt", "z");
    EXPECT_FALSE(referringFiles(paths, box.settings)[0].has_value());
}

TEST(References, OneWalkFindsWhatAPlainSearchOfEveryTextFinds) {
    Sandbox box;
    std::mt19937 random(20241105);
    // Names whose forms share a stretch (searched through it), names sharing one stretch with
    // many others, a name holding its stretch twice, and (below) many numbered names, whose
    // stretches end alike.
    const std::vector<std::string> stems = {
        "IMG_1",        "IMG_12",        "Screenshot 2024",        "My Photo",
        "caf\u00e9",    "Cafe\u0301",    "\u00dcbersicht",         "notes",
        "a+b",          "x y z",         "Trip report 17",         "Trip report 170",
        "Daily note 3", "Daily note 37", "Caf\u00e9 men\u00fc 18", "abcd abcd"};
    const std::vector<std::string> exts = {".png", ".PNG", ".txt", ".md", ""};
    auto pick = [&](const auto& v) { return v[random() % v.size()]; };
    const std::vector<std::string> folders = {"Documents", "Documents/a", "Documents/a/b", "Desktop", "Desktop/c"};

    // Text files that mention names in every form, some mentioning themselves.
    std::vector<std::string> texts;
    for (int i = 0; i < 120; ++i) {
        std::string content;
        for (int k = random() % 4; k > 0; --k) {
            std::string n = pick(stems) + pick(exts);
            switch (random() % 4) {
                case 0: n = searchStrings(n)[1]; break;
                case 1: std::replace(n.begin(), n.end(), ' ', '+'); break;
                case 2: std::transform(n.begin(), n.end(), n.begin(), ::toupper); break;
                default: break;
            }
            content += "lorem " + n + " ipsum\n";
        }
        // Numbered names, most of them of no path: their last stretches hold those of others.
        if (random() % 2) content += "see Photo " + std::to_string(random() % 2000) + ".JPG\n";
        // Names of one form, searched for whole, also inside longer words and first in a text.
        if (random() % 2) {
            const std::string n = "IMG_" + std::to_string(random() % 300) + ".gif";
            content = random() % 3 == 0 ? n + content : content + pick(std::vector<std::string>{"x", " ", "_"}) + n;
        }
        const std::string rel =
            pick(folders) + "/" + pick(stems) + " " + std::to_string(i) + pick(std::vector<std::string>{".txt", ".md"});
        texts.push_back(box.file(rel, content));
    }
    // Some large texts, which take the search longer than the walk.
    for (int i = 0; i < 8; ++i) {
        std::string content(2'000'000, '.');
        content += " " + pick(stems) + pick(exts);
        texts.push_back(box.file(pick(folders) + "/large " + std::to_string(i) + ".txt", content));
    }
    // Paths to check: files of the same names in several folders, and the text files.
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) paths.push_back(box.path(pick(folders) + "/" + pick(stems) + pick(exts)));
    for (int i = 0; i < 40; ++i) paths.push_back(box.path("Desktop/Daily note " + std::to_string(i)));
    for (int i = 0; i < 150; ++i) paths.push_back(box.path("Desktop/c/Photo " + std::to_string(i) + ".jpg"));
    for (int i = 0; i < 100; ++i) paths.push_back(box.path("Desktop/c/IMG_" + std::to_string(i) + ".gif"));
    paths.insert(paths.end(), texts.begin(), texts.end());

    const auto expected = plainSearch(paths, box.settings);
    EXPECT_EQ(referringFiles(paths, box.settings), expected);
    // With no room in the queue both threads scan all along, finishing out of walk order.
    EXPECT_EQ(referringFiles(paths, box.settings, 1), expected);
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](const auto& f) { return f.has_value(); }), 100);
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](const auto& f) { return !f.has_value(); }), 10);
}
