#pragma once
// The panel's root view: it owns the app model for as long as it exists, keeps the selected
// tab, and frames the tab contents with a header (icon, name, sweep status, "Sweep now"), the
// tab bar, and a footer (naming mode, "Open log", "Quit"). 420 × 580, wider and taller with a
// larger system font, and smaller where the screen has less room (the tab contents scroll).
//
// Tab and Shift+Tab go through the controls in the order they are shown: "Sweep now", the
// selected tab, the controls of the tab's content, "Open log" and "Quit"; a control reached
// so inside a scrolling area is scrolled into view.
#include <QTimer>
#include <QWidget>
#include <memory>

#include "ui/tab.h"

class Model;
class QLabel;
class QStackedWidget;

namespace Ui {

class AccentButton;
class HistoryView;
class LinkButton;
class Segmented;

class ContentView : public QWidget {
    Q_OBJECT
public:
    // Creates the model, which starts its first refresh and its one-minute timer.
    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    Model& model() const { return *m_; }
    Tab tab() const { return tab_; }
    void setTab(Tab t);
    QWidget* page(Tab t) const;
    HistoryView* historyView() const;

    // The size the panel asks for with the current font: 420 × 580 up to a 10 pt font, and
    // as much more as the header, tab bar and footer need with a larger one.
    QSize preferredSize() const;
    // Takes the preferred size, but no more than `limit` in either direction.
    void fitWithin(const QSize& limit);
    // The controls that Tab goes through now, in order.
    QList<QWidget*> focusChain() const;

signals:
    void tabChanged(Tab t);
    // The user chose "Quit".
    void quitRequested();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* e) override;

private:
    QWidget* header();
    QWidget* footer();
    // A line above the footer telling of a change that did not take.
    QWidget* failureLine();
    void updateHeader();
    void updateFooter();
    void updateFailure();

    std::unique_ptr<Model> m_;
    Tab tab_ = Tab::overview;
    QLabel* status_ = nullptr;
    AccentButton* sweep_ = nullptr;
    Segmented* tabBar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* mode_ = nullptr;
    QLabel* failure_ = nullptr;
    QString notice_;  // what a display helper told the user (Notices)
    QSize limit_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QTimer clock_;  // keeps "Last sweep …" current while shown
};

}  // namespace Ui
