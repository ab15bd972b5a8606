// `ore-server copy` and `ore-server backup`, on SQLite and PostgreSQL: the demo store after the
// whole workflow went through it, copied to the other database and back, row by row the same;
// a copy taken while another server writes holds one moment; a target that holds data is refused
// and left as it was; a copy whose rows do not agree is undone; the journal stays a chain that
// refuses rewrites, and the target numbers its next entries after the copied ones.
#include "ServerFixture.h"

#include "Cli_ore06400.h"
#include "Errors.h"
#include "Journal.h"
#include "ServerCommands.h"
#include "Store.h"
#include "Variants.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString kQuote = u"0000000101"_s;

// `ore-server ARGS…` as a process: its exit status, standard output and standard error.
std::tuple<int, QString, QString> OreServer(const QStringList& arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + u"/ore-server"_s, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The test database of PostgreSQL, emptied; "" without one.
QString EmptyPostgreSQL()
{
    const QString url = qEnvironmentVariable("ORE_TEST_PG");
    if (url.isEmpty())
        return {};
    TStore store(url);
    QSqlDatabase db = store.connection();
    ::Run(db, u"DROP SCHEMA public CASCADE"_s);
    ::Run(db, u"CREATE SCHEMA public"_s);
    return url;
}

QVariant ScalarOf(const QString& url, const QString& sql, const QVariantList& params = {})
{
    TStore store(url);
    QSqlDatabase db = store.connection();
    return Scalar(db, sql, params);
}

void ExecOn(const QString& url, const QString& sql, const QVariantList& params = {})
{
    TStore store(url);
    QSqlDatabase db = store.connection();
    ::Run(db, sql, params);
}

// A table's rows as SQLite holds them, each value with its kind, sorted.
QStringList RowsOf(QSqlDatabase& db, const QString& table, const QString& where = {})
{
    QStringList rows;
    TRows q = ::Run(db, u"SELECT * FROM %1 %2"_s.arg(table, where));
    const int columns = q.record().count();
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < columns; ++c)
            values << (q.isNull(c) ? u"NULL"_s : QString::fromLatin1(q.value(c).typeName()) + u':' + q.value(c).toString());
        rows << values.join(u'|');
    }
    rows.sort();
    return rows;
}

