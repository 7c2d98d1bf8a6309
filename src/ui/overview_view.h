#pragma once
// The Overview tab: the welcome card until the user starts, the result of the last sweep or
// the time of the next one, three counters that lead to their tabs, and the most recent
// sweep.
#include <QScrollArea>
#include <functional>

#include "ui/tab.h"

class Model;
class QLabel;
class QLayout;
class QPushButton;

namespace Ui {

class Card;
class CheckBox;
class LinkButton;
class TextLabel;
class Tile;

class OverviewView : public QScrollArea {
    Q_OBJECT
public:
    OverviewView(Model& m, std::function<void(Tab)> selectTab, QWidget* parent = nullptr);

    // Redraws everything from the model (also the next sweep time, which moves with the clock).
    void showModel();

private:
    // Each builds one part of the page, keeping pointers to what showModel() fills in.
    QWidget* welcomeCard(QWidget* parent);
    QWidget* statusLine(QWidget* parent);
    QLayout* tiles(QWidget* parent);
    QWidget* recentCard(QWidget* parent);

    void updateWelcome();
    void updateStatus();
    void updateTiles();
    void updateRecent();

    Model& m_;
    std::function<void(Tab)> selectTab_;
    Card* welcome_;
    QLabel* welcomeText_;
    CheckBox* welcomeLogin_;
    QWidget* status_;
    QLabel* statusIcon_;
    QLabel* statusText_;
    Tile* needsTile_;
    Tile* reviewTile_;
    Tile* waitingTile_;
    Card* recent_;
    QLabel* recentSummary_;
    std::vector<TextLabel*> recentItems_;
};

}  // namespace Ui
