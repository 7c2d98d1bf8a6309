#include "ui/settings_view.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "describe/models/model_store.h"
#include "model/model.h"
#include "settings/date_style.h"
#include "ui/check_box.h"
#include "ui/components.h"
#include "ui/controls.h"
#include "ui/display.h"
#include "ui/list_page.h"
#include "ui/text_label.h"
#include "ui/wheel_guard.h"

namespace Ui {
namespace {

template <class E>
int indexOf(E value) {
    const auto all = allCases<E>();
    return static_cast<int>(std::find(all.begin(), all.end(), value) - all.begin());
}

template <class E>
QStringList labels() {
    QStringList out;
    for (E v : allCases<E>()) out << QString::fromStdString(label(v));
    return out;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    applyText(l, TextStyle::caption2, true);
    return l;
}

QPushButton* smallButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(Ui::font(TextStyle::caption));
    b->setFocusPolicy(Qt::TabFocus);  // a click leaves no focus mark behind
    b->setAutoDefault(false);
    return b;
}

// The weekday's full name in the user's language; `weekday` counts from 1 for Sunday.
QString dayName(int weekday) { return QLocale().standaloneDayName(weekday == 1 ? 7 : weekday - 1); }

// The locale's short time format without seconds.
QString timeFormat() {
    QString f = QLocale().timeFormat(QLocale::ShortFormat);
    f.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return f.trimmed();
}

}  // namespace

SettingsView::SettingsView(Model& m, QWidget* parent) : QScrollArea(parent), m_(m) {
    setObjectName(QStringLiteral("settings"));
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);
    stack->addWidget(fileNamesCard());
    stack->addWidget(foldersCard());
    stack->addWidget(scheduleCard());
    stack->addWidget(descriptionsCard());
    stack->addWidget(logCard());
    stack->addStretch(1);

    setUpScrollArea(this, content);
    // The wheel scrolls the page, also over its pickers.
    wheelOnlyWhenFocused(content);

    connect(&m_, &Model::settingsChanged, this, &SettingsView::sync);
    connect(&m_, &Model::launchAtLoginChanged, this, &SettingsView::sync);
    connect(&m_, &Model::apiKeyChanged, this, &SettingsView::sync);
    connect(&m_, &Model::photoModelStateChanged, this, &SettingsView::syncPhotoLabels);
    connect(&m_, &Model::photoModelProgressChanged, this, &SettingsView::syncPhotoLabels);
    sync();
    syncPhotoLabels();
}

QString SettingsView::preview(const std::string& base, const std::string& ext) const {
    return QString::fromStdString(m_.settings().compose(sampleDate(), base, ext));
}

void SettingsView::edit(const std::function<void(Settings&)>& change) {
    Settings s = m_.settings();
    change(s);
    m_.setSettings(s);
}

