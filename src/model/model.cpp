#include "model/model.h"

#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <utility>

#include "base/paths.h"
#include "describe/models/model_store.h"
#include "engine/history.h"
#include "engine/journal.h"
#include "engine/rename_log.h"
#include "engine/scan.h"
#include "engine/schedule.h"
#include "engine/storage_check.h"
#include "engine/sweep.h"
#include "engine/undo.h"
#include "platform/login_item.h"
#include "platform/preferences.h"
#include "platform/qt/notifier.h"
#include "platform/secret_store.h"

struct Model::RefreshResult {
    bool full = false;
    Engine::LogLists lists;
    qint64 waiting = 0;
    SweepState state;
    std::optional<std::string> problem;  // a data folder or log that cannot be used
};

Q_LOGGING_CATEGORY(lcModel, "quillory.model")

Model::Model(QObject* parent)
    : QObject(parent),
      workers_(static_cast<std::size_t>(std::max(8, QThread::idealThreadCount()))),
      detached_(workers_) {
    settings_ = Settings::load();
    Engine::setModelsFolder(settings_.modelsFolder);
    launchAtLogin_ = LoginItem::isEnabled(LoginItem::currentProgram());
    // First start: fix the point from which new files count.
    SweepState state = SweepState::load();
    if (!state.lastRun) {
        state.lastRun = Iso8601::format(Clock::now());
        state.save();
    }
    // Desktop notifications need no permission request here.
    refresh(true);
    checkPhotoModel();
    timer_.setInterval(60 * 1000);
    connect(&timer_, &QTimer::timeout, this, &Model::tick);
    timer_.start();
}

// The worker tasks end before the fields they use go (workers_ is the last member but the
// detached tasks, which nothing waits for).
Model::~Model() { timer_.stop(); }

void Model::setSettings(const Settings& s) {
    if (s == settings_) return;
    settings_ = s;
    Engine::setModelsFolder(settings_.modelsFolder);
    // The panel must hear of a failure.
    if (const auto saved = settings_.saveReporting(); !saved) {
        qCWarning(lcModel).noquote() << "could not save the settings to" << QString::fromStdString(Settings::file())
                                     << "-" << QString::fromStdString(saved.error().message());
        setFailure("The settings could not be saved: " + saved.error().message() + ".");
    } else {
        setFailure(std::nullopt);
    }
    emit settingsChanged();
}

void Model::wantApiKey() {
    if (apiKeyAsked_) return;
    apiKeyAsked_ = true;
    workers_.start([this] {
        workers_.handBack([this, key = Keychain::load()] {
            if (!apiKeyTyped_) apiKey_ = key;
            apiKeyKnown_ = true;
            emit apiKeyChanged();
        });
    });
}

void Model::setApiKey(const std::string& key) {
    apiKeyTyped_ = true;
    apiKeyKnown_ = true;
    if (key == apiKey_) return;
    apiKey_ = key;
    emit apiKeyChanged();
}

void Model::saveApiKey() {
    apiKeyTyped_ = true;
    apiKeyKnown_ = true;
    if (savingKey_) {  // one save at a time; the field's text at its end is stored next
        saveAgain_ = true;
        return;
    }
    savingKey_ = true;
    workers_.start([this, key = apiKey_] {
        const auto saved = Keychain::save(key);
        // A key must also read back; a removal that failed may still leave none.
        const bool took = key.empty() ? saved || Keychain::stored().empty() : saved && Keychain::stored() == key;
        std::string why = saved ? std::string() : saved.error().message();
        workers_.handBack([this, key, took, why = std::move(why)] {
            savingKey_ = false;
            if (!took) {
                QString line = QStringLiteral("the API key could not be stored in the secret service");
                if (!why.empty()) line += ": " + QString::fromStdString(why);
                qCWarning(lcModel).noquote() << line;
                setFailure(key.empty() ? "The API key could not be removed from the secret service."
                                       : "The API key could not be stored in the secret service.");
                emit apiKeyNotStored();
            } else {
                setFailure(std::nullopt);
                emit apiKeyStored(key.empty());
            }
            if (std::exchange(saveAgain_, false)) saveApiKey();
        });
    });
}

void Model::setFailure(std::optional<std::string> failure) {
    if (failure == failure_) return;
    failure_ = std::move(failure);
    emit failureChanged();
}

void Model::refresh(bool full) {
    const Settings copy = settings_;
    workers_.start([this, copy, full] {
        RefreshResult r;
        r.full = full;
        Engine::resolveJournal(copy);
        r.state = SweepState::load();
        r.problem = Engine::storageProblem(copy);
        r.lists = logReader_.read(copy, Paths::home());
        if (full) r.waiting = static_cast<qint64>(Engine::countCandidates(copy, Engine::lookBack(r.state)).candidates);
        workers_.handBack([this, r = std::move(r)] { deliver(r); });
    });
}

void Model::deliver(const RefreshResult& r) {
    sweeps_ = r.lists.sweeps;
    emit sweepsChanged();
    needs_ = r.lists.needs;
    emit needsChanged();
    review_ = r.lists.review;
    emit reviewChanged();
    if (r.full && waiting_ != r.waiting) {
        waiting_ = r.waiting;
        emit waitingChanged();
    }
    const auto lastRun = r.state.lastRun ? Iso8601::parse(*r.state.lastRun) : std::nullopt;
    if (lastRun != lastRun_) {
        lastRun_ = lastRun;
        emit lastRunChanged();
    }
    // A data folder or log that cannot be used is the news, whatever the last sweep said.
    const std::optional<std::string>& result = r.problem ? r.problem : r.state.lastResult;
    if (result != lastResult_) {
        lastResult_ = result;
        emit lastResultChanged();
    }
    notifyIfNew(r.state);
    emit refreshed(r.full);
}

