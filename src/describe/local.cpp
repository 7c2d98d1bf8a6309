#include "describe/local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/text.h"
#include "describe/text/boilerplate.h"
#include "describe/text/clean.h"

namespace Engine {
namespace {

constexpr std::string_view wordPattern = "[A-Za-z][A-Za-z'’&]+";
constexpr std::string_view junkPattern = R"([A-Za-z][0-9]|[0-9][A-Za-z]|\.\.\.|…|[_=<>{}\[\]~^*])";
constexpr std::string_view contactPattern = R"(@|http|www\.|\d{4,})";
constexpr std::string_view loneLetterPattern = "(?<![A-Za-z'’])[A-Za-z](?![A-Za-z'’])";
constexpr std::string_view pronounPattern = R"(\b(he|she|they)/(him|her|them))";
constexpr std::string_view badTitlePattern = R"(\.(docx?|pdf|pptx?)$|^Microsoft|untitled)";
constexpr std::string_view addressPattern = R"(\S+@\S+|https?://\S+)";
// Words of ASCII letters, and whole words only: a phrase neither starts nor ends inside a
// longer word (so "Café" never gives "Caf", nor "naïve" "ve"), nor inside a dotted name such
// as a web address ("www.example.com" gives no "com", "example.com" no "example").
constexpr std::string_view phrasePattern =
    R"((?<![\p{L}\p{M}\p{N}'’&\-])(?<![\p{L}\p{N}]\.)(?:[A-Za-z][A-Za-z'’&\-]+ ){3,7}[A-Za-z][A-Za-z'’&\-]+(?![\p{L}\p{M}\p{N}'’&\-]|\.[\p{L}\p{N}]))";
// Where a sentence or a line of a document ends: a stop, colon or semicolon before white
// space, or a gap of several spaces (a page's layout, its line breaks already spaces).
constexpr std::string_view sentenceBreakPattern = R"((?<=[.!?:;])\s+|\s{2,})";
// Labels of a form's fields: a phrase made mostly of them is a form, not its subject.
const WordSet& formLabels() {
    static const WordSet set = {"name",      "first",  "last",       "middle",   "surname",    "date",     "birth",
                                "signature", "signed", "address",    "street",   "city",       "state",    "zip",
                                "postal",    "code",   "country",    "phone",    "telephone",  "mobile",   "fax",
                                "email",     "mail",   "title",      "company",  "department", "position", "number",
                                "gender",    "age",    "occupation", "employer", "initials",   "print",    "amount",
                                "total",     "page",   "id",         "no"};
    return set;
}
// Words that do not end a phrase: a phrase ending in one stops mid-sentence.
const WordSet& joiningWords() {
    static const WordSet set = {"a",    "an",    "the", "and",   "or",   "but",  "nor",  "of",    "to",     "for",
                                "in",   "on",    "at",  "by",    "with", "from", "into", "onto",  "as",     "than",
                                "is",   "are",   "was", "were",  "be",   "been", "that", "which", "who",    "whose",
                                "this", "these", "its", "their", "our",  "your", "his",  "her",   "my",     "if",
                                "when", "while", "so",  "not",   "no",   "can",  "will", "would", "should", "may"};
    return set;
}
// Where a document's boilerplate begins: its copyright, licence or version notice ("This
// manual is for R, version 4.2", "Copyright c 2001", "Permission is granted to copy ..."). What
// follows in the same sentence says nothing of the subject.
constexpr std::string_view boilerplatePattern =
    R"((?i)\bcopyright\b|©|\ball rights reserved\b|\bpermission is (hereby )?granted\b|\bthis (manual|document|file|edition) (is|was) for\b|\blicen[cs]ed under\b|\bwithout (any )?warranty\b)";
// Words that do not end a phrase naming a document, however short it gets: they lead to the
// version or notice that follows ("... Data Analysis and Graphics Version").
const WordSet& noticeWords() {
    static const WordSet set = {"version", "revision", "release", "edition", "copyright", "draft"};
    return set;
}
constexpr std::string_view whiteRunPattern = R"(\s+)";
// A line of a postal address: a house number, up to three words and a street word ("1305
// Grant Avenue, Suite 200", "42 Main Street"). It belongs to a letterhead or a title page's
// author block and names nothing; read with a digit lost it is even false.
constexpr std::string_view streetAddressPattern =
    R"(^\W*\d+\s+(?:\S+\s+){0,3}(street|avenue|road|boulevard|lane|drive|suite|floor|court|square|place|way)\b)";
// A template's or a form's fill-in prompt: an instruction to the user ("Put your logo here",
// "Type your name", "Click here to add a title"), or filler text ("Lorem ipsum").
constexpr std::string_view fillInPromptPattern =
    R"(^\W*(put|type|enter|insert|add|write|place|click|tap|drag|drop|paste)\s+(\w+\s+){0,2}(your|here)\b|\blorem ipsum\b)";
// The stand-in text of a template's fields: filler text, "Your Name", "you@example.com", or a
// field in angle brackets ("<Company Name>").
constexpr std::string_view templateTextPattern =
    R"(\blorem ipsum\b|\byour (full )?name\b|\byou@example\.|<\p{L}[\p{L}' ]{2,29}>)";
std::string trimApostrophes(std::string s) {
    static const std::string curly = "’";
    bool changed = true;
    while (changed && !s.empty()) {
        changed = false;
        if (s.front() == '\'')
            s.erase(0, 1), changed = true;
        else if (s.starts_with(curly))
            s.erase(0, curly.size()), changed = true;
        if (s.empty()) break;
        if (s.back() == '\'')
            s.pop_back(), changed = true;
        else if (s.ends_with(curly))
            s.erase(s.size() - curly.size()), changed = true;
    }
    return s;
}

// " (3 min)" or " (42 sec)" for a recording of `dur` seconds; nothing for a length that is
// absent, negative or not a finite number.
std::string lengthSuffix(std::optional<double> dur) {
    if (!dur || !std::isfinite(*dur) || *dur < 0) return "";
    char buf[64];
    if (*dur >= 60)
        std::snprintf(buf, sizeof buf, " (%.0f min)", std::max(1.0, std::round(*dur / 60)));
    else
        std::snprintf(buf, sizeof buf, " (%.0f sec)", std::floor(*dur));
    return buf;
}

// The phrase of a document's text to name it by, before the line test: the first phrase that
// begins a sentence or line and is not a run of form labels, else the first that is not such
// a run (a form's labels name no document); never one from a copyright, licence or version
// notice; without the joining words it may end on ("... meeting of the") or a trailing
// "Version".
std::optional<std::string> documentPhrase(const std::string& text) {
    struct Candidate {
        std::string phrase;
        bool opensSentence;
        bool form;
    };
    std::vector<Candidate> found;
    const std::string pieces = replaceAll(text, sentenceBreakPattern, "\n");
    std::size_t start = 0;
    while (start < pieces.size()) {
        const std::size_t end = std::min(pieces.find('\n', start), pieces.size());
        std::string piece = pieces.substr(start, end - start);
        start = end + 1;
        // The rest of a sentence from its boilerplate or its table of contents on names
        // nothing, and a heading that opens it ("Abstract", "1 Introduction") is no part of it.
        if (const std::vector<std::string> marks = all(piece, boilerplatePattern); !marks.empty())
            piece.resize(piece.find(marks.front()));
        if (const std::size_t notice = noticeStart(piece); notice != std::string::npos) piece.resize(notice);
        piece = withoutLeadingHeading(piece);
        bool first = true;
        for (auto& phrase : all(piece, phrasePattern)) {
            const std::size_t at = piece.find(phrase);
            const bool opens = first && at != std::string::npos && !has(piece.substr(0, at), R"([\p{L}\p{N}])");
            first = false;
            const std::vector<std::string> words = all(phrase, R"(\S+)");
            std::size_t labels = 0;
            for (const auto& w : words) labels += formLabels().count(asciiLower(w));
            found.push_back({std::move(phrase), opens, labels * 2 >= words.size()});
        }
    }
    if (found.empty()) return std::nullopt;
    auto chosen =
        std::find_if(found.begin(), found.end(), [](const Candidate& c) { return c.opensSentence && !c.form; });
    if (chosen == found.end())
        chosen = std::find_if(found.begin(), found.end(), [](const Candidate& c) { return !c.form; });
    if (chosen == found.end()) return std::nullopt;
    std::vector<std::string> words = all(chosen->phrase, R"(\S+)");
    for (;;) {
        const std::string last = asciiLower(words.back());
        if (words.size() > 4 && joiningWords().count(last))
            words.pop_back();
        else if (words.size() > 3 && noticeWords().count(last))
            words.pop_back();
        else
            break;
    }
    return join(words, " ");
}

// Opening and closing brackets pair up: a line with one left open was cut out of a longer
// text, or read with a widget's frame (a check box's edge read as "(").
bool balancedBrackets(std::string_view line) {
    int round = 0, square = 0, curly = 0;
    for (char c : line) {
        round += (c == '(') - (c == ')');
        square += (c == '[') - (c == ']');
        curly += (c == '{') - (c == '}');
        if (round < 0 || square < 0 || curly < 0) return false;
    }
    return round == 0 && square == 0 && curly == 0;
}

}  // namespace

bool namesNothing(std::string_view line) {
    if (has(line, fillInPromptPattern, true)) return true;
    if (boilerplate(line)) return true;
    if (has(line, streetAddressPattern, true)) return true;
    if (!balancedBrackets(line)) return true;
    // One token of joined words: a package, file or variable name ("ca-certificates-java").
    return !has(line, whiteRunPattern);
}

bool endsMidWord(std::string_view line, const std::vector<std::string>& sortedWords) {
    const std::vector<std::string> found = all(line, wordPattern);
    if (found.empty() || sortedWords.empty()) return false;
    // Two letters in lower case that make no English word, after the first word (a command
    // such as "ls" may open a line), are a misread or a cut word ("suitable fr use", "about
    // th"), whatever abbreviations a word list holds.
    static const WordSet twoLetterWords = {"ad", "am", "an", "as", "at", "ax", "be", "by", "do", "ex", "go", "he",
                                           "hi", "id", "if", "in", "is", "it", "lo", "me", "my", "no", "of", "oh",
                                           "ok", "on", "or", "ox", "so", "to", "up", "us", "vs", "we", "ye"};
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i].size() == 2 && asciiLower(found[i]) == found[i] && !twoLetterWords.count(found[i])) return true;
    const std::string last = trimApostrophes(asciiLower(found.back()));
    // Only a word that ends the line itself: "... Foundati" but not "... Foundati)".
    if (!line.ends_with(found.back())) return false;
    const auto at = std::lower_bound(sortedWords.begin(), sortedWords.end(), last);
    if (at != sortedWords.end() && *at == last) return false;
    return at != sortedWords.end() && at->starts_with(last);
}

