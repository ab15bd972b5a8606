// The store on its own: values kept apart from the SQL and read back by their types, lists of
// any length in one statement, the bound on kept statements, and connections the database
// ended, replaced without a restart. PostgreSQL cases run when ORE_TEST_PG is set; the restart
// under load runs on a cluster of its own, made with the PostgreSQL binaries when they are
// installed.
#include "ServerFixture.h"
#include "ThrowawayCluster.h"

#include "DataPacket.h"
#include "PgStatements.h"
#include "Variants.h"
#include "StoredDates.h"
#include "WireEnvelopes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// A store of each kind with a table for the cases: SQLite in a temporary file, PostgreSQL in
// ORE_TEST_PG.
class StoreTest : public ::testing::TestWithParam<const char*> {
protected:
    // The SQLite address is built first, and the PostgreSQL case replaces it entirely, so the
    // temporary file is used only by the sqlite parameter. A skip here stops the test body from
    // running and leaves store null.
    void SetUp() override
    {
        QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("store.db"));
        if (QLatin1String(GetParam()) == QLatin1String("postgresql")) {
            url = qEnvironmentVariable("ORE_TEST_PG");
            if (url.isEmpty())
                GTEST_SKIP() << "ORE_TEST_PG is not set: no PostgreSQL for this run";
        }
        // The table is dropped before it is created, so a table left behind by a run that stopped
        // midway cannot make the CREATE fail.
        store = std::make_unique<TStore>(url);
        QSqlDatabase db = store->connection();
        ::Run(db, QStringLiteral("DROP TABLE IF EXISTS STORETESTE"));
        ::Run(db, QStringLiteral("CREATE TABLE STORETESTE (CDCHAVE VARCHAR(30), TXVALOR VARCHAR(200), QTVALOR INTEGER, VRVALOR DOUBLE PRECISION)"));
    }
    void TearDown() override
    {
        // When SetUp skipped, store was never made; returning here avoids dereferencing a null
        // pointer.
        if (!store)
            return;
        QSqlDatabase db = store->connection();
        ::Run(db, QStringLiteral("DROP TABLE IF EXISTS STORETESTE"));
    }

    // Every insert binds all four marks. Quantity and value default to an empty QVariant, which
    // the NULO case below expects to read back as null.
    void Insert(const QVariant& key, const QVariant& text, const QVariant& quantity = QVariant(), const QVariant& value = QVariant())
    {
        QSqlDatabase db = store->connection();
        ::Run(db, QStringLiteral("INSERT INTO STORETESTE (CDCHAVE, TXVALOR, QTVALOR, VRVALOR) VALUES (?, ?, ?, ?)"), {key, text, quantity, value});
    }
    // Takes a connection from the store on each call and hands the query and its bound values to
    // the global ::Scalar.
    QVariant Scalar(const QString& sql, const QVariantList& params = {})
    {
        QSqlDatabase db = store->connection();
        return ::Scalar(db, sql, params);
    }

    // Members are destroyed in reverse order, so store goes before dir and the SQLite file's
    // directory outlives the store that uses it.
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
};

