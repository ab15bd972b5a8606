#pragma once
// One simulated operator's connection to ore-server: JSON-RPC over a kept-alive loopback
// socket, the arguments already in the wire's JSON, the answer parsed only after the call's
// time is taken.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

class TOfficeClient {
public:
    explicit TOfficeClient(quint16 port) : m_port(port) { connectToServer(); }
    ~TOfficeClient() { ::close(m_fd); }
    TOfficeClient(const TOfficeClient&) = delete;
    TOfficeClient& operator=(const TOfficeClient&) = delete;

    // The answer is kept as it came and parsed only when asked: the operators' threads share
    // the machine with the servers, and most answers are only timed and checked.
    struct TAnswer {
        int status = 0;        // HTTP status; 0 when the connection failed
        QByteArray raw;        // the JSON-RPC answer
        double milliseconds = 0;
        // The member the server wrote first after the id: "result" or "error".
        bool isError() const { return Position("\"error\":") >= 0 && (Position("\"result\":") < 0 || Position("\"error\":") < Position("\"result\":")); }
        bool isFail() const
        {
            const qsizetype at = Position("\"result\":");
            return !isError() && at >= 0 && raw.mid(at + 9, 8) == "{\"$fail\"";
        }
        bool ok() const { return status == 200 && !isError() && !isFail(); }
        QJsonObject body() const { return QJsonDocument::fromJson(raw).object(); }
        QString problem() const
        {
            if (status != 200)
                return QStringLiteral("HTTP %1").arg(status);
            if (isFail())
                return body().value(QLatin1String("result")).toObject().value(QLatin1String("$fail")).toString();
            return body().value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
        }

    private:
        qsizetype Position(const char* member) const { return raw.left(64).indexOf(member); }
    };

    void setToken(const QString& token) { m_token = token.toUtf8(); }

    // `params` is the JSON array of the arguments, as the wire writes them.
    TAnswer call(const QString& object, const QString& method, const QByteArray& params)
    {
        const QByteArray body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"" + method.toUtf8() + "\",\"params\":" + params + '}';
        QByteArray request = "POST /rpc/" + object.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        if (!m_token.isEmpty())
            request += "Authorization: Bearer " + m_token + "\r\n";
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        TAnswer answer;
        const auto start = std::chrono::steady_clock::now();
        try {
            answer.status = exchange(request);
        } catch (const std::runtime_error&) {
            ::close(m_fd);
            connectToServer();   // the next call on a new connection; this one failed
            answer.status = 0;
        }
        answer.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (answer.status != 0)
            answer.raw = m_buffer.mid(m_bodyAt);
        return answer;
    }

private:
    void connectToServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("the server does not answer");
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    // Sends the request, reads the whole answer; its HTTP status.
    int exchange(const QByteArray& request)
    {
        for (qsizetype sent = 0; sent < request.size();) {
            const ssize_t n = ::send(m_fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send");
            sent += n;
        }
        m_buffer.clear();
        qsizetype headerEnd = -1;
        qint64 length = -1;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                throw std::runtime_error("recv");
            m_buffer.append(chunk, n);
            if (headerEnd < 0 && (headerEnd = m_buffer.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype at = m_buffer.indexOf("Content-Length: ");
                length = at < 0 ? 0 : m_buffer.mid(at + 16, m_buffer.indexOf("\r\n", at) - at - 16).toLongLong();
                m_bodyAt = headerEnd + 4;
            }
            if (headerEnd >= 0 && m_buffer.size() >= m_bodyAt + length)
                return m_buffer.mid(9, 3).toInt();   // "HTTP/1.1 200"
        }
    }

    quint16 m_port;
    int m_fd = -1;
    QByteArray m_token;
    QByteArray m_buffer;
    qsizetype m_bodyAt = 0;
};