bool menuBar(std::string_view line) {
    const std::vector<std::string> found = all(line, wordPattern);
    const auto menuWords =
        std::count_if(found.begin(), found.end(), [](const std::string& w) { return menu().count(asciiLower(w)) > 0; });
    return !found.empty() && 2 * std::size_t(menuWords) > found.size();
}

bool endsOpen(std::string_view line) {
    // Words that lead on to what follows; prepositions that may end a title ("Sign in", "What
    // to look for") and verbs ("Who we are") are not among them.
    static const WordSet leading = {"a",    "an",   "the",  "and",  "or",    "but",   "nor",   "of",
                                    "with", "from", "than", "that", "which", "whose", "its",   "their",
                                    "our",  "your", "my",   "if",   "when",  "while", "would", "should"};
    const std::vector<std::string> found = all(line, wordPattern);
    return !found.empty() && line.ends_with(found.back()) && leading.count(asciiLower(found.back())) > 0;
}

bool usableLine(std::string_view line) {
    const std::string trimmed(trimBlanks(line));
    return lineOK(trimmed) && !namesNothing(trimmed) && !menuBar(trimmed) && !endsOpen(trimmed) &&
           !endsMidWord(trimmed, sortedWords());
}

bool templateText(std::string_view text) { return has(text, templateTextPattern, true); }

