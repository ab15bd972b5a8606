// ore-server copy and backup: a whole store copied, as it stood at one moment, into an empty
// store of either kind. The source is read in one read transaction, alongside the servers that
// keep serving it, and nothing of it is changed. The target gets the schema of this program and,
// in one write transaction, every table of the source, its journal and its numbering; the rows of
// both sides are then counted and summed per table, and the target keeps the copy only when
// every table agrees.
#include "Errors.h"
#include "Journal.h"
#include "ServerCommands.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

// How a column's values are compared between the databases: SQLite's and PostgreSQL's texts of
// one number differ ("5.0" and "5"), their values do not.
enum class TKind { Integer, Float, Text, Bytes };

struct TColumn {
    QString name;   // upper case, as the schema writes it
    TKind kind;
};

struct TTable {
    QString name;   // upper case
    QList<TColumn> columns;
};

// A table's rows, counted and summed: SHA-256 over the sorted digests of its rows, so that the
// order the database gives them in does not count.
struct TTableSum {
    qint64 rows = 0;
    QByteArray sum;
};

// Rows written per statement: a kept statement per batch size, and no more values than either
// database takes in one statement. On PostgreSQL a few hundred rows a statement went faster than
// a thousand (bench_copy).
constexpr int kBatchRows = 250;
constexpr int kBatchValues = 30000;
// Rows fetched at a time from PostgreSQL's cursor.
constexpr int kFetchRows = 5000;

// A table read by the copy: not one of the databases' own, nor the schema's version, which the
// target's migration writes.
bool IsCopied(const QString& table)
{
    return table != QLatin1String("ORE_SCHEMA") && !table.startsWith(QLatin1String("SQLITE_"));
}

// Names as the schema writes them: letters, digits and underscores, so that they go into SQL
// unquoted on both databases.
bool PlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    return plain.match(name).hasMatch();
}

TKind SqliteKind(const QString& declared)
{
    // SQLite's rules of affinity, from the declared type
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return TKind::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
        return TKind::Text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return TKind::Bytes;
    return TKind::Float;
}

TKind PostgreSQLKind(const QString& type)
{
    if (type == QLatin1String("integer") || type == QLatin1String("bigint") || type == QLatin1String("smallint"))
        return TKind::Integer;
    if (type == QLatin1String("double precision") || type == QLatin1String("real") || type == QLatin1String("numeric"))
        return TKind::Float;
    if (type == QLatin1String("bytea"))
        return TKind::Bytes;
    return TKind::Text;
}

bool OnSQLite(const QSqlDatabase& db) { return db.driverName() != QLatin1String("QPSQL"); }

