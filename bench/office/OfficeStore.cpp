/*
 * Builds the bench's office store and records the module's "Aprovar, Fechar e Executar" chain so
 * it can be replayed. PrepareStore empties a PostgreSQL schema or names two SQLite files, then
 * migrates the store, loads the demo, adds the operators and sets each hall's daily limit to one.
 * It then copies that store to the floor database, through CREATE DATABASE ... TEMPLATE or a file
 * copy. RecordChains starts ore-server on a fresh SQLite store and creates two quotes from the
 * template. For each quote it runs ore-host headless and reads the JSONL transcript into calls,
 * where @NR@, @DAY@ and @OP@ stand for the number, day and operator; ForQuote puts real values
 * back. BookingsOverLimit checks the hall limits afterwards.
 */
#include "OfficeStore.h"

#include "Demo.h"
#include "OfficeClient.h"
#include "OfficeServer.h"
#include "ServerCommands.h"
#include "Store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QUrl>

#include <libpq-fe.h>

#include <stdexcept>

namespace {

// Every failure in this file ends here, so callers get the reason in the std::runtime_error's
// what().
[[noreturn]] void Fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

const QString kTemplate = QStringLiteral("0000000101");   // the demo's pending quote the module approves, closes and executes

// A statement of administration on PostgreSQL's own database "postgres" beside `url`'s.
void OnPostgresDatabase(const QString& url, const QString& sql)
{
    // The administrative statement is sent from the "postgres" database on the same server,
    // because PostgreSQL will not drop or template a database from a session connected to it.
    QUrl admin(url);
    admin.setPath(QStringLiteral("/postgres"));
    PGconn* connection = PQconnectdb(admin.toString().toUtf8().constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        // The message is copied before PQfinish, which frees the connection the message belongs
        // to.
        const QString why = QString::fromUtf8(PQerrorMessage(connection));
        PQfinish(connection);
        Fail(QStringLiteral("PostgreSQL: %1").arg(why));
    }
    // Without this empty processor, libpq's default would write each notice to stderr.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);   // "does not exist, skipping"
    PGresult* result = PQexec(connection, sql.toUtf8().constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    // The message is read before PQclear and PQfinish, while the connection still exists; it is
    // only used when the status is not PGRES_COMMAND_OK.
    const QString why = QString::fromUtf8(PQerrorMessage(connection));
    PQclear(result);
    PQfinish(connection);
    if (!ok)
        Fail(QStringLiteral("PostgreSQL: %1 (%2)").arg(why, sql));
}

QString DatabaseName(const QString& url) { return QUrl(url).path().mid(1); }

// A failed answer throws with the call's name and the server's problem; otherwise the body's
// "result" as an array, which is empty when "result" is not an array.
QJsonArray Result(const TOfficeClient::TAnswer& answer, const char* what)
{
    if (!answer.ok())
        Fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), answer.problem()));
    return answer.body().value(QLatin1String("result")).toArray();
}

// The compact JSON used as call arguments on the wire.
QByteArray Json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// Looks up the position of column `name` in the packet's "$packet"."fields" list, so that row
// cells can be read by index; a missing field throws instead of returning an index.
int FieldIndex(const QJsonObject& packet, const char* name)
{
    const QJsonArray fields = packet.value(QLatin1String("$packet")).toObject().value(QLatin1String("fields")).toArray();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].toObject().value(QLatin1String("name")).toString() == QLatin1String(name))
            return i;
    Fail(QStringLiteral("o pacote não tem o campo %1").arg(QString::fromLatin1(name)));
}

// Sets column `name` of every row of `packet` to `value`.
QJsonObject WithColumn(QJsonObject packet, const char* name, const QJsonValue& value)
{
    // The index is found once and then used for every row, which assumes all rows share the
    // fields' order.
    const int column = FieldIndex(packet, name);
    QJsonObject body = packet.value(QLatin1String("$packet")).toObject();
    QJsonArray rows = body.value(QLatin1String("rows")).toArray();
    for (auto row : rows) {
        QJsonArray cells = row.toArray();
        cells[column] = value;
        row = cells;
    }
    body[QStringLiteral("rows")] = rows;
    packet[QStringLiteral("$packet")] = body;
    return packet;
}

QJsonValue FirstRowCell(const QJsonObject& packet, const char* name)
{
    // Reads only the first row; callers use it on packets that hold the quote's single header row.
    return packet.value(QLatin1String("$packet")).toObject().value(QLatin1String("rows")).toArray().first().toArray().at(FieldIndex(packet, name));
}
QString Column(const QJsonObject& packet, const char* name) { return FirstRowCell(packet, name).toString(); }