QStringList TablesOf(QSqlDatabase& db)
{
    QStringList tables;
    TRows q = ::Run(db, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"_s);
    while (q.next())
        tables << q.value(0).toString();
    return tables;
}

QByteArray FileHash(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

Journal::TVerification VerifyJournal(const QString& url)
{
    TStore store(url);
    Journal::TVerification found;
    store.readTransaction([&](QSqlDatabase& db) { found = Journal::Verify(db); });
    return found;
}

// The journal's refusals, on a store's own connection: every rewrite of an entry or of the link
// fails.
void ExpectJournalRefusesRewrites(const QString& url)
{
    const bool sqlite = url.startsWith(u"sqlite:"_s);
    QStringList rewrites{u"UPDATE JORNAL SET IDRESULTADO = 'ok'"_s, u"DELETE FROM JORNAL"_s, u"UPDATE JORNALELO SET QTREGISTROS = 0"_s,
                         u"DELETE FROM JORNALELO"_s};
    if (sqlite)
        rewrites << u"INSERT OR REPLACE INTO JORNAL (NRJORNAL, DTREGISTRO, NMOBJETO, NMMETODO, IDRESULTADO) SELECT MIN(NRJORNAL), 'x', 'x', 'x', 'ok' FROM JORNAL"_s;
    else
        rewrites << u"TRUNCATE JORNAL"_s << u"TRUNCATE JORNALELO"_s;
    for (const QString& rewrite : rewrites)
        EXPECT_THROW(ExecOn(url, rewrite), EHostError) << url.toStdString() << ": " << rewrite.toStdString();
}

class CopyTest : public ScriptedServerFixture {
protected:
    void SetUp() override
    {
        ScriptedServerFixture::SetUp();
        if (!IsSkipped())
            Cli_ore06400::Initialization();
    }
    bool OnSQLite() const { return store->dialect() == TStore::SQLite; }
    QString File(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    int Situation()
    {
        return Sql(u"SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {kQuote}).toInt();
    }
    // The demo's clean quote approved (the supervisor's word asked), its contracting client
    // recorded, closed and executed, through the processing dialog as an operator goes.
    void RunTheWholeWorkflow()
    {
        const QByteArray confirm = R"({"form":"TfrmProcOrca","actions":[{"check":"rbtAprovFechExec"},{"click":"sbtConfirma"}]})";
        const QByteArray steps = "[" + confirm + R"(,{"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]},{"password":"sup1"},)"
                                 + R"({"form":"TfrmORE09000","actions":[{"text":["edtCliente","J11222333000181"]},{"text":["edtConvidados","150"]},)"
                                 + R"({"text":["edtValor","4360"]},{"click":"btnGravar"},{"click":"btnFechar"}]}])";
        host->SetSteps(ScriptedHostServices::ParseScript("{\"steps\":" + steps + '}').value("steps").toArray());
        Cli_ore06400::CriaProcessaOrca(Situation(), u"0001"_s, kQuote, u"01"_s, u"OPER1"_s, u"ORE00400"_s);
        ASSERT_EQ(Situation(), 6) << "the quote was not executed";
        ASSERT_GT(Sql(u"SELECT COUNT(*) FROM PEDIDO"_s).toInt(), 0);
        ASSERT_GT(Sql(u"SELECT COUNT(*) FROM CONTRATANTE"_s).toInt(), 0);
    }
    // A SQLite store of this program's schema, empty, with `statements` run in it.
    QString MadeStore(const char* name, const QStringList& statements = {})
    {
        const QString url = u"sqlite:"_s + File(name);
        TStore made(url);
        made.migrate();
        for (const QString& statement : statements) {
            QSqlDatabase db = made.connection();
            ::Run(db, statement);
        }
        return url;
    }
};
SERVER_BACKENDS(CopyTest);

// The demo store after the whole workflow, copied from SQLite to PostgreSQL and back to SQLite:
// every table the same row by row, values of the same kinds; the journal one entry longer for
// each copy, still a chain, and still refusing rewrites on both targets; the target's next
// journal entry numbered after the copied ones.
TEST_P(CopyTest, ThroughTheOtherDatabaseAndBackEveryRowIsTheSame)
{
    if (!OnSQLite())
        GTEST_SKIP() << "the round trip starts from SQLite, with PostgreSQL in the middle";
    const QString pg = EmptyPostgreSQL();
    if (pg.isEmpty())
        GTEST_SKIP() << "ORE_TEST_PG is not set: no PostgreSQL for this run";
    RunTheWholeWorkflow();
    ASSERT_TRUE(Call(u"CRV.rdmHost"_s, u"ConfSenha"_s, {u"SUP1"_s, u"errada"_s}).isValid());   // a refusal journaled too
    const QString original = store->url(), back = u"sqlite:"_s + File("volta.db");
    const qint64 lastCopied = Sql(u"SELECT MAX(NRJORNAL) FROM JORNAL"_s).toLongLong();
    const qint64 entries = Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong();

    auto [status, out, err] = OreServer({u"copy"_s, u"--from"_s, original, u"--to"_s, pg});
    ASSERT_EQ(status, 0) << err.toStdString() << out.toStdString();
    TStore source(original);
    QSqlDatabase sourceDb = source.connection();
    const QStringList tables = TablesOf(sourceDb);
    for (const QString& table : tables) {
        if (table != u"ORE_SCHEMA"_s) {
            EXPECT_TRUE(QRegularExpression(u"\\n%1 +\\d+ +\\d+  [0-9a-f]{16}  [0-9a-f]{16}  confere\\n"_s.arg(table)).match(out).hasMatch())
                << table.toStdString() << "\n" << out.toStdString();
        }
    }
    EXPECT_FALSE(out.contains(u"DIFERE"_s)) << out.toStdString();
    EXPECT_EQ(ScalarOf(pg, u"SELECT COUNT(*) FROM ITEMORCA"_s).toLongLong(), Sql(u"SELECT COUNT(*) FROM ITEMORCA"_s).toLongLong());

    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, pg, u"--to"_s, back}), 0);
    TStore returned(back);
    QSqlDatabase backDb = returned.connection();
    EXPECT_EQ(TablesOf(backDb), tables);
    for (const QString& table : tables) {
        if (table == u"JORNALELO"_s)
            continue;   // the chain's head, past each copy's own entry: verified below
        const QString where = table == u"JORNAL"_s ? u"WHERE NRJORNAL <= %1"_s.arg(lastCopied) : QString();
        const QStringList before = RowsOf(sourceDb, table, where), after = RowsOf(backDb, table, where);
        EXPECT_EQ(before, after) << table.toStdString();
    }
    // Each copy journaled on its target, after the entries it copied.
    EXPECT_EQ(RowsOf(backDb, u"JORNAL"_s, u"WHERE NRJORNAL > %1"_s.arg(lastCopied)).size(), 2);
    EXPECT_EQ(Scalar(backDb, u"SELECT COUNT(*) FROM JORNAL WHERE NRJORNAL > ? AND NMMETODO = 'copy' AND CDOPERADOR = '(administração)'"_s, {lastCopied}).toInt(), 2);
    EXPECT_TRUE(Scalar(backDb, u"SELECT DSMENSAGEM FROM JORNAL WHERE NRJORNAL = ?"_s, {lastCopied + 1}).toString().contains(u"ITEMORCA "_s));

    for (const QString& target : {pg, back}) {
        SCOPED_TRACE(target.toStdString());
        const Journal::TVerification chain = VerifyJournal(target);
        EXPECT_FALSE(chain.broken.has_value()) << chain.broken.value_or(QString()).toStdString();
        ExpectJournalRefusesRewrites(target);
    }
    std::tie(status, out, err) = OreServer({u"journal"_s, u"--verify"_s, u"--db"_s, back});
    EXPECT_EQ(status, 0) << err.toStdString();

    // A server on the PostgreSQL copy: a login goes on its journal, numbered after the copied
    // entries, and the chain holds.
    TStore served(pg);
    TServerObjects onCopy(served);
    RegisterAll(onCopy);
    const TRpcReply login = onCopy.Dispatch({u"CRV.rdmHost"_s, u"Login"_s, {u"OPER1"_s, u"oper1"_s, u"0001"_s}, {}, {}, {}});
    ASSERT_FALSE(login.isError) << login.errorMessage.toStdString();
    ASSERT_FALSE(VarIsFail(login.result));
    EXPECT_GT(ScalarOf(pg, u"SELECT MAX(NRJORNAL) FROM JORNAL WHERE NMMETODO = 'Login'"_s).toLongLong(), lastCopied + 1);
    std::tie(status, out, err) = OreServer({u"journal"_s, u"--verify"_s, u"--db"_s, pg});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(u"Jornal íntegro: %1 registro(s)"_s.arg(entries + 2))) << out.toStdString();   // the copy's, the login's
}