// The tables of the store `db` is connected to, by name, with their columns in their order.
std::map<QString, TTable> Catalog(QSqlDatabase& db)
{
    std::map<QString, TTable> tables;
    if (OnSQLite(db)) {
        const QStringList names = Column(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        for (const QString& stored : names) {
            const QString name = stored.toUpper();
            if (!IsCopied(name) || !PlainName(name))
                continue;
            TTable table{name, {}};
            TRows columns = Run(db, QStringLiteral("PRAGMA table_info(%1)").arg(name));
            while (columns.next())
                table.columns << TColumn{columns.value(1).toString().toUpper(), SqliteKind(columns.value(2).toString())};
            tables.emplace(name, std::move(table));
        }
        return tables;
    }
    TRows columns = Run(db, QStringLiteral("SELECT C.table_name, C.column_name, C.data_type FROM information_schema.columns C "
                                           "JOIN information_schema.tables T ON T.table_schema = C.table_schema AND T.table_name = C.table_name "
                                           "WHERE C.table_schema = current_schema() AND T.table_type = 'BASE TABLE' "
                                           "ORDER BY C.table_name, C.ordinal_position"));
    while (columns.next()) {
        const QString name = columns.value(0).toString().toUpper();
        if (!IsCopied(name) || !PlainName(name))
            continue;
        TTable& table = tables[name];
        table.name = name;
        table.columns << TColumn{columns.value(1).toString().toUpper(), PostgreSQLKind(columns.value(2).toString())};
    }
    return tables;
}

// The tables in an order in which each comes after those its foreign keys refer to; those of a
// cycle, which no order serves, last by name.
QStringList ForeignKeyOrder(QSqlDatabase& db, const QStringList& names)
{
    QHash<QString, QSet<QString>> parents;
    if (OnSQLite(db)) {
        for (const QString& name : names) {
            TRows keys = Run(db, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(name));
            while (keys.next())
                parents[name].insert(keys.value(2).toString().toUpper());
        }
    } else {
        TRows keys = Run(db, QStringLiteral("SELECT C.relname, P.relname FROM pg_constraint K JOIN pg_class C ON C.oid = K.conrelid "
                                            "JOIN pg_class P ON P.oid = K.confrelid WHERE K.contype = 'f' AND K.connamespace = current_schema()::regnamespace"));
        while (keys.next())
            parents[keys.value(0).toString().toUpper()].insert(keys.value(1).toString().toUpper());
    }
    QStringList ordered, left = names;
    std::sort(left.begin(), left.end());
    while (!left.isEmpty()) {
        const auto ready = std::find_if(left.begin(), left.end(), [&](const QString& name) {
            const QSet<QString> mine = parents.value(name);
            return std::none_of(mine.begin(), mine.end(), [&](const QString& parent) { return parent != name && left.contains(parent); });
        });
        const auto next = ready == left.end() ? left.begin() : ready;
        ordered << *next;
        left.erase(next);
    }
    return ordered;
}

sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The rows of `columns` of `table`, given to `batch` a few thousand at a time. SQLite's come
// through its own interface as it stores them; PostgreSQL's through a cursor, each converted by
// its column's type.
void ReadRows(QSqlDatabase& db, const QString& table, const QList<TColumn>& columns, const std::function<void(std::vector<QVariantList>&)>& batch)
{
    QStringList names;
    for (const TColumn& column : columns)
        names << column.name;
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), table);
    std::vector<QVariantList> rows;
    rows.reserve(kFetchRows);
    if (sqlite3* handle = SqliteHandle(db)) {
        const QByteArray sql = select.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            throw EStoreError(QStringLiteral("Erro do banco: %1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(handle)), select));
        }
        const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
        const int count = int(columns.size());
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                throw EStoreError(QStringLiteral("Erro do banco: %1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(handle)), select));
            QVariantList row;
            row.reserve(count);
            for (int c = 0; c < count; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL: row << QVariant(); break;
                case SQLITE_INTEGER: row << qlonglong(sqlite3_column_int64(statement, c)); break;
                case SQLITE_FLOAT: row << sqlite3_column_double(statement, c); break;
                case SQLITE_BLOB:
                    row << QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)), sqlite3_column_bytes(statement, c));
                    break;
                default:
                    row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)), sqlite3_column_bytes(statement, c));
                }
            }
            rows.push_back(std::move(row));
            if (int(rows.size()) == kFetchRows) {
                batch(rows);
                rows.clear();
            }
        }
        if (!rows.empty())
            batch(rows);
        return;
    }
    Run(db, QStringLiteral("DECLARE ORE_COPIA NO SCROLL CURSOR FOR ") + select);
    for (;;) {
        TRows fetched = Run(db, QStringLiteral("FETCH FORWARD %1 FROM ORE_COPIA").arg(kFetchRows));
        while (fetched.next()) {
            QVariantList row;
            row.reserve(columns.size());
            for (int c = 0; c < columns.size(); ++c)
                row << (fetched.isNull(c) ? QVariant() : fetched.value(c));
            rows.push_back(std::move(row));
        }
        if (rows.empty())
            break;
        batch(rows);
        rows.clear();
    }
    Run(db, QStringLiteral("CLOSE ORE_COPIA"));
}

QByteArray FloatText(double value) { return QByteArray::number(value, 'g', QLocale::FloatingPointShortest); }

