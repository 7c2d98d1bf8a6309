#pragma once
// The History tab: one collapsible group per sweep day, newest first, each with the files it
// renamed (old name struck through over the new one), a note when only the last ones are
// kept, and "Undo this sweep" behind a confirmation.
#include <QSet>
#include <optional>
#include <vector>

#include "engine/history.h"
#include "ui/list_page.h"

class Model;

namespace Ui {

// Asks, in an application-modal alert, whether to undo the sweep of `sweep.date`; true when
// the user answered "Undo sweep".
bool confirmUndo(QWidget* parent, const Sweep& sweep);

class HistoryView : public ListPage {
    Q_OBJECT
public:
    explicit HistoryView(Model& m, QWidget* parent = nullptr);
    // Expands or collapses the group of `date`; groups start collapsed.
    void setExpanded(const QString& date, bool on);

private:
    void showModel();

    Model& m_;
    std::optional<std::vector<Sweep>> shown_;
    QSet<QString> expanded_;
};

}  // namespace Ui
