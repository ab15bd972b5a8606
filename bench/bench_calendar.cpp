// CRV.rdmHost.AgendaSaloes for a month of a branch with 50 halls and 5,000 bookings (a fifth of
// them holds of pending quotes), 500 requests (pending quotes' halls not booked yet), and as
// many bookings again in the month after, which the call must leave out. The call is made in
// process (Dispatch: its session, its read transaction, its three SELECTs, the packets built,
// then encoded for the wire) against its floor: the same three SELECTs, with the same
// parameters, through the database's own interface (sqlite3, libpq), every value read and
// nothing else done. On SQLite, and on PostgreSQL when ORE_BENCH_PG or ORE_TEST_PG names a
// database that may be emptied (`./ore bench` starts one).
#include "BenchStore.h"
#include "BenchSupport.h"

#include "HallBookings.h"
#include "PgStatements.h"
#include "Sessions.h"
#include "Store.h"
#include "Wire.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Each quote q books hall q % kHalls on day q / kHalls modulo the month's length: quote 1234 goes
// to hall S34 (1234 % 50) on day 24 (1234 / 50 = 24), 2027-05-25, and since 1234 % 3 is 1, from
// 13:00 to 17:00.
constexpr int kHalls = 50;
constexpr int kBookings = 5000;   // in the month measured, and as many in the month after
constexpr int kRequests = 500;
const QDate kFrom(2027, 5, 1), kTo(2027, 5, 31);

// Zero-padded to two digits, so hall 7 is "S07"; the same code goes into SALAO, SALAOORCA and
// AGENDASALAO, which is how they meet.
QString Hall(int h) { return QStringLiteral("S%1").arg(h, 2, 10, QLatin1Char('0')); }
// Ten digits, zero-padded: 42 becomes "0000000042". The same number is written to ORCAEVENTO,
// SALAOORCA and AGENDASALAO, which ties the three rows of a quote together.
QString Quote(int q) { return QStringLiteral("%1").arg(q, 10, 10, QLatin1Char('0')); }

