#pragma once
// A JSON-RPC 2.0 server over HTTP/1.1 keep-alive (docs/protocol.md), for the application
// server and for the fake server of the tests, over plain TCP or TLS.
//
// One thread accepts connections and reads requests; it never waits for a call. Calls run on
// a pool of worker threads (each keeps its own database connection, see TStore), one call at a
// time per connection and in order; methods named slow (password checks) run on a lane of
// their own so that they hold up no one. Resources are bounded, so that slow or fat requests
// cannot shut the door on the others:
//   - a connection waiting for a request is closed after an idle time; a request, once its
//     first byte has come, must arrive within a deadline (its head within a few seconds, its
//     body at a minimum rate), or it is answered 408 and its connection closed;
//   - connections beyond a limit, in all or from one network address, are answered 503 at once;
//   - a body above a limit is answered 413 before it is read; one above a smaller limit is read
//     only when the application says the request's token names a live session (401 otherwise);
//   - the bodies held by all connections together are bounded: a request whose body would pass
//     the bound is answered 503 before it is read.
//
// Every request gets an id, sent back as the header X-Request-Id and put into the messages of
// the transport's own refusals. Besides the calls, a few GET routes (health, figures) are
// answered within the same limits, without a session. A drain (Drain) stops the server taking
// calls while those under way finish.

#include "Wire.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class TMetrics;

struct TRpcRequest {
    QString object;          // the server object, from the path /rpc/<object>
    QString method;
    QVariantList params;
    QString operatorCode;    // X-Operator, when sent
    QString branch;          // X-Branch, when sent
    QString token;           // Authorization: Bearer <token>, when sent
    QString peer{};          // the caller's network address, as the connection shows it (none for a call made in-process)
    QString requestId{};     // the transport's id of the request (X-Request-Id of its answer); none in-process
};

// What a method answers: a result (possibly a failed result, FailResult(text)), with values
// for arguments passed by reference, or an exception.
struct TRpcReply {
    QVariant result;
    QMap<int, QVariant> byref;
    bool isError = false;
    QString errorMessage;
    int httpStatus = 200;    // 401 for a call without a valid session, 403 for one refused before any method ran
    QString operatorCode{};  // who the call was made as (its session's operator and branch), for the log
    QString branch{};

    static TRpcReply Value(const QVariant& v) { return {v, {}, false, {}}; }
    static TRpcReply Fail(const QString& text) { return {FailResult(text), {}, false, {}}; }
    static TRpcReply Error(const QString& message, int httpStatus = 200) { return {{}, {}, true, message, httpStatus}; }
};

// What the server tells of each request it answered, for the application's figures and log:
// never an argument.
struct TRpcCallRecord {
    QString requestId;
    QString peer;
    QString object, method;         // empty when the request was refused before they were read
    QString operatorCode, branch;   // the reply's
    int httpStatus = 200;
    // "ok"; "fail" (a failed result); "error" (an exception, a malformed call); "refused" (the
    // application's 401 or 403); "rejected" (refused by the transport before any method ran:
    // a limit, a deadline, a malformed request, the server stopping).
    const char* outcome = "ok";
    qint64 micros = 0;              // from the request's last byte to its answer handed to the connection
    int rows = 0;                   // rows of the packets answered
    qint64 requestBytes = 0, answerBytes = 0;   // the bodies'
};

// A GET route's request and answer: answered without a session, not counted as a call.
struct TRpcGetRequest {
    QString requestId;
    QString peer;
    QString token;                  // Authorization: Bearer <token>, when sent
    bool loopbackOnly = true;       // the server listens on a loopback address only
};
struct TRpcPlainAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
};
struct TRpcGetRoute {
    QByteArray path;                // without a query, which is ignored
    bool onWorker = false;          // it may wait (reads the store): answered on a worker
    std::function<TRpcPlainAnswer(const TRpcGetRequest&)> answer;
};