// Another server of the source keeps adding items to a quote, each with its quote's count of
// items and a journal entry in the same transaction, while the copy reads: the copy holds one
// moment of them, neither the first nor the last, and its journal is a whole chain.
TEST_P(CopyTest, ACopyTakenWhileAnotherServerWritesHoldsOneMoment)
{
    Exec(u"INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, IDSITUORCEVE, QTCONVORCEVE) VALUES ('0001', '0000009001', '01', '1', 0)"_s);
    // Rows enough for the copy to take a while between the quote's items and the quote, which
    // it reads later.
    store->transaction([](QSqlDatabase& db) {
        for (int i = 0; i < 20000; i += 500) {
            QString sql = u"INSERT INTO MAOOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO, QTPRODMOBRA, VRCOBRMOBRA) VALUES "_s;
            for (int j = i; j < i + 500; ++j)
                sql += u"%1('0001', '0000009002', '01', '1', 'M%2', 1, 80)"_s.arg(j == i ? u""_s : u","_s).arg(j);
            ::Run(db, sql);
        }
    });
    const int entriesBefore = Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toInt();
    std::atomic<int> written{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        TStore other(store->url());
        while (!stop)
            try {
                other.transaction([&](QSqlDatabase& db) {
                    const int next = Scalar(db, u"SELECT QTCONVORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000009001'"_s + ForUpdate(db)).toInt() + 1;
                    ::Run(db, u"INSERT INTO ITEMORCA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRITEMORCEVE, NROPCAITOREV, CDPRODUTO, QTITEMORCEVE, VRITEMORCEVE) "
                              "VALUES ('0001', '0000009001', '01', ?, '01', 'P1', 1, 10.25)"_s,
                          {QString::number(next)});
                    ::Run(db, u"UPDATE ORCAEVENTO SET QTCONVORCEVE = ? WHERE NRORCAEVENTO = '0000009001'"_s, {next});
                    Journal::Append(db, {QDateTime::currentDateTime(), u"OPER1"_s, u"0001"_s, u"ORE00400.rdmAprovaOrca"_s, u"Teste"_s, u"0001"_s,
                                         u"0000009001"_s, u"01"_s, u"ok"_s, u"item %1"_s.arg(next)});
                });
                ++written;
            } catch (const EHostError& e) {
                ADD_FAILURE() << e.message().toStdString();
                return;
            }
    });
    const auto waitFor = [&](int count) {
        for (int i = 0; i < 6000 && written < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitFor(20);
    const QString target = u"sqlite:"_s + File("momento.db");
    const int beforeCopy = written;
    const int status = RunCopy({u"ore-server"_s, u"--from"_s, store->url(), u"--to"_s, target});
    const int afterCopy = written;
    EXPECT_GT(afterCopy, beforeCopy + 5) << "the other server wrote while the copy read";
    waitFor(afterCopy + 20);
    stop = true;
    writer.join();
    ASSERT_EQ(status, 0);

    const int items = ScalarOf(target, u"SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = '0000009001'"_s).toInt();
    EXPECT_EQ(ScalarOf(target, u"SELECT QTCONVORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000009001'"_s).toInt(), items);
    EXPECT_EQ(ScalarOf(target, u"SELECT COUNT(*) FROM JORNAL WHERE NMMETODO = 'Teste'"_s).toInt(), items);
    EXPECT_EQ(ScalarOf(target, u"SELECT COUNT(*) FROM JORNAL"_s).toInt(), entriesBefore + items + 1);   // and the copy's own
    EXPECT_GE(items, 20);
    EXPECT_LT(items, written.load()) << "the copy holds a moment before the writer's last";
    const Journal::TVerification chain = VerifyJournal(target);
    EXPECT_FALSE(chain.broken.has_value()) << chain.broken.value_or(QString()).toStdString();
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = '0000009001'"_s).toInt(), written.load()) << "the source lost nothing";
}

// A target that holds data, of any table, the numbering and the journal included, or a schema
// newer than this program's, is refused with 2 and left as it was; so is the source copied onto
// itself. The source is only read.
TEST_P(CopyTest, ATargetThatHoldsDataIsRefusedAndLeftAsItWas)
{
    const struct {
        const char* file;
        QStringList statements;
    } targets[] = {
        {"pais.db", {u"INSERT INTO PAIS (CDPAIS, NMPAIS) VALUES ('9999', 'Atlântida')"_s}},
        {"numerador.db", {u"UPDATE NUMERADOR SET NRULTIMO = 7 WHERE NMCHAVE = 'PEDIDO'"_s}},
        {"sessao.db", {u"INSERT INTO SESSAO (DSTOKENHASH, CDOPERADOR, CDFILIAL, DTINICIO, DTULTUSO) VALUES ('h', 'X', '0001', 'a', 'b')"_s}},
        {"mais-nova.db", {u"INSERT INTO ORE_SCHEMA (NRVERSAO) VALUES (%1)"_s.arg(SchemaVersion() + 1)}},
    };
    const qint64 sourceEntries = Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong();
    for (const auto& t : targets) {
        SCOPED_TRACE(t.file);
        const QString url = MadeStore(t.file, t.statements);
        const QByteArray before = FileHash(File(t.file));
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, store->url(), u"--to"_s, url}), 2);
        EXPECT_EQ(FileHash(File(t.file)), before);
    }
    // A journal entry alone is data.
    const QString journaled = MadeStore("jornal.db");
    {
        TStore made(journaled);
        made.transaction([](QSqlDatabase& db) { JournalAdministration(db, u"teste"_s, u"um registro"_s); });
    }
    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, store->url(), u"--to"_s, journaled}), 2);
    EXPECT_EQ(ScalarOf(journaled, u"SELECT COUNT(*) FROM JORNAL"_s).toInt(), 1);

    // A store made and left empty takes the copy.
    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, store->url(), u"--to"_s, MadeStore("vazio.db")}), 0);

    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, store->url(), u"--to"_s, store->url()}), 2);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong(), sourceEntries) << "the source is only read";

    // PostgreSQL holding a row, from a SQLite source.
    if (OnSQLite()) {
        const QString pg = EmptyPostgreSQL();
        if (pg.isEmpty())
            return;
        {
            TStore made(pg);
            made.migrate();
        }
        ExecOn(pg, u"INSERT INTO PAIS (CDPAIS, NMPAIS) VALUES ('9999', 'Atlântida')"_s);
        auto [status, out, err] = OreServer({u"copy"_s, u"--from"_s, store->url(), u"--to"_s, pg});
        EXPECT_EQ(status, 2);
        EXPECT_TRUE(err.contains(u"já tem dados (PAIS com 1 linha(s))"_s)) << err.toStdString();
        EXPECT_EQ(ScalarOf(pg, u"SELECT COUNT(*) FROM PAIS"_s).toInt(), 1);
        EXPECT_EQ(ScalarOf(pg, u"SELECT COUNT(*) FROM JORNAL"_s).toInt(), 0);
    }
}

