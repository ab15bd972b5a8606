/*
 * Gives the location lookups a database: either the one named by --db (an SQLite file opened
 * read-only, or PostgreSQL), or an in-memory SQLite copy of the server's country, state,
 * municipality and district tables, fetched with the remote call "Localidades". Connection prefers
 * an open --db connection and falls back to the copy, which is reused for 300 seconds and then
 * confirmed by sending the stamp of the rows held. TADOIBQuery collects the :NAME placeholders of
 * its SQL as parameters, runs it on that connection and loads every column, as text, into the data
 * set's packet. Close drops both connections and forgets the copy's stamp and times, so the next
 * lookup fetches anew.
 */
#include "DBGeral.h"

#include "Errors.h"
#include "HostServices.h"
#include "NetConnection.h"
#include "Variants.h"
#include "Wire.h"

#include <QDateTime>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {
const QString kConnection = QStringLiteral("adcGeral");        // a database named by --db
const QString kServerCopy = QStringLiteral("adcGeralServidor");  // the server's rows, in memory

// The copy of the server's location tables: the stamp of its rows, when it was last confirmed,
// and when a fetch last failed.
struct TServerCopy {
    // Sent with each call so the server can tell whether the copy is current; it stays empty until
    // the first answer is taken.
    QString stamp;
    QDateTime confirmed, failed;
};
TServerCopy& Copy()
{
    static TServerCopy copy;
    return copy;
}
// How long the copy is used before the server is asked whether its rows changed.
constexpr qint64 kConfirmSeconds = 300;

// Refill inserts by the column names of the server's answer, so those names must exist in these
// tables.
const char* const kCopyTables[] = {
    "CREATE TABLE PAIS (CDPAIS VARCHAR(4) PRIMARY KEY, NMPAIS VARCHAR(30) NOT NULL)",
    "CREATE TABLE ESTADO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, NMESTADO VARCHAR(30) NOT NULL, PRIMARY KEY (CDPAIS, SGESTADO))",
    "CREATE TABLE MUNICIPIO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT NULL, NMMUNICIPIO VARCHAR(30) NOT NULL,"
    " PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO))",
    "CREATE TABLE BAIRRO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT NULL, CDBAIRRO VARCHAR(10) NOT NULL,"
    " NMBAIRRO VARCHAR(50) NOT NULL, PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO, CDBAIRRO))",
};
// Same order as elements 1 to 4 of the server's answer.
const char* const kCopyNames[] = {"PAIS", "ESTADO", "MUNICIPIO", "BAIRRO"};

// Values are bound by position, in the order of the ? marks; any failure to prepare or run throws.
void Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw EHostError(QStringLiteral("As localidades do servidor não puderam ser guardadas: %1").arg(q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw EHostError(QStringLiteral("As localidades do servidor não puderam ser guardadas: %1").arg(q.lastError().text()));
}

// The four tables of the server's answer put in place of the copy's rows, in one transaction.
void Refill(QSqlDatabase& db, const QVariant& answer)
{
    // The deletes and inserts of all four tables land together; on any error the rollback leaves
    // the previous rows in place.
    db.transaction();
    try {
        for (int t = 0; t < 4; ++t) {
            // Element 0 of the answer is the stamp, so table t is element t + 1.
            const TDataPacket rows = VarElement(answer, t + 1, QStringLiteral("Localidades")).value<TDataPacket>();
            const QString table = QString::fromLatin1(kCopyNames[t]);
            Exec(db, QStringLiteral("DELETE FROM ") + table);
            QStringList columns;
            for (const TPacketField& f : rows.fields())
                columns << f.name;
            // For fields CDPAIS and NMPAIS this gives "INSERT INTO PAIS (CDPAIS, NMPAIS) VALUES
            // (?, ?)".
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table, columns.join(QStringLiteral(", ")), QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
            for (const CellRow& row : rows.rows()) {
                QVariantList values;
                for (const Cell& cell : row)
                    values << (CellIsNull(cell) ? QVariant() : QVariant(std::get<QString>(cell)));
                Exec(db, insert, values);
            }
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

// The copy of the server's rows, fetched at its first use after the login and confirmed with
// the server every few minutes (one call, answered with the rows only when they changed). A
// fetch that fails is told once; the lookups after it stop silently until the next try.
QSqlDatabase ServerCopy()
{
    TServerCopy& copy = Copy();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool held = QSqlDatabase::contains(kServerCopy);
    // Confirmed less than 300 seconds ago: the rows held are used with no call.
    if (held && copy.confirmed.secsTo(now) < kConfirmSeconds)
        return QSqlDatabase::database(kServerCopy, false);
    // No copy yet and a fetch failed less than 300 seconds ago: no new call is made and no second
    // message is given.
    if (!held && copy.failed.isValid() && copy.failed.secsTo(now) < kConfirmSeconds)
        Abort();
    QVariant answer;
    try {
        // Without a session token no call can be made; this counts as a failed fetch.
        if (Session().token.isEmpty())
            throw EHostError(QStringLiteral("sem sessão no servidor"));
        TNetConnection net(nullptr, QStringLiteral("netLocalidades"), QStringLiteral("CRV.rdmHost"));
        answer = net.Call(QStringLiteral("Localidades"), {copy.stamp});
        if (VarIsFail(answer))
            throw EHostError(answer.value<TFailResult>().text);
    } catch (const EHostError& e) {
        if (held) {   // the rows held serve on; the server is asked again later
            copy.confirmed = now;
            return QSqlDatabase::database(kServerCopy, false);
        }
        // Starts the 300 seconds during which the lookups stop without a call.
        copy.failed = now;
        throw EHostError(QStringLiteral("As localidades não puderam ser lidas do servidor (%1). Endereços com país, estado, município e bairro "
                                        "não podem ser pesquisados agora; tente de novo em alguns minutos, ou use ore-host --db.")
                             .arg(e.message()));
    }
    // Each ":memory:" SQLite connection has its own database, so the copy lives only as long as
    // this named connection stays registered.
    QSqlDatabase db = held ? QSqlDatabase::database(kServerCopy, false) : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kServerCopy);
    if (!held) {
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw EHostError(QStringLiteral("As localidades do servidor não puderam ser guardadas: %1").arg(db.lastError().text()));
        for (const char* create : kCopyTables)
            Exec(db, QString::fromLatin1(create));
    }
    // An answer of fewer than five elements carries only the stamp, meaning the rows did not
    // change, and the copy keeps them.
    if (answer.toList().size() >= 5)
        Refill(db, answer);
    copy.stamp = VarElement(answer, 0, QStringLiteral("Localidades")).toString();
    copy.confirmed = now;
    // A successful answer clears any earlier failure.
    copy.failed = {};
    return db;
}

} // namespace

void TdtmDBGeral::Open(const QString& url)
{
    // Frees the connection name for addDatabase and drops any server copy, so that --db takes
    // precedence.
    Close();
    QSqlDatabase db;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        // Removes the "sqlite:" prefix: "sqlite:/data/loc.db" opens "/data/loc.db".
        db.setDatabaseName(url.mid(7));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    } else if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        const QUrl u(url);
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kConnection);
        db.setHostName(u.host());
        // The port defaults to 5432 when the URL gives none.
        db.setPort(u.port(5432));
        db.setUserName(u.userName());
        db.setPassword(u.password());
        // The path without its leading slash is the database: "/banco" gives "banco".
        db.setDatabaseName(u.path().mid(1));
    } else {
        throw EHostError(QStringLiteral("--db deve ser sqlite:ARQUIVO ou postgresql://usuario@host:porta/banco (recebido \"%1\").").arg(url));
    }
    if (!db.open()) {
        const QString why = db.lastError().text();
        // The local handle is released before removeDatabase, so no handle to the connection is
        // still held when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
        throw EHostError(QStringLiteral("O banco de localidades não pôde ser aberto: %1").arg(why));
    }
}