QWidget* SettingsView::fileNamesCard() {
    auto* card = new Card(QStringLiteral("File names"));
    auto* c = card->content();

    addDate_ = new Switch(QStringLiteral("Add the date"), card);
    addDate_->setObjectName(QStringLiteral("addDate"));
    connect(addDate_, &Switch::clicked, this, [this](bool on) { edit([on](Settings& s) { s.addDate = on; }); });
    c->addWidget(addDate_);

    pickers_ = new QWidget(card);
    auto* grid = new QGridLayout(pickers_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    auto addPicker = [&](const QString& text, QWidget* control, const char* name) {
        const int row = grid->rowCount();
        control->setObjectName(QString::fromLatin1(name));
        control->setAccessibleName(text);
        auto* label = new QLabel(text, pickers_);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
    };
    dateStyle_ = new QComboBox(pickers_);
    dateStyle_->addItems(labels<DateStyle>());
    addPicker(QStringLiteral("Date format"), dateStyle_, "dateStyle");
    datePosition_ = new Segmented(labels<DatePosition>(), pickers_);
    addPicker(QStringLiteral("Date goes"), datePosition_, "datePosition");
    separator_ = new QComboBox(pickers_);
    separator_->addItems(labels<Separator>());
    addPicker(QStringLiteral("Separator"), separator_, "separator");
    dateSource_ = new QComboBox(pickers_);
    dateSource_->addItems(labels<DateSource>());
    addPicker(QStringLiteral("Which date"), dateSource_, "dateSource");
    connect(dateStyle_, &QComboBox::activated, this,
            [this](int i) { edit([i](Settings& s) { s.dateStyle = allCases<DateStyle>()[i]; }); });
    connect(datePosition_, &Segmented::activated, this,
            [this](int i) { edit([i](Settings& s) { s.datePosition = allCases<DatePosition>()[i]; }); });
    connect(separator_, &QComboBox::activated, this,
            [this](int i) { edit([i](Settings& s) { s.separator = allCases<Separator>()[i]; }); });
    connect(dateSource_, &QComboBox::activated, this,
            [this](int i) { edit([i](Settings& s) { s.dateSource = allCases<DateSource>()[i]; }); });
    c->addWidget(pickers_);
    c->addWidget(new Divider(card));

    describeAutoNamed_ =
        new CheckBox(QStringLiteral("Describe files with auto-generated names (Screenshot…, IMG_…)"), card);
    describeAutoNamed_->setObjectName(QStringLiteral("describeAutoNamed"));
    connect(describeAutoNamed_, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](Settings& s) { s.describeAutoNamed = on; }); });
    addFolderContext_ = new CheckBox(QStringLiteral("Start descriptions with the folder name"), card);
    addFolderContext_->setObjectName(QStringLiteral("addFolderContext"));
    connect(addFolderContext_, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](Settings& s) { s.addFolderContext = on; }); });
    tidyNamedFiles_ = new CheckBox(QStringLiteral("Add the date to files I named myself (keeps my name)"), card);
    tidyNamedFiles_->setObjectName(QStringLiteral("tidyNamedFiles"));
    connect(tidyNamedFiles_, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](Settings& s) { s.tidyNamedFiles = on; }); });
    for (QWidget* w : {describeAutoNamed_, addFolderContext_, tidyNamedFiles_}) c->addWidget(w);
    c->addWidget(new Divider(card));

    auto* previewTitle = new QLabel(QStringLiteral("Preview"), card);
    applyText(previewTitle, TextStyle::caption, true);
    c->addWidget(previewTitle);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Ui::font(TextStyle::caption).pointSizeF());
    for (QLabel** l : {&previewShot_, &previewBudget_}) {
        *l = new QLabel(card);
        (*l)->setFont(mono);
        (*l)->setTextFormat(Qt::PlainText);
        (*l)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        (*l)->setWordWrap(true);
        c->addWidget(*l);
    }
    previewShot_->setObjectName(QStringLiteral("previewShot"));
    previewBudget_->setObjectName(QStringLiteral("previewBudget"));
    return card;
}

QWidget* SettingsView::foldersCard() {
    auto* card = new Card(QStringLiteral("Folders to tidy"));
    auto* c = card->content();
    c->addWidget(folderRows(false));
    auto* add = smallButton(QStringLiteral("Add folder…"), card);
    add->setObjectName(QStringLiteral("addFolder"));
    connect(add, &QPushButton::clicked, this, [this] { addFolder(false); });
    addButtons_[false] = add;
    c->addWidget(add, 0, Qt::AlignLeft);
    auto* skip = new QLabel(QStringLiteral("Skip these folders"), card);
    applyText(skip, TextStyle::caption, false, QFont::DemiBold);
    c->addSpacing(4);
    c->addWidget(skip);
    c->addWidget(folderRows(true));
    auto* addSkip = smallButton(QStringLiteral("Add folder to skip…"), card);
    addSkip->setObjectName(QStringLiteral("addExcluded"));
    connect(addSkip, &QPushButton::clicked, this, [this] { addFolder(true); });
    addButtons_[true] = addSkip;
    c->addWidget(addSkip, 0, Qt::AlignLeft);
    c->addWidget(note(QStringLiteral("Code, website, app and installer files are always left alone."), card));
    return card;
}

QWidget* SettingsView::folderRows(bool excluded) {
    auto* w = new QWidget;
    w->setObjectName(excluded ? QStringLiteral("excludedRows") : QStringLiteral("folderRows"));
    folderRows_[excluded] = new QVBoxLayout(w);
    folderRows_[excluded]->setContentsMargins(0, 0, 0, 0);
    folderRows_[excluded]->setSpacing(2);
    return w;
}

