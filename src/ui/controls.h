#pragma once
// The small controls the panel draws itself, so that it looks the same on every desktop
// style: link buttons, the prominent button with its spinner, switches, the round day
// buttons, a stepper, a segmented picker and a divider line.
#include <QAbstractButton>
#include <QFrame>
#include <QTimer>

class QButtonGroup;
class QLabel;
class QToolButton;

namespace Ui {

// Text only, in the accent colour, without a border.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The filled, accent-coloured button; while busy it shows a small spinning indicator in
// place of its text.
class AccentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccentButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool busy_ = false;
    int step_ = 0;
    QTimer spin_;
};

// An on/off slider with its label on the left and the slider at the trailing edge.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A round day button of the schedule: accent circle with white letter when on, a faint
// grey circle with the normal text colour when off.
class DayButton : public QAbstractButton {
    Q_OBJECT
public:
    DayButton(const QString& letter, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {30, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_ = false;
};

// A label followed by a pair of step buttons; the value stays within [minimum, maximum].
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(int minimum, int maximum, int step, QWidget* parent = nullptr);
    void setValue(int value);  // shows `value`; emits nothing
    int value() const { return value_; }
    void setLabel(const QString& text);
    QLabel* label() const { return label_; }
    QToolButton* downButton() const { return down_; }
    QToolButton* upButton() const { return up_; }

signals:
    // The user stepped to `value`.
    void stepped(int value);

private:
    void step(int delta);

    int min_, max_, step_, value_ = 0;
    QLabel* label_;
    QToolButton* down_;
    QToolButton* up_;
};

// Joined buttons of which one is selected.
class Segmented : public QWidget {
    Q_OBJECT
public:
    explicit Segmented(const QStringList& labels, QWidget* parent = nullptr);
    void setCurrentIndex(int i);  // selects without emitting
    int currentIndex() const;
    QAbstractButton* button(int i) const;

signals:
    // The user selected segment `i`.
    void activated(int i);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QButtonGroup* group_;
};

// A thin horizontal line.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace Ui
