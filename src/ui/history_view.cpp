#include "ui/history_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/model.h"
#include "ui/display.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/text_label.h"

namespace Ui {
namespace {

// A widget that runs `action` on a single click anywhere on it.
class Clickable : public QWidget {
public:
    Clickable(std::function<void()> action, QWidget* parent = nullptr) : QWidget(parent), action_(std::move(action)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action_) action_();
    }

private:
    std::function<void()> action_;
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

    Model& m_;
    Sweep sweep_;
    bool expanded_ = false;
    Disclosure* disclosure_;
    QWidget* body_ = nullptr;
};

SweepGroup::SweepGroup(Model& m, const Sweep& sweep, QWidget* parent) : QWidget(parent), m_(m), sweep_(sweep) {
    const QString date = QString::fromStdString(sweep.date);
    setObjectName(QStringLiteral("historyGroup"));
    setProperty("date", date);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 6, 0, 6);
    stack->setSpacing(4);

    // The label: disclosure, day and counts. A click toggles the group.
    auto* header = new Clickable(
        [this] {
            setExpanded(!expanded_);
            if (toggled) toggled();
        },
        this);
    header->setObjectName(QStringLiteral("historyHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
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
    stack->addWidget(header);
}

void SweepGroup::setExpanded(bool on) {
    expanded_ = on;
    disclosure_->setExpanded(on);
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
    body->setContentsMargins(20, 2, 4, 2);
    body->setSpacing(0);
    for (const RItem& item : sweep_.items) {
        auto* row = new Clickable([path = QString::fromStdString(item.path)] { reveal(path); }, w);
        row->setObjectName(QStringLiteral("historyRow"));
        row->setProperty("path", QString::fromStdString(item.path));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 2, 0, 2);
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
    connect(&m_, &Model::sweepsChanged, this, &HistoryView::update);
    update();
}

void HistoryView::setExpanded(const QString& date, bool on) {
    if (on)
        expanded_.insert(date);
    else
        expanded_.remove(date);
    for (QWidget* row : rows())
        if (auto* g = static_cast<SweepGroup*>(row); g->property("date").toString() == date) g->setExpanded(on);
}

void HistoryView::update() {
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
