#pragma once
// The server objects: a catalogue of methods by object and name, each declared once
// (MethodDeclaration.h) and run in one transaction of the store.

#include "ChannelListener.h"
#include "Journal.h"
#include "MethodDeclaration.h"
#include "Password.h"
#include "Metrics.h"
#include "ProcessingQuotes.h"
#include "Refusals.h"
#include "RpcServer.h"
#include "SessionCache.h"
#include "Sessions.h"
#include "Store.h"
#include "WireContract.h"

#include <QDateTime>
#include <QMap>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class TAccessLog;

// A data packet as a method answers it.
inline QVariant Pack(const TDataPacket& packet) { return QVariant::fromValue(packet); }

// What a method sees of its call. The request's operator and branch are the session's.
struct TCall {
    QSqlDatabase& db;
    TStore& store;
    const TRpcRequest& request;
    QMap<int, QVariant> byref;              // new values of arguments passed by reference
    const TSessionInfo* session = nullptr;  // null only while logging in
    QDateTime now;                          // the server's clock when the call began
    const TSessionPolicy* policy = nullptr;
    // Methods that check a password: the check, counted before the call's transaction (with what
    // the caller is told when he is locked).
    TPasswordCheck password{};
    // What the journal records of the call, when the method says more than its result does.
    QString journalOutcome{};
    QString journalNote{};
    const TMethodDeclaration* method = nullptr;   // what is called
    const class TServerObjects* objects = nullptr;
    // The quote the journal records, when the call made it (a new number or sequence) rather
    // than named it.
    QString journalNumber{}, journalSequence{};

    QString where() const { return request.object + QLatin1Char('.') + request.method; }

    // Arguments, checked: a wrong type is a clear error naming the method and the argument.
    QString text(int i) const;                 // a string (numbers are taken as their text)
    double number(int i) const;
    TDataPacket packet(int i) const;
    QDate date(int i) const;
    const QVariant& raw(int i) const { return request.params.at(i); }
};

