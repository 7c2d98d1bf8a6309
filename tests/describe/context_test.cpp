#include "describe/context.h"

#include <gtest/gtest.h>

#include "describe/text/clean.h"

using namespace Engine;

namespace {

Info info(std::string path, std::vector<std::string> labels = {}) {
    Info i;
    i.path = std::move(path);
    i.labels = std::move(labels);
    return i;
}

}  // namespace

// Folders between the root and the file are filtered, and the deepest two left are joined with " -
// ". Of Clients, Acme, 2024 and Q1 Review, the last two stay.
TEST(FolderContext, DeepestTwoMeaningfulFolders) {
    Settings s;
    // A root matches whole folder names: "/Users/me/Desktopper" begins with the same letters but
    // is not below it, so its files get no context.
    s.folders = {"/Users/me/Desktop"};
    // Leading numbers such as "2023_" and "01 - " are cut off, and empty parts from doubled
    // slashes are skipped. Once "Screenshots" is taken out, "Acme Website" is kept but a lone
    // "Acme" is not, though a folder named just "Acme" is. In "Meeting: team_notes" the colon
    // turns into a space beside the one already there, and context() leaves both.
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/me/Desktop/Projects/Acme/Designs/shot.png", "Acme - Designs"},
        {"/Users/me/Desktop/Clients/Acme/2024/Q1 Review/x.pdf", "2024 - Q1 Review"},
        {"/Users/me/Desktop/x.png", ""},
        {"/Users/me/Desktopper/x.png", ""},
        {"/Users/other/x.png", ""},
        {"/Users/me/Desktop/2023_Client Work/x.png", "Client Work"},
        {"/Users/me/Desktop/01 - Clients/x.png", "Clients"},
        {"/Users/me/Desktop/3F2504E0-4F89-11D3-9A0C-0305E82C3301/x.png", ""},
        {"/Users/me/Desktop/DEADBEEF1234/x.png", ""},
        {"/Users/me/Desktop/deadbeef1234/x.png", "deadbeef1234"},  // lower-case hex is no machine name
        {"/Users/me/Desktop/Acme Website Screenshots/x.png", "Acme Website"},
        {"/Users/me/Desktop/Acme Screenshots/x.png", ""},
        {"/Users/me/Desktop/Screenshots 2024/x.png", ""},
        {"/Users/me/Desktop/Meeting: team_notes/x.png", "Meeting  team notes"},
        {"/Users/me/Desktop/DOWNLOADS/Acme/x.png", "Acme"},
        {"/Users/me/Desktop/Acme//Designs//x.png", "Acme - Designs"},
        {"/Users/me/Desktop/A folder name that is far too long to be any use at all/x.png", ""},
        {"/Users/me/Desktop/Ünïcode földer/x.png", "Ünïcode földer"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(context(path, s), expected) << path;

    // This path gave "Acme - Designs" in the table, so the empty result can come from the switch
    // alone.
    s.addFolderContext = false;
    EXPECT_EQ(context("/Users/me/Desktop/Projects/Acme/Designs/shot.png", s), "");
}

// The order of the list decides, not the longest match. With Work first, Acme and Designs lie
// below the root; with Work/Acme first, Designs is all that is left.
TEST(FolderContext, FirstMatchingRootWinsAndTheRootNameIsNeverUsed) {
    Settings s;
    s.folders = {"/home/me/Work", "/home/me/Work/Acme"};
    EXPECT_EQ(context("/home/me/Work/Acme/Designs/x.png", s), "Acme - Designs");
    s.folders = {"/home/me/Work/Acme", "/home/me/Work"};
    EXPECT_EQ(context("/home/me/Work/Acme/Designs/x.png", s), "Designs");
    // A root has to be stored without a trailing slash, or the files below it get no context.
    s.folders = {"/home/me/Work/"};  // compared exactly as stored
    EXPECT_EQ(context("/home/me/Work/Acme/x.png", s), "");
}

TEST(FileKind, FromNameExtensionAndLabels) {
    const std::tuple<const char*, std::vector<std::string>, const char*> cases[] = {
        {"/d/Screen Recording 2024-05-01 at 10.00.00.mov", {}, "screen recording"},
        {"/d/Screen Shot 2020-01-01 at 9.00.00.png", {}, "screenshot"},
        {"/d/Screen shot.jpg", {}, "screenshot"},
        {"/d/ScreenShot.jpg", {}, "screenshot"},
        {"/d/screencapture-example-2024.png", {}, "screenshot"},
        {"/d/IMG_0042.PNG", {}, "image"},
        {"/d/IMG_0042.PNG", {"outdoor", "screenshot"}, "screenshot"},
        {"/d/SCREENSHOT.png", {}, "image"},
        {"/d/SCREENSHOT.png", {"screenshot"}, "screenshot"},
        {"/d/screen recording.mov", {}, "video"},
        {"/d/Screencast from 2026-12-13 08-15-30.webm", {}, "screen recording"},
        {"/d/Screencast_20261213_081530.mkv", {}, "screen recording"},
        {"/d/screencast.webm", {}, "video"},
        {"/d/VID_20261213_081530.MKV", {}, "video"},
        {"/d/New Recording 3.ogg", {}, "audio recording"},
        {"/d/Voice 001.opus", {}, "audio recording"},
        {"/d/take.WAV", {}, "audio recording"},
        {"/d/take.oga", {}, ""},
        {"/d/clip.M4V", {}, "video"},
        {"/d/memo.m4a", {}, "audio recording"},
        {"/d/song.mp3", {}, "audio recording"},
        {"/d/scan.TIFF", {}, "image"},
        {"/d/notes.txt", {}, ""},
        {"/d/README", {}, ""},
        {"/d/Screenshot notes.pdf", {}, "screenshot"},
    };
    for (const auto& [path, labels, expected] : cases) EXPECT_EQ(kind(info(path, labels)), expected) << path;
}

// Three things must hold together: a jpg, jpeg, heic or png extension, a label that stands for
// people, and no sign of a screenshot in the name or the labels. Pictures in webp, gif or tiff
// form do not count, whatever their labels.
TEST(PrivatePhoto, PeopleInAPhotoThatIsNoScreenshot) {
    const std::tuple<const char*, std::vector<std::string>, bool> cases[] = {
        {"/d/IMG_1.jpg", {"adult"}, true},
        {"/d/IMG_1.JPEG", {"outdoor", "baby"}, true},
        {"/d/IMG_1.heic", {"crowd"}, true},
        {"/d/IMG_1.png", {"people", "child"}, true},
        {"/d/IMG_1.jpg", {"adult", "screenshot"}, false},
        {"/d/Screenshot 1.png", {"adult"}, false},
        {"/d/IMG_1.webp", {"adult"}, false},
        {"/d/IMG_1.gif", {"adult"}, false},
        {"/d/IMG_1.tiff", {"adult"}, false},
        {"/d/IMG_1.jpg", {"outdoor", "plant"}, false},
        {"/d/IMG_1.jpg", {}, false},
        {"/d/talk.mov", {"people"}, false},
    };
    // Several rows share a path, so the number of labels helps to tell which one failed.
    for (const auto& [path, labels, expected] : cases)
        EXPECT_EQ(isPrivatePhoto(info(path, labels)), expected) << path << " " << labels.size();
}

TEST(Clean, SafeForAFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Report: Q1/Q2 final?  ", "Report Q1Q2 final"},
        {"-- notes ...", "notes"},
        {"Invoice: ACME/2024?", "Invoice ACME2024"},
        {R"(a\b*c"d<e>f|g)", "abcdefg"},
        {"Meeting  team notes", "Meeting team notes"},
        {"Draft : final", "Draft final"},  // a space on each side of what goes
        {"line one\nline two\r\n\tthree", "line one line two three"},
        {"bell\x07 and\x1b[31m escape\x7f", "bell and[31m escape"},
        {"C1\xc2\x85next\xc2\x9b", "C1 next"},  // NEL is white space; CSI is dropped
        {"caf\xc3\xa9 \xe2\x80\x94 r\xc3\xa9sum\xc3\xa9", "caf\xc3\xa9 \xe2\x80\x94 r\xc3\xa9sum\xc3\xa9"},
        {".hidden.", "hidden"},
        {"", ""},
        {" - . - ", ""},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(clean(in), expected) << in;
}

// Quotes are judged in pairs because one mark can play both parts: the sign that opens "Annual
// report" closes "Bericht". Where pairs cross, as in "(a [b) c]", the round pair is kept and both
// square brackets go.
TEST(Clean, MendsTextReadOffScreensAndPages) {
    // Some literals are split in two because a \x escape takes in all hex digits that follow it:
    // the A of "Annual" or the B of "Bericht" would become part of the escape.
    const std::pair<std::string, std::string> cases[] = {
        // Debris at the ends: bullets, marks, arrows, a dollar sign before a word.
        {"» Quarterly budget review ®", "Quarterly budget review"},
        {"\xe2\x80\xa2 Meeting notes \xc2\xb7", "Meeting notes"},
        {"\xc2\xa9 2024 Acme Corporation \xe2\x84\xa2", "2024 Acme Corporation"},
        {"$TERM settings for xterm", "TERM settings for xterm"},
        {"\xe2\x86\x92 Next steps, ", "Next steps"},
        {"Release notes ~^", "Release notes"},
        // What stays: a price, a percentage, C++, a channel, a possessive, an emoji.
        {"$5 off the garden tools", "$5 off the garden tools"},
        {"Progress 100%", "Progress 100%"},
        {"Notes on C++", "Notes on C++"},
        {"#general channel", "#general channel"},
        {"Review of the students\xe2\x80\x99", "Review of the students\xe2\x80\x99"},
        {"Party invitation \xf0\x9f\x8e\x89", "Party invitation \xf0\x9f\x8e\x89"},
        {"'Quoted title'", "'Quoted title'"},
        {"Don't stop", "Don't stop"},
        // Quotes and brackets: pairs stay, strays go wherever they are.
        {"Budget (draft) notes", "Budget (draft) notes"},
        {"\xe2\x80\x9c"
         "Annual report\xe2\x80\x9d",
         "\xe2\x80\x9c"
         "Annual report\xe2\x80\x9d"},
        {"Quarterly (budget review", "Quarterly budget review"},
        {"Quarterly budget) review", "Quarterly budget review"},
        {"\xe2\x80\x9c"
         "Annual report",
         "Annual report"},
        {"Annual report [draft", "Annual report draft"},
        {"(a [b) c]", "(a b) c"},
        {"\xe2\x80\x9e"
         "Bericht\xe2\x80\x9c",
         "\xe2\x80\x9e"
         "Bericht\xe2\x80\x9c"},
        {"'Twas the night", "Twas the night"},
        // Pieces of web addresses.
        {"www.example.com sign in page", "example sign in page"},
        {"Example.com - Sign in", "Example - Sign in"},
        {"WWW.Example.ORG news", "Example news"},
        {"Notes about the.command line", "Notes about the.command line"},
        // Invisible format characters: bidirectional controls, zero-width space, byte-order
        // mark; joiners only where they join nothing.
        {"Team \xe2\x80\xae"
         "gnp.pdf",
         "Team gnp.pdf"},
        {"\xef\xbb\xbfReport\xe2\x80\x8f", "Report"},
        {"Ali\xe2\x81\xa6"
         "ce\xe2\x81\xa9 notes",
         "Alice notes"},
        {"zero\xe2\x80\x8bwidth", "zerowidth"},
        {"Report\xe2\x80\x8d", "Report"},
        {"family \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
         "family \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"},
        {"\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85",
         "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85"},
        // One mend exposes another.
        {"\xc2\xae (\xe2\x80\xa2 Notes", "Notes"},
        {"\xe2\x80\xae\xc2\xbb", ""},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(cleanDescription(in), expected) << in;
        // A second pass must find nothing to do, so mends that expose each other have to be
        // settled in one call. In "® (• Notes" the bullet reaches the start of the text after the
        // sign and the stray bracket are gone.
        EXPECT_EQ(cleanDescription(cleanDescription(in)), cleanDescription(in)) << in;
    }
    // The escape sequence's bracket, left unclosed, goes too.
    EXPECT_EQ(cleanDescription("bell\x07 and\x1b[31m escape\x7f"), "bell and31m escape");
}

// A name the user chose keeps its brackets, addresses and signs; only characters that no name
// may hold, or that make it display as another, go.
TEST(Clean, KeepsWhatAPersonTyped) {
    const std::pair<std::string, std::string> cases[] = {
        {"2026-12-16 Notes from example.com (v2.txt", "2026-12-16 Notes from example.com (v2.txt"},
        {"2026-12-16 \xc2\xae Brand guide \xe2\x80\xa2 final.pdf",
         "2026-12-16 \xc2\xae Brand guide \xe2\x80\xa2 final.pdf"},
        {"2026-12-16 $HOME notes.txt", "2026-12-16 $HOME notes.txt"},
        {"2026-12-16 Team \xe2\x80\xae"
         "gnp.pdf",
         "2026-12-16 Team gnp.pdf"},
        {"\xe2\x80\x8f Report \xef\xbb\xbf.pdf", "Report .pdf"},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(clean(in), expected) << in;
        EXPECT_EQ(clean(clean(in)), clean(in)) << in;
    }
}
