#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QTimeEdit>
#include <QVariant>
#include <QWidget>

namespace Ui {
namespace {

constexpr char roleKey[] = "quilloryAccessibleRole";

QAccessible::Role roleOf(const QWidget* w) { return static_cast<QAccessible::Role>(w->property(roleKey).toInt()); }

// A widget of the panel with a role set by setAccessibleRole.
class PanelControl : public QAccessibleWidget {
public:
    explicit PanelControl(QWidget* w) : QAccessibleWidget(w, roleOf(w)) {}

    QAccessible::Role role() const override { return roleOf(widget()); }

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            if (const QAbstractButton* b = button()) s = b->text();
        return s;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const QAbstractButton* b = button()) {
            s.pressed = b->isDown();
            if (b->isCheckable()) {
                s.checkable = true;
                s.checked = b->isChecked();
            }
        }
        if (const QVariant on = widget()->property("on"); on.isValid()) {
            s.checkable = true;
            s.checked = on.toBool();
        }
        if (const QVariant expanded = widget()->property("expanded"); expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        if (widget()->property("busy").toBool()) s.busy = true;
        if (role() == QAccessible::PageTab) {
            s.selectable = true;
            s.selected = s.checked;
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button() && widget()->isEnabled()) names << (state().checkable ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (QAbstractButton* b = button(); b && (name == pressAction() || name == toggleAction())) {
            if (b->isEnabled()) b->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
};

// A picker (a combo box that is not editable), named by what it sets ("Date format") and
// valued by its current choice. Qt's own names it by its choice on Linux, so a screen reader
// says "ISO, combo box" and never which setting that is.
class Picker : public QAccessibleWidget {
public:
    explicit Picker(QComboBox* c) : QAccessibleWidget(c, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

// The schedule's time field: its value in minutes of the day (0 to 1439), and as shown. Qt
// reports a time field as a spin box of value 0 between 0 and 0.
class TimeField : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TimeField(QTimeEdit* e) : QAccessibleWidget(e, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return edit()->text();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override {
        const QTime t = edit()->time();
        return t.hour() * 60 + t.minute();
    }
    void setCurrentValue(const QVariant& value) override {
        const int minutes = qBound(0, value.toInt(), 24 * 60 - 1);
        edit()->setTime(QTime(minutes / 60, minutes % 60));
    }
    QVariant maximumValue() const override { return 24 * 60 - 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    QTimeEdit* edit() const { return static_cast<QTimeEdit*>(widget()); }
};

QAccessibleInterface* panelControls(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (w->property(roleKey).isValid()) return new PanelControl(w);
    if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable()) return new Picker(c);
    if (auto* e = qobject_cast<QTimeEdit*>(w)) return new TimeField(e);
    return nullptr;
}

void notify(QWidget* w, QAccessible::State changed) {
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(panelControls);
        return true;
    }();
    (void)installed;
}

void setAccessibleRole(QWidget* w, QAccessible::Role role) {
    installAccessibility();
    w->setProperty(roleKey, static_cast<int>(role));
    // Qt makes and keeps a description as soon as a widget changes its text, which a button
    // does while it is being built; one made before the role was known is replaced.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(w);
    if (known && !dynamic_cast<PanelControl*>(known)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        QAccessible::queryAccessibleInterface(w);
    }
}

void notifyToggled(QWidget* w) {
    QAccessible::State changed;
    changed.checked = true;
    notify(w, changed);
}

void notifyBusy(QWidget* w) {
    QAccessible::State changed;
    changed.busy = true;
    notify(w, changed);
}

void notifyExpanded(QWidget* w) {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    notify(w, changed);
}

}  // namespace Ui
