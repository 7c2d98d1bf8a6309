#pragma once
// Plain text of word-processor and text documents: txt read directly; docx and OpenDocument
// text, spreadsheet and presentation files (odt, ods, odp) unpacked in process; doc and rtf
// converted by catdoc in a child process (argument vector, 30-second limit, output capped), an
// RTF file through a copy that marks its line breaks. The result is raw text with its line
// breaks; nothing when the file cannot be read. Text that is not valid UTF-8 is given as empty.
#include <optional>
#include <string>
#include <vector>

namespace Engine {

// How much of a document is read: far more than the 500 characters kept, far less than a
// document's worst case.
inline constexpr std::size_t kDocumentReadCap = 1 << 20;

// What a document says about itself besides its text: docx and OpenDocument files only.
struct DocumentContent {
    std::string text;                  // raw text with its line breaks, as documentPlainText
    std::optional<std::string> title;  // the title in the document's properties, when not empty
    // The paragraphs that head the document, best first: those in a title style, then level-1
    // headings, then the other headings, each in document order; at most kHeadingsKept, none
    // empty.
    std::vector<std::string> headings;
};

// How many headings a document's reading keeps: enough to pass over a few that name nothing
// ("Contents", "Introduction").
inline constexpr std::size_t kHeadingsKept = 8;

// `ext` is the lower-cased extension: "txt", "docx", "odt", "ods", "odp", "doc" or "rtf".
std::optional<std::string> documentPlainText(const std::string& path, const std::string& ext);

// The text, and for docx and OpenDocument files also the title and headings; nothing
// when the text cannot be read.
std::optional<DocumentContent> readDocument(const std::string& path, const std::string& ext);

}  // namespace Engine