TEST_P(StoreTest, ValuesGoApartFromTheSqlAndComeBackAsTheyWent)
{
    // Each text could change a statement if it were pasted into the SQL: a single quote,
    // backslashes, marks such as $1 and ?, a terminator followed by a comment, multibyte and
    // astral characters, brace and quote syntax, and the empty text.
    const QStringList texts{QStringLiteral("O'Brien"), QStringLiteral("a\\b\\'"), QStringLiteral("$1 ? '; DROP TABLE STORETESTE; --"),
                            QStringLiteral("ção ü 漢字 😀"), QStringLiteral("{\"x\",y}"), QStringLiteral("")};
    for (int i = 0; i < texts.size(); ++i)
        Insert(QStringLiteral("T%1").arg(i), texts[i], i, i + 0.1 + 0.2);
    // These rows are three ways of giving no value: a default QVariant with an int-typed one for
    // quantity, Unassigned(), and Null(). The loop below expects all three columns of each row to
    // read back null.
    Insert(QStringLiteral("NULO"), QVariant(), QVariant(QMetaType::fromType<int>()), QVariant());
    Insert(QStringLiteral("VAZIO"), Unassigned(), Unassigned(), Unassigned());
    Insert(QStringLiteral("NADA"), Null(), Null(), Null());
    // 2^40 = 1099511627776 goes into the VARCHAR column as an integer, 2147483647 is the largest
    // 32-bit int and fits INTEGER, and -1.0e300 tests a double near the end of its range.
    Insert(QStringLiteral("GRANDE"), qlonglong(1) << 40, 2147483647, -1.0e300);

    for (int i = 0; i < texts.size(); ++i) {
        const QString key = QStringLiteral("T%1").arg(i);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT TXVALOR FROM STORETESTE WHERE CDCHAVE = ?"), {key}).toString(), texts[i]) << key.toStdString();
        EXPECT_EQ(Scalar(QStringLiteral("SELECT QTVALOR FROM STORETESTE WHERE CDCHAVE = ?"), {key}).toInt(), i);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT VRVALOR FROM STORETESTE WHERE CDCHAVE = ?"), {key}).toDouble(), i + 0.1 + 0.2) << "every digit kept";
        // the text as a value to compare with finds its own row, and only it
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM STORETESTE WHERE TXVALOR = ?"), {texts[i]}).toInt(), 1) << key.toStdString();
    }
    // The column name goes into the text with arg because only values can be bound, not
    // identifiers. These are nine checks, one for each key and column.
    for (const char* key : {"NULO", "VAZIO", "NADA"})
        for (const char* column : {"TXVALOR", "QTVALOR", "VRVALOR"})
            EXPECT_TRUE(Scalar(QStringLiteral("SELECT %1 FROM STORETESTE WHERE CDCHAVE = ?").arg(QLatin1String(column)), {QLatin1String(key)}).isNull())
                << key << " " << column;
    // No mark here: the key is part of the text. The 2^40 bound as a long integer into a text
    // column comes back as its decimal digits.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT TXVALOR FROM STORETESTE WHERE CDCHAVE = 'GRANDE'")).toString(), QStringLiteral("1099511627776"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT VRVALOR FROM STORETESTE WHERE CDCHAVE = 'GRANDE'")).toDouble(), -1.0e300);
    // There are six texts plus NULO, VAZIO, NADA and GRANDE, so ten rows. If any text had been run
    // as SQL and dropped the table, this query would fail.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM STORETESTE")).toInt(), texts.size() + 4) << "the table stands";
}

TEST_P(StoreTest, RowsComeBackByTheColumnsTypes)
{
    // TXVALOR holds a date-time-shaped text. The packet below reads that column with the t layout
    // and expects a parsed date-time.
    Insert(QStringLiteral("A"), QStringLiteral("2027-03-20T19:00:00.123"), 7, 2.5);
    QSqlDatabase db = store->connection();
    // COUNT(*) OVER () repeats the row count on every row, here 1, under the name QT, which is
    // then read as lowercase "qt".
    TRows rows = ::Run(db, QStringLiteral("SELECT CDCHAVE, QTVALOR, VRVALOR, COUNT(*) OVER () AS QT FROM STORETESTE WHERE CDCHAVE = ?"), {QStringLiteral("A")});
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).typeId(), QMetaType::QString);
    // The integer column may come back as Int or LongLong depending on the backend, so either is
    // accepted.
    EXPECT_TRUE(rows.value(1).typeId() == QMetaType::Int || rows.value(1).typeId() == QMetaType::LongLong) << rows.value(1).typeName();
    EXPECT_EQ(rows.value(2).typeId(), QMetaType::Double);
    EXPECT_EQ(rows.value(QStringLiteral("qt")).toInt(), 1) << "a column by its name, in any case";
    EXPECT_EQ(rows.record().fieldName(1).toUpper(), QStringLiteral("QTVALOR"));
    EXPECT_FALSE(rows.next());
    // Only row A exists and it differs from B, so exactly one row is updated and QTVALOR goes from
    // 7 to 8, which the packet checks next.
    EXPECT_EQ(::Run(db, QStringLiteral("UPDATE STORETESTE SET QTVALOR = QTVALOR + 1 WHERE CDCHAVE <> ?"), {QStringLiteral("B")}).numRowsAffected(), 1);

    // The layout names each column with a type letter. FALTA is not in the table, so its cell
    // stays null rather than failing the read.
    const TDataPacket packet = Select(db, "CDCHAVE s10, QTVALOR i, VRVALOR f, TXVALOR t, FALTA s5", QStringLiteral("SELECT * FROM STORETESTE WHERE CDCHAVE = ?"),
                                      {QStringLiteral("A")});
    ASSERT_EQ(packet.rows().size(), 1u);
    const CellRow& row = packet.rows()[0];
    EXPECT_EQ(row[0], Cell(QStringLiteral("A")));
    // This is 8, not 7, because of the UPDATE above.
    EXPECT_EQ(row[1], Cell(qint64(8)));
    EXPECT_EQ(row[2], Cell(2.5));
    EXPECT_EQ(row[3], Cell(*ParseStoredDateTime("2027-03-20T19:00:00.123", 23)));
    EXPECT_TRUE(CellIsNull(row[4])) << "a column the query lacks";
}