// A table whose rows come out different on the target (a trigger of the target's own rewrites
// them) fails the comparison: the copy is undone and the table named.
TEST_P(CopyTest, ACopyWhoseRowsDoNotAgreeIsUndone)
{
    const QString target = MadeStore("diferente.db", {u"CREATE TRIGGER PAIS_MUDADO AFTER INSERT ON PAIS BEGIN "
                                                      "UPDATE PAIS SET NMPAIS = NMPAIS || '!' WHERE CDPAIS = NEW.CDPAIS; END"_s});
    auto [status, out, err] = OreServer({u"copy"_s, u"--from"_s, store->url(), u"--to"_s, target});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(QRegularExpression(u"\\nPAIS +2 +2  [0-9a-f]{16}  [0-9a-f]{16}  DIFERE\\n"_s).match(out).hasMatch()) << out.toStdString();
    EXPECT_TRUE(QRegularExpression(u"\\nESTADO +\\d+ +\\d+  [0-9a-f]{16}  [0-9a-f]{16}  confere\\n"_s).match(out).hasMatch()) << out.toStdString();
    EXPECT_TRUE(err.contains(u"as tabelas PAIS não conferem entre a origem e o destino: a cópia foi desfeita"_s)) << err.toStdString();
    for (const char* table : {"PAIS", "ORCAEVENTO", "JORNAL"})
        EXPECT_EQ(ScalarOf(target, u"SELECT COUNT(*) FROM %1"_s.arg(QLatin1String(table))).toInt(), 0) << table;
}