// GravaOrcamento's arguments for a new quote made of `packets` (GetOrcamento's answer).
QByteArray CreateArguments(const QJsonArray& packets)
{
    // The arguments start with branch "0001", two empty strings and 0, followed by each packet in
    // order; two packets give a six-element array.
    QJsonArray arguments{QStringLiteral("0001"), QString(), QString(), 0};
    for (const QJsonValue& packet : packets)
        arguments.append(packet);
    return Json(arguments);
}

// Keeps only the transcript's "call" events, in file order. A blank or unparsable line becomes an
// empty object, has no "kind" and is skipped.
std::vector<TChainCall> CallsOf(const QString& transcript)
{
    QFile file(transcript);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("a transcrição %1 não foi escrita").arg(transcript));
    std::vector<TChainCall> calls;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QLatin1String("kind")).toString() != QLatin1String("call"))
            continue;
        TChainCall call{event.value(QLatin1String("object")).toString(), event.value(QLatin1String("method")).toString(),
                        Json(event.value(QLatin1String("args")).toArray()), event.value(QLatin1String("outcome")).toString()};
        // The transcript stores passwords as "********". The supervisor's password is put back
        // into ConfSenha's arguments so that a replayed chain can pass the check.
        if (call.method == QLatin1String("ConfSenha"))
            call.params.replace("\"********\"", QByteArray("\"") + kSupervisorPassword + '"');
        calls.push_back(std::move(call));
    }
    return calls;
}

// The number and the day of a recorded quote become the chain's placeholders.
QByteArray Placeholders(QByteArray params, const QString& number, const QString& day, const QString& operatorCode)
{
    // QByteArray::replace changes `params` in place. The number and operator are replaced only as
    // whole quoted JSON strings, so "\"0000000101\"" becomes "\"@NR@\"" while a longer string
    // containing those digits stays as it is. The day is replaced unquoted because it also appears
    // inside timestamps.
    return params.replace('"' + number.toUtf8() + '"', "\"@NR@\"").replace(day.toUtf8(), "@DAY@").replace('"' + operatorCode.toUtf8() + '"', "\"@OP@\"");
}

} // namespace

// Zero-based index, three digits padded with zeros: 41 gives "OP042".
QString OperatorCode(int index) { return QStringLiteral("OP%1").arg(index + 1, 3, 10, QLatin1Char('0')); }

TOfficeStore PrepareStore(const QString& postgresUrl, const QString& dir, int operators)
{
    TOfficeStore office;
    // An empty URL selects SQLite files in `dir`; any other value is taken as a PostgreSQL URL.
    office.postgres = !postgresUrl.isEmpty();
    if (office.postgres) {
        office.url = postgresUrl;
        QUrl floor(postgresUrl);
        // The floor database sits beside the office's on the same server, with "_piso" appended:
        // ".../bench" gives ".../bench_piso".
        floor.setPath(QStringLiteral("/") + DatabaseName(postgresUrl) + QStringLiteral("_piso"));
        office.floorUrl = floor.toString();
        TStore store(office.url);
        // Dropping and recreating the public schema in one transaction lets migrate() below start
        // from an empty database each run.
        store.transaction([](QSqlDatabase& db) {
            Run(db, QStringLiteral("SET LOCAL client_min_messages TO WARNING"));   // not each table dropped
            Run(db, QStringLiteral("DROP SCHEMA public CASCADE"));
            Run(db, QStringLiteral("CREATE SCHEMA public"));
        });
    } else {
        office.url = QStringLiteral("sqlite:") + dir + QStringLiteral("/escritorio.db");
        office.floorUrl = QStringLiteral("sqlite:") + dir + QStringLiteral("/piso.db");
    }
    {
        // This store lives only within the block, so it is gone before the database is copied
        // below.
        TStore store(office.url);
        // Migration runs first, then the demo data, then the operators and hall limits that build
        // on it.
        store.migrate();
        InitDemo(store);
        store.transaction([&](QSqlDatabase& db) {
            // Index 0 gives OP001 "Operador 1" as a plain salesperson (V01). Index 1 gives OP002
            // as a supervisor (S01). Every 5th index (0, 5, 10, …) is a salesperson. Each operator
            // gets branch 0001, the three rights and kOperatorPassword.
            for (int i = 0; i < operators; ++i)
                AddOperator(db,
                            {OperatorCode(i), QStringLiteral("Operador %1").arg(i + 1), {QStringLiteral("0001")},
                             IsPlainSalesperson(i) ? QStringLiteral("V01") : QStringLiteral("S01"), {}, {},
                             {QStringLiteral("APROVAR"), QStringLiteral("FECHAR"), QStringLiteral("EXECUTAR")}},
                            QString::fromLatin1(kOperatorPassword));
            // Every hall takes one event a day: two quotes of one hall on one day compete for it.
            Run(db, QStringLiteral("UPDATE SALAO SET QTLIMAGENDIA = 1 WHERE QTLIMAGENDIA IS NOT NULL"));
        });
    }
    // The floor's copy of the store as the day begins.
    if (office.postgres) {
        // The old floor database is dropped first, so the CREATE below never meets an existing
        // name. The names are double-quoted so PostgreSQL keeps their case.
        OnPostgresDatabase(office.url, QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(DatabaseName(office.floorUrl)));
        OnPostgresDatabase(office.url, QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(DatabaseName(office.floorUrl), DatabaseName(office.url)));
    } else {
        // mid(7) strips the seven characters of "sqlite:", so "sqlite:/tmp/x/piso.db" becomes
        // "/tmp/x/piso.db".
        const QString from = office.url.mid(7), to = office.floorUrl.mid(7);
        // QFile::copy does not overwrite, so the previous day's floor file is removed first.
        QFile::remove(to);
        if (!QFile::copy(from, to))
            Fail(QStringLiteral("a cópia %1 não pôde ser feita").arg(to));
    }
    return office;
}

