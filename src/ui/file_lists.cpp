#include "ui/file_lists.h"

#include "model/model.h"
#include "ui/components.h"

namespace Ui {

NeedsList::NeedsList(Model& m, QWidget* parent)
    : ListPage(QStringLiteral("Nothing needs a name"),
               QStringLiteral("Files the program couldn't describe will show up here."), parent),
      m_(m) {
    setObjectName(QStringLiteral("needsList"));
    connect(&m_, &Model::needsChanged, this, &NeedsList::showModel);
    showModel();
}

void NeedsList::showModel() {
    // The one-minute refresh delivers the same list again and again; rebuild only on change.
    if (shown_ == m_.needs()) return;
    shown_ = m_.needs();
    std::vector<QWidget*> rows;
    for (const NeedItem& item : m_.needs())
        rows.push_back(new FileRow(QString::fromStdString(item.name), QString::fromStdString(item.folder),
                                   QString::fromStdString(item.path)));
    setRows(rows);
}

ReviewList::ReviewList(Model& m, QWidget* parent)
    : ListPage(QStringLiteral("Nothing to review"),
               QStringLiteral("Files skipped for safety will show up here with the reason."), parent),
      m_(m) {
    setObjectName(QStringLiteral("reviewList"));
    connect(&m_, &Model::reviewChanged, this, &ReviewList::showModel);
    showModel();
}

void ReviewList::showModel() {
    if (shown_ == m_.review()) return;
    shown_ = m_.review();
    std::vector<QWidget*> rows;
    for (const ReviewItem& item : m_.review())
        rows.push_back(new FileRow(QString::fromStdString(item.name),
                                   QStringLiteral("Skipped: ") + QString::fromStdString(item.reason),
                                   QString::fromStdString(item.path)));
    setRows(rows);
}

}  // namespace Ui