void TdtmDBGeral::Close()
{
    for (const QString& name : {kConnection, kServerCopy}) {
        if (!QSqlDatabase::contains(name))
            continue;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // With the copy's times reset, the next lookup fetches at once.
    Copy() = {};
}

bool TdtmDBGeral::IsOpen()
{
    // A session token counts as open, since the server copy can be fetched when it is first
    // needed.
    return (QSqlDatabase::contains(kConnection) && QSqlDatabase::database(kConnection, false).isOpen()) || QSqlDatabase::contains(kServerCopy)
           || !Session().token.isEmpty();
}

QSqlDatabase TdtmDBGeral::Connection()
{
    if (QSqlDatabase::contains(kConnection) && QSqlDatabase::database(kConnection, false).isOpen())
        return QSqlDatabase::database(kConnection, false);
    return ServerCopy();
}

TADOIBQuery::TADOIBQuery(QObject* parent, const QString& name, const QString& sql) : TClientDataSet(parent, name) { SetSQL(sql); }

void TADOIBQuery::SetSQL(const QString& sql)
{
    m_sql = sql;
    std::map<QString, TParam> params;
    // Names are uppercased, so ":cdPais" and ":CDPAIS" share one parameter.
    static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    for (auto it = placeholder.globalMatch(sql); it.hasNext();) {
        const QString name = it.next().captured(1).toUpper();
        // A parameter of the same name in the previous SQL keeps its value; the others are
        // dropped.
        params[name] = TParam{name, m_params.count(name) ? m_params[name].Value : QVariant()};
    }
    m_params = std::move(params);
}

TParam* TADOIBQuery::ParamByName(const QString& name)
{
    const auto it = m_params.find(name.toUpper());
    if (it == m_params.end())
        throw EDataSetError(QStringLiteral("%1: parâmetro '%2' não encontrado.").arg(objectName(), name));
    return &it->second;
}

void TADOIBQuery::Open()
{
    QSqlDatabase db = TdtmDBGeral::Connection();
    QSqlQuery q(db);
    if (!q.prepare(m_sql))
        throw EDataSetError(QStringLiteral("%1: consulta inválida: %2").arg(objectName(), q.lastError().text()));
    for (const auto& [name, param] : m_params)
        q.bindValue(QLatin1Char(':') + name, param.Value.isValid() ? param.Value.toString() : QString());
    if (!q.exec())
        throw EDataSetError(QStringLiteral("%1: %2").arg(objectName(), q.lastError().text()));

    const QSqlRecord record = q.record();
    QList<TPacketField> fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append({record.fieldName(i).toUpper(), TFieldType::String, 0});
    std::vector<CellRow> rows;
    while (q.next()) {
        CellRow row;
        for (int i = 0; i < record.count(); ++i)
            row.push_back(q.value(i).isNull() ? Cell{} : Cell{q.value(i).toString()});
        rows.push_back(std::move(row));
    }
    // A packet already loaded is closed before the new one replaces it.
    if (Active())
        TClientDataSet::Close();
    LoadPacket(TDataPacket(fields, std::move(rows)));
}
