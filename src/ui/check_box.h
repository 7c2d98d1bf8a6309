#pragma once
// A check box whose label wraps onto further lines instead of widening the panel; clicking
// the label toggles it too.
#include <QCheckBox>

namespace Ui {

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // Where the box is drawn, level with the label's first line.
    QRect indicatorRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    int textLeft() const;
};

}  // namespace Ui
