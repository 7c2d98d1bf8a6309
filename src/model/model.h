#pragma once
// The one long-lived object: the observable state the panel shows and changes. Every field
// changes on the main thread; scans, sweeps and undo run on worker threads and hand their
// results back to the main thread.
#include <QObject>
#include <QTimer>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/history.h"
#include "model/detached_tasks.h"
#include "model/task_threads.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"

class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 waiting READ waiting NOTIFY waitingChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(PhotoModelState photoModelState READ photoModelState NOTIFY photoModelStateChanged)
    Q_PROPERTY(qint64 photoModelDone READ photoModelDone NOTIFY photoModelProgressChanged)
    Q_PROPERTY(qint64 photoModelSize READ photoModelSize CONSTANT)

public:
    // The photo classifier's weights (Engine::photoLabelModel): not yet known (checked in the
    // background after the start and after a download), not there, being downloaded, there
    // and verified, or the last download failed.
    enum class PhotoModelState { unknown, missing, downloading, installed, failed };
    Q_ENUM(PhotoModelState)

    // Creation loads the settings and the login-item status, stamps the first start into the
    // sweep state, and starts a full refresh and the one-minute timer. It does not touch the
    // secret store: a locked keyring would ask the user to unlock it at every start, also
    // when no remote descriptions are made. The key is read when something shows it
    // (wantApiKey), in the background.
    explicit Model(QObject* parent = nullptr);
    ~Model() override;

    // Observable fields, in order.
    const Settings& settings() const { return settings_; }
    void setSettings(const Settings& s);  // saves when the new value differs
    const std::vector<Sweep>& sweeps() const { return sweeps_; }
    const std::vector<NeedItem>& needs() const { return needs_; }
    const std::vector<ReviewItem>& review() const { return review_; }
    qint64 waiting() const { return waiting_; }
    std::optional<TimePoint> lastRun() const { return lastRun_; }
    std::optional<std::string> lastResult() const { return lastResult_; }
    bool running() const { return running_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    // The key field's text: empty until wantApiKey has brought the stored key (apiKeyChanged).
    const std::string& apiKey() const { return apiKey_; }
    // Whether the stored key has been read (or the user has typed one), so that an empty
    // apiKey means that there is none.
    bool apiKeyKnown() const { return apiKeyKnown_; }
    // Reads the stored key in the background, once; for the views that show whether there is
    // one. A store that is locked, slow or absent holds up nothing: the key arrives when it
    // arrives, or not at all.
    void wantApiKey();
    // A key typed before the stored one arrives wins over it.
    void setApiKey(const std::string& key);
    // Stores apiKey in the secret store in the background (within its time limit); then
    // apiKeyStored on success, a failure otherwise.
    void saveApiKey();
    bool savingApiKey() const { return savingKey_; }

    PhotoModelState photoModelState() const { return photoModelState_; }
    // Bytes of the weights downloaded so far (a resumed part counted), and their whole size.
    qint64 photoModelDone() const { return photoModelDone_; }
    static qint64 photoModelSize();
    // Why the last download failed, in one line for the user; empty unless it failed.
    const std::string& photoModelFailure() const { return photoModelFailure_; }

    // The last change the user made that did not take (settings not saved, key not stored,
    // start at login not changed), in words for the panel; nothing once a later one did.
    const std::optional<std::string>& failure() const { return failure_; }

    // Ends a running sweep after the file it is handling, and a sweep or undo waiting for
    // another process's sweep; for the quit, as it holds for every later sweep and undo too.
    void requestStop() { stop_.request_stop(); }

    // The preference key of the last notified run.
    static constexpr const char* seenKey = "lastNotifiedRun";

public slots:
    // Rebuilds the lists in the background; a full refresh also counts the waiting files.
    void refresh(bool full);
    // Starts a sweep unless one is running.
    void sweepNow();
    // Moves back the renames of `date` in the background, then refreshes.
    void undo(const QString& date);
    void setLaunchAtLogin(bool on);
    // The one-minute check: refresh, and a sweep when a scheduled time has passed.
    void tick();
    // The user asked for the photo classifier: downloads it in the background unless it is
    // being downloaded, installed or not yet checked. Beside a sweep, never in its way; a quit
    // does not wait for it (an interrupted download resumes from its .part the next time).
    void fetchPhotoModel();

public:
    std::optional<TimePoint> lastScheduled() const;
    std::optional<TimePoint> nextScheduled() const;
    // Posts "Sweep finished" once for each new lastRun that carries a message.
    void notifyIfNew(const SweepState& state);

signals:
    void settingsChanged();
    void sweepsChanged();
    void needsChanged();
    void reviewChanged();
    void waitingChanged();
    void lastRunChanged();
    void lastResultChanged();
    void runningChanged();
    void launchAtLoginChanged();
    void apiKeyChanged();
    // The secret store took the key (an empty one: removed it).
    void apiKeyStored(bool removed);
    // It did not (failure says so).
    void apiKeyNotStored();
    void failureChanged();
    void photoModelStateChanged();
    // A few times a second at most while downloading.
    void photoModelProgressChanged();
    // A sweep started by this model has returned, with its message.
    void sweepFinished(const QString& message);
    // A refresh has delivered its results (for callers that wait for one).
    void refreshed(bool full);
    void undone(int moved);

private:
    struct RefreshResult;
    void deliver(const RefreshResult& r);
    void setRunning(bool on);
    void setFailure(std::optional<std::string> failure);
    void checkPhotoModel();
    void setPhotoModelState(PhotoModelState state, std::string failure = {});

    Settings settings_;
    std::vector<Sweep> sweeps_;
    std::vector<NeedItem> needs_;
    std::vector<ReviewItem> review_;
    qint64 waiting_ = 0;
    std::optional<TimePoint> lastRun_;
    std::optional<std::string> lastResult_;
    bool running_ = false;
    bool launchAtLogin_ = false;
    std::string apiKey_;
    bool apiKeyTyped_ = false;
    bool apiKeyKnown_ = false;
    bool apiKeyAsked_ = false;
    bool savingKey_ = false;
    bool saveAgain_ = false;
    std::optional<std::string> failure_;
    PhotoModelState photoModelState_ = PhotoModelState::unknown;
    qint64 photoModelDone_ = 0;
    std::string photoModelFailure_;
    QTimer timer_;
    std::stop_source stop_;
    // What the refreshes read of the log, kept between them.
    Engine::LogListsReader logReader_;
    // Refreshes, sweeps and undo each take a thread of their own: a long sweep or undo must
    // not hold back the refreshes that keep the lists current, whatever the number of cores.
    // Last but one, so that its tasks end before what they use goes.
    TaskThreads workers_;
    // The photo classifier's check and download, which a quit does not wait for. Last: the
    // way back through workers_ is cut before workers_ goes.
    DetachedTasks detached_;
};