// Groups bookings by branch, hall and day (the first ten characters of DTINICIO), and counts
// distinct quotes as number concatenated with sequence. It then counts the groups above the hall's
// limit. Two quotes in one hall on 2027-12-31 with a limit of 1 give QT 2 > 1, so the result is 1.
int BookingsOverLimit(const QString& url)
{
    // The bench's events fall on 2027-12-31 (the competing pair) and later; the demo's before.
    TStore store(url);
    int over = 0;
    store.readTransaction([&](QSqlDatabase& db) {
        over = Scalar(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT A.CDFILIAL, A.CDSALAOEVEN, SUBSTR(A.DTINICIO, 1, 10) AS DIA,"
                                         " COUNT(DISTINCT A.NRORCAEVENTO || A.NRSEQORCAEVE) AS QT, MAX(S.QTLIMAGENDIA) AS LIMITE"
                                         " FROM AGENDASALAO A JOIN SALAO S ON S.CDFILIAL = A.CDFILIAL AND S.CDSALAOEVEN = A.CDSALAOEVEN"
                                         " WHERE S.QTLIMAGENDIA IS NOT NULL AND A.DTINICIO >= '2027-12-31'"
                                         " GROUP BY A.CDFILIAL, A.CDSALAOEVEN, SUBSTR(A.DTINICIO, 1, 10)) X WHERE QT > LIMITE"))
                   .toInt();
    });
    return over;
}