// A refusal meant for the operator: the method answers a failed result ({"$fail": text}) and
// nothing it did is kept.
class ERefusal : public std::runtime_error {
public:
    explicit ERefusal(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// An error the caller catches by its text (an "N_PARAM_" key): the method raises a server
// exception and nothing it did is kept.
class EServerError : public std::runtime_error {
public:
    explicit EServerError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Every call but CRV.rdmHost.Login needs a valid session (docs/protocol.md): without one it is
// answered HTTP 401. The session's operator and branch are the ones the methods see; headers
// naming others are refused. A method's further demands (its rule, checked by Authorization.h)
// are checked in its transaction, before it runs; a change is journalled in that same
// transaction, and refusals and failures in one of their own.
//
// On PostgreSQL a call that only reads takes its session from the sessions lately found
// (TSessionCache), which the store's notifications keep true: a session ended through another
// server stops serving reads here once the notification arrives, within moments. A change made
// through this server is forgotten here at once.
class TServerObjects {
public:
    using Method = std::function<QVariant(TCall& call)>;

    explicit TServerObjects(TStore& store, TSessionPolicy policy = {});
    ~TServerObjects();

    // The methods of one server object, each declared with everything the server must know of
    // it: a method that only reads, or one that changes the store.
    class TObject {
    public:
        void Read(const QString& method, int argumentCount, const TMethodLabel& label, const TMethodRule& rule, Method body);
        void Write(const QString& method, int argumentCount, const TMethodLabel& label, const TMethodRule& rule, Method body);

    private:
        friend class TServerObjects;
        TObject(TServerObjects& objects, QString name) : m_objects(objects), m_name(std::move(name)) {}
        TServerObjects& m_objects;
        QString m_name;
    };
    TObject Object(QLatin1String name) { return TObject(*this, QString(name)); }

    // Adds a method. A declaration with faults (MethodDeclaration.h), or a name already taken,
    // is refused with std::logic_error: the server does not start with it.
    void Declare(TMethodDeclaration declaration);
    // Every declared method, by "object.method".
    const std::map<QString, TMethodDeclaration>& Methods() const { return m_methods; }
    // What the quote's history calls a journalled call; a method no longer declared keeps its
    // own name.
    QString LabelOf(const QString& object, const QString& method, const QString& arguments) const;

    // A call. The message of an error it answers carries the request's id ("(pedido ID)"),
    // except an "N_PARAM_" key, which the caller reads, and a 401, which only asks for a login;
    // a failure of the store or of the server is numbered by the id ("(registro ID)").
    TRpcReply Dispatch(const TRpcRequest& request);

    // How the server is run as a service (docs/server.md, "Running it as a service"); before Serve.
    struct TOperations {
        TAccessLog* accessLog = nullptr;        // one JSON line per call
        int slowMs = -1;                        // calls this slow at least are flagged "slow" in it; -1: none
        // What GET /metrics needs when the server listens on an address other than loopback
        // (Authorization: Bearer TOKEN); unset, it is refused there.
        std::optional<QByteArray> metricsToken = std::nullopt;
    };
    void SetOperations(TOperations operations) { m_operations = std::move(operations); }

    // A server of these objects, not yet listening: each call dispatched on a worker, and a
    // read's transaction ended once its answer has gone (TStore::settle). A body longer than a
    // caller without a session may send is read only once its token is found live, and the
    // refusals of calls without a session are journalled a minute at a time. It answers GET
    // /healthz, /readyz and /metrics, and tells the access log of each call.
    std::unique_ptr<TRpcServer> Serve(TRpcServerOptions options = {});

    // The server's figures, in Prometheus' text format at GET /metrics.
    TMetrics& Metrics() { return m_metrics; }
    // Why the server should not be sent calls now (its store does not answer, or holds another
    // schema version than this program's); empty when it is ready. Reads the store.
    QString NotReady();
    // Counts the sessions alive in the store, for the figures; the housekeeping does it too.
    void CountSessions();

    // Journals the refusals without a session counted per address (Refusals.h) whose minute is
    // over (every one, with `all`). The server does it every few seconds, and at its end.
    void JournalRefusals(bool all = false);

    // Whether reads may take their session from those kept: on PostgreSQL, while the store's
    // notifications are heard.
    bool HearsSessionChanges() const { return m_sessions.Hearing(); }
    // Whether a read of `token`'s session would take it from those kept.
    bool KeepsSessionOf(const QString& token) const;

    // The clock of sessions, locks and the journal: the machine's, `seconds` ahead. Tests move
    // it while the workers read it.
    void SetClockAhead(qint64 seconds) { m_clockAhead.store(seconds, std::memory_order_relaxed); }
    const TSessionPolicy& Policy() const { return m_policy; }
    // The password hashes this server has computed: the checks its memory of right passwords
    // could not answer.
    qint64 PasswordHashesComputed() const { return m_rightPasswords.HashesComputed(); }

private:
    TStore& m_store;
    TSessionPolicy m_policy;
    std::atomic<qint64> m_clockAhead{0};
    std::map<QString, TMethodDeclaration> m_methods;   // "object.method"
    TSessionCache m_sessions;
    TProcessingQuotes m_processing;   // the quote each session works on, for its journal
    TRightPasswords m_rightPasswords;
    std::unique_ptr<TChannelListener> m_sessionChanges;   // PostgreSQL only
    TRefusalTally m_refusals;
    TOperations m_operations;
    TMetrics m_metrics;
    // The application's families (ServerOperations.cpp).
    TMetricFamily *m_calls, *m_durations, *m_logins, *m_passwordChecks, *m_lockouts, *m_storeErrors;
    TGauge* m_sessionsAlive;
    std::atomic<int> m_ready{-1};   // the last readiness told on standard error: 1 ready, 0 not, -1 none yet

    // The call itself; `untagged` set when its error's message takes no request id (a key the
    // caller reads, or a failure numbered by the id already), the session's operator and branch
    // (or the login's) in `who`, and the verdict of a password it checked.
    TRpcReply dispatch(const TRpcRequest& request, bool& untagged, TRpcReply& who, std::optional<TPasswordVerdict>& verdict);
    std::vector<TRpcGetRoute> routes();
    void registerMetrics();
    void callEnded(const TRpcCallRecord& call);
    void storeFailed(const std::exception& e);

    std::optional<TSessionInfo> findSession(QSqlDatabase& db, const QString& token, const QDateTime& now, bool reading);
    void journalAlone(const TJournalEntry& entry);
    // Whether `token` names a live session, read in a transaction of its own (which a store that
    // fails ends with its exception).
    bool isLive(const QString& token, const QDateTime& now);
    // A call of a method not declared, or with the wrong number of arguments: said so to a
    // session only; a caller without one is refused as any other.
    TRpcReply unknownMethod(const TRpcRequest& request, const TMethodDeclaration* named, const QDateTime& now);
};

// The text of a call without a valid session.
extern const char* const kSessionInvalid;

// The catalogue, by group.
void RegisterHost(TServerObjects& objects);       // CRV.rdmHost, rights and people
void RegisterQuote(TServerObjects& objects);      // reading a quote and its checks
void RegisterApproval(TServerObjects& objects);   // the approval's writes
void RegisterClosing(TServerObjects& objects);    // rdmFechaOrca, rdmContratante
void RegisterExecution(TServerObjects& objects);  // rdmExecProc
void RegisterScreens(TServerObjects& objects);    // the other modules' screens
void RegisterReadiness(TServerObjects& objects);  // CRV.rdmHost: what stops a quote, and its history
void RegisterEntry(TServerObjects& objects);      // ORE00100.rdmOrcamento: the quote-entry screen
void RegisterAll(TServerObjects& objects);

// Shared helpers of the methods.
QString Stamp(const QDateTime& moment);            // as the store keeps it: "YYYY-MM-DDThh:mm:ss"
QString Now();
QString NextNumber(QSqlDatabase& db, const QString& counter, int width);   // zero-padded
bool Truthy(const QVariant& v);
// Keeps the memory of one call's buffers for the next (an answer of a few hundred kilobytes is
// otherwise mapped and unmapped by the allocator on every call, page by page). For the server
// process, before it serves.
void KeepMemoryBetweenCalls();
// Reads the system's time zone once for the whole run. Without TZ, the C library looks at
// /etc/localtime again (a file system call) each time a local date or time is converted, which
// every call does several times. For the server process, before anything converts a time; a
// TZ already set is kept. A change of the system's zone reaches the server at its next start.
void ReadTimeZoneOnce();

// The branch's quotes with their situation and total, as ListaOrcamentos answers them (one
// parameter: the branch).
QString QuoteListSql();
