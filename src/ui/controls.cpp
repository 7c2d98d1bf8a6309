#include "ui/controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>

#include "ui/accessibility.h"
#include "ui/style.h"

namespace Ui {

bool clickOnReturn(QAbstractButton* b, QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
    if (e->modifiers() & ~Qt::KeypadModifier) return false;
    if (b->isEnabled()) b->click();
    return true;
}

// --- SegmentButton --------------------------------------------------------------------------

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFont(Ui::font(TextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleRole(this, QAccessible::RadioButton);
}

QSize SegmentButton::sizeHint() const {
    // Room for the title in the selected segment's heavier weight.
    QFont selected = font();
    selected.setWeight(QFont::DemiBold);
    return {QFontMetrics(selected).horizontalAdvance(text()) + 20, fontMetrics().height() + 8};
}

QSize SegmentButton::minimumSizeHint() const {
    // Never narrower than the title: with a larger font the panel widens instead.
    return {sizeHint().width() - 8, sizeHint().height()};
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        QColor base = palette().color(QPalette::Base);
        if (isDark(palette())) base = base.lighter(170);
        p.setPen(QPen(separatorColor(palette()), 1));
        p.setBrush(base);
        p.drawRoundedRect(face, 5, 5);
    } else if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor(palette()));
        p.drawRoundedRect(face, 5, 5);
    }
    QFont f = font();
    if (isChecked()) f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(isEnabled() ? textColor(palette()) : secondaryColor(palette()));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (showsFocusMark(this)) paintFocusRing(p, QRectF(rect()), 5, palette());
}

void SegmentButton::keyPressEvent(QKeyEvent* e) {
    auto* bar = qobject_cast<Segmented*>(parentWidget());
    if (!bar || e->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(e);
        return;
    }
    int i = bar->currentIndex();
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up: i = (i + bar->count() - 1) % bar->count(); break;
        case Qt::Key_Right:
        case Qt::Key_Down: i = (i + 1) % bar->count(); break;
        case Qt::Key_Home: i = 0; break;
        case Qt::Key_End: i = bar->count() - 1; break;
        default:
            if (!clickOnReturn(this, e)) QAbstractButton::keyPressEvent(e);
            return;
    }
    bar->selectFromKeyboard(i);
}

// --- LinkButton -----------------------------------------------------------------------------

LinkButton::LinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleRole(this, QAccessible::Link);
}

QSize LinkButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2 * focusMargin + 2, fontMetrics().height() + 2 * focusMargin};
}

void LinkButton::keyPressEvent(QKeyEvent* e) {
    if (!clickOnReturn(this, e)) QAbstractButton::keyPressEvent(e);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f = font();
    f.setUnderline(underMouse() && isEnabled());
    p.setFont(f);
    QColor c = isEnabled() ? linkColor(palette()) : secondaryColor(palette());
    if (isDown()) c = c.darker(130);
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (showsFocusMark(this)) paintFocusRing(p, QRectF(rect()), 4, palette());
}

// --- AccentButton ---------------------------------------------------------------------------

AccentButton::AccentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFont(Ui::font(TextStyle::body, QFont::Medium));
    setAccessibleRole(this, QAccessible::Button);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void AccentButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    setDown(false);
    // Busy, it stays enabled, so that the keyboard focus stays on it, but takes no click.
    setProperty("busy", busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (busy)
        spin_.start();
    else
        spin_.stop();
    notifyBusy(this);
    update();
}

bool AccentButton::hitButton(const QPoint& pos) const { return !busy_ && QAbstractButton::hitButton(pos); }

void AccentButton::keyReleaseEvent(QKeyEvent* e) {
    if (busy_ && e->key() == Qt::Key_Space) {
        setDown(false);
        e->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(e);
}

QSize AccentButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 30 + 2 * focusMargin, qMax(28, fm.height() + 12) + 2 * focusMargin};
}

