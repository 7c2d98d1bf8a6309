#pragma once
// Value controls inside a scrolling page (combo boxes, spin boxes, time fields) change by the
// mouse wheel only while they have the keyboard focus; otherwise the wheel scrolls the page
// under the pointer, as it does over the rest of it. They take the focus by Tab or a click,
// never by the wheel.
class QWidget;

namespace Ui {

// Applies the rule to every combo box and spin box below `root` (and to `root` itself).
void wheelOnlyWhenFocused(QWidget* root);

}  // namespace Ui
