#pragma once
// The panel's root view: it owns the app model for as long as it exists, keeps the selected
// tab, and frames the tab contents with a header (icon, name, sweep status, "Sweep now"), the
// tab bar, and a footer (naming mode, "Open log", "Quit"). 420 × 580.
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

signals:
    void tabChanged(Tab t);
    // The user chose "Quit".
    void quitRequested();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QWidget* header();
    QWidget* footer();
    void updateHeader();
    void updateFooter();

    std::unique_ptr<Model> m_;
    Tab tab_ = Tab::overview;
    QLabel* status_ = nullptr;
    AccentButton* sweep_ = nullptr;
    Segmented* tabBar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* mode_ = nullptr;
    QTimer clock_;  // keeps "Last sweep …" current while shown
};

}  // namespace Ui
