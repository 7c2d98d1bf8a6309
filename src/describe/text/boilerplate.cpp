#include "describe/text/boilerplate.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "describe/context.h"

namespace Engine {
namespace {

// The words of a line: runs of letters and digits, lower-cased; a run of digits is "#".
std::vector<std::string> normalWords(std::string_view line) {
    std::vector<std::string> words = all(lower(line), R"([\p{L}\p{M}\p{N}]+)");
    for (auto& w : words)
        if (std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) w = "#";
    return words;
}

std::string joined(const std::vector<std::string>& words, std::size_t from = 0) {
    std::string s;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (i > from) s += ' ';
        s += words[i];
    }
    return s;
}

// Headings and section labels that any document may carry, in normal words ("#" a number).
const WordSet& headings() {
    static const WordSet set = {
        // Tables of contents and indexes.
        "contents",
        "table of contents",
        "short contents",
        "brief contents",
        "detailed contents",
        "contents at a glance",
        "content",
        "index",
        "general index",
        "subject index",
        "list of figures",
        "list of tables",
        "list of illustrations",
        // The parts of a book, paper or report around its subject.
        "introduction",
        "abstract",
        "preface",
        "foreword",
        "prologue",
        "epilogue",
        "summary",
        "executive summary",
        "overview",
        "conclusion",
        "conclusions",
        "references",
        "bibliography",
        "further reading",
        "glossary",
        "appendix",
        "appendices",
        "acknowledgements",
        "acknowledgments",
        "notes",
        "endnotes",
        "footnotes",
        "about this document",
        "about this manual",
        "about this guide",
        "about this book",
        "synopsis",
        "description",
        "background",
        "revision history",
        "document history",
        "version history",
        "change log",
        // Numbering alone, and the page counters of printed pages and slides.
        "chapter",
        "section",
        "part",
        "page",
        "page #",
        "page # of #",
        "# of #",
        "slide",
        "slide # of #",
        "table",
        "figure",
        // A licence's or a policy's sections.
        "preamble",
        "definitions",
        "legal notice",
        "legal notices",
        "disclaimer",
        "terms and conditions",
        "terms of use",
        "terms and conditions for use",
        "terms and conditions for use reproduction and distribution",
        "how to apply these terms",
        "how to apply these terms to your new programs",
        "no warranty",
        "end of terms and conditions",
        // A word processor's status bar: page style, outline level, counts.
        "default page style",
        "default paragraph style",
        "page style",
        "chapter numbering level #",
        "# words # characters",
        "# words",
        "# characters",
        "word count",
        // A page's markings, and the words a template puts where its title will go.
        "confidential",
        "strictly confidential",
        "internal use only",
        "for internal use only",
        "draft",
        "title",
        "subtitle",
        "heading",
        "caption",
        "untitled",
    };
    return set;
}

// Words that number a heading ("Chapter 3", "Part II", "Appendix B").
const WordSet& numberingWords() {
    static const WordSet set = {"chapter", "section", "part", "appendix", "lesson", "unit", "module", "step", "book"};
    return set;
}

bool romanNumeral(const std::string& w) {
    return !w.empty() && w.size() <= 6 &&
           std::all_of(w.begin(), w.end(), [](char c) { return c == 'i' || c == 'v' || c == 'x'; });
}

// Labels of a form's fields and a table's columns.
const WordSet& labelWords() {
    static const WordSet set = {
        // People and how to reach them.
        "name",
        "first",
        "last",
        "middle",
        "full",
        "surname",
        "family",
        "given",
        "maiden",
        "birth",
        "place",
        "signature",
        "signed",
        "address",
        "street",
        "city",
        "town",
        "state",
        "province",
        "county",
        "zip",
        "postal",
        "postcode",
        "code",
        "country",
        "phone",
        "telephone",
        "tel",
        "mobile",
        "cell",
        "fax",
        "email",
        "mail",
        "website",
        "web",
        "url",
        "gender",
        "sex",
        "age",
        "nationality",
        "citizenship",
        "marital",
        "status",
        "occupation",
        "employer",
        "company",
        "organisation",
        "organization",
        "department",
        "position",
        "job",
        "role",
        "initials",
        "print",
        "passport",
        "witness",
        "applicant",
        "contact",
        "details",
        // Letters, faxes and memos.
        "from",
        "to",
        "subject",
        "cc",
        "bcc",
        "re",
        "attn",
        "sender",
        "recipient",
        "pages",
        // Dates and amounts.
        "date",
        "day",
        "month",
        "year",
        "time",
        "hours",
        "rate",
        "amount",
        "total",
        "subtotal",
        "tax",
        "vat",
        "due",
        "balance",
        "price",
        "unit",
        "quantity",
        "qty",
        "item",
        "items",
        "number",
        "no",
        "id",
        "ref",
        "reference",
        "account",
        "invoice",
        "order",
        "customer",
        "client",
        "issue",
        "expiry",
        "expires",
        "approved",
        "checked",
        // The columns of file lists and media libraries.
        "modified",
        "created",
        "accessed",
        "type",
        "size",
        "kind",
        "owner",
        "group",
        "permissions",
        "attributes",
        "artist",
        "album",
        "duration",
        "length",
        "comment",
        "comments",
        "description",
        "location",
        "path",
        "tags",
        "rating",
        "version",
        "value",
        "notes",
        "remarks",
        "title",
        "page",
    };
    return set;
}

// Small words that join labels ("Date of birth", "Name of your employer", "E-mail").
const WordSet& labelJoiners() {
    static const WordSet set = {"of", "and", "or", "the", "your", "a", "e", "per", "if", "any", "#"};
    return set;
}

// Notice and template wording, in normal words; matched anywhere in a line, whole words only.
const std::vector<std::string_view>& noticePhrases() {
    static const std::vector<std::string_view> list = {
        // Copyright and trademark notices.
        "all rights reserved",
        "copyright #",
        "copyright c #",
        "is a registered trademark",
        "is a trademark of",
        "are trademarks of",
        "are registered trademarks",
        "this page intentionally left blank",
        "this page is intentionally left blank",
        // Licence wording.
        "is free software",
        "you can redistribute it",
        "redistribute it and or modify",
        "distributed under the terms",
        "under the terms of",
        "it under the terms",
        "under the same terms as",
        "as published by the",
        "free software foundation",
        "either version # of the license",
        "at your option any later version",
        "are permitted provided that",
        "provided that the following conditions",
        "licensed under the",
        "is licensed under",
        "permission is hereby granted",
        "permission is granted to",
        "without any warranty",
        "without warranty of any kind",
        "provided as is",
        "in the hope that it will be useful",
        "is distributed in the hope",
        "this program is distributed",
        "this package is distributed",
        "this library is distributed",
        "you should have received a copy",
        "everyone is permitted to copy",
        "redistribution and use in source and binary forms",
        "redistributions of source code",
        "redistributions in binary form",
        "must reproduce the above",
        "this list of conditions",
        "the following disclaimer",
        "neither the name of the",
        "this software is provided by",
        "the intent of this document is",
        "the above copyright notice",
        "the copyright owner",
        "copyright holder",
        "copyright holders",
        "granting the license",
        "this permission notice",
        "unless required by applicable law",
        "see the license for the specific",
        "with or without modification",
        "shall mean the",
        "this software and associated documentation files",
        "you may not use this file except",
        "copying and distribution of this file",
        "for any purpose and without fee",
        "this file is provided under",
        "is licensed for",
        "reserved font name",
        "on debian systems the full text",
        "the full text of the",
        "see file license",
        "to deal in the software",
        "in the software without restriction",
        "obtaining a copy of this software",
        "without royalty provided",
        "copy of the license",
        "distribute this software",
        "this font software",
        "under either license",
        "can be found in the",
        "be found in the file",
        "see the file copying",
        // Notices of a manual's edition.
        "this manual is for",
        "this document is for",
        "this edition is for",
        "this is the first edition",
        "this is the second edition",
        "this is the third edition",
        "this is edition",
        // Template instructions and filler text.
        "click here to",
        "click or tap here",
        "tap here to",
        "click to add",
        "click to edit",
        "double click to",
        "type here",
        "type your text",
        "type the document",
        "enter your text",
        "enter text here",
        "your text here",
        "text goes here",
        "insert text here",
        "replace this text",
        "replace with your",
        "start typing",
        "lorem ipsum",
        "title here",
        "subtitle here",
        "heading here",
        "text here",
        "name here",
        "logo here",
        "your title",
        "your subtitle",
        "your heading",
        "presentation title",
        "add a title",
        "add title",
        "insert title",
        "dolor sit amet",
    };
    return list;
}

// The words licences are written in. Three of them in one line make it a licence's, whatever
// its sentence ("You may not copy, modify, sublicense, or distribute the Program"); a title
// about licences holds fewer ("Software License Agreement", "Patent and Copyright Licensing").
const WordSet& licenceWords() {
    static const WordSet set = {
        "license",         "licenses",     "licensed",      "licensee",        "licensees",    "licensor",
        "licensors",       "licence",      "program",       "programs",        "software",     "copyright",
        "copyrights",      "copyrighted",  "warranty",      "warranties",      "redistribute", "redistribution",
        "redistributions", "distribute",   "distributed",   "distribution",    "distributing", "modify",
        "modified",        "modification", "modifications", "convey",          "conveying",    "conveyed",
        "covered",         "permission",   "permissions",   "permitted",       "liability",    "liable",
        "damages",         "patent",       "patents",       "sublicense",      "notice",       "notices",
        "rights",          "granted",      "grant",         "merchantability", "fitness",      "infringement",
        "derivative",      "contributor",  "contributors",  "licensable",      "royalty",
    };
    return set;
}
constexpr std::size_t kLicenceWords = 3;

// The pattern that finds the phrases of `list` in raw text: their words in any letter case,
// separated by anything but letters and digits, "#" any number, whole words only.
std::string phrasesPattern(const std::vector<std::string_view>& list) {
    std::string pattern = "(?i)(?<![\\p{L}\\p{M}\\p{N}])(?:";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) pattern += '|';
        std::string_view phrase = list[i];
        std::size_t start = 0;
        bool first = true;
        while (start <= phrase.size()) {
            const std::size_t end = std::min(phrase.find(' ', start), phrase.size());
            const std::string_view word = phrase.substr(start, end - start);
            if (!first) pattern += "[^\\p{L}\\p{M}\\p{N}]+";
            first = false;
            pattern += word == "#" ? std::string("\\p{N}+") : std::string(word);
            start = end + 1;
        }
    }
    return pattern + ")(?![\\p{L}\\p{M}\\p{N}])";
}