const WordSet& menu() {
    static const WordSet set = {"file",   "edit", "view",   "window", "help",   "home",  "back",   "menu",
                                "search", "save", "cancel", "close",  "login",  "done",  "next",   "settings",
                                "share",  "new",  "open",   "insert", "format", "tools", "arrange"};
    return set;
}

const WordSet& genLabels() {
    static const WordSet set = {
        "structure",      "document",  "screenshot",   "people",   "adult",      "material", "conveyance",
        "wood_processed", "container", "printed_page", "sign",     "textile",    "machine",  "consumer_electronics",
        "handwriting",    "vehicle",   "tool",         "art",      "decoration", "portal",   "crowd",
        "child",          "baby",      "outdoor",      "land",     "plant",      "foliage",  "sticky_note",
        "chart",          "diagram",   "text",         "clothing",
    };
    return set;
}

bool lineOK(std::string_view line) { return lineOK(line, words()); }

bool lineOK(std::string_view line, const WordSet& dictionary) {
    const std::vector<std::string> found = all(line, wordPattern);
    if (has(line, junkPattern)) return false;
    if (found.size() < 3 || found.size() > 9) return false;
    const std::size_t length = charCount(line);
    if (length < 10 || length > 70) return false;
    if (has(line, contactPattern)) return false;
    if (has(line, loneLetterPattern)) return false;
    if (has(line, pronounPattern, true)) return false;
    std::vector<std::string> longWords;
    for (const auto& w : found)
        if (charCount(w) > 2) longWords.push_back(w);
    if (longWords.size() < 2) return false;
    if (!dictionary.empty()) {
        std::size_t known = 0;
        for (const auto& w : longWords) known += dictionary.count(trimApostrophes(asciiLower(w)));
        if (static_cast<double>(known) / static_cast<double>(longWords.size()) < 0.8) return false;
    }
    for (const auto& w : found)
        if (!menu().count(asciiLower(w))) return true;
    return false;
}

