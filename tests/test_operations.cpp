// ore-server run as a service, the real binary over the demo store: health and readiness,
// the figures as Prometheus reads them, the access log, the clean stop (a call under way
// answered, one cut by the drain limit undone), and the schema versions it refuses to serve.
#include "ServerFixture.h"
#include "ThrowawayCluster.h"

#include "Metrics.h"
#include "Variants.h"
#include "Wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <sqlite3.h>

#include <future>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

struct THttpAnswer {
    int status = 0;           // 0: no answer (the connection refused or closed)
    QByteArray head, body;
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// One request on `socket` (connected already), its answer read whole.
THttpAnswer Exchange(QTcpSocket& socket, const QByteArray& request, int waitMs = 30000)
{
    THttpAnswer answer;
    socket.write(request);
    socket.flush();
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = got.left(end);
            const QRegularExpressionMatch length = QRegularExpression(u"(?i)content-length: *(\\d+)"_s).match(QString::fromLatin1(head));
            if (length.hasMatch() && got.size() >= end + 4 + length.captured(1).toLongLong()) {
                answer.head = head;
                answer.status = head.mid(9, 3).toInt();
                answer.body = got.mid(end + 4, length.captured(1).toInt());
                return answer;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        socket.waitForReadyRead(100);
        got += socket.readAll();
    }
    return answer;
}

THttpAnswer Request(int port, const QByteArray& request, int waitMs = 30000)
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, quint16(port));
    if (!socket.waitForConnected(5000))
        return {};
    return Exchange(socket, request, waitMs);
}

QByteArray Get(const QByteArray& path, const QByteArray& token = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token + "\r\n") + "\r\n";
}

QByteArray Post(const QString& object, const QString& method, const QVariantList& args, const QString& token = {})
{
    const QByteArray body = Wire::EncodeRequest({7, method, args});
    return "POST /rpc/" + object.toUtf8() + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
           + (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token.toUtf8() + "\r\n") + "Content-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// A figure of the server's /metrics, by its series as written.
double Figure(int port, const QByteArray& series)
{
    for (const QByteArray& line : Request(port, Get("/metrics")).body.split('\n'))
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1).toDouble();
    return -1;
}