TEST_P(StoreTest, AListOfAnyLengthTakesOneStatement)
{
    // Each key holds a character that would split or change a list written as text: a comma, a
    // double quote, braces, a backslash, an apostrophe, and the word NULL.
    const QStringList present{QStringLiteral("a,b"), QStringLiteral("x\"y"), QStringLiteral("{z}"), QStringLiteral("back\\slash"), QStringLiteral("it's"),
                              QStringLiteral("NULL"), QStringLiteral("k1"), QStringLiteral("k2")};
    for (const QString& key : present)
        Insert(key, key);
    Insert(QVariant(), QStringLiteral("sem chave"));   // a null key is neither among nor outside a list
    QSqlDatabase db = store->connection();
    // The whole list is one bound value. InList and NotInList supply the SQL that follows the
    // column for this connection's dialect, so the statement text never depends on the list's
    // length.
    const auto among = [&](const QStringList& list) { return ::Scalar(db, QStringLiteral("SELECT COUNT(*) FROM STORETESTE WHERE CDCHAVE") + InList(db), {list}).toInt(); };
    const auto outside = [&](const QStringList& list) {
        return ::Scalar(db, QStringLiteral("SELECT COUNT(*) FROM STORETESTE WHERE CDCHAVE") + NotInList(db), {list}).toInt();
    };
    for (const QString& key : present) {
        EXPECT_EQ(among({key}), 1) << key.toStdString();
        // For each single key, seven of the eight keyed rows are outside the list. The null-key
        // row is counted by neither query.
        EXPECT_EQ(outside({key}), present.size() - 1) << key.toStdString();
    }
    // "a,b" is one key, so a list holding a and b separately matches nothing.
    EXPECT_EQ(among({QStringLiteral("a"), QStringLiteral("b")}), 0) << "the comma is part of a key";
    // This baseline is taken after lists of one key, so the 300 longer lists must add no
    // statements to it.
    const int kept = store->mostKeptStatements();
    QStringList list;
    for (int n = 1; n <= 300; ++n) {
        // Every 37th entry is a present key. n = 37 adds present[1], and n = 74 adds present[2].
        // By n = 296 (present[8 % 8] = present[0]) all eight are in. At n = 100 two are present,
        // so among gives 2 and outside gives 6.
        list << (n % 37 == 0 ? present[(n / 37) % present.size()] : QStringLiteral("ausente%1").arg(n));
        const int expected = int(std::count_if(present.begin(), present.end(), [&](const QString& k) { return list.contains(k); }));
        ASSERT_EQ(among(list), expected) << n;
        ASSERT_EQ(outside(list), present.size() - expected) << n;
    }
    EXPECT_EQ(store->mostKeptStatements(), kept) << "300 lengths of list, the same two statements";
}

TEST_P(StoreTest, KeptStatementsAreBounded)
{
    Insert(QStringLiteral("A"), QStringLiteral("a"), 1, 1.0);
    QSqlDatabase db = store->connection();
    // The number is written into the text, so each i is a new statement to prepare.
    const auto ask = [&](int i) {
        return ::Scalar(db, QStringLiteral("SELECT QTVALOR + %1 FROM STORETESTE WHERE CDCHAVE = ?").arg(i), {QStringLiteral("A")}).toInt();
    };
    const auto select = [&](int i) {
        return Select(db, "N i", QStringLiteral("SELECT QTVALOR + %1 AS N FROM STORETESTE WHERE CDCHAVE = ?").arg(i), {QStringLiteral("A")});
    };
    // There are two distinct texts per i over KeptStatements + 150 values, far more than the store
    // may keep.
    for (int i = 0; i < KeptStatements + 150; ++i) {
        // QTVALOR is 1, so the answer is i + 1.
        ASSERT_EQ(ask(i), i + 1);
        ASSERT_EQ(select(i).rows().size(), 1u);
    }
    // Having seen many more statements than the bound, the store must hold at most KeptStatements
    // and at least one fewer.
    EXPECT_LE(store->mostKeptStatements(), KeptStatements);
    EXPECT_GE(store->mostKeptStatements(), KeptStatements - 1);
    // The statement for i = 0 was among the first ones prepared. It must still answer correctly
    // after being let go.
    EXPECT_EQ(ask(0), 1) << "a statement let go is prepared again";
    EXPECT_EQ(select(0).rows()[0][0], Cell(qint64(1)));
    if (store->dialect() == TStore::PostgreSQL) {
        // pg_prepared_statements lists the session's server-side prepared statements, so this
        // checks they were released there too, not only in the client.
        EXPECT_LE(::Scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt(), KeptStatements) << "let go in the database too";
    }
}

