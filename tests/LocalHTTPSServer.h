/*
 * Serves replies chosen by the test over real TLS sockets, inside the test's own process. The
 * constructor makes and loads the certificate and key and then listens; each accepted socket goes
 * to one routine that gathers the request, asks the handler and writes the answer. Connections and
 * requests arrive as Qt signals, so the thread that owns the server must keep its event loop
 * running while a client waits. When openssl fails or its files can't be read, the server stays
 * unbound, so check that it listens before asking for an address.
 */
#pragma once
// An HTTPS server on 127.0.0.1 for tests of code that fetches from the web. Its certificate is
// made afresh by openssl for each server and trusted only by a client that is handed it.
#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

class LocalHTTPSServer
{
public:
    // What the server answers to a request for `path`; none: it never answers (a slow server).
    struct Reply {
        int status = 200;
        QByteArray body;
        bool answers = true;
    };
    using Handler = std::function<Reply(const QByteArray &path)>;

    explicit LocalHTTPSServer(Handler handler) : m_handler(std::move(handler))
    {
        const QString cert = m_dir.filePath(QStringLiteral("server.crt"));
        const QString key = m_dir.filePath(QStringLiteral("server.key"));
        QProcess openssl;
        // "-nodes" leaves the key unencrypted, so it loads below without a passphrase. The IP
        // entry in subjectAltName is what a client matches against the host 127.0.0.1.
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert});
        // waitForFinished also returns false when openssl could not be started at all.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            return;
        m_certificates = QSslCertificate::fromPath(cert);
        QFile keyFile(key);
        if (m_certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(m_certificates.first());
        tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        // One signal can stand for several waiting connections, so the loop takes sockets until
        // none is left.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection()))
                serve(socket);
        });
        // With no port given the system picks a free one, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
    }

    bool isListening() const { return m_server.isListening(); }
    QList<QSslCertificate> certificates() const { return m_certificates; }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int requests() const { return m_requests; }

private:
    void serve(QSslSocket *socket)
    {
        // A request may arrive in pieces; the lambda's copy of this pointer keeps them together
        // between signals.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            ++m_requests;
            // The second word of the request line: "GET /a?b=1 HTTP/1.1" gives "/a?b=1", query
            // included.
            const QByteArray path = buffer->split(' ').value(1);
            const Reply reply = m_handler(path);
            // The request is already counted, and the socket stays open with nothing sent.
            if (!reply.answers)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: application/json\r\n"
                             "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += reply.body;
            socket->write(out);
            // Closes only after the pending bytes are written; the disconnected signal then
            // deletes the socket.
            socket->disconnectFromHost();
        });
    }

    Handler m_handler;
    QTemporaryDir m_dir;
    QList<QSslCertificate> m_certificates;
    QSslServer m_server;
    int m_requests = 0;
};