// A value as both databases agree on it, by its column's kind: an integer's digits, a float's
// shortest text that reads back as the same double, a text's UTF-8, the bytes of bytes. A value
// its column's kind does not describe (SQLite stores what it is given) keeps its own text.
QByteArray Normalised(const QVariant& value, TKind kind)
{
    const int type = value.metaType().id();
    const bool integer = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
    const bool floating = type == QMetaType::Double || type == QMetaType::Float;
    switch (kind) {
    case TKind::Integer:
        if (integer)
            return QByteArray::number(value.toLongLong());
        if (floating) {
            const double d = value.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
                return QByteArray::number(qint64(d));
            return FloatText(d);
        }
        if (type == QMetaType::QString) {
            bool ok = false;
            const qint64 i = value.toString().toLongLong(&ok);
            if (ok)
                return QByteArray::number(i);
        }
        break;
    case TKind::Float:
        if (integer || floating)
            return FloatText(value.toDouble());
        if (type == QMetaType::QString) {
            bool ok = false;
            const double d = value.toString().toDouble(&ok);
            if (ok)
                return FloatText(d);
        }
        break;
    case TKind::Text:
        break;
    case TKind::Bytes:
        if (type == QMetaType::QByteArray)
            return value.toByteArray();
        break;
    }
    if (type == QMetaType::QByteArray)
        return value.toByteArray();
    if (floating)
        return FloatText(value.toDouble());
    return value.toString().toUtf8();
}

// A row's digest: its values in the columns' order, each with its length, a null told apart from
// an empty text.
QByteArray RowDigest(const QVariantList& row, const QList<TColumn>& columns)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qsizetype c = 0; c < row.size(); ++c) {
        if (row[c].isNull()) {
            hash.addData(QByteArrayView("-\n"));
            continue;
        }
        const QByteArray text = Normalised(row[c], columns[c].kind);
        hash.addData(QByteArray::number(text.size()) + ':');
        hash.addData(text);
        hash.addData(QByteArrayView("\n"));
    }
    return hash.result();
}

// Sums rows as they are read.
class TSummer {
public:
    explicit TSummer(const QList<TColumn>& columns) : m_columns(columns) {}
    void add(const std::vector<QVariantList>& rows)
    {
        for (const QVariantList& row : rows)
            m_digests.push_back(RowDigest(row, m_columns));
    }
    TTableSum sum()
    {
        std::sort(m_digests.begin(), m_digests.end());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QByteArray& digest : m_digests)
            hash.addData(digest);
        return {qint64(m_digests.size()), hash.result()};
    }
    const std::vector<QByteArray>& digests() const { return m_digests; }

private:
    QList<TColumn> m_columns;
    std::vector<QByteArray> m_digests;
};

// The columns by name: the order in which a store's rows are matched against a fresh one's,
// whatever order its columns were added in.
QList<TColumn> ByName(QList<TColumn> columns)
{
    std::sort(columns.begin(), columns.end(), [](const TColumn& a, const TColumn& b) { return a.name < b.name; });
    return columns;
}

// The rows a fresh migration writes (the numbering's first rows, the journal's first link), as
// digests per table: those a target may hold and still be empty. Taken from a store migrated in
// memory, so that the rows of a later schema version count without more.
QHash<QString, QSet<QByteArray>> FreshRows()
{
    QHash<QString, QSet<QByteArray>> fresh;
    TStore scratch(QStringLiteral("sqlite::memory:"));
    scratch.migrate();
    scratch.transaction([&](QSqlDatabase& db) {
        for (const auto& [name, table] : Catalog(db)) {
            const QList<TColumn> columns = ByName(table.columns);
            TSummer summer(columns);
            ReadRows(db, name, columns, [&](std::vector<QVariantList>& rows) { summer.add(rows); });
            for (const QByteArray& digest : summer.digests())
                fresh[name].insert(digest);
        }
    });
    return fresh;
}

