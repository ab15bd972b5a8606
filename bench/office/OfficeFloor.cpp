/*
 * Replays recorded transactions straight against SQLite or PostgreSQL and measures how long they
 * take. Load reads the record files, one JSON transaction per line, decodes each statement's
 * values with Wire, and deals every caller's transactions to one client list. ReplayFloor chooses
 * the backend from the URL's prefix, and Replay runs each list on its own connection and thread,
 * gathering time, failures and read durations under one mutex. Each client keeps its prepared
 * statements by SQL text for the life of its connection. TJournalLink rewrites the journal link
 * update's first two values from rows read earlier in the same transaction.
 */
#include "OfficeFloor.h"

#include "PgStatements.h"
#include "Wire.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct TStatement {
    QByteArray sql;
    QVariantList params;
};
// `write` picks the BEGIN form and `committed` picks COMMIT or ROLLBACK at the end, so a
// transaction recorded as rolled back is replayed and rolled back too.
struct TTransaction {
    bool write = false, committed = false;
    std::vector<TStatement> statements;
};

// The journal's link names the entry just appended and the count of entries: on the floor,
// as the server would have found them there, not as they were in the day's own order.
const QByteArray kJournalInsert = "INSERT INTO JORNAL ";
// Statements are matched with startsWith, so a recorded SQL text must begin exactly with one of
// these prefixes.
const QByteArray kJournalLinkRead = "SELECT QTREGISTROS, DSHASH FROM JORNALELO";
const QByteArray kJournalLinkUpdate = "UPDATE JORNALELO SET NRJORNAL = ?, QTREGISTROS = ?";

// Within one transaction: the entry its append got and the count it read from the link.
struct TJournalLink {
    // Both start at 0 for each transaction; with no link read seen, the count starts from 0.
    qint64 appended = 0, entries = 0;
    // The link's update names them; a second entry of the transaction links after the first.
    void Fill(const QByteArray& sql, QVariantList& params)
    {
        // The recorded values are overwritten: if the link read gave 41 and the insert gave 900,
        // the update gets (900, 42); a second update after another insert gets (its id, 43) unless
        // a new link read reset the count.
        if (sql.startsWith(kJournalLinkUpdate) && params.size() >= 2) {
            params[0] = appended;
            params[1] = ++entries;
        }
    }
    // The first column of a row the append or the link's read answered.
    void Saw(const QByteArray& sql, qint64 first)
    {
        // Called for every row returned; in SQLite the last row's value wins, while PostgreSQL
        // passes only the first row.
        if (sql.startsWith(kJournalInsert))
            appended = first;
        else if (sql.startsWith(kJournalLinkRead))
            entries = first;
    }
};

// Each session's transactions in the order they ran; sessions are dealt to the clients.
std::vector<std::vector<TTransaction>> Load(const QStringList& files, int clients)
{
    // Keeps at least one list, so a client count of 0 or less still replays everything on one
    // client.
    std::vector<std::vector<TTransaction>> dealt(size_t(std::max(1, clients)));
    QHash<QString, size_t> clientOf;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the record " + name.toStdString() + " is missing");
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            // A line that is not valid JSON gives an empty object: a reading transaction with no
            // statements and an empty caller, replayed as BEGIN then ROLLBACK.
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            TTransaction t{o.value(QLatin1String("write")).toBool(), o.value(QLatin1String("committed")).toBool(), {}};
            for (const QJsonValue& s : o.value(QLatin1String("statements")).toArray()) {
                const QJsonArray pair = s.toArray();
                // The value array is written back to compact JSON because Wire::Decode takes the
                // wire's text.
                const QByteArray params = QJsonDocument(pair.at(1).toArray()).toJson(QJsonDocument::Compact);
                t.statements.push_back({pair.at(0).toString().toUtf8(), Wire::Decode(params).toList()});
            }
            const QString caller = o.value(QLatin1String("caller")).toString();
            const auto found = clientOf.constFind(caller);
            // A new caller gets the count of callers seen so far, modulo the client count. With 3
            // clients, callers A, B, C and D go to 0, 1, 2 and 0. All of a caller's transactions,
            // across files, stay on one client in file order.
            const size_t client = found != clientOf.cend() ? *found : clientOf.insert(caller, size_t(clientOf.size()) % dealt.size()).value();
            dealt[client].push_back(std::move(t));
        }
    }
    return dealt;
}

// ---- SQLite