const std::string& noticePattern() {
    // The copyright sign, and "(c)" before a year, join the phrases.
    static const std::string pattern = phrasesPattern(noticePhrases()) + R"(|©|\(c\)\s*\p{N})";
    return pattern;
}

// A table of contents: its heading, or "Contents" where the entries follow ("Contents 1
// Introduction", "CONTENTS Preface"), not "Contents of the attic".
constexpr std::string_view tocPattern =
    R"((?i)\btable of contents\b|\b(?:short |brief |detailed )?contents\b(?=[^\p{L}\p{N}]+(?:\p{N}|[ivx]+\b|introduction|preface|foreword|chapter|part\b|overview|abstract|acknowledg|list of)))";

// A generic heading opening a text, written as a heading (capitalised or in capitals) and
// followed straight by a capitalised word that does not go on with it ("Introduction To
// Algorithms" keeps its heading).
const std::string& leadingHeadingPattern() {
    static const std::string pattern = [] {
        const std::vector<std::string> names = {
            "abstract", "introduction", "preface",     "foreword",   "summary",           "overview",
            "contents", "synopsis",     "description", "background", "executive summary", "table of contents"};
        std::string alternatives;
        for (const auto& n : names) {
            std::string title = n, upper = n;
            title[0] = static_cast<char>(title[0] - 'a' + 'A');
            for (std::size_t i = 1; i < title.size(); ++i)
                if (title[i - 1] == ' ' && title.compare(i, 3, "of ") != 0)
                    title[i] = static_cast<char>(title[i] - 'a' + 'A');
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!alternatives.empty()) alternatives += '|';
            alternatives += title + '|' + upper;
        }
        return R"(^[^\p{L}\p{N}]*(?:\p{N}+(?:\.\p{N}+)*\.?\s+)?(?:)" + alternatives +
               R"()[.:]?\s+(?=\p{Lu})(?!(?:To|Of|For|On|In|And|At|With|Into|TO|OF|FOR|ON|IN|AND|AT|WITH|INTO)\b))";
    }();
    return pattern;
}

}  // namespace

