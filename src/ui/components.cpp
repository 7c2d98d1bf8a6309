#include "ui/components.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/display.h"
#include "ui/symbols.h"
#include "ui/text_label.h"

namespace Ui {
namespace {

void paintRoundedFill(QWidget* w, const QColor& fill) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(w->rect()), 10, 10);
}

}  // namespace

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(symbolPixmap(symbol, size, color, qApp->devicePixelRatio()));
    l->setFixedSize(size, size);
    return l;
}

QToolButton* symbolButton(const QString& symbol, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* b = new ToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(symbolPixmap(symbol, 18, secondaryColor(b->palette()), qApp->devicePixelRatio())));
    b->setIconSize(QSize(18, 18));
    return b;
}

// --- Card -----------------------------------------------------------------------------------

Card::Card(const QString& title, QWidget* parent)
    : QFrame(parent), stack_(new QVBoxLayout(this)), title_(new QLabel(title, this)) {
    stack_->setContentsMargins(12, 12, 12, 12);
    stack_->setSpacing(8);
    applyText(title_, TextStyle::subheadline, false, QFont::DemiBold);
    stack_->addWidget(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(title);
}

void Card::paintEvent(QPaintEvent*) { paintRoundedFill(this, fillColor(palette())); }

// --- Tile -----------------------------------------------------------------------------------

Tile::Tile(qint64 value, const QString& label, const QString& symbol, Tint tint, std::function<void()> action,
           QWidget* parent)
    : QAbstractButton(parent),
      value_(value),
      symbol_(symbol),
      tint_(tint),
      icon_(new QLabel(this)),
      number_(new QLabel(this)),
      label_(new TextLabel(label, this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(6);
    updateSymbol();
    QFont numberFont = font();
    numberFont.setPixelSize(26);
    numberFont.setWeight(QFont::DemiBold);
    number_->setFont(numberFont);
    number_->setText(QString::number(value));
    applyText(label_, TextStyle::caption, true);
    label_->setMaxLines(2);
    for (QWidget* w : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(number_), static_cast<QWidget*>(label_)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(w);
    }
    stack->addStretch(1);
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(QString::number(value) + QLatin1Char(' ') + label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void Tile::setSingularLabel(const QString& label) {
    singular_ = label;
    setValue(value_);
}

void Tile::setValue(qint64 value) {
    value_ = value;
    number_->setText(QString::number(value));
    if (plural_.isEmpty()) plural_ = label_->text();
    label_->setText(value == 1 && !singular_.isEmpty() ? singular_ : plural_);
    // Read out as it is seen: "3 need a name from you".
    setAccessibleName(QString::number(value) + QLatin1Char(' ') + label_->text());
}

void Tile::keyPressEvent(QKeyEvent* e) {
    if (!clickOnReturn(this, e)) QAbstractButton::keyPressEvent(e);
}

QString Tile::label() const { return label_->text(); }

void Tile::updateSymbol() {
    icon_->setPixmap(symbolPixmap(symbol_, 17, tintColor(tint_, palette()), qApp->devicePixelRatio()));
    icon_->setFixedSize(17, 17);
}

void Tile::paintEvent(QPaintEvent*) {
    QColor fill = fillColor(palette());
    if (isDown()) fill.setAlphaF(fill.alphaF() * 1.8);
    paintRoundedFill(this, fill);
    if (showsFocusMark(this)) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 10, palette());
    }
}

void Tile::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) updateSymbol();
    QAbstractButton::changeEvent(e);
}

// --- FileRow --------------------------------------------------------------------------------

FileRow::FileRow(const QString& title, const QString& subtitle, const QString& path, QWidget* parent)
    : QWidget(parent),
      path_(path),
      title_(new TextLabel(title, this)),
      subtitle_(new TextLabel(subtitle, this)),
      reveal_(symbolButton(QStringLiteral("magnifyingglass.circle"), QStringLiteral("Show in file manager"),
                           QStringLiteral("Show in file manager: ") + title, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    applyText(title_, TextStyle::callout);
    title_->setElideMode(Qt::ElideMiddle);
    applyText(subtitle_, TextStyle::caption, true);
    subtitle_->setMaxLines(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    row->addWidget(reveal_, 0, Qt::AlignVCenter);
    setAccessibleRole(this, QAccessible::ListItem);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    connect(reveal_, &QToolButton::clicked, this, [this] { reveal(path_); });
}

}  // namespace Ui
