#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// One Tolm per user: the first instance listens on a local socket in $XDG_RUNTIME_DIR; a later
// `tolm FILE…` hands its files to it and ends. Only the same user may connect, and only absolute
// file paths are accepted (anything else in a request is dropped). An empty request is a
// second start without files.
class TolmSingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumRequestBytes = 1 << 20;
    static constexpr int maximumPaths = 1024;

    explicit TolmSingleInstance(QObject *parent = nullptr);
    ~TolmSingleInstance() override;

    // "$XDG_RUNTIME_DIR/tolm.socket" when that folder exists, is a folder, belongs to this
    // user and is private to them; none otherwise (then every start is its own instance).
    static std::optional<QString> socketPath();

    // Hands `paths` to the instance listening at `socketPath`; true when it took them.
    static bool handOver(const QString &socketPath, const QStringList &paths, int timeoutMs = 2000);
    // Starts listening; false when another instance answers there or the socket cannot be made.
    bool listen(const QString &socketPath);
    bool isListening() const;

    // The request format: a magic number, a version and the list of paths.
    static QByteArray encodeRequest(const QStringList &paths);
    // None for a malformed request; otherwise its acceptable paths.
    static std::optional<QStringList> decodeRequest(const QByteArray &bytes);
    static bool isAcceptablePath(const QString &path);

    // Who may connect: by default only this user (the peer's credentials from the socket).
    using PeerCheck = std::function<bool(uid_t peerUid)>;
    void setPeerCheck(PeerCheck check);

signals:
    // A request arrived from another start: its accepted paths (empty: started without files).
    void openRequested(const QStringList &paths);

private:
    void accept();
    void serve(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    PeerCheck m_peerCheck;
};
