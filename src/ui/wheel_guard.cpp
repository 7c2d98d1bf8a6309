#include "ui/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace Ui {
namespace {

// Passes a wheel turn over an unfocused control on to its parents, which scroll the page.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->hasFocus()) return false;
        e->ignore();  // the application hands an ignored wheel event to the parent
        return true;
    }
};

WheelGuard* guard() {
    static auto* g = new WheelGuard;  // shared by all controls, for the life of the program
    return g;
}

void protect(QWidget* w) {
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    w->removeEventFilter(guard());
    w->installEventFilter(guard());
}

}  // namespace

void wheelOnlyWhenFocused(QWidget* root) {
    if (qobject_cast<QComboBox*>(root) || qobject_cast<QAbstractSpinBox*>(root)) protect(root);
    for (QComboBox* c : root->findChildren<QComboBox*>()) protect(c);
    for (QAbstractSpinBox* s : root->findChildren<QAbstractSpinBox*>()) protect(s);
}

}  // namespace Ui