std::vector<TChainScript> RecordChains(const QString& binDir, const QString& scriptFile, const QString& dir)
{
    // The recording store is deleted so that each recording starts from the demo data alone.
    const QString store = dir + QStringLiteral("/gravacao.db");
    QFile::remove(store);
    TOfficeServer server(binDir, {QStringLiteral("--db"), QStringLiteral("sqlite:") + store, QStringLiteral("--init-demo")});
    TOfficeClient client(server.port());
    // Logs in as OPER1 with the demo password; the returned token is sent with every later call.
    const TOfficeClient::TAnswer login = client.call(QStringLiteral("CRV.rdmHost"), QStringLiteral("Login"), R"(["OPER1","oper1","0001"])");
    if (!login.ok())
        Fail(QStringLiteral("Login: %1").arg(login.problem()));
    client.setToken(login.body().value(QLatin1String("result")).toString());
    const QJsonArray packets = Result(client.call(QStringLiteral("ORE00100.rdmOrcamento"), QStringLiteral("GetOrcamento"),
                                                  Json({QStringLiteral("0001"), kTemplate, QStringLiteral("01")})),
                                      "GetOrcamento");
    // Keeps only the "YYYY-MM-DD" part of the template's event timestamp, which is the form
    // Placeholders replaces.
    const QString day = Column(packets[0].toObject(), "DTEVENTO").left(10);

    QFile scriptIn(scriptFile);
    if (!scriptIn.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("o roteiro %1 não pôde ser lido").arg(scriptFile));
    const QJsonObject script = QJsonDocument::fromJson(scriptIn.readAll()).object();

    std::vector<TChainScript> chains;
    // Two passes: first the chain that asks for the supervisor's password, then the chain without
    // it.
    for (const bool supervisor : {true, false}) {
        // A plain salesperson's approval asks for his supervisor's password; a supervisor's
        // own does not: the same quote, processed by SUP1 with the script without the password.
        // The demo's quote counts its guests as a whole; a quote entered names adults.
        QJsonArray made = packets;
        // QTADULORCEVE is set in every row of the first packet to the first row's QTCONVORCEVE.
        made[0] = WithColumn(made[0].toObject(), "QTADULORCEVE", FirstRowCell(packets[0].toObject(), "QTCONVORCEVE"));
        QJsonObject steps = script;
        // In the pass without a supervisor, every script step that carries a "password" key is
        // dropped.
        if (!supervisor) {
            QJsonArray kept;
            for (const QJsonValue& step : script.value(QLatin1String("steps")).toArray())
                if (!step.toObject().contains(QLatin1String("password")))
                    kept.append(step);
            steps[QStringLiteral("steps")] = kept;
        }
        // Each recording on a day of its own: the first one's hall booking would stop the second.
        TChainScript chain;
        chain.supervisor = supervisor;
        // The create arguments are turned into a pattern: the template's number, its event day and
        // OPER1 become placeholders.
        chain.create = Placeholders(CreateArguments(made), kTemplate, day, QStringLiteral("OPER1"));
        // 2029-06-01 for the first pass and 2029-06-02 for the second, so the two quotes never
        // book the same hall on the same day.
        const QString recordedDay = supervisor ? QStringLiteral("2029-06-01") : QStringLiteral("2029-06-02");
        const TOfficeClient::TAnswer created = client.call(QStringLiteral("ORE00100.rdmOrcamento"), QStringLiteral("GravaOrcamento"),
                                                           ForQuote(chain.create, QString(), recordedDay, QStringLiteral("OPER1")));
        // The first element of GravaOrcamento's result is the new quote's number, which ore-host
        // is told to process.
        const QString number = Result(created, "GravaOrcamento").at(0).toString();

        const QString name = supervisor ? QStringLiteral("com-supervisor") : QStringLiteral("sem-supervisor");
        QFile stepsOut(dir + QStringLiteral("/") + name + QStringLiteral(".json"));
        // The trimmed script is written to a file, because ore-host reads its steps through
        // --script.
        if (!stepsOut.open(QIODevice::WriteOnly | QIODevice::Truncate) || stepsOut.write(QJsonDocument(steps).toJson()) < 0)
            Fail(QStringLiteral("o roteiro %1 não pôde ser escrito").arg(stepsOut.fileName()));
        stepsOut.close();
        const QString transcript = dir + QStringLiteral("/") + name + QStringLiteral(".jsonl");
        // OPER1 processes the chain that needs the supervisor's password; SUP1 processes the
        // other.
        const QString processor = supervisor ? QStringLiteral("OPER1") : QStringLiteral("SUP1");
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The password is the lowercased operator code: "SUP1" gives "sup1", the same value as
        // kSupervisorPassword.
        environment.insert(QStringLiteral("ORE_PASSWORD"), processor.toLower());   // the demo's passwords
        // The offscreen platform lets the host's widgets exist without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(environment);
        host.start(binDir + QStringLiteral("/ore-host"),
                   {QStringLiteral("process"), QStringLiteral("--situation"), QStringLiteral("1"), QStringLiteral("--branch"), QStringLiteral("0001"),
                    QStringLiteral("--quote"), number, QStringLiteral("--seq"), QStringLiteral("01"), QStringLiteral("--operator"), processor,
                    QStringLiteral("--screen"), QStringLiteral("ORE00400"), QStringLiteral("--server"),
                    QStringLiteral("http://127.0.0.1:%1").arg(server.port()), QStringLiteral("--headless"), QStringLiteral("--script"), stepsOut.fileName(),
                    QStringLiteral("--transcript"), transcript});
        // Waits at most 300000 ms (five minutes). A crash or a timeout counts as not finished, as
        // does a nonzero exit code below.
        const bool finished = host.waitForFinished(300000) && host.exitStatus() == QProcess::NormalExit;
        const QByteArray errors = host.readAllStandardError();
        if (!finished || host.exitCode() != 0)
            Fail(QStringLiteral("o módulo não percorreu a cadeia %1 (status %2): %3").arg(name).arg(host.exitCode()).arg(QString::fromUtf8(errors)));
        // This run's number, day and processor become placeholders, so the calls replay for any
        // quote, day and operator.
        for (TChainCall& call : CallsOf(transcript)) {
            call.params = Placeholders(call.params, number, recordedDay, processor);
            chain.calls.push_back(std::move(call));
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

// Works on a copy, so `params` stays a reusable pattern: "@NR@" becomes `number`, "@DAY@" becomes
// `day` and "@OP@" becomes `operatorCode`.
QByteArray ForQuote(const QByteArray& params, const QString& number, const QString& day, const QString& operatorCode)
{
    return QByteArray(params).replace("@NR@", number.toUtf8()).replace("@DAY@", day.toUtf8()).replace("@OP@", operatorCode.toUtf8());
}
