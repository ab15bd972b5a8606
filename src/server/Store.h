#pragma once
// The server's store: SQLite (a file) or PostgreSQL, with the same SQL. Qt SQL opens and owns
// the connections; SQLite's statements run through Qt SQL and SQLite's own interface,
// PostgreSQL's through libpq's extended protocol (PgStatements.h).
// Every remote call runs in one transaction on the connection of the thread serving it.

#include "DataPacket.h"
#include "Errors.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QStringList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// What the database said when a statement, a transaction or a connection failed: the detail is
// for the server's log, never for a caller (TServerObjects answers "Erro interno do servidor").
class EStoreError : public EHostError {
public:
    using EHostError::EHostError;
};

// The database cannot be reached.
class EStoreUnavailable : public EStoreError {
public:
    using EStoreError::EStoreError;
};

// A store whose schema is newer than this program's: it is not used, lest this program write
// what the newer schema does not expect.
class ESchemaTooNew : public EHostError {
public:
    using EHostError::EHostError;
};

class TStore {
public:
    enum Dialect { SQLite, PostgreSQL };

    // "sqlite:FILE" or "postgresql://user[:password]@host[:port]/database".
    explicit TStore(const QString& url);
    ~TStore();

    Dialect dialect() const { return m_dialect; }
    const QString& url() const { return m_url; }
    // The URL as it may be shown: without the database's password.
    QString displayUrl() const;
    // PostgreSQL: the store's database as libpq's connection string takes it, for a connection
    // made outside Qt (TChannelListener).
    QByteArray connectionInfo() const;

    // The connection of the calling thread (opened on first use; EStoreUnavailable when it
    // cannot), outside any transaction and free to write. A connection found lost (the
    // database restarted, stopped or ended it) is dropped and another opened in its place,
    // with nothing kept of the old one: its statements are prepared again as they are used. The store closes its connections when it is
    // destroyed, once no thread uses them.
    QSqlDatabase connection();

    // Runs `work` in one transaction that may write: committed when it returns, rolled back
    // when it throws. When the connection proves lost at the transaction's first round trip,
    // before the database saw anything of it, `work` runs again, once, on a new connection;
    // lost later, the call fails with EStoreUnavailable and the database undoes what it had
    // (a COMMIT cut on its way is whole or absent, as the database decided). On SQLite the transaction takes the write lock at once (BEGIN IMMEDIATE),
    // so a check and the write it guards cannot interleave with another server's; a writer
    // that finds the lock taken waits for it (10 s at most) instead of failing.
    void transaction(const std::function<void(QSqlDatabase&)>& work);

    // Runs `work` in a transaction that only reads, on one snapshot of the store, alongside
    // writers: SQLite's write-ahead log lets readers go on while a writer works, and PostgreSQL
    // runs it REPEATABLE READ READ ONLY. A write inside is refused, by SQLite too (each
    // statement is asked, before it runs, whether it would change the store).
    void readTransaction(const std::function<void(QSqlDatabase&)>& work);

    // On PostgreSQL, lets a thread's reads end after their answers have gone. Once a thread
    // has called settle(), its read transactions return still open, and settle(), called once
    // the answer is on its way, commits the read and begins the next read-only transaction in
    // the same round trip (it takes its snapshot at its first statement). A call then waits
    // for neither. What settle has not ended, the thread's next transaction ends first, in the
    // round trip that begins it. SQLite ignores it. It never throws: a failure is logged, and
    // the connection's next call finds it as it is.
    void settle();

    // " FOR UPDATE" where the database locks rows read for a later write; "" on SQLite, whose
    // transactions already hold the write lock.
    QString forUpdate() const { return m_dialect == PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString(); }

    // PostgreSQL: the longest a statement may run before the database cancels it and undoes
    // its transaction (0: no limit; 60 s unless set; a migration has none). For connections
    // opened after the call.
    void setStatementTimeout(int seconds) { m_statementTimeoutSeconds = seconds; }
    // SQLite: the longest a writer waits for the writers before it, this server's (their turn)
    // and another process's (the database's lock), before it fails (10 s unless set). For
    // connections opened after the call.
    void setWriterWait(int milliseconds) { m_writerWaitMs = milliseconds; }
    // A store that is only read, for connections opened after the call: SQLite's file opened
    // read-only, never made when it is not there and its journal mode left as it is;
    // PostgreSQL's transactions read-only, the write transaction's too.
    void setReadOnly() { m_readOnly = true; }
    // The connections open on any thread.
    int connectionCount();
    // The most statements kept by one of them (those of Run and those of Select apart), each
    // at most KeptStatements.
    int mostKeptStatements();

