#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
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

QAccessibleInterface* panelControls(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !w->property(roleKey).isValid()) return nullptr;
    return new PanelControl(w);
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