void Model::setRunning(bool on) {
    if (running_ == on) return;
    running_ = on;
    emit runningChanged();
}

void Model::sweepNow() {
    if (running_) return;
    setRunning(true);
    const Settings copy = settings_;
    workers_.start([this, copy] {
        // Behind a sweep of another process, the panel says so until this one has run.
        const SweepResult result = Engine::sweep(
            copy, {}, 0,
            [this] {
                workers_.handBack([this] {
                    lastResult_ = std::string(Engine::alreadyRunning) + " Waiting for it to finish.";
                    emit lastResultChanged();
                });
            },
            stop_.get_token());
        workers_.handBack([this, message = result.message] {
            setRunning(false);
            emit sweepFinished(QString::fromStdString(message));
            refresh(true);
        });
    });
}

void Model::undo(const QString& date) {
    const Settings copy = settings_;
    workers_.start([this, copy, day = date.toStdString()] {
        const int moved = Engine::undo(day, copy, stop_.get_token());
        workers_.handBack([this, moved] {
            emit undone(moved);
            refresh(true);
        });
    });
}

void Model::setLaunchAtLogin(bool on) {
    const std::string program = LoginItem::currentProgram();
    const auto changed = LoginItem::setEnabled(on, program);
    const bool enabled = LoginItem::isEnabled(program);
    if (!changed || enabled != on)
        setFailure(
            std::string(on ? "Start at login could not be switched on" : "Start at login could not be switched off") +
            (changed ? std::string(".") : ": " + changed.error().message() + "."));
    else
        setFailure(std::nullopt);
    if (enabled != launchAtLogin_) {
        launchAtLogin_ = enabled;
    }
    // Always tell the views, so a toggle whose change did not take springs back.
    emit launchAtLoginChanged();
}

std::optional<TimePoint> Model::lastScheduled() const {
    return Engine::lastScheduled(settings_.schedule, Clock::now());
}

std::optional<TimePoint> Model::nextScheduled() const {
    return Engine::nextScheduled(settings_.schedule, Clock::now());
}

void Model::tick() {
    refresh(false);
    if (running_ || !settings_.welcomed) return;
    const auto due = lastScheduled();
    if (!due || !lastRun_) return;
    if (*lastRun_ < *due) sweepNow();
}

void Model::notifyIfNew(const SweepState& state) {
    if (!state.lastRun) return;
    const auto stored = Preferences::string(seenKey);
    if (!stored) {
        Preferences::setString(seenKey, *state.lastRun);
        return;
    }
    if (*stored == *state.lastRun || !state.lastResult) return;
    Preferences::setString(seenKey, *state.lastRun);
    Notifier::post(QStringLiteral("Sweep finished"), QString::fromStdString(*state.lastResult));
}

qint64 Model::photoModelSize() { return static_cast<qint64>(Engine::photoLabelModel().size); }

void Model::setPhotoModelState(PhotoModelState state, std::string failure) {
    if (state == photoModelState_ && failure == photoModelFailure_) return;
    photoModelState_ = state;
    photoModelFailure_ = std::move(failure);
    emit photoModelStateChanged();
}

// findHubModel may read the whole file once to check it, so it runs where a quit need not wait.
void Model::checkPhotoModel() {
    detached_.start([this](const DetachedTasks::Back& back) {
        const bool found = Engine::findHubModel(Engine::photoLabelModel()).has_value();
        back([this, found] {
            // A download the user started meanwhile says how it ends itself.
            if (photoModelState_ == PhotoModelState::downloading) return;
            setPhotoModelState(found ? PhotoModelState::installed : PhotoModelState::missing);
        });
    });
}

void Model::fetchPhotoModel() {
    if (photoModelState_ != PhotoModelState::missing && photoModelState_ != PhotoModelState::failed) return;
    photoModelDone_ = 0;
    setPhotoModelState(PhotoModelState::downloading);
    emit photoModelProgressChanged();
    detached_.start([this](const DetachedTasks::Back& back) {
        using Steady = std::chrono::steady_clock;
        Steady::time_point lastShown{};
        std::uint64_t lastDone = 0;
        const auto progress = [&](std::uint64_t done, std::uint64_t total) {
            lastDone = done;
            // Four updates a second are plenty for a line of text; the end brings the last.
            const auto now = Steady::now();
            if (done < total && now - lastShown < std::chrono::milliseconds(250)) return;
            lastShown = now;
            back([this, done = static_cast<qint64>(done)] {
                if (photoModelState_ != PhotoModelState::downloading) return;
                photoModelDone_ = done;
                emit photoModelProgressChanged();
            });
        };
        std::string why;
        const auto got = Engine::fetchHubModel(Engine::photoLabelModel(), progress, &why);
        // Installed means found where the analysis looks, checked as it will be.
        const bool found = got && Engine::findHubModel(Engine::photoLabelModel()).has_value();
        if (got && !found) why = "the downloaded file was not found at " + *got;
        if (!got && why.empty()) why = got.error().message();
        back([this, found, why, done = static_cast<qint64>(lastDone)] {
            photoModelDone_ = done;
            emit photoModelProgressChanged();
            if (found) {
                qCInfo(lcModel) << "photo classifier installed";
                setPhotoModelState(PhotoModelState::installed);
            } else {
                qCWarning(lcModel).noquote() << "photo classifier download failed:" << QString::fromStdString(why);
                setPhotoModelState(PhotoModelState::failed, why);
            }
        });
    });
}