// What makes the target a store that holds data: its tables among the store's (`tables`) with
// rows a fresh migration does not write, each with its count of rows. Empty when none.
QStringList DataOf(QSqlDatabase& db, const QStringList& tables, const QHash<QString, QSet<QByteArray>>& fresh)
{
    QStringList found;
    const std::map<QString, TTable> catalog = Catalog(db);
    for (const QString& name : tables) {
        const auto table = catalog.find(name);
        if (table == catalog.end())
            continue;
        if (Scalar(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 LIMIT 1) AS ANY_ROW").arg(name)).toLongLong() == 0)
            continue;
        qint64 rows = 0, other = 0;
        const QSet<QByteArray> allowed = fresh.value(name);
        const QList<TColumn> columns = ByName(table->second.columns);
        ReadRows(db, name, columns, [&](std::vector<QVariantList>& batch) {
            for (const QVariantList& row : batch) {
                ++rows;
                if (!allowed.contains(RowDigest(row, columns)))
                    ++other;
            }
        });
        if (other > 0)
            found << QStringLiteral("%1 com %2 linha(s)").arg(name).arg(rows);
    }
    return found;
}

// The source's schema version against this program's.
void RequireCurrentSchema(QSqlDatabase& db, const QString& shown)
{
    const int version = StoredSchemaVersion(db), known = SchemaVersion();
    if (version == 0)
        throw ERequestRefused(QStringLiteral("a origem %1 não tem o esquema do ore-server (nenhuma versão registrada): não há o que copiar.").arg(shown));
    if (version > known)
        throw ERequestRefused(QStringLiteral("a origem %1 está na versão %2 do esquema, mais nova que a %3 deste ore-server: copie-a com o ore-server "
                                      "que a atualizou.")
                           .arg(shown)
                           .arg(version)
                           .arg(known));
    if (version < known)
        throw ERequestRefused(QStringLiteral("a origem %1 está na versão %2 do esquema, e este ore-server copia a %3: atualize-a antes, iniciando nela "
                                      "o servidor (ore-server --db %1, que migra o esquema ao começar), e copie de novo.")
                           .arg(shown)
                           .arg(version)
                           .arg(known));
}

// The triggers of `table` that are in force, set aside for the copy's transaction and put back
// as they were: SQLite's dropped and created again from their own text, PostgreSQL's disabled and
// enabled.
class TTriggersAside {
public:
    TTriggersAside(QSqlDatabase& db, const QString& table) : m_db(db), m_table(table)
    {
        if (OnSQLite(db)) {
            TRows triggers = Run(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND UPPER(tbl_name) = ? ORDER BY name"), {table});
            while (triggers.next())
                m_triggers.emplace_back(triggers.value(0).toString(), triggers.value(1).toString());
            for (const auto& [name, sql] : m_triggers)
                Run(db, QStringLiteral("DROP TRIGGER %1").arg(name));
        } else {
            TRows triggers = Run(db, QStringLiteral("SELECT tgname FROM pg_trigger WHERE tgrelid = to_regclass(?) AND NOT tgisinternal AND tgenabled <> 'D' "
                                                    "ORDER BY tgname"),
                                 {table.toLower()});
            while (triggers.next())
                m_triggers.emplace_back(triggers.value(0).toString(), QString());
            for (const auto& [name, sql] : m_triggers)
                Run(db, QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2").arg(table, name));
        }
    }
    // Back in force; the transaction is undone when it cannot.
    void restore()
    {
        for (const auto& [name, sql] : m_triggers)
            Run(m_db, OnSQLite(m_db) ? sql : QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2").arg(m_table, name));
        m_triggers.clear();
    }

private:
    QSqlDatabase& m_db;
    QString m_table;
    std::vector<std::pair<QString, QString>> m_triggers;   // name, SQLite's text
};

// Inserts rows into one table, many per statement.
class TInserter {
public:
    TInserter(QSqlDatabase& db, const QString& table, const QList<TColumn>& columns) : m_db(db), m_table(table), m_columns(columns)
    {
        m_perStatement = std::max(1, std::min(kBatchRows, kBatchValues / std::max(1, int(columns.size()))));
    }
    void add(std::vector<QVariantList>& rows)
    {
        for (QVariantList& row : rows) {
            m_values.append(std::move(row));
            if (++m_pending == m_perStatement)
                flush();
        }
    }
    void finish() { flush(); }

private:
    void flush()
    {
        if (m_pending == 0)
            return;
        QString& sql = m_sqlByRows[m_pending];
        if (sql.isEmpty()) {
            QStringList names;
            for (const TColumn& column : m_columns)
                names << column.name;
            const QString one = QLatin1Char('(') + QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, names.join(QStringLiteral(", "))) + QStringList(m_pending, one).join(QLatin1Char(','));
        }
        Run(m_db, sql, m_values);
        m_values.clear();
        m_pending = 0;
    }

    QSqlDatabase& m_db;
    QString m_table;
    QList<TColumn> m_columns;
    int m_perStatement = 1;
    int m_pending = 0;
    QVariantList m_values;
    QHash<int, QString> m_sqlByRows;
};

// PostgreSQL's sequences of the target's columns that number themselves (the journal's), moved
// on past the numbers copied: the next row numbers after them.
void MoveSequencesOn(QSqlDatabase& db)
{
    std::vector<std::pair<QString, QString>> serials;
    {
        TRows columns = Run(db, QStringLiteral("SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                                               "AND column_default LIKE 'nextval(%' ORDER BY table_name, column_name"));
        while (columns.next())
            serials.emplace_back(columns.value(0).toString().toUpper(), columns.value(1).toString().toUpper());
    }
    for (const auto& [table, column] : serials)
        Run(db, QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT MAX(%2) FROM %1), 0) + 1, false)").arg(table, column),
            {table.toLower(), column.toLower()});
}

struct TCopyReport {
    QStringList tables;                     // in the order they were copied
    std::map<QString, TTableSum> source, target;
    QStringList notCopied;                  // the source's tables that are not the store's
    QStringList differing;
    QString moment;                         // when the source was read, in UTC
    qint64 rows = 0;
};

QString Hex(const QByteArray& sum) { return QString::fromLatin1(sum.toHex().left(16)); }

void PrintReport(const TCopyReport& report, FILE* out)
{
    int width = 6;
    for (const QString& table : report.tables)
        width = std::max(width, int(table.size()));
    std::fprintf(out, "%-*s %10s %10s  %-16s  %-16s\n", width, "tabela", "origem", "destino", "soma da origem", "soma do destino");
    for (const QString& table : report.tables) {
        const TTableSum& source = report.source.at(table);
        const auto target = report.target.find(table);
        const bool read = target != report.target.end();
        std::fprintf(out, "%-*s %10lld %10s  %s  %-16s  %s\n", width, qPrintable(table), qlonglong(source.rows),
                     read ? qPrintable(QString::number(target->second.rows)) : "-", qPrintable(Hex(source.sum)),
                     read ? qPrintable(Hex(target->second.sum)) : "-", !read ? "" : report.differing.contains(table) ? "DIFERE" : "confere");
    }
}

// Where the copy writes: its URL and, for a SQLite file the copy made, the file, taken away
// again when the copy fails.
struct TTarget {
    QString url;
    QString madeFile;
};

void RemoveSqliteFile(const QString& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

QString SqliteFile(const QString& url) { return url.mid(int(qstrlen("sqlite:"))); }

// The same database on both sides: one SQLite file, or one PostgreSQL database of one server.
bool SameStore(const TStore& source, const TStore& target)
{
    if (source.dialect() != target.dialect())
        return false;
    if (source.dialect() == TStore::SQLite) {
        const QFileInfo a(SqliteFile(source.url())), b(SqliteFile(target.url()));
        return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
    }
    const QUrl a(source.url()), b(target.url());
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(5432) == b.port(5432) && a.path() == b.path();
}

// The copy itself; `command` names it in the journal ("copy", "backup"). The exit status.
int Copy(const QString& sourceUrl, const TTarget& where, const QString& command)
{
    QString sourceShown = sourceUrl, targetShown = where.url;
    bool made = false;   // the target's file was made by this copy
    const auto failed = [&](const QString& text, int status) {
        if (made)
            RemoveSqliteFile(where.madeFile);
        return CommandFailed(text, status);
    };
    std::unique_ptr<TStore> sourceStore, targetStore;
    try {
        sourceStore = std::make_unique<TStore>(sourceUrl);
        targetStore = std::make_unique<TStore>(where.url);
    } catch (const EHostError& e) {
        return CommandFailed(e.message().replace(QLatin1String("--db"), QLatin1String("URL")), 2);
    }
    TStore& source = *sourceStore;
    TStore& target = *targetStore;
    sourceShown = source.displayUrl();
    targetShown = target.displayUrl();
    source.setReadOnly();
    source.setStatementTimeout(0);   // a large store takes its time to read whole
    target.setStatementTimeout(0);
    if (source.dialect() == TStore::SQLite && !QFileInfo(SqliteFile(sourceUrl)).isFile())
        return CommandFailed(QStringLiteral("a origem %1 não existe.").arg(sourceShown), 1);
    if (SameStore(source, target))
        return CommandFailed(QStringLiteral("a origem e o destino são o mesmo banco (%1).").arg(targetShown), 2);
    QElapsedTimer clock;
    clock.start();
    TCopyReport report;
    bool copied = false;   // the target's transaction committed
    try {

        // The source at this program's schema, and its tables: those the target must not hold data in.
        QStringList storeTables;
        source.readTransaction([&](QSqlDatabase& db) {
            RequireCurrentSchema(db, sourceShown);
            for (const auto& [name, table] : Catalog(db))
                storeTables << name;
        });

        // A target that holds data is refused before anything is written to it; an existing SQLite
        // file is only read for that, so that a refused one is left as it was, journal mode and all.
        const QHash<QString, QSet<QByteArray>> fresh = FreshRows();
        const auto refuseData = [&](QSqlDatabase& db) {
            if (StoredSchemaVersion(db) > SchemaVersion())
                throw ERequestRefused(QStringLiteral("o destino %1 já tem o esquema do ore-server, numa versão mais nova que a deste: a cópia só vai para "
                                              "um banco vazio.")
                                   .arg(targetShown));
            if (const QStringList data = DataOf(db, storeTables, fresh); !data.isEmpty())
                throw ERequestRefused(QStringLiteral("o destino %1 já tem dados (%2): a cópia só vai para um banco vazio, e nada foi mudado nele.")
                                   .arg(targetShown, data.join(QStringLiteral(", "))));
        };
        if (target.dialect() == TStore::SQLite) {
            const QFileInfo file(SqliteFile(where.url));
            if (file.exists() && file.size() > 0) {
                TStore existing(where.url);
                existing.setReadOnly();
                existing.readTransaction(refuseData);
            } else {
                made = !where.madeFile.isEmpty();   // a file this copy makes, or fills from nothing
            }
        } else {
            target.readTransaction(refuseData);
        }

        target.migrate();
        source.readTransaction([&](QSqlDatabase& from) {
            report = {};
            report.moment = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            RequireCurrentSchema(from, sourceShown);
            const std::map<QString, TTable> sourceTables = Catalog(from);
            target.transaction([&](QSqlDatabase& to) {
                refuseData(to);   // again, under the transaction: nothing came in meanwhile
                const std::map<QString, TTable> targetTables = Catalog(to);
                QStringList common;
                for (const auto& [name, table] : sourceTables) {
                    const auto there = targetTables.find(name);
                    if (there == targetTables.end()) {
                        report.notCopied << name;
                        continue;
                    }
                    for (const TColumn& column : table.columns)
                        if (std::none_of(there->second.columns.begin(), there->second.columns.end(), [&](const TColumn& c) { return c.name == column.name; }))
                            throw EStoreError(QStringLiteral("a coluna %1.%2 da origem não existe no esquema do destino: a origem foi mudada por fora do "
                                                             "ore-server, e a cópia a perderia.")
                                                  .arg(name, column.name));
                    common << name;
                }
                report.tables = ForeignKeyOrder(to, common);

                // The rows a fresh migration wrote give way to the source's: the numbering and the
                // journal's link, whose triggers let them only advance, set aside meanwhile.
                std::vector<std::unique_ptr<TTriggersAside>> aside;
                QStringList cleared;
                for (const QString& name : report.tables)
                    if (fresh.contains(name))
                        cleared.prepend(name);
                for (const QString& name : std::as_const(cleared)) {
                    aside.push_back(std::make_unique<TTriggersAside>(to, name));
                    Run(to, QStringLiteral("DELETE FROM %1").arg(name));
                }

                for (const QString& name : std::as_const(report.tables)) {
                    const QList<TColumn>& columns = sourceTables.at(name).columns;
                    TSummer summer(columns);
                    TInserter inserter(to, name, columns);
                    try {
                        ReadRows(from, name, columns, [&](std::vector<QVariantList>& rows) {
                            summer.add(rows);
                            inserter.add(rows);
                        });
                        inserter.finish();
                    } catch (const EStoreError& e) {
                        throw EStoreError(QStringLiteral("a tabela %1 não pôde ser copiada: %2").arg(name, e.message()));
                    }
                    report.source[name] = summer.sum();
                    report.rows += report.source[name].rows;
                }
                for (const auto& triggers : aside)
                    triggers->restore();
                if (target.dialect() == TStore::PostgreSQL)
                    MoveSequencesOn(to);

                // Each table read back from the target, with the source's columns in their order
                // and the target's kinds of them.
                for (const QString& name : std::as_const(report.tables)) {
                    QList<TColumn> columns = sourceTables.at(name).columns;
                    for (TColumn& column : columns)
                        column.kind = std::find_if(targetTables.at(name).columns.begin(), targetTables.at(name).columns.end(),
                                                   [&](const TColumn& c) { return c.name == column.name; })
                                          ->kind;
                    TSummer summer(columns);
                    ReadRows(to, name, columns, [&](std::vector<QVariantList>& rows) { summer.add(rows); });
                    report.target[name] = summer.sum();
                    const TTableSum& a = report.source.at(name);
                    const TTableSum& b = report.target.at(name);
                    if (a.rows != b.rows || a.sum != b.sum)
                        report.differing << name;
                }
                if (!report.differing.isEmpty())
                    throw EStoreError(QStringLiteral("as tabelas %1 não conferem entre a origem e o destino").arg(report.differing.join(QStringLiteral(", "))));

                QStringList counts;
                for (const QString& name : std::as_const(report.tables))
                    if (report.source.at(name).rows > 0)
                        counts << QStringLiteral("%1 %2").arg(name).arg(report.source.at(name).rows);
                JournalAdministration(to, command,
                                      QStringLiteral("cópia de %1, lida em %2: %3 tabela(s), %4 linha(s) (%5)")
                                          .arg(sourceShown, report.moment)
                                          .arg(report.tables.size())
                                          .arg(report.rows)
                                          .arg(counts.join(QStringLiteral(", "))));
            });
            copied = true;
        });
    } catch (const ERequestRefused& e) {
        return failed(e.message(), 2);
    } catch (const EHostError& e) {
        // The source's read ending badly after the target committed takes nothing from the copy.
        if (copied) {
            std::fprintf(stderr, "ore-server: a leitura da origem terminou com um erro depois da cópia, que fica: %s\n", qPrintable(e.message()));
        } else if (!report.differing.isEmpty()) {
            PrintReport(report, stdout);
            std::fflush(stdout);
            return failed(QStringLiteral("as tabelas %1 não conferem entre a origem e o destino: a cópia foi desfeita, e o destino %2 ficou como "
                                         "estava.")
                              .arg(report.differing.join(QStringLiteral(", ")), targetShown),
                          1);
        } else {
            return failed(QStringLiteral("a cópia de %1 para %2 falhou, e nada dela ficou no destino: %3").arg(sourceShown, targetShown, e.message()), 1);
        }
    }
    std::printf("Cópia de %s para %s, como a origem estava em %s:\n", qPrintable(sourceShown), qPrintable(targetShown), qPrintable(report.moment));
    PrintReport(report, stdout);
    std::printf("%lld tabela(s), %lld linha(s), copiadas em %.1f s: a contagem e a soma de cada tabela conferem nos dois bancos.\n",
                qlonglong(report.tables.size()), qlonglong(report.rows), double(clock.elapsed()) / 1000);
    if (!report.notCopied.isEmpty())
        std::printf("Não copiadas, por não serem do esquema do ore-server: %s.\n", qPrintable(report.notCopied.join(QStringLiteral(", "))));
    std::printf("O jornal do destino registra a cópia, num registro depois dos da origem.\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int RunCopy(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QList<QCommandLineOption> options{
        {QStringLiteral("from"), QStringLiteral("o banco copiado: sqlite:ARQUIVO ou postgresql://usuario@host:porta/banco"), QStringLiteral("URL")},
        {QStringLiteral("to"), QStringLiteral("o banco vazio que recebe a cópia, de um dos dois tipos"), QStringLiteral("URL")},
    };
    if (const auto status = ReadCommandLine(
            parser, options, arguments,
            QStringLiteral("uso: ore-server copy --from URL --to URL\n"
                           "  copia um banco inteiro (o esquema, todas as tabelas, o jornal e a numeração) para um banco vazio,\n"
                           "  SQLite ou PostgreSQL, tal como a origem estava num momento só, enquanto os servidores continuam a\n"
                           "  atendê-la; a origem não é mudada. Depois confere, tabela a tabela, a contagem e uma soma das\n"
                           "  linhas nos dois bancos, e as mostra. Termina com 0 quando a cópia confere, 2 quando a linha de\n"
                           "  comando está errada, o destino já tem dados ou a origem está noutra versão do esquema, 1 quando\n"
                           "  um dos bancos falha ou uma tabela não confere (a cópia é então desfeita).\n")))
        return *status;
    const QString from = parser.value(QStringLiteral("from")).trimmed(), to = parser.value(QStringLiteral("to")).trimmed();
    if (from.isEmpty() || to.isEmpty())
        return CommandFailed(QStringLiteral("copy precisa de --from e --to."), 2);
    QString madeFile;
    if (to.startsWith(QLatin1String("sqlite:")))
        madeFile = SqliteFile(to);
    return Copy(from, {to, madeFile}, QStringLiteral("copy"));
}

int RunBackup(const QStringList& arguments)
{
    QCommandLineParser parser;
    if (const auto status = ReadCommandLine(
            parser, {DbOption()}, arguments,
            QStringLiteral("uso: ore-server backup [--db URL] ARQUIVO\n"
                           "  a cópia de segurança de um banco num arquivo SQLite novo, tal como o banco estava num momento só,\n"
                           "  enquanto os servidores continuam a atendê-lo: a mesma cópia de ore-server copy --to sqlite:ARQUIVO.\n"
                           "  Recusa um arquivo que já existe e não está vazio. Termina com 0 quando a cópia confere, 2 quando a\n"
                           "  linha de comando está errada, o arquivo já existe ou o banco está noutra versão do esquema, 1 quando\n"
                           "  um dos bancos falha ou uma tabela não confere (o arquivo então não fica).\n"),
            true))
        return *status;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return CommandFailed(QStringLiteral("backup precisa de um ARQUIVO, o da cópia (recebido%1).")
                                 .arg(files.isEmpty() ? QStringLiteral(" nenhum") : QStringLiteral(": ") + files.join(QLatin1Char(' '))),
                             2);
    QString file = files.first();
    if (file.startsWith(QLatin1String("postgresql:")) || file.startsWith(QLatin1String("postgres:")))
        return CommandFailed(QStringLiteral("backup grava um arquivo SQLite; para copiar para PostgreSQL, ore-server copy --from URL --to URL."), 2);
    if (file.startsWith(QLatin1String("sqlite:")))
        file = SqliteFile(file);
    file = QDir::current().absoluteFilePath(file);
    if (const QFileInfo info(file); info.exists() && (!info.isFile() || info.size() > 0))
        return CommandFailed(QStringLiteral("%1 já existe: a cópia de segurança vai para um arquivo novo, e nenhum é sobrescrito.").arg(file), 2);
    return Copy(StoreUrl(parser), {QStringLiteral("sqlite:") + file, file}, QStringLiteral("backup"));
}
