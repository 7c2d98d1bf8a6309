#pragma once
// What assistive technology (screen readers) learns about the panel's own controls. Qt
// describes its standard widgets itself; a custom control states its role here, and its name
// and state are read from the widget: the accessible name (else a button's text), a button's
// checked and pressed state, and two properties of the panel's own, "on" (a toggle that is
// not a checkable button) and "expanded" (a group that opens and closes). Pickers (combo
// boxes) are named by their label and valued by their choice; time fields report their time.
#include <QAccessible>

class QWidget;

namespace Ui {

// Registers the description of the panel's controls with Qt; once per process is enough, and
// more calls do nothing.
void installAccessibility();

// Gives `w` the role `role` for assistive technology.
void setAccessibleRole(QWidget* w, QAccessible::Role role);

// Tells assistive technology that the "on" or the "expanded" state of `w` changed.
void notifyToggled(QWidget* w);
void notifyExpanded(QWidget* w);
// ... or its "busy" state (a property too: a control at work that takes no input meanwhile).
void notifyBusy(QWidget* w);

}  // namespace Ui