bool titleOK(std::string_view title) {
    return charCount(title) >= 7 && !has(title, badTitlePattern, true) && lineOK(prefixChars(title, 70)) &&
           !namesNothing(title);
}

bool headingOK(std::string_view heading) {
    const std::string line = replaceAll(trimBlanks(heading), whiteRunPattern, " ");
    return lineOK(line) && !namesNothing(line);
}

std::optional<std::string> clue(const Info& info) {
    if (info.title && titleOK(*info.title)) return std::string(trimBlanks(*info.title));
    if (info.heading && headingOK(*info.heading)) return replaceAll(trimBlanks(*info.heading), whiteRunPattern, " ");
    std::size_t start = 0;
    while (start < info.ocr.size()) {
        const std::size_t end = std::min(info.ocr.find('|', start), info.ocr.size());
        const std::string_view piece(info.ocr.data() + start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::string line(trimBlanks(piece));
        if (usableLine(line)) return replaceAll(line, whiteRunPattern, " ");
    }
    if (templateText(info.text)) return std::nullopt;
    const auto phrase = documentPhrase(replaceAll(info.text, addressPattern, ""));
    if (phrase && lineOK(*phrase) && !namesNothing(*phrase)) return phrase;
    return std::nullopt;
}

std::optional<std::string> describeLocal(const Info& info, const Settings& settings) {
    const std::string ctx = context(info.path, settings);
    if (isPrivatePhoto(info)) return cleanDescription(ctx.empty() ? "Personal photo" : ctx + " - Personal photo");

    std::vector<std::string> useful;
    for (const auto& label : info.labels) {
        if (useful.size() == 2) break;
        if (genLabels().count(label)) continue;
        std::string readable = label;
        std::replace(readable.begin(), readable.end(), '_', ' ');
        useful.push_back(std::move(readable));
    }

    const std::string fileKind = kind(info);
    const bool recording = fileKind == "video" || fileKind == "screen recording" || fileKind == "audio recording";
    std::vector<std::string> parts;
    if (!ctx.empty()) parts.push_back(ctx);
    if (auto line = clue(info))
        parts.push_back(std::move(*line));
    else if (!useful.empty() && !ctx.empty())
        parts.push_back(join(useful, " and "));
    // A recording has no text or labels to read (its frames are never looked at); in a
    // meaningful folder its kind and length still describe it.
    else if (!(recording && !ctx.empty()))
        return std::nullopt;

    std::string description = join(parts, " - ");
    if (!fileKind.empty() && lower(description).find(fileKind) == std::string::npos && lower(ext(info.path)) != "pdf")
        description += " " + fileKind;
    if (recording) description += lengthSuffix(info.dur);
    // Folder names and labels may be nothing but characters a name cannot hold.
    const std::string cleaned = cleanDescription(description);
    if (cleaned.empty()) return std::nullopt;
    return prefixChars(cleaned, 105);
}

}  // namespace Engine
