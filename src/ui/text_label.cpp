#include "ui/text_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include "ui/accessibility.h"

namespace Ui {

TextLabel::TextLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Read out whole, whatever the elision drawn.
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text);
}

void TextLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLabel::setMaxLines(int n) {
    maxLines_ = qMax(1, n);
    // One line keeps its height; wrapped lines may take what the layout offers.
    QSizePolicy policy(QSizePolicy::Preferred, maxLines_ == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void TextLabel::setElideMode(Qt::TextElideMode m) {
    elide_ = m;
    update();
}

void TextLabel::setKeptSeparator(const QString& separator) {
    separator_ = separator;
    update();
}

void TextLabel::setStrikeOut(bool on) {
    QFont f = font();
    f.setStrikeOut(on);
    setFont(f);
}

void TextLabel::setAlignment(Qt::Alignment a) {
    align_ = a;
    update();
}

QStringList TextLabel::wrapped(const QString& text, int width) const {
    QStringList out;
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (out.isEmpty()) out << QString();
    return out;
}

QStringList TextLabel::lines(int width) const {
    const QFontMetrics fm(font());
    width = qMax(width, 1);
    if (maxLines_ == 1 && elide_ == Qt::ElideMiddle && !separator_.isEmpty() && text_.contains(separator_) &&
        fm.horizontalAdvance(text_) > width) {
        const qsizetype at = text_.indexOf(separator_);
        const QString left = text_.left(at), right = text_.mid(at + separator_.size());
        const int room = qMax(0, width - fm.horizontalAdvance(separator_));
        // Halves, the room a short part leaves going to the other.
        const int leftWidth = fm.horizontalAdvance(left), rightWidth = fm.horizontalAdvance(right);
        int forLeft = room / 2;
        if (leftWidth < forLeft)
            forLeft = leftWidth;
        else if (rightWidth < room - forLeft)
            forLeft = room - rightWidth;
        return {fm.elidedText(left, Qt::ElideMiddle, forLeft) + separator_ +
                fm.elidedText(right, Qt::ElideMiddle, room - forLeft)};
    }
    if (maxLines_ == 1) return {fm.elidedText(text_, elide_, width)};
    QStringList all = wrapped(text_, width);
    if (all.size() <= maxLines_) return all;
    if (elide_ == Qt::ElideMiddle) {
        // Keep as much of the start and the end as still fits in the lines allowed.
        int low = 0, high = static_cast<int>(text_.size()) / 2;
        QStringList best = {QStringLiteral("…")};
        while (low <= high) {
            const int keep = (low + high) / 2;
            const QStringList attempt = wrapped(text_.left(keep) + QStringLiteral("…") + text_.right(keep), width);
            if (attempt.size() <= maxLines_) {
                best = attempt;
                low = keep + 1;
            } else {
                high = keep - 1;
            }
        }
        return best;
    }
    QStringList kept = all.mid(0, maxLines_ - 1);
    kept << fm.elidedText(QStringList(all.mid(maxLines_ - 1)).join(QString()), Qt::ElideRight, width);
    return kept;
}

QSize TextLabel::sizeHint() const {
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(text_) + 1;
    return {w, heightForWidth(w)};
}

QSize TextLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // Narrow enough to elide; tall enough for one line.
    return {qMin(fm.horizontalAdvance(text_) + 1, fm.horizontalAdvance(QStringLiteral("MMM…MMM"))), fm.height()};
}

int TextLabel::heightForWidth(int w) const {
    const QFontMetrics fm(font());
    const qsizetype n = maxLines_ == 1 ? 1 : lines(w).size();
    return static_cast<int>(n) * fm.lineSpacing() - fm.leading();
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                         : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QFontMetrics fm(font());
    const QStringList shown = lines(width());
    // A single line sits in the middle of whatever height it was given.
    int y = shown.size() == 1 && maxLines_ == 1 ? (height() - fm.height()) / 2 : 0;
    for (const QString& line : shown) {
        p.drawText(QRect(0, y, width(), fm.height()), int(align_ | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}

void TextLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(e);
}

}  // namespace Ui
