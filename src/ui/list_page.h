#pragma once
// What the list tabs share: the empty state, and a page that shows either that empty state
// or its rows in a scrolling inset list (a rounded box with a line between rows).
#include <QStackedWidget>
#include <vector>

class QVBoxLayout;
class QScrollArea;

namespace Ui {

// A centred symbol, title and message, shown where a list has nothing in it.
QWidget* empty(const QString& title, const QString& message, QWidget* parent = nullptr);

class ListPage : public QStackedWidget {
    Q_OBJECT
public:
    ListPage(const QString& emptyTitle, const QString& emptyMessage, QWidget* parent = nullptr);

    // Replaces the rows (the page takes them over); no rows shows the empty state.
    void setRows(const std::vector<QWidget*>& rows);
    const std::vector<QWidget*>& rows() const { return rows_; }
    bool showsEmptyState() const { return currentIndex() == 0; }

private:
    QWidget* box_;
    QVBoxLayout* boxLayout_;
    std::vector<QWidget*> rows_;
};

// A vertically scrolling area without a frame, its content as wide as the view.
QScrollArea* makeScrollArea(QWidget* content, QWidget* parent);
// Makes `area` such a scrolling area around `content`.
void setUpScrollArea(QScrollArea* area, QWidget* content);

}  // namespace Ui