void AccentButton::keyPressEvent(QKeyEvent* e) {
    if (busy_ && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        return;
    }
    if (!clickOnReturn(this, e)) QAbstractButton::keyPressEvent(e);
}

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = accentColor(palette());
    if (!isEnabled() || busy_)
        fill.setAlphaF(0.55);
    else if (isDown())
        fill = fill.darker(118);
    else if (underMouse())
        fill = fill.lighter(108);
    // The face leaves room around it for the focus mark, which would not show on the accent.
    const QRectF face = QRectF(rect()).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    if (showsFocusMark(this)) paintFocusRing(p, QRectF(rect()), 7 + focusMargin, palette());
    if (busy_) {
        // Twelve spokes, the newest brightest, turning one spoke per step.
        const QPointF c = QRectF(rect()).center();
        for (int i = 0; i < 12; ++i) {
            const qreal angle = qDegreesToRadians(30.0 * i - 90);
            const int age = (step_ - i + 12) % 12;
            QColor spoke = Qt::white;
            spoke.setAlphaF(qMax(0.18, 1.0 - age / 10.0));
            p.setPen(QPen(spoke, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(qCos(angle), qSin(angle)) * 3.6, c + QPointF(qCos(angle), qSin(angle)) * 7.2);
        }
        return;
    }
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- Switch ---------------------------------------------------------------------------------

namespace {
constexpr int trackW = 34, trackH = 20;
}

Switch::Switch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 16 + trackW + focusMargin,
            qMax(trackH + 2 * focusMargin, fontMetrics().height())};
}

void Switch::keyPressEvent(QKeyEvent* e) {
    if (!clickOnReturn(this, e)) QAbstractButton::keyPressEvent(e);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(isEnabled() ? textColor(palette()) : secondaryColor(palette()));
    p.setFont(font());
    const QRect textRect = rect().adjusted(0, 0, -(trackW + 12 + focusMargin), 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    const QRectF track(width() - trackW - focusMargin, (height() - trackH) / 2.0, trackW, trackH);
    QColor on = accentColor(palette());
    QColor off = textColor(palette());
    off.setAlphaF(0.2);
    QColor fill = isChecked() ? on : off;
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, trackH / 2.0, trackH / 2.0);
    const qreal d = trackH - 4;
    const QRectF knob(isChecked() ? track.right() - 2 - d : track.left() + 2, track.top() + 2, d, d);
    QColor shadow(0, 0, 0, 40);
    p.setBrush(shadow);
    p.drawEllipse(knob.translated(0, 0.7));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    if (showsFocusMark(this)) {
        const QRectF ring = track.adjusted(-focusMargin, -focusMargin, focusMargin, focusMargin);
        paintFocusRing(p, ring, ring.height() / 2, palette());
    }
}

// --- DayButton ------------------------------------------------------------------------------

DayButton::DayButton(const QString& letter, const QString& dayName, QWidget* parent) : QAbstractButton(parent) {
    setText(letter);
    setAccessibleName(dayName);
    // A check box to assistive technology: one that is off is read as "not checked" (a
    // push button that is not pressed says nothing of it).
    setAccessibleRole(this, QAccessible::CheckBox);
    setProperty("on", false);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(30, 28);
}

void DayButton::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    setProperty("on", on);
    notifyToggled(this);
    update();
}

void DayButton::keyPressEvent(QKeyEvent* e) {
    if (!clickOnReturn(this, e)) QAbstractButton::keyPressEvent(e);
}

void DayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = qMin(width(), height());
    QRectF circle((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    if (showsFocusMark(this)) {
        // A ring in the focus colour, the day's circle a little smaller inside it.
        paintFocusRing(p, circle, d / 2, palette());
        circle.adjust(focusMargin, focusMargin, -focusMargin, -focusMargin);
    }
    QColor fill = on_ ? accentColor(palette()) : QColor(128, 128, 128, 51);
    if (isDown()) fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(on_ ? QColor(Qt::white) : textColor(palette()));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- ToolButton -----------------------------------------------------------------------------

ToolButton::ToolButton(QWidget* parent) : QToolButton(parent) { setFocusPolicy(Qt::TabFocus); }

void ToolButton::paintEvent(QPaintEvent* e) {
    QToolButton::paintEvent(e);
    if (!showsFocusMark(this)) return;
    QPainter p(this);
    paintFocusRing(p, QRectF(rect()), 5, palette());
}

void ToolButton::keyPressEvent(QKeyEvent* e) {
    if (!clickOnReturn(this, e)) QToolButton::keyPressEvent(e);
}

// --- Stepper --------------------------------------------------------------------------------

Stepper::Stepper(int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent),
      min_(minimum),
      max_(maximum),
      step_(step),
      label_(new QLabel(this)),
      down_(new ToolButton(this)),
      up_(new ToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
    row->addSpacing(8);
    down_->setText(QStringLiteral("−"));
    up_->setText(QStringLiteral("+"));
    for (QToolButton* b : {down_, up_}) {
        b->setFixedSize(28 + 2 * focusMargin, 22 + 2 * focusMargin);
        row->addWidget(b);
    }
    down_->setObjectName(QStringLiteral("stepDown"));
    up_->setObjectName(QStringLiteral("stepUp"));
    connect(down_, &QToolButton::clicked, this, [this] { this->step(-step_); });
    connect(up_, &QToolButton::clicked, this, [this] { this->step(step_); });
    setValue(minimum);
}

void Stepper::setValue(int value) {
    value_ = value;
    down_->setEnabled(value_ > min_);
    up_->setEnabled(value_ < max_);
}

void Stepper::setLabel(const QString& text) {
    label_->setText(text);
    // The buttons are what the keyboard reaches; they carry the value for assistive technology.
    down_->setAccessibleDescription(text);
    up_->setAccessibleDescription(text);
}

void Stepper::step(int delta) {
    const int next = qBound(min_, value_ + delta, max_);
    if (next == value_) return;
    setValue(next);
    emit stepped(next);
}

// --- Segmented ------------------------------------------------------------------------------

Segmented::Segmented(const QStringList& labels, QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    group_->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new SegmentButton(labels[i], this);
        group_->addButton(b, i);
        row->addWidget(b, 1);
    }
    if (!labels.isEmpty()) group_->button(0)->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, &Segmented::activated);
    connect(group_, &QButtonGroup::idToggled, this, &Segmented::updateFocusStop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::Grouping);
    updateFocusStop();
}

void Segmented::setKind(Kind kind) {
    setAccessibleRole(this, kind == Kind::tabs ? QAccessible::PageTabList : QAccessible::Grouping);
    for (QAbstractButton* b : group_->buttons())
        setAccessibleRole(b, kind == Kind::tabs ? QAccessible::PageTab : QAccessible::RadioButton);
}

void Segmented::setCurrentIndex(int i) {
    if (auto* b = group_->button(i)) b->setChecked(true);
}

int Segmented::currentIndex() const { return group_->checkedId(); }

int Segmented::count() const { return static_cast<int>(group_->buttons().size()); }

void Segmented::selectFromKeyboard(int i) {
    QAbstractButton* b = group_->button(i);
    if (!b) return;
    if (!b->isChecked()) b->click();
    b->setFocus(Qt::TabFocusReason);
}

void Segmented::updateFocusStop() {
    // Only the selected segment is a stop of the Tab key; the arrows reach the others.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    for (QAbstractButton* b : group_->buttons()) {
        b->setFocusPolicy(b->isChecked() ? Qt::TabFocus : Qt::NoFocus);
        if (hadFocus && b->isChecked() && !b->hasFocus()) b->setFocus(Qt::TabFocusReason);
    }
}

QAbstractButton* Segmented::button(int i) const { return group_->button(i); }

void Segmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = textColor(palette());
    track.setAlphaF(isDark(palette()) ? 0.12 : 0.075);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(rect()), 7, 7);
}

// --- Divider --------------------------------------------------------------------------------

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), separatorColor(palette()));
}

}  // namespace Ui
