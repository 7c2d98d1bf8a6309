#pragma once
// The Settings tab: every user setting in five cards, each control bound straight to the
// model (which saves every change at once), with live previews of new names. The API key is
// the one value kept in memory until the user saves it. Under the descriptions, the photo
// classifier: whether it is installed, and a button that downloads it (the user's consent;
// the model downloads it in the background and the line follows its progress).
#include <QScrollArea>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"

class Model;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QVBoxLayout;

namespace Ui {

class CheckBox;
class DayButton;
class Segmented;
class Stepper;
class Switch;
class TextLabel;

class SettingsView : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsView(Model& m, QWidget* parent = nullptr);

    // The schedule's day buttons in display order: weekday number (1 Sunday ... 7 Saturday)
    // and letter.
    static constexpr std::array<std::pair<int, const char*>, 7> dayLetters{
        {{2, "M"}, {3, "T"}, {4, "W"}, {5, "T"}, {6, "F"}, {7, "S"}, {1, "S"}}};

    // The name the current settings give a file with `base` and `ext`.
    QString preview(const std::string& base, const std::string& ext) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* fileNamesCard();
    QWidget* foldersCard();
    QWidget* scheduleCard();
    QWidget* descriptionsCard();
    // The photo classifier's status, its download button and where it comes from.
    QWidget* photoLabels(QWidget* parent);
    QWidget* logCard();
    QWidget* folderRows(bool excluded);

    // Applies `change` to a copy of the settings and hands it to the model.
    void edit(const std::function<void(Settings&)>& change);
    void addFolder(bool excluded);
    // Shows the model's current values in every control.
    void sync();
    void syncFolderRows(bool excluded);
    // Scrolls the page, laid out anew, so that `w` shows.
    void keepInView(QWidget* w);
    void syncPhotoLabels();

    Model& m_;
    Switch* addDate_;
    QWidget* pickers_;
    QComboBox* dateStyle_;
    Segmented* datePosition_;
    QComboBox* separator_;
    QComboBox* dateSource_;
    CheckBox* describeAutoNamed_;
    CheckBox* addFolderContext_;
    CheckBox* tidyNamedFiles_;
    QLabel* previewShot_;
    QLabel* previewBudget_;
    QVBoxLayout* folderRows_[2];
    std::optional<std::vector<std::string>> shownFolders_[2];
    QPushButton* addButtons_[2];
    // The row whose remove button had the focus when it was pressed: the focus goes on to
    // the row that takes its place (or to the list's add button) once the rows are rebuilt.
    std::optional<std::pair<bool, int>> removedFocus_;
    std::vector<DayButton*> days_;
    QTimeEdit* time_;
    Stepper* minAge_;
    CheckBox* login_;
    Switch* useAI_;
    QWidget* keyBox_;
    QLineEdit* apiKey_;
    QLabel* keyStatus_;  // "Key stored." once the store took it
    QLabel* photoStatus_;
    QPushButton* photoFetch_;
    QLabel* photoSource_;
    TextLabel* logPath_;
};

}  // namespace Ui