// The parameter string becomes the instance name. The postgresql instance skips itself in SetUp
// when ORE_TEST_PG is absent.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"), [](const auto& i) { return std::string(i.param); });

// SQLite takes one writer at a time. This server's writers take turns: one whose turn does not
// come within the wait fails with a message an operator can act on, having run nothing, and the
// next one goes through once the writer before it ends. Readers never wait for the turn.
TEST(SQLiteWriters, AWriterWhoseTurnDoesNotComeFailsHavingRunNothing)
{
    QTemporaryDir dir;
    TStore store(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("store.db")));
    // A short wait makes the second writer give up while the first still holds the turn.
    store.setWriterWait(200);
    store.transaction([](QSqlDatabase& db) { ::Run(db, QStringLiteral("CREATE TABLE T (N INTEGER)")); });

    // holding tells the main thread that the first writer is inside its transaction with an
    // uncommitted insert. release lets that writer finish.
    std::atomic<bool> holding{false}, release{false};
    std::thread first([&] {
        store.transaction([&](QSqlDatabase& db) {
            ::Run(db, QStringLiteral("INSERT INTO T VALUES (1)"));
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    });
    // The main thread waits for holding so that the refused writer is surely the second one.
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    bool ran = false;
    try {
        // ran stays false only if the store refuses before calling the body, which is checked
        // after the catch.
        store.transaction([&](QSqlDatabase& db) {
            ran = true;
            ::Run(db, QStringLiteral("INSERT INTO T VALUES (2)"));
        });
        ADD_FAILURE() << "written while another writer held the store";
    } catch (const EStoreError& e) {
        EXPECT_EQ(e.message().toStdString(), "O banco está ocupado com outras gravações; tente novamente.");
    }
    EXPECT_FALSE(ran);
    int seen = -1;
    // The reader does not wait for the writers' turn, and the first insert is uncommitted, so it
    // counts 0.
    store.readTransaction([&](QSqlDatabase& db) { seen = ::Scalar(db, QStringLiteral("SELECT COUNT(*) FROM T")).toInt(); });
    EXPECT_EQ(seen, 0) << "a reader goes on, and sees nothing uncommitted";

    release = true;
    // The first writer is released and joined, so its 1 is committed. The retried 2 then goes
    // through, giving a sum of 3.
    first.join();
    store.transaction([](QSqlDatabase& db) { ::Run(db, QStringLiteral("INSERT INTO T VALUES (2)")); });
    store.readTransaction([&](QSqlDatabase& db) { seen = ::Scalar(db, QStringLiteral("SELECT SUM(N) FROM T")).toInt(); });
    EXPECT_EQ(seen, 3);
}

// ---- PostgreSQL's numbered marks

TEST(NumberedParameters, MarksOutsideTextsAndCommentsAreNumbered)
{
    // Marks inside quoted texts, quoted names, line and block comments, and $$ or $tag$ bodies
    // stay as they are, as does the $1 inside the name A$1. Only bare marks are numbered, in
    // order. After an unterminated quote everything is treated as text.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM T WHERE A = ? AND B = ?", "SELECT * FROM T WHERE A = $1 AND B = $2"},
        {"SELECT '?', 'it''s ?', ?", "SELECT '?', 'it''s ?', $1"},
        {"SELECT \"a?\" FROM T WHERE X = ?", "SELECT \"a?\" FROM T WHERE X = $1"},
        {"SELECT 1 -- why?\n, ?", "SELECT 1 -- why?\n, $1"},
        {"SELECT /* ? */ ?", "SELECT /* ? */ $1"},
        {"DO $$ BEGIN PERFORM '?'; END $$; SELECT ?", "DO $$ BEGIN PERFORM '?'; END $$; SELECT $1"},
        {"SELECT $tag$ ? $tag$, ?", "SELECT $tag$ ? $tag$, $1"},
        {"SELECT A$1 FROM T WHERE B = ?", "SELECT A$1 FROM T WHERE B = $1"},
        {"SELECT 'unterminated ?", "SELECT 'unterminated ?"},
    };
    // NumberedParameters returns bytes, so each expectation is a QByteArray.
    for (const auto& [sql, numbered] : cases)
        EXPECT_EQ(NumberedParameters(QString::fromUtf8(sql)), QByteArray(numbered)) << sql;
}

