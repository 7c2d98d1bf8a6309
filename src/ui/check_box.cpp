#include "ui/check_box.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/style.h"

namespace Ui {

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::TabFocus);  // a click leaves no focus mark behind
}

QRect CheckBox::indicatorRect() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    QRect r = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    // Level with the first line of the label.
    r.moveTop(qMax(0, (fontMetrics().height() - r.height()) / 2));
    return r;
}

int CheckBox::textLeft() const {
    return indicatorRect().right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

QSize CheckBox::sizeHint() const {
    const int w = textLeft() + fontMetrics().horizontalAdvance(text()) + 2;
    return {w, heightForWidth(w)};
}

QSize CheckBox::minimumSizeHint() const {
    // One line's height, like a wrapping label: the layout asks heightForWidth for the real
    // height. A minimum as tall as the text wrapped at the narrowest width would add up, in a
    // scrolling page, to empty space under its end.
    return {textLeft() + 60, heightForWidth(sizeHint().width())};
}

int CheckBox::heightForWidth(int w) const {
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, qMax(1, w - textLeft()), 100000), Qt::TextWordWrap, this->text());
    return qMax(indicatorRect().bottom() + 1, text.height());
}

void CheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.rect = indicatorRect();
    // The box is drawn here, not by the style: a style's edge of an empty box can all but
    // vanish on a dark theme's background.
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(opt.rect).adjusted(1.5, 1.5, -1.5, -1.5);
        const bool on = isChecked();
        QColor fill = on ? accentColor(palette()) : palette().color(QPalette::Base);
        QColor edge = on ? accentColor(palette()) : controlEdgeColor(palette());
        if (!isEnabled()) {
            fill.setAlphaF(fill.alphaF() * 0.45);
            edge.setAlphaF(edge.alphaF() * 0.45);
        }
        p.setPen(QPen(edge, 1.0));  // on the pixel grid (the box's edges sit at half pixels): crisp
        p.setBrush(fill);
        p.drawRoundedRect(box, 3, 3);
        if (on) {
            p.setPen(QPen(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 170), 1.8, Qt::SolidLine,
                          Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF o = box.topLeft();
            const qreal w = box.width(), h = box.height();
            p.drawPolyline(QPolygonF(
                {o + QPointF(w * 0.22, h * 0.52), o + QPointF(w * 0.42, h * 0.72), o + QPointF(w * 0.78, h * 0.3)}));
        }
        p.restore();
    }
    const QRect textRect(textLeft(), 0, width() - textLeft(), height());
    style()->drawItemText(&p, textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, palette(), isEnabled(), text(),
                          QPalette::WindowText);
    if (showsFocusMark(this)) {
        const QRect label = fontMetrics().boundingRect(textRect, Qt::TextWordWrap, text());
        paintFocusRing(p, QRectF(opt.rect.united(label)).adjusted(-2, -1, 2, 1).intersected(QRectF(rect())), 4,
                       palette());
    }
}

}  // namespace Ui