void SettingsView::syncFolderRows(bool excluded) {
    const std::vector<std::string>& list = excluded ? m_.settings().excluded : m_.settings().folders;
    if (shownFolders_[excluded] == list) return;
    shownFolders_[excluded] = list;
    QVBoxLayout* rows = folderRows_[excluded];
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // its remove button may be what brought us here
        }
        delete item;
    }
    QWidget* parent = rows->parentWidget();
    parent->setVisible(!list.empty());  // an empty list takes no room
    std::vector<QWidget*> removeButtons;
    for (const std::string& entry : list) {
        const QString path = QString::fromStdString(entry);
        auto* row = new QWidget(parent);
        row->setObjectName(QStringLiteral("folderRow"));
        row->setProperty("path", path);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(symbolLabel(excluded ? QStringLiteral("nosign") : QStringLiteral("folder"), 14,
                                 secondaryColor(row->palette()), row));
        auto* text = new TextLabel(abbreviateHome(path), row);
        applyText(text, TextStyle::caption);
        text->setElideMode(Qt::ElideMiddle);
        h->addWidget(text, 1);
        auto* remove = symbolButton(QStringLiteral("minus.circle"), QStringLiteral("Remove"),
                                    QStringLiteral("Remove: ") + abbreviateHome(path), row);
        remove->setObjectName(QStringLiteral("removeFolder"));
        const int index = static_cast<int>(removeButtons.size());
        connect(remove, &QAbstractButton::clicked, this, [this, entry, excluded, index, remove] {
            if (remove->hasFocus()) removedFocus_ = {excluded, index};
            edit([&](Settings& s) { std::erase(excluded ? s.excluded : s.folders, entry); });
            removedFocus_.reset();
        });
        h->addWidget(remove);
        rows->addWidget(row);
        removeButtons.push_back(remove);
    }
    if (removedFocus_ && removedFocus_->first == excluded) {
        const auto at = static_cast<std::size_t>(removedFocus_->second);
        QWidget* next = at < removeButtons.size() ? removeButtons[at] : addButtons_[excluded];
        next->setFocus(Qt::TabFocusReason);
        keepInView(next);
    }
}

