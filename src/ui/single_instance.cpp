#include "ui/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace Ui {
namespace {

constexpr char request[] = "reopen\n";

QString socketPath(const QString& dir) { return QDir(dir).filePath(QStringLiteral("quillory.socket")); }

}  // namespace

QString SingleInstance::defaultDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

SingleInstance::SingleInstance(const QString& dir, QObject* parent)
    : QObject(parent), dir_(dir), lock_(QDir(dir).filePath(QStringLiteral("quillory.lock"))) {
    // A lock is stale only when its process has gone, never because it is old.
    lock_.setStaleLockTime(0);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->canReadLine() && peer->readLine() == request) emit reopenRequested();
            });
        }
    });
}

bool SingleInstance::acquire() {
    QDir().mkpath(dir_);
    if (!lock_.tryLock(0)) return false;
    // Holding the lock, any socket left over is ours to replace.
    QLocalServer::removeServer(socketPath(dir_));
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socketPath(dir_));
    return true;
}

bool SingleInstance::notifyRunning() const {
    // The running instance may have taken the lock a moment ago and not be listening yet.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(dir_));
        if (socket.waitForConnected(500)) {
            socket.write(request);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

}  // namespace Ui