// ---- the server's statements

class ServerStatementsTest : public ServerFixture {};

// Ticked lists of every length, as an attacker would send them: the server's kept statements
// do not grow with them.
TEST_P(ServerStatementsTest, ListsOfThousandsOfLengthsKeepTheStatementsAsTheyWere)
{
    // The keys arrive already quoted and joined by commas in one argument. FailOf gives the
    // failure text, which is empty on success, as the last check shows.
    const auto setOpcao = [&](const QStringList& keys) {
        return FailOf(Call(QStringLiteral("ORE00400.rdmAprovaOrca"), QStringLiteral("SetOpcao"),
                           {QStringLiteral("0001"), QStringLiteral("0000000102"), QStringLiteral("01"), keys.join(QLatin1Char(',')), 10.0, QStringLiteral("A")}));
    };
    QStringList keys{QStringLiteral("'X1'")};
    // No key names an option of the quote, so the call is expected to fail with that message.
    ASSERT_TRUE(setOpcao(keys).startsWith(QStringLiteral("Nenhum dos escolhidos"))) << setOpcao(keys).toStdString();
    const int kept = store->mostKeptStatements();
    // Lists of every length from 2 to 3000 keys are sent, each a length not sent before.
    for (int n = 2; n <= 3000; ++n) {
        keys << QStringLiteral("'X%1'").arg(n);
        ASSERT_TRUE(setOpcao(keys).startsWith(QStringLiteral("Nenhum dos escolhidos"))) << n;
    }
    // The server's housekeeping (the count of sessions alive and the search for holds past their
    // date, every few seconds) may add its two statements to a worker's connection meanwhile; the
    // lists add none.
    EXPECT_LE(store->mostKeptStatements(), kept + 2);
    // and a list that names the quote's options still keeps them and drops the rest
    EXPECT_EQ(setOpcao({QStringLiteral("'X1'"), QStringLiteral("'01'")}), QString());
    // After keeping option 01, only one distinct option remains for the quote.
    EXPECT_EQ(Sql(QStringLiteral("SELECT COUNT(DISTINCT NROPCAITOREV) FROM ITEMORCA WHERE CDFILIAL = '0001' AND NRORCAEVENTO = '0000000102' AND NRSEQORCAEVE = '01'")).toInt(),
              1);
}

SERVER_BACKENDS(ServerStatementsTest);

// ---- PostgreSQL alone

class PgStoreTest : public ::testing::Test {
protected:
    // other is a second store on the same database. It terminates and observes the first store's
    // sessions, so those checks never run on the connection being ended.
    void SetUp() override
    {
        url = qEnvironmentVariable("ORE_TEST_PG");
        if (url.isEmpty())
            GTEST_SKIP() << "ORE_TEST_PG is not set: no PostgreSQL for this run";
        store = std::make_unique<TStore>(url);
        other = std::make_unique<TStore>(url);
        QSqlDatabase db = store->connection();
        ::Run(db, QStringLiteral("DROP TABLE IF EXISTS STORETESTE"));
        ::Run(db, QStringLiteral("CREATE TABLE STORETESTE (CDCHAVE VARCHAR(30), TXVALOR VARCHAR(200))"));
    }
    void TearDown() override
    {
        // other is made last, so its presence means SetUp completed. The table is dropped through
        // other because store's connection may have been ended by the test.
        if (!other)
            return;
        QSqlDatabase db = other->connection();
        ::Run(db, QStringLiteral("DROP TABLE IF EXISTS STORETESTE"));
    }

    int BackendOf(TStore& s)
    {
        QSqlDatabase db = s.connection();
        // pg_backend_pid is the server process behind the store's current connection, the handle
        // Terminate needs.
        return Scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
    }
    // Ends a connection's session from the database's side, as a restart does, and waits
    // until it is gone.
    void Terminate(int backend)
    {
        QSqlDatabase db = other->connection();
        // A failed ASSERT here returns from this helper only, not from the test.
        ASSERT_TRUE(Scalar(db, QStringLiteral("SELECT pg_terminate_backend(?)"), {backend}).toBool());
        QElapsedTimer waited;
        waited.start();
        // pg_terminate_backend returns before the process is gone. This polls pg_stat_activity
        // every 20 ms for up to 5 s so the next step does not meet the old session still alive.
        while (Scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {backend}).toInt() > 0 && waited.elapsed() < 5000)
            QThread::msleep(20);
    }
    int Count(const QString& key)
    {
        QSqlDatabase db = other->connection();
        // Counts go through other so that a broken connection in store cannot change what is seen.
        return Scalar(db, QStringLiteral("SELECT COUNT(*) FROM STORETESTE WHERE CDCHAVE = ?"), {key}).toInt();
    }

    QString url;
    std::unique_ptr<TStore> store, other;
};

