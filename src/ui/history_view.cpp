#include "ui/history_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/model.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/display.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/text_label.h"

namespace Ui {
namespace {

// A button made of other widgets (which let the mouse through to it): a History group's
// label, or one of its rows. Space and Return click it, as a click anywhere on it does; the
// focus mark is drawn around it.
class Pressable : public QAbstractButton {
public:
    explicit Pressable(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // As wide as it is given: its texts elide and wrap (a button would ask for their width).
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAccessibleRole(this, QAccessible::Button);
    }
    // Lets clicks on `child` reach the button.
    void holds(QWidget* child) { child->setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!showsFocusMark(this)) return;
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 5, palette());  // in the room its layout keeps free
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!clickOnReturn(this, e)) QAbstractButton::keyPressEvent(e);
    }
};

// The disclosure triangle of a group: pointing right when collapsed, down when expanded.
class Disclosure : public QWidget {
public:
    explicit Disclosure(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }
    void setExpanded(bool on) {
        expanded_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(secondaryColor(palette()), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.translate(7, 7);
        if (expanded_) p.rotate(90);
        p.drawPolyline(QPolygonF({QPointF(-2, -4), QPointF(2, 0), QPointF(-2, 4)}));
    }

private:
    bool expanded_ = false;
};

QString counts(const Sweep& s) {
    return QStringLiteral("%1 renamed · %2 skipped · %3 need a name").arg(s.renamed).arg(s.skipped).arg(s.needs);
}

// One day of the History: its label, and under it, once expanded, what it renamed.
class SweepGroup : public QWidget {
public:
    SweepGroup(Model& m, const Sweep& sweep, QWidget* parent = nullptr);
    void setExpanded(bool on);
    bool isExpanded() const { return expanded_; }
    std::function<void()> toggled;

private:
    QWidget* buildBody();
    void toggle(bool on);

    Model& m_;
    Sweep sweep_;
    bool expanded_ = false;
    Pressable* header_;
    Disclosure* disclosure_;
    QWidget* body_ = nullptr;
};

// The label of a group: a click, Space or Return opens or closes it; Right opens and Left
// closes, as in a tree.
class GroupHeader : public Pressable {
public:
    GroupHeader(std::function<void(bool)> open, QWidget* parent) : Pressable(parent), open_(std::move(open)) {
        setProperty("expanded", false);
        connect(this, &QAbstractButton::clicked, this, [this] { open_(!property("expanded").toBool()); });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Right && !(e->modifiers() & ~Qt::KeypadModifier))
            open_(true);
        else if (e->key() == Qt::Key_Left && !(e->modifiers() & ~Qt::KeypadModifier))
            open_(false);
        else
            Pressable::keyPressEvent(e);
    }

private:
    std::function<void(bool)> open_;
};

SweepGroup::SweepGroup(Model& m, const Sweep& sweep, QWidget* parent) : QWidget(parent), m_(m), sweep_(sweep) {
    const QString date = QString::fromStdString(sweep.date);
    setObjectName(QStringLiteral("historyGroup"));
    setProperty("date", date);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 3, 0, 3);
    stack->setSpacing(4);

    // The label: disclosure, day and counts. A click toggles the group.
    auto* header = new GroupHeader([this](bool on) { toggle(on); }, this);
    header_ = header;
    header->setObjectName(QStringLiteral("historyHeader"));
    header->setAccessibleName(niceDate(date) + QStringLiteral(": ") + counts(sweep));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(focusMargin + 1, focusMargin, focusMargin + 1, focusMargin);
    headerRow->setSpacing(6);
    disclosure_ = new Disclosure(header);
    headerRow->addWidget(disclosure_, 0, Qt::AlignVCenter);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    auto* day = new QLabel(niceDate(date), header);
    day->setObjectName(QStringLiteral("historyDay"));
    applyText(day, TextStyle::callout, false, QFont::Medium);
    auto* summary = new QLabel(counts(sweep), header);
    summary->setObjectName(QStringLiteral("historyCounts"));
    applyText(summary, TextStyle::caption, true);
    labels->addWidget(day);
    labels->addWidget(summary);
    headerRow->addLayout(labels, 1);
    for (QWidget* w : {static_cast<QWidget*>(disclosure_), static_cast<QWidget*>(day), static_cast<QWidget*>(summary)})
        header->holds(w);
    stack->addWidget(header);
}

void SweepGroup::toggle(bool on) {
    if (on == expanded_) return;
    setExpanded(on);
    if (toggled) toggled();
}

void SweepGroup::setExpanded(bool on) {
    expanded_ = on;
    disclosure_->setExpanded(on);
    if (header_->property("expanded").toBool() != on) {
        header_->setProperty("expanded", on);
        notifyExpanded(header_);
    }
    if (on && !body_) {
        body_ = buildBody();
        layout()->addWidget(body_);
    }
    if (body_) body_->setVisible(on);
}

