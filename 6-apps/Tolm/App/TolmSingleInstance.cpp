/*
 * Passes the files of a later start to the instance already running, over a local socket. The
 * later start calls handOver, which sends one frame and waits for a one-byte answer. The running
 * instance has called listen; accept then checks the user of each peer, and serve collects the
 * frame, decodes it, answers and emits openRequested. A frame is a four-byte length followed by
 * the bytes of encodeRequest. The client's waits block, while the serving side works from signals
 * and needs a running event loop.
 */
#include "Tolm/App/TolmSingleInstance.h"

#include "Platform/Paths.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr quint32 magic = 0x544f4c4d; // "TOLM"
constexpr quint32 version = 1;
constexpr char acknowledgement = 'k';

// Asks the kernel who is at the other end, so the answer does not depend on what the client sends.
// None on failure, which accept treats as a refusal.
std::optional<uid_t> peerUid(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}
}

TolmSingleInstance::TolmSingleInstance(QObject *parent) : QObject(parent)
{
    m_peerCheck = [](uid_t uid) { return uid == ::getuid(); };
}

TolmSingleInstance::~TolmSingleInstance() = default;

std::optional<QString> TolmSingleInstance::socketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !Paths::isAbsolute(runtime))
        return std::nullopt;
    struct stat info {};
    if (::stat(QFile::encodeName(runtime).constData(), &info) != 0)
        return std::nullopt;
    // The mask 077 covers the bits of the group and of others: mode 0700 passes, while 0750 leaves
    // 050 and is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return std::nullopt;
    return Paths::appendingPathComponent(runtime, u"tolm.socket");
}

// `timeoutMs` limits each single wait, not the whole exchange. False means that no acknowledgement
// was read.
bool TolmSingleInstance::handOver(const QString &socketPath, const QStringList &paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray request = encodeRequest(paths);
    QByteArray framed;
    // A quint32 is four big-endian bytes in every stream version, so this needs no setVersion,
    // unlike the strings in the request.
    QDataStream(&framed, QIODevice::WriteOnly) << quint32(request.size());
    framed.append(request);
    socket.write(framed);
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char reply = 0;
    return socket.getChar(&reply) && reply == acknowledgement;
}

bool TolmSingleInstance::listen(const QString &socketPath)
{
    // A server of our own goes first; otherwise the probe below could reach it and take it for
    // another instance.
    delete m_server;
    m_server = nullptr;
    // Listening replaces whatever is at the path, so ask first whether an instance answers
    // there; a socket nobody answers on was left behind by one that ended.
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(500))
            return false;
    }
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    // Has to be set before listening, since it decides the access rights the socket is created
    // with.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TolmSingleInstance::accept);
    return true;
}

bool TolmSingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

// Writer and reader set the same stream version so that both lay out the strings alike. Without
// paths the result is 12 bytes: magic, version and a count of 0. The path "/a" adds 8: a length of
// 4 and two UTF-16 units.
QByteArray TolmSingleInstance::encodeRequest(const QStringList &paths)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << magic << version << paths;
    return bytes;
}

std::optional<QStringList> TolmSingleInstance::decodeRequest(const QByteArray &bytes)
{
    if (bytes.size() > maximumRequestBytes)
        return std::nullopt;
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_6_4);
    quint32 readMagic = 0, readVersion = 0, count = 0;
    stream >> readMagic >> readVersion;
    if (stream.status() != QDataStream::Ok || readMagic != magic || readVersion != version)
        return std::nullopt;
    // The list by hand, so a forged count cannot make us reserve memory for it.
    stream >> count;
    if (stream.status() != QDataStream::Ok || count > quint32(maximumPaths))
        return std::nullopt;
    QStringList accepted;
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        stream >> path;
        if (stream.status() != QDataStream::Ok)
            return std::nullopt;
        // An unacceptable path is left out and the rest go on, whereas a path cut short or bytes
        // after the last one refuse the whole request.
        if (isAcceptablePath(path))
            accepted.append(path);
    }
    if (!stream.atEnd())
        return std::nullopt;
    return accepted;
}

// Judges the text alone and does not look for the file. A null character is refused because C file
// functions would end the name there.
bool TolmSingleInstance::isAcceptablePath(const QString &path)
{
    return !path.isEmpty() && path.size() <= 4096 && path.startsWith(u'/') && !path.contains(QChar(0));
}

void TolmSingleInstance::setPeerCheck(PeerCheck check)
{
    m_peerCheck = std::move(check);
}

void TolmSingleInstance::accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        // An empty check refuses everyone; calling it would throw.
        if (!uid || !m_peerCheck || !m_peerCheck(*uid)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void TolmSingleInstance::serve(QLocalSocket *socket)
{
    // A client that sends nothing useful is dropped after a while.
    QTimer::singleShot(5000, socket, [socket] {
        // The five seconds run from the connection and are not extended by arriving data. With the
        // socket as context, the timer ends with it.
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() < qint64(sizeof(quint32)))
            return;
        // A frame can arrive in pieces, and this runs again as more comes in. Peeking leaves the
        // length in the buffer until the frame is complete: a request without paths needs 4 + 12 =
        // 16 bytes.
        QDataStream header(socket->peek(sizeof(quint32)));
        quint32 length = 0;
        header >> length;
        // Tested before waiting for the rest, so an oversized frame is dropped as soon as its
        // length is known.
        if (length > quint32(maximumRequestBytes)) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < qint64(sizeof(quint32) + length))
            return;
        socket->read(sizeof(quint32));
        const std::optional<QStringList> paths = decodeRequest(socket->read(length));
        if (!paths) {
            socket->abort();
            return;
        }
        // The answer goes out before the signal, so slow receivers do not use up the client's
        // timeout. The socket is not touched after the signal, as a receiver may run an event loop
        // in which it is deleted.
        socket->putChar(acknowledgement);
        socket->flush();
        socket->disconnectFromServer();
        emit openRequested(*paths);
    });
}