TEST_F(PgStoreTest, TheValuesAreNotWrittenIntoTheStatementsText)
{
    QSqlDatabase db = store->connection();
    // The query read from pg_stat_activity for this backend is this very statement. Binding a
    // value into it shows whether the value is written into the text or left as $1.
    const QString running = Scalar(db, QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = pg_backend_pid() AND ? <> ''"),
                                   {QStringLiteral("segredo-123")})
                                .toString();
    EXPECT_FALSE(running.contains(QStringLiteral("segredo-123"))) << running.toStdString();
    EXPECT_TRUE(running.contains(QStringLiteral("$1"))) << running.toStdString();
}

TEST_F(PgStoreTest, ColumnsAreConvertedByTheirTypes)
{
    // Each case gives the SQL, the layout for Select, the cell expected from it, and the QVariant
    // type that Scalar returns for the same query.
    struct Case {
        const char* sql;
        const char* layout;
        Cell cell;
        int scalarType;
    };
    const qint64 day = QDate(2027, 3, 20).toJulianDay();
    // An int8 read with f comes back as the double 5e9. NaN equals NaN in PostgreSQL, so the
    // comparison is true. The date cell is its Julian day, and the microsecond timestamp keeps
    // milliseconds only. s5 cuts "texto longo" to five characters and turns an int4 into the text
    // "12".
    const Case cases[] = {
        {"SELECT 42::int2 AS V", "V i", qint64(42), QMetaType::Int},
        {"SELECT 5000000000::int8 AS V", "V f", 5e9, QMetaType::LongLong},
        {"SELECT 1.25::numeric(10,2) AS V", "V f", 1.25, QMetaType::Double},
        {"SELECT 2.5::float4 AS V", "V f", 2.5, QMetaType::Double},
        {"SELECT 'NaN'::float8 = 'NaN'::float8 AS V", "V b", true, QMetaType::Bool},
        {"SELECT DATE '2027-03-20' AS V", "V d", day, QMetaType::QDate},
        {"SELECT TIMESTAMP '2027-03-20 19:00:00.123456' AS V", "V t", *ParseStoredDateTime("2027-03-20T19:00:00.123", 23), QMetaType::QDateTime},
        {"SELECT 'abc'::bytea AS V", "V x", QByteArray("abc"), QMetaType::QByteArray},
        {"SELECT 'texto'::text AS V", "V s10", QStringLiteral("texto"), QMetaType::QString},
        {"SELECT 'texto longo'::varchar AS V", "V s5", QStringLiteral("texto"), QMetaType::QString},
        {"SELECT 12::int4 AS V", "V s5", QStringLiteral("12"), QMetaType::Int},
    };
    QSqlDatabase db = store->connection();
    for (const Case& c : cases) {
        const TDataPacket packet = Select(db, c.layout, QString::fromLatin1(c.sql));
        ASSERT_EQ(packet.rows().size(), 1u) << c.sql;
        EXPECT_EQ(packet.rows()[0][0], c.cell) << c.sql;
        // Scalar's type follows the column, not the layout: the last case gives a text cell but an
        // Int scalar.
        EXPECT_EQ(Scalar(db, QString::fromLatin1(c.sql)).typeId(), c.scalarType) << c.sql;
    }
    const QVariant null = Scalar(db, QStringLiteral("SELECT NULL::int4"));
    EXPECT_TRUE(null.isNull());
    // A typed null keeps its type: NULL::int4 reads as a null Int, not an invalid QVariant.
    EXPECT_EQ(null.typeId(), QMetaType::Int);
}

TEST_F(PgStoreTest, ATextWithAZeroCharacterIsRefusedNotCut)
{
    QSqlDatabase db = store->connection();
    const QString text = QStringLiteral("antes") + QChar(0) + QStringLiteral("depois");
    // PostgreSQL text cannot hold a zero character, so the insert must throw rather than store the
    // part before it. The count confirms nothing was written.
    EXPECT_THROW(::Run(db, QStringLiteral("INSERT INTO STORETESTE (CDCHAVE, TXVALOR) VALUES (?, ?)"), {QStringLiteral("Z"), text}), EStoreError);
    EXPECT_EQ(Count(QStringLiteral("Z")), 0);
}