struct TRpcServerOptions {
    int workers = 0;                     // threads that run calls; 0: the number of cores, at least 2
    QStringList slowMethods = {};        // "object.method" run on the slow lane
    int slowWorkers = 0;                 // threads of the slow lane; 0: half the workers, at least 1
    int idleTimeoutMs = 60000;           // a connection idle this long is closed; 0: never
    int maxConnections = 512;            // open connections at most; a new one beyond is answered 503
    qint64 maxBodyBytes = qint64(16) << 20;  // a larger request body is answered 413, unread
    int logSlowMs = -1;                  // calls slower than this many ms go to standard error; -1: none
    // A request must come whole in time: its head within headTimeoutMs of its first byte, its
    // body within bodyTimeoutMs of the head plus the time its declared length takes at
    // minBodyBytesPerSecond. Late, it is answered 408 and its connection closed. 0: no deadline
    // (no minimum rate).
    int headTimeoutMs = 10000;
    int bodyTimeoutMs = 10000;
    qint64 minBodyBytesPerSecond = 32 * 1024;
    int maxConnectionsPerPeer = 64;      // open connections of one network address at most; 0: no limit
    // The bodies held at once by all connections, from the head that declares one until its
    // call has ended, counted by their declared length: a request that would pass it is answered
    // 503 before its body is read. Never less than maxBodyBytes.
    qint64 maxBufferedBodyBytes = qint64(128) << 20;
    // Whether a request's token names a live session, asked on a worker before a body longer
    // than maxBodyWithoutSession is read: the request (its object, token and peer; no method
    // yet) is refused 401 when it answers false, 503 when it throws. Unset: any body up to
    // maxBodyBytes is read (a server that knows no sessions).
    std::function<bool(const TRpcRequest& head, qint64 bodyBytes)> sessionIsLive = {};
    qint64 maxBodyWithoutSession = 64 * 1024;
    // Run on a worker every housekeepingMs while the server listens: what the application does
    // from time to time, whether calls come or not.
    std::function<void()> housekeeping = {};
    int housekeepingMs = 10000;
    // Run on the worker after each call, once its answer is handed to the connection: what a
    // call may finish without the caller waiting for it (the store ends a read there).
    std::function<void()> afterAnswer = {};
    // The transport's figures (connections open, calls waiting and running per lane, requests
    // rejected by status) go into this registry when set.
    TMetrics* metrics = nullptr;
    // Told of every call and rejected request answered (GET routes apart), on the thread that
    // answered it: a worker, or the accepting thread for a rejection. It must not wait.
    std::function<void(const TRpcCallRecord&)> callEnded = {};
    std::vector<TRpcGetRoute> getRoutes = {};
};

class TRpcServer {
public:
    using Dispatcher = std::function<TRpcReply(const TRpcRequest& request)>;

    // The dispatcher is called on the worker threads, several calls at once.
    explicit TRpcServer(Dispatcher dispatcher, TRpcServerOptions options = {});
    ~TRpcServer();

    // Serves HTTPS only, with the PEM certificate (chain) and unencrypted PEM private key of
    // these files; before Listen. Throws EHostError when they cannot be used.
    void UseTls(const QString& certificateFile, const QString& keyFile);

    // Starts listening (port 0: any free port); throws EHostError when it cannot.
    void Listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 Port() const;
    // Stops listening, drops the open connections and waits for the calls under way, at most
    // `waitMs` milliseconds when it is not negative. True once everything has stopped; false
    // when a call is still running after the wait (stuck on its database, say): the server is
    // then left as it is, for the process to end without it.
    bool Stop(int waitMs = -1);
    // The first step of a clean stop: no new connections; a request that comes on an open one
    // is answered 503 and its connection closed; the calls under way finish and are answered.
    // Waits for them at most `waitMs` milliseconds: true when none is left, then every
    // connection is closed once its answers have gone (Stop ends the rest). False when calls
    // are still running; Drain may be called again.
    bool Drain(int waitMs);
    // Calls taken and not yet ended (waiting for a worker or running).
    int CallsUnderWay() const;

    // Delays every answer by `ms` (tests of time limits); 0 answers at once. With a negative
    // value the server never answers.
    void SetAnswerDelay(int ms);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