    // Creates or migrates the schema; ESchemaTooNew, with nothing changed, when the store's is
    // newer than this program's.
    void migrate();

    // Stops the statement each connection is running now, from any thread: PostgreSQL cancels
    // it (its transaction is then undone, and the call fails), SQLite interrupts it. For a stop
    // that cannot wait any longer; a connection that runs nothing is left as it is.
    void cancelRunning();
    // Connections found lost and replaced since the store was made.
    quint64 reconnections() const { return m_reconnections.load(std::memory_order_relaxed); }
    bool isEmpty();   // no quote in the store

private:
    void prepare(QSqlDatabase& db, const QString& name);   // a connection just opened
    void forget(const QString& name);                      // a connection that is no longer open
    void run(bool write, const std::function<void(QSqlDatabase&)>& work);
    void runOnce(QSqlDatabase& db, bool write, const std::function<void(QSqlDatabase&)>& work);
    void beginOnPostgreSQL(QSqlDatabase& db, bool write);

    QString m_url;
    quint64 m_id;   // names this store's connections
    QMutex m_mutex;
    // SQLite takes one writer at a time: this store's writers wait for their turn here (see
    // runOnce).
    std::recursive_timed_mutex m_writers;
    // The connections opened on any thread, each with the statements prepared on it; both
    // go with the store.
    std::vector<std::pair<QString, std::shared_ptr<void>>> m_connections;
    Dialect m_dialect;
    QString m_file, m_host, m_user, m_password, m_database;
    int m_port = 5432;
    int m_statementTimeoutSeconds = 60;
    int m_writerWaitMs = 10000;
    bool m_readOnly = false;
    std::atomic<quint64> m_reconnections{0};
};

// The schema's version this program migrates a store to (migrate), and the version of the
// store `db` is connected to, read without changing anything: 0 when it has no schema yet.
int SchemaVersion();
int StoredSchemaVersion(QSqlDatabase& db);

// ---- queries: every value goes in as a parameter

class TPgResult;

// The rows of a statement. Statements are prepared once per connection and kept (at most
// KeptStatements of each kind, the one used longest ago let go first): on PostgreSQL a call
// then costs one round trip instead of three. On SQLite a statement whose earlier rows are
// still being read is not reused meanwhile; PostgreSQL's rows are all read when it answers.
class TRows {
public:
    TRows(TRows&&) = default;
    TRows& operator=(TRows&&) = default;
    TRows(const TRows&) = default;
    ~TRows();

    bool next();
    QVariant value(int column) const;
    QVariant value(const QString& name) const;
    bool isNull(int column) const;
    QSqlRecord record() const;
    int numRowsAffected() const;

private:
    friend TRows Run(QSqlDatabase& db, const QString& sql, const QVariantList& params);
    TRows(std::shared_ptr<QSqlQuery> query, bool kept) : m_query(std::move(query)), m_kept(kept) {}
    explicit TRows(std::shared_ptr<TPgResult> result) : m_result(std::move(result)) {}
    std::shared_ptr<QSqlQuery> m_query;   // SQLite; shared with the connection's kept statements when kept
    bool m_kept = false;
    std::shared_ptr<TPgResult> m_result;   // PostgreSQL
    int m_row = -1;
};

// The most statements of one kind a connection keeps.
inline constexpr int KeptStatements = 200;

// A condition that a column is among a list of texts, passed as one parameter holding a
// QStringList: "column" + InList(db), with the list as its parameter. One statement serves
// lists of any length (PostgreSQL: an array; SQLite: a JSON array). NotInList is its
// negation; a null in the column satisfies neither.
QString InList(const QSqlDatabase& db);
QString NotInList(const QSqlDatabase& db);

// TStore::forUpdate for code that holds only the connection.
QString ForUpdate(const QSqlDatabase& db);

// Runs `sql` with positional parameters ("?"); throws EStoreError with the database's text,
// EStoreUnavailable when the connection is lost (the store opens another at its next use).
// A QStringList parameter is a list (InList). On PostgreSQL every statement, BEGIN and COMMIT
// too, goes through libpq: the values apart from the SQL.
TRows Run(QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
QVariant Scalar(QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

// A packet laid out as `layout` ("NAME s4, VRTOTAL f, DTEVENTO t, QT i, ID b, DT d, TX x";
// s string, fs fixed string, i integer, f float, b boolean, d date, t date-time, x blob) from
// the rows of `sql`, column by name; a column the query lacks is null.
QList<TPacketField> Layout(const char* layout);
// The rows go from the database's own interface straight into cells, without a QVariant on
// the way: SQLite's values, PostgreSQL's text.
TDataPacket Select(QSqlDatabase& db, const char* layout, const QString& sql, const QVariantList& params = {});