TEST_F(PgStoreTest, AConnectionTheDatabaseEndedIsReplaced)
{
    // Ended between calls: the next transaction runs on a new connection, and is not lost.
    const int first = BackendOf(*store);
    Terminate(first);
    int during = 0;
    // Terminate ran between calls, so this transaction must reconnect, and its backend id must
    // differ from the ended one.
    EXPECT_NO_THROW(store->transaction([&](QSqlDatabase& db) {
        ::Run(db, QStringLiteral("INSERT INTO STORETESTE (CDCHAVE) VALUES (?)"), {QStringLiteral("A")});
        during = Scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
    }));
    EXPECT_NE(during, first);
    EXPECT_EQ(Count(QStringLiteral("A")), 1);
    // Only the new connection remains in the store.
    EXPECT_EQ(store->connectionCount(), 1) << "the ended one is let go";

    // Ended in the middle of a write: the call fails as unavailable and nothing of it stays.
    EXPECT_THROW(store->transaction([&](QSqlDatabase& db) {
        ::Run(db, QStringLiteral("INSERT INTO STORETESTE (CDCHAVE) VALUES (?)"), {QStringLiteral("B")});
        // The transaction ends its own session after the first insert, so the second insert meets
        // a dead connection. B, inserted but never committed, goes with the session.
        Terminate(Scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt());
        ::Run(db, QStringLiteral("INSERT INTO STORETESTE (CDCHAVE) VALUES (?)"), {QStringLiteral("C")});
    }),
                 EStoreUnavailable);
    EXPECT_EQ(Count(QStringLiteral("B")) + Count(QStringLiteral("C")), 0) << "a write cut by the break is absent";
    // After that failure, the next transaction succeeds on a fresh connection.
    store->transaction([&](QSqlDatabase& db) { ::Run(db, QStringLiteral("INSERT INTO STORETESTE (CDCHAVE) VALUES (?)"), {QStringLiteral("D")}); });
    EXPECT_EQ(Count(QStringLiteral("D")), 1);

    // Ended while a finished read waits to be settled: settling says nothing to the caller,
    // and the next read runs.
    store->settle();
    // This read leaves a finished transaction waiting to be settled. Its session is then ended
    // before the settle.
    store->readTransaction([&](QSqlDatabase& db) { Scalar(db, QStringLiteral("SELECT COUNT(*) FROM STORETESTE WHERE CDCHAVE = ?"), {QStringLiteral("D")}); });
    Terminate(BackendOf(*store));
    EXPECT_NO_THROW(store->settle());
    int seen = 0;
    // The read after the silent settle runs on a new connection and still sees D.
    EXPECT_NO_THROW(store->readTransaction(
            [&](QSqlDatabase& db) { seen = Scalar(db, QStringLiteral("SELECT COUNT(*) FROM STORETESTE WHERE CDCHAVE = ?"), {QStringLiteral("D")}).toInt(); }));
    EXPECT_EQ(seen, 1);
}

// ---- the server through a restart of its database

// One call over a connection of its own; the answer decoded, or an error of the transport.
Wire::Response CallOver(quint16 port, const QString& object, const QString& method, const QVariantList& args, const QString& token)
{
    // The request has id 1. Connection: close makes the server end the stream after answering,
    // which ends the receive loop below.
    const QByteArray body = Wire::EncodeRequest({1, method, args});
    const QByteArray request = "POST /rpc/" + object.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
                               "Authorization: Bearer " + token.toUtf8() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    Wire::Response failed;
    failed.isError = true;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The guard closes the socket on every return path, including the early failures.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // With a 30 s receive timeout, recv returns -1 instead of blocking forever if the server never
    // answers.
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // MSG_NOSIGNAL makes a peer that has closed give an error rather than a SIGPIPE that would
    // kill the test. A short send is also treated as a failed transport.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        failed.errorMessage = QStringLiteral("transporte: conexão");
        return failed;
    }
    QByteArray answer;
    char chunk[65536];
    // Reads until the server closes (0) or recv fails or times out (-1).
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, n);
    // Only the body after the blank line ending the headers is decoded; the status line is not
    // looked at.
    const qsizetype at = answer.indexOf("\r\n\r\n");
    if (at < 0) {
        failed.errorMessage = QStringLiteral("transporte: sem resposta");
        return failed;
    }
    try {
        // A body that will not decode becomes a transport error carrying the decoder's message, so
        // the clients count it with the other failures.
        return Wire::DecodeResponse(answer.mid(at + 4));
    } catch (const std::exception& e) {
        failed.errorMessage = QStringLiteral("transporte: ") + QString::fromUtf8(e.what());
        return failed;
    }
}

