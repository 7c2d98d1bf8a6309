#pragma once
// One Quillory per user: the first process holds a lock file and listens on a local socket
// beside it; a later start finds the lock taken, asks the running one through the socket to
// show itself, and exits. A lock left behind by a process that has died is taken over.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace Ui {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Lock and socket live in `dir` (the user's runtime folder by default).
    explicit SingleInstance(const QString& dir = defaultDir(), QObject* parent = nullptr);

    // True when this process is now the one instance; it then listens for later starts.
    bool acquire();

    // For a process that could not acquire: asks the running one to show itself. True when
    // the request was delivered.
    bool notifyRunning() const;

    static QString defaultDir();

signals:
    // A later start asked this instance to show itself.
    void reopenRequested();

private:
    QString dir_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace Ui
