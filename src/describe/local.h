#pragma once
// On-device descriptions: a strict test of whether a line of text reads like a title written
// by a person, the choice of the best such line in a file, and the description built from
// it, the folder hint and the kind of file.
#include <optional>
#include <string>
#include <string_view>

#include "describe/context.h"
#include "describe/info.h"
#include "describe/text/dictionary.h"
#include "settings/settings.h"

namespace Engine {

// Words of application menus and buttons ("file", "edit", "cancel" ...).
const WordSet& menu();
// Classification labels too vague to describe a file ("document", "screenshot", "people" ...).
const WordSet& genLabels();

// Whether `line` may serve as a description: 3 to 9 words, 10 to 70 characters, no code-like
// characters, long numbers, addresses, lone letters or pronoun tags, at least two words of
// three or more letters of which at least 80 % are in `dictionary` (not tested when it is
// empty), and not made only of menu words. The one-argument form uses words().
bool lineOK(std::string_view line);
bool lineOK(std::string_view line, const WordSet& dictionary);

// Whether a line that passes the line test still names nothing: a template's or form's
// fill-in prompt ("Put your logo here", "Lorem ipsum ..."), a line of a postal address ("1305
// Grant Avenue, Suite 200"), a line with a bracket left open (cut out of a longer text), or a
// single token of joined words ("ca-certificates-java"), or boilerplate (describe/text/boilerplate.h:
// licence and copyright wording, a generic heading, form or column labels, template
// instructions).
bool namesNothing(std::string_view line);

// Whether a recognised line stops inside a word, cut by the recogniser or at the edge of a
// box, or holds a misread word: its last word is not in `sortedWords` (sorted, lower case) but
// begins one that is ("... Free Software Foundati"), or a word after its first is two
// lower-case letters that make no English word ("information about th", "suitable fr use").
// Not tested with an empty list.
bool endsMidWord(std::string_view line, const std::vector<std::string>& sortedWords);

// Whether a recognised `line` is a window's menu bar, or a piece of one: more than half of
// its words are menu words ("File Edit View Bookmarks Go Tools Help", "Search View Document").
bool menuBar(std::string_view line);

// Whether a recognised `line` stops in the middle of a sentence, on an article, a conjunction,
// "of" or another word that leads on ("... disables many of Libmount and"): a line of a
// paragraph wrapped by the layout, not a title.
bool endsOpen(std::string_view line);

// Whether the clue would take `line` as a recognised line (white space trimmed): it passes the
// line test, names something, is no menu bar and does not stop inside a word or a sentence.
bool usableLine(std::string_view line);

// Whether a document's text is a template's: filler text ("Lorem ipsum"), "Your Name",
// "you@example.com" or fields in angle brackets ("<Company Name>"). Its phrases name nothing.
bool templateText(std::string_view text);

// Whether a title (a PDF's title attribute, a document's title property) may serve as a
// clue: 7 or more characters, no file name ("report.docx"), "Microsoft ..." or "untitled", its
// first 70 characters pass the line test, and it names something.
bool titleOK(std::string_view title);
// Whether a heading (a document's own title or heading, a PDF page's large text) may serve as
// a clue: it passes the line test, white space runs taken as one space, and names something.
bool headingOK(std::string_view heading);

// The best line of text in a file: its title, else its heading, else the first good
// recognised line (the recogniser gives them most prominent first), else one phrase of its
// document text when that phrase is good and the text is no template's: the first that opens
// a sentence and is not a run of form labels ("Name Date Signature"), not ending on a joining
// word ("of the"); absent when none is. Lines that name nothing are passed over.
std::optional<std::string> clue(const Info& info);

// The on-device description of a file, cleaned for a file name and at most 105 characters:
// the folder hint, then the clue (or, with a folder hint, up to two specific labels), then
// the kind of file. A private photo is "Personal photo" after the hint. A recording (a video,
// screen recording or audio recording) with a folder hint is described by the hint, its kind
// and its length ("Meetings audio recording (42 min)"); without one it is absent. Absent when
// nothing describes the file, also when cleaning leaves nothing.
std::optional<std::string> describeLocal(const Info& info, const Settings& settings);

}  // namespace Engine