// One branch, its halls, and the bookings: quote q books hall q % 50 on day q / 50 % 31 of its
// month, at 08:00, 13:00 or 18:00, four hours.
void Fill(TStore& store)
{
    // The schema must exist before the inserts. On PostgreSQL, EmptyPostgres has left no table, so
    // migrate builds them all again.
    store.migrate();
    // Every row goes in through one transaction; the timing starts only after it has committed.
    store.transaction([](QSqlDatabase& db) {
        Run(db, QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Centro')"));
        Run(db, QStringLiteral("INSERT INTO CLIENTE (CDCLIENTE, NMFANTCLIE) VALUES ('C1', 'Cliente de teste')"));
        for (int h = 0; h < kHalls; ++h)
            Run(db, QStringLiteral("INSERT INTO SALAO (CDFILIAL, CDSALAOEVEN, NMSALAOEVEN, QTLIMAGENDIA, QTCAPACSALAO) VALUES ('0001', ?, ?, 3, 200)"),
                {Hall(h), QStringLiteral("Salão %1").arg(h)});
        // Writes one quote: its ORCAEVENTO row, its SALAOORCA row and, if booked, its AGENDASALAO
        // row. `month` must be a month's first day, because the day is found by adding days to it.
        const auto quote = [&](int q, const QDate& month, const char* situation, const char* state, bool booked) {
            // Modulo the given month's own length, so the June quotes stay in June: q = 5000 gives
            // 5000 / 50 = 100 and 100 % 30 = 10, which is 2027-06-11.
            const QDate day = month.addDays(q / kHalls % month.daysInMonth());
            // The start hour is 8, 13 or 18 for q % 3 = 0, 1 or 2. The end hour on the next line
            // is four hours later (12, 17, 22), which matches QTHREVENTO 4.
            const QString start = day.toString(Qt::ISODate) + QStringLiteral("T%1:00:00").arg(8 + 5 * (q % 3), 2, 10, QLatin1Char('0'));
            const QString end = day.toString(Qt::ISODate) + QStringLiteral("T%1:00:00").arg(12 + 5 * (q % 3), 2, 10, QLatin1Char('0'));
            Run(db, QStringLiteral("INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, IDSITUORCEVE, DSTITUORCEVE, DTEVENTO, QTHREVENTO, CDCLIENTE, "
                                   "QTCONVORCEVE) VALUES ('0001', ?, '01', ?, 'Evento', ?, 4, 'C1', 120)"),
                {Quote(q), QString::fromLatin1(situation), start});
            // A booked quote's hall row carries a date in DTVALRESESAL. A request gets a null
            // QVariant there instead.
            Run(db, QStringLiteral("INSERT INTO SALAOORCA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDSALAOEVEN, IDSITAGENSAL, DTVALRESESAL) VALUES ('0001', ?, '01', ?, ?, ?)"),
                {Quote(q), Hall(q % kHalls), QString::fromLatin1(state), booked ? QVariant(QStringLiteral("2027-04-30T00:00:00")) : QVariant()});
            // Only booked quotes take a place in AGENDASALAO. Requests leave their hall free.
            if (booked)
                Run(db, QStringLiteral("INSERT INTO AGENDASALAO (CDFILIAL, CDSALAOEVEN, DTINICIO, DTFIM, NRORCAEVENTO, NRSEQORCAEVE) VALUES ('0001', ?, ?, ?, ?, '01')"),
                    {Hall(q % kHalls), start, end, Quote(q)});
        };
        // Every fifth quote (q % 5 == 0, so 1,000 of the 5,000) has situation "1" and the rest
        // "2". All of them are booked in May.
        for (int q = 0; q < kBookings; ++q)
            quote(q, kFrom, q % 5 == 0 ? "1" : "2", "A", true);
        // The quotes numbered 5000 to 9999 fall in June, outside kFrom..kTo. They make the query's
        // date bounds do real work.
        for (int q = kBookings; q < 2 * kBookings; ++q)
            quote(q, QDate(2027, 6, 1), "2", "A", true);
        // The quotes numbered 10000 to 10499 are requests in May. For example, 10000 is in hall
        // S00 on day 200 % 31 = 14 (May 15), at 13:00 because 10000 % 3 is 1.
        for (int q = 2 * kBookings; q < 2 * kBookings + kRequests; ++q)
            quote(q, kFrom, "1", "R", false);
    });
}


// A SELECT and its bound values, kept together so that the floor runs exactly what the shared
// Calendar* functions give.
struct TSelect {
    QString sql;
    QVariantList params;
};
// The order is halls, bookings, requests. The halls query takes only the branch; the other two
// also take the month's first and last day.
std::vector<TSelect> Selects()
{
    return {{CalendarHallsSql(), {QStringLiteral("0001")}},
            {CalendarBookingsSql(), CalendarBookingsParams(QStringLiteral("0001"), kFrom, kTo)},
            {CalendarRequestsSql(), CalendarRequestsParams(QStringLiteral("0001"), kFrom, kTo)}};
}

// The floor on SQLite: each SELECT prepared once, then bound, stepped and every value read.
double SQLiteFloor(const QString& file, size_t& rows)
{
    // The store is opened read-only, so the floor can never change what the server later reads.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Each statement keeps its parameters as UTF-8 text, converted once here and outside the timed
    // runs.
    std::vector<std::pair<sqlite3_stmt*, std::vector<QByteArray>>> statements;
    for (const TSelect& s : Selects()) {
        sqlite3_stmt* st = nullptr;
        // Prepared once, with length -1 meaning the SQL is read up to its terminating NUL.
        sqlite3_prepare_v2(db, s.sql.toUtf8().constData(), -1, &st, nullptr);
        std::vector<QByteArray> params;
        for (const QVariant& p : s.params)
            params.push_back(p.toString().toUtf8());
        statements.emplace_back(st, std::move(params));
    }
    // The best of 20 runs is kept. `rows` is reset at the start of each run, so it ends with the
    // count of the last run.
    const double best = bestSeconds(20, [&] {
        rows = 0;
        size_t bytes = 0;
        // BEGIN and COMMIT put the three SELECTs in one read transaction, as the server reads in
        // one.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (auto& [st, params] : statements) {
            for (size_t i = 0; i < params.size(); ++i)
                sqlite3_bind_text(st, int(i + 1), params[i].constData(), int(params[i].size()), SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                // Each column's length, plus one for non-null text, is added up. This makes every
                // value actually read; the total serves only the zero check below.
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    bytes += size_t(sqlite3_column_bytes(st, c)) + (sqlite3_column_text(st, c) ? 1 : 0);
            }
            // The reset lets the same prepared statement run again in the next run. It is bound
            // again before each run.
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // A zero total means no value was read at all, so the figure is flagged as hollow.
        if (bytes == 0)
            std::printf("  (no bytes read)\n");
    });
    for (auto& statement : statements)
        sqlite3_finalize(statement.first);
    sqlite3_close(db);
    return best;
}

// The floor on PostgreSQL: each SELECT prepared once, then executed in a read-only transaction
// and every value read.
double PostgreSQLFloor(const QString& url, size_t& rows)
{
    // The URL is handed to libpq as its connection string. If the connection fails, the floor is
    // 0, and Measure then prints a ratio of 0.
    PGconn* pg = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        std::printf("  PostgreSQL floor: %s\n", PQerrorMessage(pg));
        PQfinish(pg);
        return 0;
    }
    const std::vector<TSelect> selects = Selects();
    // The statements are prepared once, as "s0", "s1" and "s2", from the shared SQL passed through
    // NumberedParameters. Their parameter types are left for the server to infer (0 types,
    // nullptr).
    for (size_t i = 0; i < selects.size(); ++i)
        PQclear(PQprepare(pg, QByteArray("s" + QByteArray::number(qulonglong(i))).constData(), NumberedParameters(selects[i].sql).constData(), 0, nullptr));
    const double best = bestSeconds(20, [&] {
        rows = 0;
        size_t bytes = 0;
        // REPEATABLE READ READ ONLY gives all three SELECTs one snapshot, as the server's read
        // transaction does.
        PQclear(PQexec(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        for (size_t i = 0; i < selects.size(); ++i) {
            // `values` points into `texts`, so `texts` must stay alive until PQexecPrepared has
            // returned.
            std::vector<QByteArray> texts;
            std::vector<const char*> values;
            for (const QVariant& p : selects[i].params)
                texts.push_back(p.toString().toUtf8());
            for (const QByteArray& t : texts)
                values.push_back(t.constData());
            // The parameters go as text (null lengths and formats), and the last 0 asks for
            // results in text.
            PGresult* r = PQexecPrepared(pg, QByteArray("s" + QByteArray::number(qulonglong(i))).constData(), int(values.size()), values.data(), nullptr,
                                         nullptr, 0);
            for (int row = 0; row < PQntuples(r); ++row) {
                ++rows;
                for (int c = 0; c < PQnfields(r); ++c)
                    bytes += size_t(PQgetlength(r, row, c)) + (PQgetisnull(r, row, c) ? 0 : 1);
            }
            // Each result is freed before the next statement runs.
            PQclear(r);
        }
        PQclear(PQexec(pg, "COMMIT"));
        if (bytes == 0)
            std::printf("  (no bytes read)\n");
    });
    PQfinish(pg);
    return best;
}

// The call, in process, and its answer encoded for the wire.
double Served(TStore& store, size_t& entries, qsizetype& bytes, double& encodeSeconds)
{
    // Starting at 1e9 lets the first run's encoding time replace it through std::min.
    encodeSeconds = 1e9;
    TServerObjects objects(store);
    // RegisterAll gives `objects` its methods; without it, Dispatch would not find
    // CRV.rdmHost.AgendaSaloes.
    RegisterAll(objects);
    QSqlDatabase db = store.connection();
    // The session is opened once, outside the timing. It needs the OPER1 operator and its link to
    // branch 0001, which Measure inserts first.
    const QString token = Sessions::Open(db, QStringLiteral("OPER1"), QStringLiteral("0001"), QDateTime::currentDateTime(), objects.Policy());
    // The arguments are the branch, the month's first day and its last day. The token is the
    // session just opened.
    const TRpcRequest request{QStringLiteral("CRV.rdmHost"), QStringLiteral("AgendaSaloes"), {QStringLiteral("0001"), kFrom, kTo}, {}, {}, token};
    return bestSeconds(20, [&] {
        // Each run pays for the whole call: the session check, the read transaction, the three
        // SELECTs and the packets built.
        const TRpcReply reply = objects.Dispatch(request);
        if (reply.isError) {
            std::printf("  AgendaSaloes failed: %s\n", qPrintable(reply.errorMessage));
            return;
        }
        // The third element of the result holds the bookings packet, and its row count is reported
        // as entries. If the list is shorter, value(2) gives an empty packet.
        entries = reply.result.toList().value(2).value<TDataPacket>().rows().size();
        QElapsedTimer encoding;
        encoding.start();
        // Encoding is timed on its own as well, but it is also inside the run, so the best time
        // includes it.
        bytes = Wire::Encode(reply.result).size();
        encodeSeconds = std::min(encodeSeconds, double(encoding.nsecsElapsed()) / 1e9);
        store.settle();
    });
}

// `floor` runs the bare SELECTs, reports their row count through its argument, and returns its
// best time in seconds.
void Measure(const char* name, TStore& store, const std::function<double(size_t&)>& floor)
{
    // The operator and its branch are inserted here, on each store, so that Served can open a
    // session for OPER1 at branch 0001.
    store.transaction([](QSqlDatabase& db) {
        Run(db, QStringLiteral("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH, DSSENHASAL) VALUES ('OPER1', 'Operador', '-', '-')"));
        Run(db, QStringLiteral("INSERT INTO OPERADORFILIAL (CDOPERADOR, CDFILIAL) VALUES ('OPER1', '0001')"));
    });
    // On PostgreSQL, the freshly loaded tables are analysed so the planner has statistics. This
    // goes through connection() and not transaction(), because VACUUM cannot run inside a
    // transaction block.
    if (store.dialect() == TStore::PostgreSQL) {
        QSqlDatabase db = store.connection();
        Run(db, QStringLiteral("VACUUM ANALYZE"));
    }
    size_t entries = 0, rows = 0;
    qsizetype bytes = 0;
    double encoding = 0;
    // The server is measured first, then the floor, on the same data.
    const double served = Served(store, entries, bytes, encoding);
    const double bare = floor(rows);
    // The ratio is served time over floor time, for example 3.0 ms against 1.5 ms giving x2.0. It
    // is 0 when the floor returned 0.
    std::printf("  %-40s %8.1f ms   floor %6.1f ms   x%.1f   (%zu entries, %lld bytes, of which encoding %.1f ms; floor %zu rows)\n", name, served * 1000,
                bare * 1000, bare > 0 ? served / bare : 0.0, entries, static_cast<long long>(bytes), encoding * 1000, rows);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("bench_calendar: AgendaSaloes, a month of 50 halls with %d bookings and %d requests (best of 20)\n", kBookings, kRequests);
    // The directory and the SQLite file in it are removed when `dir` goes out of scope at the end
    // of main.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("calendar.db"));
    {
        // The "sqlite:" prefix gives a SQLite store. This store is closed at the end of the block,
        // before PostgreSQL is touched.
        TStore store(QStringLiteral("sqlite:") + file);
        Fill(store);
        Measure("SQLite, server / floor", store, [&](size_t& rows) { return SQLiteFloor(file, rows); });
    }
    // ORE_BENCH_PG is taken first, then ORE_TEST_PG.
    const QString pg = BenchPostgresUrl();
    if (pg.isEmpty()) {
        std::printf("  PostgreSQL: skipped (neither ORE_BENCH_PG nor ORE_TEST_PG is set; ./ore bench starts one)\n");
        return 0;
    }
    TStore store(pg);
    // Whatever an earlier run left is dropped; Fill then migrates and fills the database anew.
    EmptyPostgres(store);
    Fill(store);
    // The floor opens its own libpq connection with the same URL, beside the store's own
    // connection.
    Measure("PostgreSQL, server / floor", store, [&](size_t& rows) { return PostgreSQLFloor(pg, rows); });
    return 0;
}