class TSqliteClient {
public:
    explicit TSqliteClient(const QString& file)
    {
        // NOMUTEX fits the use here, where each connection is driven by a single thread.
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite: " + file.toStdString());
        // Waits up to 10 s on a locked database before a statement or BEGIN IMMEDIATE fails as
        // busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~TSqliteClient()
    {
        for (sqlite3_stmt* s : m_kept)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    // Empty when it went as it went on the day; else what the database said.
    QString replay(const TTransaction& t)
    {
        // A writer that does not get the lock within the wait is refused, as on the day; left
        // to run statement by statement, it would interleave with another's and break the
        // journal's link.
        if (exec(t.write ? "BEGIN IMMEDIATE" : "BEGIN") != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(m_db));
        TJournalLink link;
        for (const TStatement& s : t.statements) {
            QVariantList params = s.params;
            link.Fill(s.sql, params);
            sqlite3_stmt* statement = prepared(s.sql);
            if (!statement)
                return rollback(QString::fromUtf8(sqlite3_errmsg(m_db)));
            for (int i = 0; i < params.size(); ++i)
                bind(statement, i + 1, params[i]);
            // Every row is stepped through so the link can see it; only the final step code
            // decides success.
            int step;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW)
                link.Saw(s.sql, sqlite3_column_int64(statement, 0));
            // Reset and clear come before the check, so the kept statement can be reused even
            // after a failed step.
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            if (step != SQLITE_DONE)
                return rollback(QString::fromUtf8(sqlite3_errmsg(m_db)));
        }
        // A failed COMMIT is followed by a ROLLBACK, and the transaction counts as refused.
        if (exec(t.committed ? "COMMIT" : "ROLLBACK") != SQLITE_OK)
            return rollback(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return {};
    }

private:
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    QString rollback(const QString& why)
    {
        exec("ROLLBACK");
        return why;
    }
    sqlite3_stmt* prepared(const QByteArray& sql)
    {
        // value() gives nullptr for text not yet prepared.
        if (sqlite3_stmt* kept = m_byText.value(sql))
            return kept;
        sqlite3_stmt* statement = nullptr;
        // A failed prepare is not cached, so the same text is prepared again the next time it
        // comes.
        if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            return nullptr;
        m_byText.insert(sql, statement);
        m_kept.push_back(statement);
        return statement;
    }
    static void bind(sqlite3_stmt* s, int at, const QVariant& v)
    {
        switch (v.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr: sqlite3_bind_null(s, at); return;
        case QMetaType::Bool:
        case QMetaType::Int:
        // A Bool is bound as 1 or 0.
        case QMetaType::LongLong: sqlite3_bind_int64(s, at, v.toLongLong()); return;
        case QMetaType::Double: sqlite3_bind_double(s, at, v.toDouble()); return;
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            // A list as the store passes it to SQLite: a JSON array of texts.
            const QByteArray json = QJsonDocument(QJsonArray::fromStringList(v.toStringList())).toJson(QJsonDocument::Compact);
            // TRANSIENT makes SQLite copy the text, because `json` is gone once this returns.
            sqlite3_bind_text(s, at, json.constData(), int(json.size()), SQLITE_TRANSIENT);
            return;
        }
        default: {
            if (v.isNull()) {
                sqlite3_bind_null(s, at);
                return;
            }
            // A QDateTime is bound in Wire's text form; any other type as its QString.
            const QByteArray text = v.metaType().id() == QMetaType::QDateTime ? Wire::DateTimeText(v.toDateTime()).toUtf8() : v.toString().toUtf8();
            sqlite3_bind_text(s, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }

    sqlite3* m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt*> m_byText;
    // Owns every prepared statement; they are finalized in the destructor, while m_byText only
    // looks them up.
    std::vector<sqlite3_stmt*> m_kept;
};

// ---- PostgreSQL

class TPgClient {
public:
    explicit TPgClient(const QString& url) : m_db(PQconnectdb(url.toUtf8().constData()))
    {
        if (PQstatus(m_db) != CONNECTION_OK)
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(m_db));
    }
    ~TPgClient() { PQfinish(m_db); }

    QString replay(const TTransaction& t)
    {
        // Reads run as repeatable-read, read-only transactions; writes take the session's default
        // isolation.
        if (const QString why = command(t.write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); !why.isEmpty())
            return why;
        TJournalLink link;
        for (const TStatement& s : t.statements) {
            QVariantList params = s.params;
            link.Fill(s.sql, params);
            const QByteArray& name = prepared(s.sql, int(params.size()));
            if (name.isEmpty())
                return rollback();
            // `texts` keeps the bytes alive until PQexecPrepared returns; a null pointer sends SQL
            // NULL.
            std::vector<QByteArray> texts(size_t(params.size()));
            std::vector<const char*> values(size_t(params.size()));
            for (qsizetype i = 0; i < params.size(); ++i) {
                const std::optional<QByteArray> text = Text(params[i]);
                texts[size_t(i)] = text.value_or(QByteArray());
                values[size_t(i)] = text ? texts[size_t(i)].constData() : nullptr;
            }
            // No formats are given, so values are sent as text and results come back as text,
            // which is why the first column is parsed with toLongLong.
            PGresult* result = PQexecPrepared(m_db, name.constData(), int(params.size()), values.data(), nullptr, nullptr, 0);
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
                link.Saw(s.sql, QByteArray(PQgetvalue(result, 0, 0)).toLongLong());
            PQclear(result);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
                return rollback();
        }
        // The COMMIT's or ROLLBACK's own outcome is the transaction's result.
        return command(t.committed ? "COMMIT" : "ROLLBACK");
    }

private:
    QString command(const char* sql)
    {
        PGresult* result = PQexec(m_db, sql);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok ? QString() : QString::fromUtf8(PQerrorMessage(m_db));
    }
    QString rollback()
    {
        // The error is read before ROLLBACK runs, because the ROLLBACK's result replaces the
        // connection's error message.
        const QString why = QString::fromUtf8(PQerrorMessage(m_db));
        command("ROLLBACK");
        return why;
    }
    const QByteArray& prepared(const QByteArray& sql, int count)
    {
        static const QByteArray none;
        if (const auto found = m_names.constFind(sql); found != m_names.cend())
            return *found;
        // Names are p0, p1, … by cache size. A failed prepare adds nothing, so the next new text
        // reuses that number.
        const QByteArray name = "p" + QByteArray::number(m_names.size());
        // Passing `count` with no type array leaves every parameter's type for the server to
        // infer.
        PGresult* result = PQprepare(m_db, name.constData(), NumberedParameters(QString::fromUtf8(sql)).constData(), count, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok ? *m_names.insert(sql, name) : none;
    }
    // A value as text, the type left for the database to infer, as the server sends it.
    static std::optional<QByteArray> Text(const QVariant& v)
    {
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        switch (v.metaType().id()) {
        case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        // Shortest form that reads back as the same double.
        case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::QDateTime: return Wire::DateTimeText(v.toDateTime()).toUtf8();
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            // Builds a PostgreSQL array literal. Backslashes are doubled before quotes are
            // escaped, so a["b becomes {"a\"b"} and no added backslash is doubled again.
            QByteArray literal = "{";
            for (const QString& text : v.toStringList()) {
                if (literal.size() > 1)
                    literal += ',';
                literal += '"' + text.toUtf8().replace('\\', "\\\\").replace('"', "\\\"") + '"';
            }
            return literal + '}';
        }
        default: return v.toString().toUtf8();
        }
    }

    PGconn* m_db;
    QHash<QByteArray, QByteArray> m_names;
};

template <class Client>
TFloorFigures Replay(const std::vector<std::vector<TTransaction>>& dealt, const QString& where)
{
    TFloorFigures figures;
    // Guards firstFailure and readMilliseconds, which all threads write; `failed` is atomic and
    // counted outside it.
    std::mutex mutex;
    std::atomic<int> failed{0};
    std::vector<std::unique_ptr<Client>> clients;
    // Every connection is opened before the clock starts, on this thread, so a connection failure
    // throws before any thread exists.
    for (size_t i = 0; i < dealt.size(); ++i)
        clients.push_back(std::make_unique<Client>(where));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < dealt.size(); ++i)
        threads.emplace_back([&, i] {
            std::vector<double> reads;
            for (const TTransaction& t : dealt[i]) {
                const auto began = std::chrono::steady_clock::now();
                const QString why = clients[i]->replay(t);
                // A read's time is kept even when the database refused it.
                if (!t.write)
                    reads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
                if (!why.isEmpty()) {
                    ++failed;
                    const std::lock_guard lock(mutex);
                    if (figures.firstFailure.isEmpty())
                        figures.firstFailure = why.simplified();
                }
            }
            const std::lock_guard lock(mutex);
            figures.readMilliseconds.insert(figures.readMilliseconds.end(), reads.begin(), reads.end());
        });
    for (std::thread& t : threads)
        t.join();
    // Wall time from before the first thread started to after the last one was joined.
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.failed = failed;
    // Counts every dealt transaction, refused ones included.
    for (const auto& list : dealt)
        figures.transactions += qsizetype(list.size());
    return figures;
}

} // namespace

TFloorFigures ReplayFloor(const QString& floorUrl, const QStringList& recordFiles, int clients)
{
    const std::vector<std::vector<TTransaction>> dealt = Load(recordFiles, clients);
    // "sqlite:/tmp/day.db" opens the file /tmp/day.db; any other URL goes to PQconnectdb
    // unchanged.
    if (floorUrl.startsWith(QLatin1String("sqlite:")))
        return Replay<TSqliteClient>(dealt, floorUrl.mid(7));
    return Replay<TPgClient>(dealt, floorUrl);
}
