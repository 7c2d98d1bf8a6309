#pragma once
// A window's title bar: the name the window manager draws above a window ("stdio.h - Mousepad",
// "/usr/share/doc/xfig/xfig-howto.pdf", "Regular Expression HOWTO - Chromium"). For a user it
// is the most prominent name of what a window shows, but its letters are too small and too
// light on their bar for the recogniser to read them in the picture as a whole.
#include <optional>
#include <string>
#include <string_view>

#include "describe/vision/bitmap.h"

namespace Engine {

// The rows of a title bar: the topmost band of the picture's top part whose rows are each of
// one colour (a gradient from row to row is allowed) apart from a little text, between 10 and
// 60 rows high, with some text in it.
struct Band {
    int top = 0, bottom = 0;  // rows [top, bottom)
};
std::optional<Band> titleBand(const Bitmap& screen);

// What a window title names, as words: the part before the first " - ", " – " or " — " (the
// program's name follows it), without an editor's mark of unsaved changes ("*", "●"); a path
// gives its last component, a file name loses its extension, and a name of one token has "_"
// and "-" as spaces ("/usr/share/doc/xfig/xfig-howto.pdf" gives "xfig howto"). Empty when
// nothing is left.
std::string titleWords(std::string_view title);

// The text of the title bar of `screen`, read with the bar enlarged on its own; nothing when
// the title is too short to hold a line.
std::optional<std::string> titleBarText(const Bitmap& screen);

// The line the title bar of `screen` gives, when the line test and the clue's filters take
// it and it is no untitled document's: the bar enlarged and recognised on its own. Absent on
// a picture without such a bar.
std::optional<std::string> titleBarLine(const Bitmap& screen);

}  // namespace Engine