void SettingsView::keepInView(QWidget* w) {
    // The rows' new sizes reach the page through layout requests still waiting in the queue,
    // one level of layouts at a time.
    for (int level = 0; level < 8; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ensureWidgetVisible(w, 0, 12);
}

void SettingsView::addFolder(bool excluded) {
    pickFolder(this, [this, excluded](const QString& chosen) {
        const std::string path = chosen.toStdString();
        edit([&](Settings& s) {
            auto& list = excluded ? s.excluded : s.folders;
            if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
        });
        // The new row above it pushes the add button down: both stay in view.
        const auto rows = folderRows_[excluded]->parentWidget()->findChildren<QWidget*>(QStringLiteral("folderRow"));
        for (QWidget* row : rows)
            if (!row->isHidden() && row->property("path").toString() == chosen) keepInView(row);
        keepInView(addButtons_[excluded]);
    });
}

QWidget* SettingsView::scheduleCard() {
    auto* card = new Card(QStringLiteral("Schedule"));
    auto* c = card->content();
    auto* dayRow = new QHBoxLayout;
    dayRow->setSpacing(6);
    for (const auto& [weekday, letter] : dayLetters) {
        auto* b = new DayButton(QString::fromLatin1(letter), dayName(weekday), card);
        b->setObjectName(QStringLiteral("day"));
        b->setProperty("weekday", weekday);
        connect(b, &QAbstractButton::clicked, this, [this, weekday = weekday] {
            edit([weekday](Settings& s) {
                if (!s.schedule.days.erase(weekday)) s.schedule.days.insert(weekday);
            });
        });
        dayRow->addWidget(b);
        days_.push_back(b);
    }
    dayRow->addStretch(1);
    c->addLayout(dayRow);

    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(10);
    auto* timeLabel = new QLabel(QStringLiteral("Time"), card);
    timeRow->addWidget(timeLabel);
    time_ = new QTimeEdit(card);
    time_->setObjectName(QStringLiteral("time"));
    time_->setAccessibleName(QStringLiteral("Time"));
    timeLabel->setBuddy(time_);
    time_->setDisplayFormat(timeFormat());
    connect(time_, &QTimeEdit::timeChanged, this, [this](QTime t) {
        // Hour and minute are two separate changes, each saved on its own.
        edit([&](Settings& s) { s.schedule.hour = t.hour(); });
        edit([&](Settings& s) { s.schedule.minute = t.minute(); });
    });
    timeRow->addWidget(time_);
    timeRow->addStretch(1);
    c->addLayout(timeRow);

    minAge_ = new Stepper(0, 168, 6, card);
    minAge_->setObjectName(QStringLiteral("minAge"));
    minAge_->label()->setFont(Ui::font(TextStyle::callout));
    minAge_->downButton()->setAccessibleName(QStringLiteral("Wait 6 hours less"));
    minAge_->upButton()->setAccessibleName(QStringLiteral("Wait 6 hours more"));
    connect(minAge_, &Stepper::stepped, this, [this](int v) { edit([v](Settings& s) { s.minAgeHours = v; }); });
    c->addWidget(minAge_);

    login_ = new CheckBox(QStringLiteral("Start Quillory at login"), card);
    login_->setObjectName(QStringLiteral("loginItem"));
    connect(login_, &QCheckBox::clicked, this, [this](bool on) { m_.setLaunchAtLogin(on); });
    c->addWidget(login_);
    c->addWidget(note(
        QStringLiteral("Sweeps run while Quillory is open. If your computer was asleep, it catches up when it wakes."),
        card));
    return card;
}

QWidget* SettingsView::descriptionsCard() {
    auto* card = new Card(QStringLiteral("Better descriptions (optional)"));
    auto* c = card->content();
    useAI_ = new Switch(QStringLiteral("Use Claude to describe images and documents"), card);
    useAI_->setObjectName(QStringLiteral("useAI"));
    connect(useAI_, &Switch::clicked, this, [this](bool on) { edit([on](Settings& s) { s.useAI = on; }); });
    c->addWidget(useAI_);

    keyBox_ = new QWidget(card);
    auto* box = new QVBoxLayout(keyBox_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    apiKey_ = new QLineEdit(keyBox_);
    apiKey_->setObjectName(QStringLiteral("apiKey"));
    apiKey_->setEchoMode(QLineEdit::Password);
    apiKey_->setPlaceholderText(QStringLiteral("Anthropic API key"));
    apiKey_->setAccessibleName(QStringLiteral("Anthropic API key"));
    keyStatus_ = new QLabel(keyBox_);
    keyStatus_->setObjectName(QStringLiteral("keyStatus"));
    keyStatus_->setTextFormat(Qt::PlainText);
    applyText(keyStatus_, TextStyle::caption, true);
    keyStatus_->hide();
    const auto tell = [this](const QString& text) {
        keyStatus_->setText(text);
        keyStatus_->setAccessibleName(text);
        keyStatus_->setVisible(!text.isEmpty());
    };
    const auto save = [this, tell] {
        tell(QStringLiteral("Storing the key…"));
        m_.saveApiKey();
    };
    connect(apiKey_, &QLineEdit::textEdited, this, [this, tell](const QString& text) {
        m_.setApiKey(text.toStdString());
        tell(QString());
    });
    connect(apiKey_, &QLineEdit::returnPressed, this, save);
    auto* saveButton = smallButton(QStringLiteral("Save key"), keyBox_);
    saveButton->setObjectName(QStringLiteral("saveKey"));
    connect(saveButton, &QPushButton::clicked, this, save);
    connect(&m_, &Model::apiKeyStored, this, [tell](bool removed) {
        tell(removed ? QStringLiteral("Key removed from your keyring.")
                     : QStringLiteral("Key stored in your keyring."));
    });
    connect(&m_, &Model::apiKeyNotStored, this, [tell] { tell(QString()); });  // the failure line tells
    keyRow->addWidget(apiKey_, 1);
    keyRow->addWidget(saveButton);
    box->addLayout(keyRow);
    box->addWidget(keyStatus_);
    box->addWidget(note(
        QStringLiteral("Each auto-named image (shrunk to 1024 px) or a document's first lines is sent to Anthropic "
                       "to get a description. Photos of people are never sent. Your key is stored in your "
                       "system keyring. Without it, descriptions are made on this computer only."),
        keyBox_));
    c->addWidget(keyBox_);
    c->addWidget(new Divider(card));
    c->addWidget(photoLabels(card));
    return card;
}

QWidget* SettingsView::photoLabels(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    photoStatus_ = new QLabel(w);
    photoStatus_->setObjectName(QStringLiteral("photoModelStatus"));
    photoStatus_->setWordWrap(true);
    photoStatus_->setTextFormat(Qt::PlainText);
    applyText(photoStatus_, TextStyle::callout);
    box->addWidget(photoStatus_);
    photoFetch_ = smallButton(QString(), w);
    photoFetch_->setObjectName(QStringLiteral("fetchPhotoModel"));
    connect(photoFetch_, &QPushButton::clicked, &m_, &Model::fetchPhotoModel);
    box->addWidget(photoFetch_, 0, Qt::AlignLeft);
    photoSource_ = note(QStringLiteral("From huggingface.co: ") +
                            QString::fromUtf8(Engine::photoLabelModel().repo.data(),
                                              static_cast<qsizetype>(Engine::photoLabelModel().repo.size())),
                        w);
    photoSource_->setObjectName(QStringLiteral("photoModelSource"));
    photoFetch_->setAccessibleDescription(photoSource_->text());
    box->addWidget(photoSource_);
    return w;
}

void SettingsView::syncPhotoLabels() {
    using State = Model::PhotoModelState;
    const State state = m_.photoModelState();
    const QString size = QString::number(Engine::megabytes(static_cast<std::uint64_t>(Model::photoModelSize())));
    QString status;
    switch (state) {
        case State::unknown: status = QStringLiteral("Checking…"); break;
        case State::missing:
            status = QStringLiteral(
                "Better photo labels: not installed. They name photos by what they show "
                "(flowers, animals, buildings), on this computer.");
            break;
        case State::downloading:
            status = QStringLiteral("Downloading… %1 of %2 MB")
                         .arg(Engine::megabytes(static_cast<std::uint64_t>(m_.photoModelDone())))
                         .arg(size);
            break;
        case State::installed: status = QStringLiteral("Better photo labels: installed."); break;
        case State::failed:
            status = QStringLiteral("Download failed: ") + QString::fromStdString(m_.photoModelFailure());
            break;
    }
    if (photoStatus_->text() != status) {
        photoStatus_->setText(status);
        photoStatus_->setAccessibleName(status);
    }
    const bool retry = state == State::failed;
    const QString button = (retry ? QStringLiteral("Try again (%1 MB)") : QStringLiteral("Download (%1 MB)")).arg(size);
    photoFetch_->setText(button);
    photoFetch_->setAccessibleName((retry ? QStringLiteral("Try again: download better photo labels (%1 MB)")
                                          : QStringLiteral("Download better photo labels (%1 MB)"))
                                       .arg(size));
    const bool offered = state == State::missing || state == State::downloading || state == State::failed;
    photoFetch_->setVisible(offered);
    photoFetch_->setEnabled(state == State::missing || state == State::failed);
    photoSource_->setVisible(offered);
}

QWidget* SettingsView::logCard() {
    auto* card = new Card(QStringLiteral("Log"));
    auto* c = card->content();
    logPath_ = new TextLabel(QString(), card);
    logPath_->setObjectName(QStringLiteral("logPath"));
    applyText(logPath_, TextStyle::caption, true);
    logPath_->setMaxLines(2);
    logPath_->setElideMode(Qt::ElideMiddle);
    c->addWidget(logPath_);
    auto* show = smallButton(QStringLiteral("Show in file manager"), card);
    show->setObjectName(QStringLiteral("showLog"));
    connect(show, &QPushButton::clicked, this, [this] { reveal(QString::fromStdString(m_.settings().logURL())); });
    c->addWidget(show, 0, Qt::AlignLeft);
    return card;
}

void SettingsView::showEvent(QShowEvent* e) {
    QScrollArea::showEvent(e);
    if (m_.settings().useAI) m_.wantApiKey();  // the key field shows whether one is stored
}

void SettingsView::sync() {
    const Settings& s = m_.settings();
    if (s.useAI && isVisible()) m_.wantApiKey();
    addDate_->setChecked(s.addDate);
    pickers_->setVisible(s.addDate);
    dateStyle_->setCurrentIndex(indexOf(s.dateStyle));
    datePosition_->setCurrentIndex(indexOf(s.datePosition));
    separator_->setCurrentIndex(indexOf(s.separator));
    dateSource_->setCurrentIndex(indexOf(s.dateSource));
    describeAutoNamed_->setChecked(s.describeAutoNamed);
    addFolderContext_->setChecked(s.addFolderContext);
    addFolderContext_->setEnabled(s.describeAutoNamed);
    tidyNamedFiles_->setChecked(s.tidyNamedFiles);
    tidyNamedFiles_->setEnabled(s.addDate);
    previewShot_->setText(preview("Checkout screen prototype screenshot", ".png"));
    previewBudget_->setText(preview("Quarterly budget", ".xlsx"));

    syncFolderRows(false);
    syncFolderRows(true);

    for (DayButton* b : days_) b->setOn(s.schedule.days.contains(b->property("weekday").toInt()));
    {
        const QSignalBlocker quiet(time_);
        QTime t(static_cast<int>(s.schedule.hour), static_cast<int>(s.schedule.minute));
        if (!t.isValid()) t = QTime::currentTime();
        if (time_->time() != QTime(t.hour(), t.minute())) time_->setTime(QTime(t.hour(), t.minute()));
    }
    minAge_->setValue(static_cast<int>(s.minAgeHours));
    minAge_->setLabel(QStringLiteral("Wait %1 hours before renaming a new file").arg(s.minAgeHours));
    login_->setChecked(m_.launchAtLogin());

    useAI_->setChecked(s.useAI);
    keyBox_->setVisible(s.useAI);
    const QString key = QString::fromStdString(m_.apiKey());
    if (apiKey_->text() != key) apiKey_->setText(key);
    logPath_->setText(abbreviateHome(QString::fromStdString(s.logURL())));
}

}  // namespace Ui