bool Eventually(const std::function<bool()>& condition, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The real ore-server, started on a free port.
class TOreServer {
public:
    ~TOreServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The port it listens on; 0 when it did not start (its exit status and words then in
    // Status and Said).
    int Start(const QStringList& arguments)
    {
        m_process.start(QCoreApplication::applicationDirPath() + u"/ore-server"_s, arguments);
        const QRegularExpression listening(u"escutando em [0-9.]+:(\\d+)"_s);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            m_process.waitForReadyRead(200);
            m_out += m_process.readAllStandardOutput();
            if (const auto match = listening.match(QString::fromUtf8(m_out)); match.hasMatch())
                return m_port = match.captured(1).toInt();
            if (m_process.state() == QProcess::NotRunning)
                return 0;
        }
        return 0;
    }
    int Port() const { return m_port; }
    void Terminate() { m_process.terminate(); }
    // Its exit status once it has ended (-1 when it did not end in time).
    int Wait(int ms = 30000)
    {
        if (!m_process.waitForFinished(ms) && m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString Said()
    {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
        return QString::fromUtf8(m_out + m_err);
    }

private:
    QProcess m_process;
    QByteArray m_out, m_err;
    int m_port = 0;
};

// ore-server's command, run to its end: the status and what it said.
std::pair<int, QString> OreServer(const QStringList& arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + u"/ore-server"_s, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// The samples of a text in Prometheus' format, as its own Python parser reads them: by
// "name{label=value,…}" (labels sorted), or an error in `why`.
std::map<QString, double> ParsedByPrometheus(const QByteArray& text, QString* why)
{
    const QString python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
    QProcess process;
    process.start(python, {u"-c"_s, uR"(
import json, sys
from prometheus_client.parser import text_string_to_metric_families
out = []
for family in text_string_to_metric_families(sys.stdin.read()):
    for s in family.samples:
        out.append([s.name, s.labels, s.value])
print(json.dumps(out))
)"_s});
    if (!process.waitForStarted(10000)) {
        *why = u"python3 is not installed"_s;
        return {};
    }
    process.write(text);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    const QByteArray err = process.readAllStandardError();
    if (err.contains("No module named 'prometheus_client'")) {
        *why = u"Python's prometheus_client is not installed (Debian: python3-prometheus-client)"_s;
        return {};
    }
    if (process.exitCode() != 0) {
        *why = u"PARSER: "_s + QString::fromUtf8(err);
        return {};
    }
    std::map<QString, double> samples;
    for (const QJsonValue& sample : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        const QJsonArray s = sample.toArray();
        const QJsonObject labels = s[1].toObject();
        QStringList pairs;
        for (auto it = labels.begin(); it != labels.end(); ++it)
            pairs << it.key() + u"="_s + it.value().toString();
        pairs.sort();
        samples[s[0].toString() + u"{"_s + pairs.join(u","_s) + u"}"_s] = s[2].toDouble();
    }
    return samples;
}

class Operations : public ServerFixture {
protected:
    QString Login(int port, const QString& password = u"oper1"_s)
    {
        const THttpAnswer answer = Request(port, Post(u"CRV.rdmHost"_s, u"Login"_s, {u"OPER1"_s, password, u"0001"_s}));
        const Wire::Response response = Wire::DecodeResponse(answer.body);
        return response.isError || VarIsFail(response.result) ? QString() : response.result.toString();
    }
    QString ModPgto() { return Sql(u"SELECT CDMODPGTO FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'"_s).toString(); }
    QByteArray SetModPgto(const QString& token)
    {
        return Post(u"ORE00400.rdmAprovaOrca"_s, u"SetModPgto"_s, {u"77"_s, u"0001"_s, u"0000000101"_s, u""_s, u""_s, u"C"_s}, token);
    }
    // The store held by the test, so that a write waits: SQLite's write lock, or on PostgreSQL
    // the journal's link, which a write takes last, after its own changes.
    void Hold()
    {
        if (store->dialect() == TStore::SQLite) {
            const QString file = store->url().mid(7);
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &m_held), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(m_held, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            m_pg = std::make_unique<TStore>(store->url());
            m_pgThread = std::thread([this] {
                m_pg->transaction([this](QSqlDatabase& db) {
                    ::Run(db, u"SELECT NRJORNAL FROM JORNALELO WHERE IDELO = 1 FOR UPDATE"_s);
                    m_holding.set_value();
                    m_release.get_future().wait();
                });
            });
            m_holding.get_future().wait();
        }
    }
    void Release()
    {
        if (m_held) {
            sqlite3_exec(m_held, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_held);
            m_held = nullptr;
        }
        if (m_pgThread.joinable()) {
            m_release.set_value();
            m_pgThread.join();
            m_pg.reset();
        }
    }
    void TearDown() override
    {
        Release();
        ServerFixture::TearDown();
    }

private:
    sqlite3* m_held = nullptr;
    std::unique_ptr<TStore> m_pg;
    std::thread m_pgThread;
    std::promise<void> m_holding, m_release;
};
SERVER_BACKENDS(Operations);

// /healthz answers while the process serves, without the store; /readyz only while the store
// is at this binary's schema, with the reason when not. Neither needs a session, and neither
// is journalled nor counted as a refusal.
TEST_P(Operations, HealthAndReadiness)
{
    TOreServer ore;
    const int port = ore.Start({u"--db"_s, store->url(), u"--listen"_s, u"127.0.0.1:0"_s});
    ASSERT_TRUE(port) << ore.Said().toStdString();
    const qint64 journalled = Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong();

    THttpAnswer health = Request(port, Get("/healthz"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    EXPECT_TRUE(QRegularExpression(u"^\\d{16}$"_s).match(QString::fromLatin1(health.header("X-Request-Id"))).hasMatch()) << health.head.toStdString();
    THttpAnswer ready = Request(port, Get("/readyz?verbose"));
    EXPECT_EQ(ready.status, 200) << ready.body.toStdString();

    // A store a newer ore-server migrated: not ready, and why; alive all the same.
    Exec(u"INSERT INTO ORE_SCHEMA (NRVERSAO) VALUES (?)"_s, {SchemaVersion() + 1});
    ready = Request(port, Get("/readyz"));
    EXPECT_EQ(ready.status, 503);
    EXPECT_EQ(QString::fromUtf8(ready.body),
              u"não está pronto: o banco está na versão %1 do esquema, e este ore-server usa a %2\n"_s.arg(SchemaVersion() + 1).arg(SchemaVersion()));
    EXPECT_EQ(Request(port, Get("/healthz")).status, 200);
    Exec(u"DELETE FROM ORE_SCHEMA WHERE NRVERSAO = ?"_s, {SchemaVersion() + 1});
    EXPECT_EQ(Request(port, Get("/readyz")).status, 200);

    // Only GET on these paths; the calls' path keeps its own rules.
    EXPECT_EQ(Request(port, "GET /rpc/CRV.rdmHost HTTP/1.1\r\nHost: x\r\n\r\n").status, 405);
    EXPECT_EQ(Request(port, "GET /healthz HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc").status, 400);

    ore.Terminate();
    EXPECT_EQ(ore.Wait(), 0) << ore.Said().toStdString();
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong(), journalled) << "health and readiness are not journalled, nor counted as refusals";
}

// The figures, read by Prometheus' own parser, move as calls are made; a name that no method
// has is counted under one label, so that callers cannot grow them.
TEST_P(Operations, MetricsAsPrometheusReadsThem)
{
    TOreServer ore;
    const int port = ore.Start({u"--db"_s, store->url(), u"--listen"_s, u"127.0.0.1:0"_s});
    ASSERT_TRUE(port) << ore.Said().toStdString();
    QString why;
    const THttpAnswer first = Request(port, Get("/metrics"));
    EXPECT_EQ(first.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const std::map<QString, double> before = ParsedByPrometheus(first.body, &why);
    if (why.startsWith(u"PARSER"_s))
        FAIL() << why.toStdString() << first.body.toStdString();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    const QString token = Login(port);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(Login(port, u"errada"_s).isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Request(port, Post(u"ORE06400.rdmProcOrca"_s, u"GetOperControle"_s, {u"OPER1"_s}, token)).status, 200);
    Request(port, Post(u"ORE99999.rdm\"Nada\\"_s, u"Get\nTudo"_s, {}, token));
    EXPECT_EQ(Request(port, "POST /rpc/X HTTP/1.1\r\nHost: x\r\n\r\n").status, 411);

    const auto after = ParsedByPrometheus(Request(port, Get("/metrics")).body, &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const auto moved = [&](const QString& sample) {
        const auto was = before.find(sample);
        const auto now = after.find(sample);
        return (now == after.end() ? 0 : now->second) - (was == before.end() ? 0 : was->second);
    };
    const struct {
        const char* sample;
        double by;
    } cases[] = {
        {"ore_calls_total{method=Login,object=CRV.rdmHost,outcome=ok}", 1},
        {"ore_calls_total{method=Login,object=CRV.rdmHost,outcome=fail}", 1},
        {"ore_calls_total{method=GetOperControle,object=ORE06400.rdmProcOrca,outcome=ok}", 3},
        {"ore_calls_total{method=(desconhecido),object=(desconhecido),outcome=error}", 1},
        {"ore_call_duration_seconds_count{method=GetOperControle,object=ORE06400.rdmProcOrca}", 3},
        {"ore_call_duration_seconds_bucket{le=+Inf,method=GetOperControle,object=ORE06400.rdmProcOrca}", 3},
        {"ore_logins_total{result=ok}", 1},
        {"ore_logins_total{result=wrong_password}", 1},
        {"ore_password_checks_total{method=Login,result=right}", 1},
        {"ore_password_checks_total{method=Login,result=wrong}", 1},
        {"ore_requests_rejected_total{status=411}", 1},
        {"ore_store_errors_total{kind=unavailable}", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moved(QString::fromUtf8(c.sample)), c.by) << c.sample;
    EXPECT_GE(after.at(u"ore_sessions_alive{}"_s), 1);
    EXPECT_GE(after.at(u"ore_connections_open{}"_s), 1) << "the scrape's own";
    EXPECT_EQ(after.at(u"ore_calls_waiting{lane=passwords}"_s), 0);
    EXPECT_GT(after.at(u"ore_call_duration_seconds_sum{method=Login,object=CRV.rdmHost}"_s), 0.001) << "a password's hash takes its time";

    // A label's value with every character the format escapes comes back as it went.
    TMetrics metrics;
    const QString odd = u"a\"b\\c\nd é"_s;
    metrics.Counter("ore_teste_total", "ajuda com \\ e\nlinha", {u"rotulo"_s}).Counter({odd}).Add(2);
    const auto parsed = ParsedByPrometheus(metrics.Render(), &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_EQ(parsed.count(u"ore_teste_total{rotulo="_s + odd + u"}"_s), 1u) << metrics.Render().toStdString();
    ore.Terminate();
    EXPECT_EQ(ore.Wait(), 0);
}

// Off loopback, /metrics needs the token of --metrics-token-file; without the option it is
// refused there.
TEST_P(Operations, MetricsOffLoopbackNeedTheToken)
{
    if (GetParam() != std::string("sqlite"))
        GTEST_SKIP() << "the token does not depend on the database";
    const QString tokenFile = dir.filePath(u"token"_s);
    QFile f(tokenFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789abcdef-segredo\n");
    f.close();
    TOreServer open, guarded;
    const QStringList common{u"--db"_s, store->url(), u"--listen"_s, u"0.0.0.0:0"_s, u"--allow-plain-http"_s};
    const int openPort = open.Start(common), guardedPort = guarded.Start(common + QStringList{u"--metrics-token-file"_s, tokenFile});
    ASSERT_TRUE(openPort && guardedPort) << open.Said().toStdString() << guarded.Said().toStdString();
    EXPECT_EQ(Request(openPort, Get("/metrics")).status, 403);
    EXPECT_EQ(Request(openPort, Get("/metrics", "0123456789abcdef-segredo")).status, 403);
    EXPECT_EQ(Request(openPort, Get("/healthz")).status, 200);
    EXPECT_EQ(Request(guardedPort, Get("/metrics")).status, 401);
    EXPECT_EQ(Request(guardedPort, Get("/metrics", "0123456789abcdef-segred0")).status, 401);
    const THttpAnswer scraped = Request(guardedPort, Get("/metrics", "0123456789abcdef-segredo"));
    EXPECT_EQ(scraped.status, 200);
    EXPECT_TRUE(scraped.body.contains("# TYPE ore_calls_total counter"));
    // A token too short to be one is refused at start.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("curto\n");
    f.close();
    EXPECT_EQ(OreServer(common + QStringList{u"--metrics-token-file"_s, tokenFile}).first, 2);
}

// One JSON line per call, with the id its answer carried (and its error's message), and never
// an argument or a password; with --log-slow, the slow ones flagged.
TEST_P(Operations, TheAccessLogHoldsNoArgumentNorSecret)
{
    const QString log = dir.filePath(u"acesso.log"_s);
    TOreServer ore;
    const int port = ore.Start({u"--db"_s, store->url(), u"--listen"_s, u"127.0.0.1:0"_s, u"--access-log"_s, log, u"--log-slow"_s, u"0"_s});
    ASSERT_TRUE(port) << ore.Said().toStdString();
    EXPECT_TRUE(Login(port, u"senha-adivinhada-4711"_s).isEmpty());
    const QString token = Login(port);
    ASSERT_FALSE(token.isEmpty());
    const THttpAnswer wrong = Request(port, Post(u"ORE06400.rdmProcOrca"_s, u"GetOrcaEvento"_s,
                                                   {VarArrayOf({u"argumento-secreto-0815"_s}), u"0000000101"_s, u"01"_s}, token));
    const QByteArray id = wrong.header("X-Request-Id");
    const Wire::Response response = Wire::DecodeResponse(wrong.body);
    EXPECT_TRUE(response.errorMessage.startsWith(u"ORE06400.rdmProcOrca.GetOrcaEvento: o argumento 1 deve ser um texto"_s)) << response.errorMessage.toStdString();
    EXPECT_TRUE(response.errorMessage.endsWith(u" (pedido %1)"_s.arg(QString::fromLatin1(id)))) << response.errorMessage.toStdString();
    ore.Terminate();
    ASSERT_EQ(ore.Wait(), 0);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const QByteArray tokenBytes = token.toUtf8();   // alive as long as the list that points into it
    for (const char* secret : {"senha-adivinhada-4711", "oper1", "argumento-secreto-0815", tokenBytes.constData()})
        EXPECT_FALSE(written.contains(secret)) << secret;
    QList<QJsonObject> lines;
    for (const QByteArray& line : written.split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    ASSERT_EQ(lines.size(), 3) << written.toStdString();
    EXPECT_EQ(lines[0].value(u"outcome"_s).toString(), u"fail"_s);
    EXPECT_EQ(lines[1].value(u"operator"_s).toString(), u"OPER1"_s);
    EXPECT_EQ(lines[1].value(u"call"_s).toString(), u"CRV.rdmHost.Login"_s);
    const QJsonObject& last = lines[2];
    EXPECT_EQ(last.value(u"id"_s).toString(), QString::fromLatin1(id));
    EXPECT_EQ(last.value(u"peer"_s).toString(), u"127.0.0.1"_s);
    EXPECT_EQ(last.value(u"operator"_s).toString(), u"OPER1"_s);
    EXPECT_EQ(last.value(u"branch"_s).toString(), u"0001"_s);
    EXPECT_EQ(last.value(u"call"_s).toString(), u"ORE06400.rdmProcOrca.GetOrcaEvento"_s);
    EXPECT_EQ(last.value(u"status"_s).toInt(), 200);
    EXPECT_EQ(last.value(u"outcome"_s).toString(), u"error"_s);
    EXPECT_EQ(last.value(u"bytes"_s).toInt(), wrong.body.size());
    EXPECT_TRUE(last.value(u"slow"_s).toBool());
    EXPECT_TRUE(last.value(u"ms"_s).isDouble());
    EXPECT_TRUE(last.value(u"time"_s).toString().endsWith(u"Z"_s));
}

// --record-statements (the office bench's floor): at the stop, one JSON line per transaction,
// each with its statements and values as the store ran them, committed or not, tagged with a
// hash of its session, never with the token itself.
TEST_P(Operations, TheStatementRecordHoldsEachTransactionOfASession)
{
    const QString record = dir.filePath(u"comandos.jsonl"_s);
    TOreServer ore;
    const int port = ore.Start({u"--db"_s, store->url(), u"--listen"_s, u"127.0.0.1:0"_s, u"--record-statements"_s, record});
    ASSERT_TRUE(port) << ore.Said().toStdString();
    const QString token = Login(port);
    ASSERT_FALSE(token.isEmpty());
    ASSERT_EQ(Request(port, SetModPgto(token)).status, 200);
    ore.Terminate();
    ASSERT_EQ(ore.Wait(), 0) << ore.Said().toStdString();

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_FALSE(written.contains(token.toUtf8()));
    QSet<QString> sessions;
    bool changed = false;
    for (const QByteArray& line : written.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject transaction = QJsonDocument::fromJson(line).object();
        ASSERT_FALSE(transaction.value(u"statements"_s).toArray().isEmpty()) << line.toStdString();
        for (const QJsonValue& statement : transaction.value(u"statements"_s).toArray())
            if (statement[0].toString().startsWith(u"UPDATE ORCAEVENTO"_s) && statement[1].toArray().contains(u"77"_s)) {
                changed = true;
                EXPECT_TRUE(transaction.value(u"write"_s).toBool());
                EXPECT_TRUE(transaction.value(u"committed"_s).toBool());
                sessions << transaction.value(u"caller"_s).toString();
            }
    }
    EXPECT_TRUE(changed) << written.left(2000).toStdString();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions.begin()->size(), 16);
}

// SIGTERM while a write waits for the store: the server stops taking calls (a request on an
// open connection is answered 503, a new connection is not taken), the write finishes and is
// answered, and the process ends with 0.
TEST_P(Operations, AStopLetsTheCallUnderWayFinish)
{
    const QString token = OpenSession(u"OPER1"_s);
    ASSERT_NE(ModPgto(), u"77"_s);
    TOreServer ore;
    const int port = ore.Start({u"--db"_s, store->url(), u"--listen"_s, u"127.0.0.1:0"_s, u"--drain-seconds"_s, u"20"_s});
    ASSERT_TRUE(port) << ore.Said().toStdString();
    QTcpSocket idle;
    idle.connectToHost(u"127.0.0.1"_s, quint16(port));
    ASSERT_TRUE(idle.waitForConnected(5000));
    ASSERT_EQ(Exchange(idle, Get("/healthz")).status, 200);

    Hold();
    auto call = std::async(std::launch::async, [&] { return Request(port, SetModPgto(token), 60000); });
    ASSERT_TRUE(Eventually([&] { return Figure(port, "ore_calls_running{lane=\"calls\"}") == 1; }));
    ore.Terminate();
    QThread::msleep(500);
    const THttpAnswer refused = Exchange(idle, Get("/healthz"));
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(refused.body.contains("O servidor está parando")) << refused.body.toStdString();
    EXPECT_EQ(Request(port, Get("/healthz"), 2000).status, 0) << "no new connection is taken";
    Release();

    const THttpAnswer answered = call.get();
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(Wire::DecodeResponse(answered.body).result, QVariant(true)) << answered.body.toStdString();
    EXPECT_EQ(ore.Wait(), 0) << ore.Said().toStdString();
    EXPECT_EQ(ModPgto(), u"77"_s);
}

// A write still waiting when the drain's time is up is cancelled and undone: nothing of it is
// kept (on PostgreSQL it had changed the quote already), and the process ends with 0.
TEST_P(Operations, ACallCutByTheDrainLimitLeavesNothingHalfWritten)
{
    const QString token = OpenSession(u"OPER1"_s);
    const QString before = ModPgto();
    const qint64 journalled = Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong();
    TOreServer ore;
    const int port = ore.Start({u"--db"_s, store->url(), u"--listen"_s, u"127.0.0.1:0"_s, u"--drain-seconds"_s, u"1"_s});
    ASSERT_TRUE(port) << ore.Said().toStdString();
    Hold();
    auto call = std::async(std::launch::async, [&] { return Request(port, SetModPgto(token), 60000); });
    ASSERT_TRUE(Eventually([&] { return Figure(port, "ore_calls_running{lane=\"calls\"}") == 1; }));
    ore.Terminate();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ore.Wait(), 0) << ore.Said().toStdString();
    EXPECT_LT(clock.elapsed(), 9000) << "the drain's limit, and the cancel's grace";
    EXPECT_TRUE(ore.Said().contains(u"são canceladas"_s)) << ore.Said().toStdString();
    Release();
    const THttpAnswer answered = call.get();
    if (answered.status == 200) {
        EXPECT_TRUE(Wire::DecodeResponse(answered.body).isError) << answered.body.toStdString();
    }
    EXPECT_EQ(ModPgto(), before);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong(), journalled);
}

// Readiness and the figures through a restart of PostgreSQL: not ready while it is down, ready
// again once it is back, the lost connection counted as replaced.
TEST(OperationsRestart, ReadinessAndFiguresThroughADatabaseRestart)
{
    ThrowawayCluster cluster;
    QString why;
    if (!cluster.Start(&why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(OreServer({u"migrate"_s, u"--db"_s, cluster.Url()}).first, 0);
    TOreServer ore;
    const int port = ore.Start({u"--db"_s, cluster.Url(), u"--listen"_s, u"127.0.0.1:0"_s, u"--workers"_s, u"1"_s});
    ASSERT_TRUE(port) << ore.Said().toStdString();
    EXPECT_EQ(Request(port, Get("/readyz")).status, 200);
    ASSERT_TRUE(cluster.Down(&why)) << why.toStdString();
    const THttpAnswer down = Request(port, Get("/readyz"));
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, "não está pronto: o banco de dados não responde\n");
    EXPECT_EQ(Request(port, Get("/healthz")).status, 200);
    EXPECT_EQ(Request(port, Get("/metrics")).status, 200);
    ASSERT_TRUE(cluster.Up(&why)) << why.toStdString();
    EXPECT_TRUE(Eventually([&] { return Request(port, Get("/readyz")).status == 200; }));
    EXPECT_GE(Figure(port, "ore_store_reconnections_total"), 1);
    ore.Terminate();
    EXPECT_EQ(ore.Wait(), 0);
}

// A store of a newer ore-server is refused (2) and left as it was; --no-migrate refuses a
// store a migration is due on (2), naming both versions; ore-server migrate then brings it
// to this binary's version, and the server starts on it.
TEST_P(Operations, SchemaVersionsItRefusesToServe)
{
    Stop();   // the in-process server lets the store go
    const QStringList listen{u"--listen"_s, u"127.0.0.1:0"_s};
    Exec(u"INSERT INTO ORE_SCHEMA (NRVERSAO) VALUES (?)"_s, {SchemaVersion() + 1});
    for (const QStringList& command : {QStringList{u"--db"_s, store->url()} + listen, QStringList{u"migrate"_s, u"--db"_s, store->url()}}) {
        const auto [status, said] = OreServer(command);
        EXPECT_EQ(status, 2) << said.toStdString();
        EXPECT_TRUE(said.contains(u"versão %1 do esquema, mais nova que a %2"_s.arg(SchemaVersion() + 1).arg(SchemaVersion()))) << said.toStdString();
    }
    EXPECT_EQ(Sql(u"SELECT MAX(NRVERSAO) FROM ORE_SCHEMA"_s).toInt(), SchemaVersion() + 1);

    // A store without the schema yet: a migration is due.
    QString url = store->url();
    if (store->dialect() == TStore::SQLite) {
        url = u"sqlite:"_s + dir.filePath(u"novo.db"_s);
        QFile(dir.filePath(u"novo.db"_s)).open(QIODevice::WriteOnly);
    } else {
        Exec(u"DROP SCHEMA public CASCADE"_s);
        Exec(u"CREATE SCHEMA public"_s);
    }
    auto [status, said] = OreServer(QStringList{u"--db"_s, url, u"--no-migrate"_s} + listen);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(said.contains(u"na versão 0 do esquema e este ore-server usa a %1: com --no-migrate"_s.arg(SchemaVersion()))) << said.toStdString();
    std::tie(status, said) = OreServer({u"migrate"_s, u"--db"_s, url});
    EXPECT_EQ(status, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(u"esquema criado, na versão %1"_s.arg(SchemaVersion()))) << said.toStdString();
    std::tie(status, said) = OreServer({u"migrate"_s, u"--db"_s, url});
    EXPECT_TRUE(said.contains(u"já está na versão %1"_s.arg(SchemaVersion()))) << said.toStdString();
    EXPECT_EQ(OreServer({u"migrate"_s, u"--db"_s, u"sqlite:"_s + dir.filePath(u"nao-existe.db"_s)}).first, 2);

    TOreServer ore;
    const int port = ore.Start(QStringList{u"--db"_s, url, u"--no-migrate"_s} + listen);
    ASSERT_TRUE(port) << ore.Said().toStdString();
    EXPECT_EQ(Request(port, Get("/readyz")).status, 200);
    ore.Terminate();
    EXPECT_EQ(ore.Wait(), 0);
}

} // namespace
