#pragma once
// A label for texts that must fit: one line with the middle or the end elided, or at most a
// given number of wrapped lines with the rest cut (an ellipsis marks the cut).
#include <QWidget>

namespace Ui {

class TextLabel : public QWidget {
    Q_OBJECT
public:
    explicit TextLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // The lines as drawn at the current width, elisions included.
    QStringList displayedLines() const { return lines(width()); }

    void setMaxLines(int n);                 // 1 by default
    void setElideMode(Qt::TextElideMode m);  // Qt::ElideRight by default
    // On one line with the middle elided, a text made of two parts joined by `separator`
    // (an old and a new name with an arrow) elides each part in its middle and keeps the
    // separator and both ends of each part.
    void setKeptSeparator(const QString& separator);
    void setStrikeOut(bool on);
    void setAlignment(Qt::Alignment a);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    QStringList wrapped(const QString& text, int width) const;
    QStringList lines(int width) const;

    QString text_;
    QString separator_;
    int maxLines_ = 1;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    Qt::Alignment align_ = Qt::AlignLeft;
};

}  // namespace Ui
