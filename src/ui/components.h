#pragma once
// The panel's three reusable pieces: a titled box (Card), a clickable counter (Tile) and a
// list row for a file (FileRow).
#include <QAbstractButton>
#include <QFrame>
#include <functional>

#include "ui/style.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace Ui {

class TextLabel;

// A title over content on a softly filled, rounded background.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(const QString& title, QWidget* parent = nullptr);
    // The card's stack: the title, then whatever the caller adds, 8 apart.
    QVBoxLayout* content() const { return stack_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* stack_;
    QLabel* title_;
};

// A counter box that acts as one button: symbol, large number, and a label of up to two
// lines. Clicking anywhere on it (or Space or Return while it has the focus) runs `action`.
class Tile : public QAbstractButton {
    Q_OBJECT
public:
    Tile(qint64 value, const QString& label, const QString& symbol, Tint tint, std::function<void()> action,
         QWidget* parent = nullptr);
    void setValue(qint64 value);
    qint64 value() const { return value_; }
    QString label() const;
    // The label for a count of exactly 1 ("new file waiting"); the constructor's is for the
    // other counts.
    void setSingularLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateSymbol();

    qint64 value_;
    QString plural_, singular_;
    QString symbol_;
    Tint tint_;
    QLabel* icon_;
    QLabel* number_;
    TextLabel* label_;
};

// A file in a list: its name on one line (the middle elided when too long), a second text of
// up to two lines, and a button that shows the file in the file manager (named after the
// file for assistive technology).
class FileRow : public QWidget {
    Q_OBJECT
public:
    FileRow(const QString& title, const QString& subtitle, const QString& path, QWidget* parent = nullptr);
    TextLabel* titleLabel() const { return title_; }
    TextLabel* subtitleLabel() const { return subtitle_; }
    QToolButton* revealButton() const { return reveal_; }
    QString path() const { return path_; }

private:
    QString path_;
    TextLabel* title_;
    TextLabel* subtitle_;
    QToolButton* reveal_;
};

// A small borderless button showing a symbol in the secondary colour; `name` is what
// assistive technology reads for it ("Remove: ~/Downloads"), `tooltip` what the pointer shows.
QToolButton* symbolButton(const QString& symbol, const QString& tooltip, const QString& name, QWidget* parent);

// A label showing a symbol in one colour.
QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent);

}  // namespace Ui