QWidget* SweepGroup::buildBody() {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("historyBody"));
    auto* body = new QVBoxLayout(w);
    body->setContentsMargins(16, 2, 0, 2);
    body->setSpacing(0);
    for (const RItem& item : sweep_.items) {
        auto* row = new Pressable(w);
        connect(row, &QAbstractButton::clicked, row, [path = QString::fromStdString(item.path)] { reveal(path); });
        row->setObjectName(QStringLiteral("historyRow"));
        row->setProperty("path", QString::fromStdString(item.path));
        row->setAccessibleName(QString::fromStdString(item.old) + QStringLiteral(", renamed to ") +
                               QString::fromStdString(item.newName));
        row->setAccessibleDescription(QStringLiteral("Show in file manager"));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(focusMargin + 1, focusMargin, focusMargin + 1, focusMargin);
        lines->setSpacing(1);
        auto* oldName = new TextLabel(QString::fromStdString(item.old), row);
        applyText(oldName, TextStyle::caption, true);
        oldName->setStrikeOut(true);
        oldName->setElideMode(Qt::ElideMiddle);
        auto* newName = new TextLabel(QString::fromStdString(item.newName), row);
        applyText(newName, TextStyle::caption);
        newName->setMaxLines(2);
        lines->addWidget(oldName);
        lines->addWidget(newName);
        row->holds(oldName);
        row->holds(newName);
        body->addWidget(row);
    }
    if (static_cast<std::int64_t>(sweep_.items.size()) < sweep_.renamed) {
        auto* note = new QLabel(QStringLiteral("Showing the last %1 of %2. The full list is in the log.")
                                    .arg(sweep_.items.size())
                                    .arg(sweep_.renamed),
                                w);
        note->setObjectName(QStringLiteral("historyNote"));
        note->setWordWrap(true);
        applyText(note, TextStyle::caption2, true);
        body->addSpacing(4);
        body->addWidget(note);
    }
    if (sweep_.renamed >= 1) {
        auto* undo = new QPushButton(QStringLiteral("Undo this sweep"), w);
        undo->setObjectName(QStringLiteral("undoButton"));
        undo->setFont(Ui::font(TextStyle::caption));
        undo->setProperty("role", QStringLiteral("destructive"));
        undo->setAccessibleName(QStringLiteral("Undo this sweep of ") + niceDate(QString::fromStdString(sweep_.date)));
        undo->setFocusPolicy(Qt::TabFocus);
        undo->setAutoDefault(false);
        undo->setCursor(Qt::PointingHandCursor);
        connect(undo, &QPushButton::clicked, this, [this] {
            if (confirmUndo(window(), sweep_)) m_.undo(QString::fromStdString(sweep_.date));
        });
        body->addSpacing(6);
        body->addWidget(undo, 0, Qt::AlignLeft);
    }
    return w;
}

}  // namespace

bool confirmUndo(QWidget* parent, const Sweep& sweep) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Quillory"));
    box.setIconPixmap(appIconPixmap(56, box.devicePixelRatioF()));
    box.setText(QStringLiteral("Undo the ") + niceDate(QString::fromStdString(sweep.date)) + QStringLiteral(" sweep?"));
    box.setInformativeText(QStringLiteral(
        "Every file renamed that day goes back to its old name. Files you've since moved or renamed are left alone."));
    QPushButton* undo = box.addButton(QStringLiteral("Undo sweep"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(undo);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == undo;
}

HistoryView::HistoryView(Model& m, QWidget* parent)
    : ListPage(QStringLiteral("No sweeps yet"), QStringLiteral("Each sweep appears here with what it renamed."),
               parent),
      m_(m) {
    setObjectName(QStringLiteral("history"));
    connect(&m_, &Model::sweepsChanged, this, &HistoryView::showModel);
    showModel();
}

void HistoryView::setExpanded(const QString& date, bool on) {
    if (on)
        expanded_.insert(date);
    else
        expanded_.remove(date);
    for (QWidget* row : rows())
        if (auto* g = static_cast<SweepGroup*>(row); g->property("date").toString() == date) g->setExpanded(on);
}

void HistoryView::showModel() {
    if (shown_ == m_.sweeps()) return;
    shown_ = m_.sweeps();
    std::vector<QWidget*> rows;
    for (const Sweep& sweep : m_.sweeps()) {
        auto* g = new SweepGroup(m_, sweep);
        const QString date = QString::fromStdString(sweep.date);
        g->toggled = [this, g, date] {
            if (g->isExpanded())
                expanded_.insert(date);
            else
                expanded_.remove(date);
        };
        if (expanded_.contains(date)) g->setExpanded(true);
        rows.push_back(g);
    }
    setRows(rows);
}

}  // namespace Ui