// A backup is a new SQLite file that checks clean; an existing file is never written over; a
// source of an older schema is refused and no file is left.
TEST_P(CopyTest, ABackupGoesToANewFileOnly)
{
    const QString file = File("seguranca.db");
    auto [status, out, err] = OreServer({u"backup"_s, u"--db"_s, store->url(), file});
    ASSERT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(u"a contagem e a soma de cada tabela conferem"_s)) << out.toStdString();
    EXPECT_EQ(RunCheck({u"ore-server"_s, u"--db"_s, u"sqlite:"_s + file}), 0);
    EXPECT_EQ(ScalarOf(u"sqlite:"_s + file, u"SELECT COUNT(*) FROM ORCAEVENTO"_s), Sql(u"SELECT COUNT(*) FROM ORCAEVENTO"_s));
    EXPECT_EQ(ScalarOf(u"sqlite:"_s + file, u"SELECT NMMETODO FROM JORNAL ORDER BY NRJORNAL DESC LIMIT 1"_s).toString(), u"backup"_s);

    const QByteArray kept = FileHash(file);
    std::tie(status, out, err) = OreServer({u"backup"_s, u"--db"_s, store->url(), file});
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(err.contains(u"já existe"_s)) << err.toStdString();
    EXPECT_EQ(FileHash(file), kept);

    const struct {
        const char* what;
        QStringList arguments;
    } wrong[] = {
        {"no file", {}},
        {"two files", {File("a.db"), File("b.db")}},
        {"a PostgreSQL target", {u"postgresql://ore@127.0.0.1/ore"_s}},
    };
    for (const auto& w : wrong)
        EXPECT_EQ(RunBackup(QStringList{u"ore-server"_s, u"--db"_s, store->url()} + w.arguments), 2) << w.what;

    Exec(u"DELETE FROM ORE_SCHEMA WHERE NRVERSAO = ?"_s, {SchemaVersion()});
    const QString older = File("antiga.db");
    std::tie(status, out, err) = OreServer({u"backup"_s, u"--db"_s, store->url(), older});
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(err.contains(u"versão %1 do esquema, e este ore-server copia a %2: atualize-a"_s.arg(SchemaVersion() - 1).arg(SchemaVersion())))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(older));
}

TEST(CopyCommandLine, WrongCommandLinesAndUnreadableSources)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"nenhum.db"_s), target = u"sqlite:"_s + dir.filePath(u"destino.db"_s);
    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, u"sqlite:"_s + missing}), 2);
    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--to"_s, target}), 2);
    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, u"mysql://x/y"_s, u"--to"_s, target}), 2);
    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, u"sqlite:"_s + missing, u"--to"_s, target}), 1);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"destino.db"_s)));
    EXPECT_EQ(RunCopy({u"ore-server"_s, u"--from"_s, u"postgresql://ore@127.0.0.1:1/ore"_s, u"--to"_s, target}), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"destino.db"_s))) << "a failed copy leaves no file it made";
}

} // namespace