bool genericHeading(std::string_view line) {
    std::vector<std::string> words = normalWords(line);
    if (words.empty()) return false;
    if (headings().count(joined(words))) return true;
    // Numbering before the heading: "1.2", "Chapter 3", "Part II", "Appendix B".
    std::size_t from = 0;
    while (from < words.size() && words[from] == "#") ++from;
    if (from + 1 < words.size() && numberingWords().count(words[from]) &&
        (words[from + 1] == "#" || romanNumeral(words[from + 1]) || words[from + 1].size() == 1))
        from += 2;
    while (from < words.size() && words[from] == "#") ++from;
    if (from == words.size()) return from > 0 && numberingWords().count(words[0]) > 0;
    return headings().count(joined(words, from)) > 0;
}

bool fieldLabels(std::string_view line) {
    const std::vector<std::string> words = normalWords(line);
    std::size_t labels = 0;
    for (const auto& w : words) {
        if (labelWords().count(w))
            ++labels;
        else if (!labelJoiners().count(w))
            return false;
    }
    return labels > 0 && (labels >= 2 || line.find(':') != std::string_view::npos);
}

bool noticeWording(std::string_view line) {
    if (has(line, noticePattern())) return true;
    std::size_t licence = 0;
    for (const auto& w : normalWords(line)) licence += licenceWords().count(w);
    return licence >= kLicenceWords;
}

bool boilerplate(std::string_view line) { return genericHeading(line) || fieldLabels(line) || noticeWording(line); }

std::size_t noticeStart(std::string_view text) {
    std::size_t at = std::string_view::npos;
    for (const std::string_view pattern : {std::string_view(noticePattern()), tocPattern}) {
        const std::vector<std::string> found = all(text, pattern);
        if (!found.empty()) at = std::min(at, text.find(found.front()));
    }
    return at;
}

std::string withoutLeadingHeading(std::string_view text) { return replaceAll(text, leadingHeadingPattern(), ""); }

}  // namespace Engine
