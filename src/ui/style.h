#pragma once
// The panel's look in one place: text styles, the secondary and fill colours, the accent and
// the tints, all derived from the application's font and palette so that a dark theme or a
// larger system font carries through.
#include <QColor>
#include <QFont>
#include <initializer_list>

class QWidget;
class QPainter;
class QPalette;
class QRectF;

namespace Ui {

enum class TextStyle { body, headline, subheadline, callout, caption, caption2 };

// Where the desktop offers no style of its own, Qt falls back to the old "Windows" look;
// Fusion is the one that fits a modern desktop.
void useNativeLookingStyle();

// The font of a text style at the given weight (each style's own weight when unset).
QFont font(TextStyle style, int weight = -1);

// Sets `w`'s font to `style` and, when `secondary`, its text colour to the dimmed one.
void applyText(QWidget* w, TextStyle style, bool secondary = false, int weight = -1);

// Colours of the current palette.
bool isDark(const QPalette& p);
QColor textColor(const QPalette& p);
QColor secondaryColor(const QPalette& p);  // dimmed foreground of less important text
QColor fillColor(const QPalette& p);       // background of cards and tiles
QColor separatorColor(const QPalette& p);
QColor accentColor(const QPalette& p);
QColor linkColor(const QPalette& p);   // text of link-styled buttons
QColor focusColor(const QPalette& p);  // the mark around the control that has keyboard focus

// Whether `w` has the focus and got it from the keyboard (Tab, arrows, a shortcut): the only
// time a focus mark is drawn, so that a mouse click leaves no ring behind.
bool showsFocusMark(const QWidget* w);
// The room a control keeps around its face for the focus mark.
constexpr int focusMargin = 3;
// Draws the focus mark: a rounded outline of `rect` in the focus colour.
void paintFocusRing(QPainter& p, const QRectF& rect, qreal radius, const QPalette& palette);

enum class Tint { green, orange, red, blue };
QColor tintColor(Tint tint, const QPalette& p);

// The look of the panel's ordinary push buttons (rounded, light border), in the colours of
// `p`; buttons with the property role = "destructive" get the red text, and the one with the
// focus (the panel's buttons take it from the keyboard only) a border in the focus colour.
QString panelStyleSheet(const QPalette& p);

// Gives `w`'s text the colour `c` (all colour groups), made readable where needed: at least
// 4.5:1 against its background and the panel's card fill (see readableOn).
void setTextColor(QWidget* w, const QColor& c);

// The WCAG contrast ratio of two colours (1 to 21); a translucent `fg` counts as drawn on `bg`.
double contrast(const QColor& fg, const QColor& bg);
// `fg`, made less translucent and then moved towards black on light backgrounds or white on
// dark ones until it has at least `ratio` against each of `backgrounds`; `fg` itself when it
// already has.
QColor readableOn(const QColor& fg, std::initializer_list<QColor> backgrounds, double ratio);
// The backgrounds the panel draws text on: the window and a card on it.
QColor windowColor(const QPalette& p);
QColor cardColor(const QPalette& p);
// The edge of an empty check box or other control: at least 3:1 against window and card.
QColor controlEdgeColor(const QPalette& p);

}  // namespace Ui