TEST(StoreRestart, TheServerOutlivesARestartOfItsDatabaseUnderLoad)
{
    ThrowawayCluster cluster;
    QString why;
    // Without PostgreSQL binaries the cluster cannot start, and the test skips with the reason.
    if (!cluster.Start(&why))
        GTEST_SKIP() << why.toStdString();
    TStore store(cluster.Url());
    InitDemo(store);
    TServerObjects objects(store);
    RegisterAll(objects);
    const std::unique_ptr<TRpcServer> server = objects.Serve();
    server->Listen();
    QString token;
    {
        // The connection is used only for opening the session and goes out of scope before the
        // clients start.
        QSqlDatabase db = store.connection();
        token = Sessions::Open(db, QStringLiteral("OPER1"), QStringLiteral("0001"), QDateTime::currentDateTime(), objects.Policy());
    }

    // Clients read and write in a loop; each answer is counted by the phase it came in.
    enum Phase { Before, Outage, Back, After, Phases };
    // Clients read the phase when their answer arrives, so an answer counts in the phase current
    // at its return, not at its sending.
    std::atomic<int> phase{Before};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    // ok, unavailable and others are shared by the three clients and changed only under mutex.
    int ok[Phases] = {}, unavailable[Phases] = {};
    QStringList others;
    // These are atomics so the main thread can poll them without taking the mutex.
    std::atomic<int> lastOk[3] = {};   // per client: its last answer succeeded
    const QString unavailableText = QStringLiteral("Banco de dados indisponível; tente novamente.");
    std::vector<std::thread> clients;
    for (int c = 0; c < 3; ++c)
        clients.emplace_back([&, c] {
            while (!stop) {
                // Clients 0 and 1 call GetOperCadProd in a loop, and client 2 calls
                // SetVdCustoFixo.
                const Wire::Response r = c == 2 ? CallOver(server->Port(), QStringLiteral("ORE06400.rdmProcOrca"), QStringLiteral("SetVdCustoFixo"),
                                                           {QStringLiteral("0001"), QStringLiteral("0000000101"), QStringLiteral("01")}, token)
                                                : CallOver(server->Port(), QStringLiteral("ORE06400.rdmProcOrca"), QStringLiteral("GetOperCadProd"),
                                                           {QStringLiteral("OPER1")}, token);
                const int now = phase;
                std::lock_guard lock(mutex);
                // Success needs both no transport error and a result that is not a failure.
                const bool succeeded = !r.isError && !VarIsFail(r.result);
                lastOk[c] = succeeded;
                if (succeeded)
                    ++ok[now];
                else if (r.isError && r.errorMessage.startsWith(unavailableText))
                    ++unavailable[now];
                else
                    others << QStringLiteral("%1: %2").arg(now).arg(r.isError ? r.errorMessage : r.result.value<TFailResult>().text);
            }
        });
    // Polls every 20 ms up to ms, then evaluates once more so the result reflects the final state.
    const auto waitFor = [](const std::function<bool()>& condition, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!condition() && waited.elapsed() < ms)
            QThread::msleep(20);
        return condition();
    };

    // 700 ms of normal load gives the Before phase answers to count.
    QThread::msleep(700);
    phase = Outage;
    const bool down = cluster.Down(&why);
    QThread::msleep(1500);   // the clients call a stopped database meanwhile
    // Up is tried only if Down worked. Either one writes its reason into why.
    const bool up = down && cluster.Up(&why);
    phase = Back;
    // Within seconds of the database's return every client is served again, and the
    // session changes are heard again.
    const bool served = up && waitFor([&] { return lastOk[0] && lastOk[1] && lastOk[2]; }, 10000);
    const bool hearing = up && waitFor([&] { return objects.HearsSessionChanges(); }, 10000);
    phase = After;
    // After the recovery, one more second of load must bring successes and no unavailable answers.
    QThread::msleep(1000);
    stop = true;
    // The threads are joined before any ASSERT can return, since they capture these locals by
    // reference and a joinable std::thread must not be destroyed.
    for (auto& t : clients)
        t.join();

    ASSERT_TRUE(down && up) << why.toStdString();
    EXPECT_TRUE(served) << "a client still failed 10 s after the database came back";
    EXPECT_TRUE(hearing) << "the session channel was not heard again";
    EXPECT_GT(ok[Before], 0);
    EXPECT_GT(unavailable[Outage], 0) << "calls while the database was down";
    // Once every client is served again, no call may still fail as unavailable.
    EXPECT_EQ(unavailable[After], 0);
    EXPECT_GT(ok[After], 0);
    EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral("\n")).toStdString();
}

} // namespace
