#pragma once
// The small controls the panel draws itself, so that it looks the same on every desktop
// style: link buttons, the prominent button with its spinner, switches, the round day
// buttons, a stepper, a segmented picker and a divider line.
//
// Every one of them is reached with Tab (never by a click, so the mouse leaves no focus
// mark), works with Space and Return, and draws the focus mark while it has keyboard focus.
#include <QAbstractButton>
#include <QFrame>
#include <QTimer>
#include <QToolButton>

class QButtonGroup;
class QLabel;

namespace Ui {

// Runs a click of `b` when `e` is Return or Enter; true when it did.
bool clickOnReturn(QAbstractButton* b, QKeyEvent* e);

// Text only, in the palette's link colour, without a border.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The filled, accent-coloured button; while busy it shows a small spinning indicator in
// place of its text, looks dimmed and takes no click, Space or Return, but keeps the keyboard
// focus (a disabled button would hand it on); assistive technology hears it is busy.
class AccentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AccentButton(const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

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
    void keyPressEvent(QKeyEvent* e) override;
};

// A round day button of the schedule: accent circle with white letter when on, a faint
// grey circle with the normal text colour when off. Assistive technology hears `dayName`
// and whether the day is on.
class DayButton : public QAbstractButton {
    Q_OBJECT
public:
    DayButton(const QString& letter, const QString& dayName, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {30, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool on_ = false;
};

// A borderless tool button that draws the focus mark around itself.
class ToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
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

// One segment of a Segmented control: a raised, rounded face when selected, bare otherwise.
class SegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    SegmentButton(const QString& text, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// Joined buttons of which one is selected. It is one stop of the Tab key, at the selected
// segment; the arrow keys (and Home, End) select the neighbouring segments. As a picker its
// segments are radio buttons to assistive technology; as a tab strip, a tab list of tabs.
class Segmented : public QWidget {
    Q_OBJECT
public:
    enum class Kind { picker, tabs };
    explicit Segmented(const QStringList& labels, QWidget* parent = nullptr);
    void setKind(Kind kind);
    void setCurrentIndex(int i);  // selects without emitting
    int currentIndex() const;
    int count() const;
    QAbstractButton* button(int i) const;
    // Selects segment `i` as a click on it would, and gives it the focus.
    void selectFromKeyboard(int i);

signals:
    // The user selected segment `i`.
    void activated(int i);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void updateFocusStop();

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
