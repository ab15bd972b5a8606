// `ore-server copy` of a SQLite store of 100,000 quote items (ITEMORCA over 4,000 quotes) to
// PostgreSQL, timed whole (the source read in one snapshot, the rows written in batches, both
// sides read back and summed), against the floor: PostgreSQL's own bulk load of the same rows,
// COPY … FROM STDIN through libpq, of text made ready beforehand. PostgreSQL comes from
// ORE_BENCH_PG, or ORE_TEST_PG (`./ore bench` starts one); a database that may be emptied.
#include "BenchStore.h"
#include "BenchSupport.h"

#include "Errors.h"
#include "ServerCommands.h"
#include "Store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// With kItemsPerQuote, this gives 4,000 × 25 = 100,000 ITEMORCA rows, the count the rates are
// based on.
constexpr int kQuotes = 4000;
constexpr int kItemsPerQuote = 25;

// Drops the whole public schema, so each copy and each floor load starts with no table and no row.
void EmptyPostgreSQL(const QString& url)
{
    TStore store(url);
    QSqlDatabase db = store.connection();
    Run(db, QStringLiteral("SET client_min_messages = warning"));   // not the list of what the drop takes with it
    Run(db, QStringLiteral("DROP SCHEMA public CASCADE"));
    Run(db, QStringLiteral("CREATE SCHEMA public"));
}

// Standard output set aside while `run` runs: the copy's table of sums is not the benchmark's.
template <class F>
void Quietly(F&& run)
{
    // Flushed first, so that anything already buffered still reaches the real output.
    std::fflush(stdout);
    // The original descriptor is kept so it can be put back afterwards.
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    // Descriptor 1 now points at /dev/null, for stdio and for anything that writes to it directly.
    dup2(null, STDOUT_FILENO);
    // The extra descriptor is no longer needed, since descriptor 1 now refers to /dev/null on its
    // own.
    close(null);
    run();
    // Flushed again, so that what `run` buffered goes to /dev/null and does not appear after
    // stdout is restored.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

// Ten digits, zero-padded: 42 becomes "0000000042".
QString Quote(int q) { return QStringLiteral("%1").arg(q, 10, 10, QLatin1Char('0')); }

// The source: a new store with one branch, its quotes and their items.
void FillSource(const QString& url)
{
    // The source is a SQLite store in the temporary directory. It is migrated and filled in one
    // transaction.
    TStore store(url);
    store.migrate();
    store.transaction([](QSqlDatabase& db) {
        Run(db, QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Centro')"));
        // The event date uses month 1 + q % 12 and day 1 + q % 28. For q = 30 this is
        // 2027-07-03T19:00:00, with 50 + 30 % 300 = 80 guests.
        for (int q = 1; q <= kQuotes; ++q) {
            Run(db, QStringLiteral("INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, IDSITUORCEVE, DSTITUORCEVE, DTEVENTO, QTHREVENTO, "
                                   "CDVENDEDOR, NMCLIEORCEVE, VRDESCORCEVE, QTCONVORCEVE) VALUES ('0001', ?, '01', '1', ?, ?, 5, 'V01', ?, 0, ?)"),
                {Quote(q), QStringLiteral("Evento %1").arg(q), QStringLiteral("2027-%1-%2T19:00:00").arg(1 + q % 12, 2, 10, QLatin1Char('0')).arg(1 + q % 28, 2, 10, QLatin1Char('0')),
                 QStringLiteral("Cliente %1").arg(q), 50 + q % 300});
            // For q = 30 and i = 5, the product is P35 (35 % 500) with quantity 1 + 35 % 40 = 36.
            // The price is 12.5 + 150 % 97 / 4.0 = 25.75, and VRDESCITOREV is 1.5 because i % 5 is
            // 0. Other items get null there.
            for (int i = 1; i <= kItemsPerQuote; ++i)
                Run(db, QStringLiteral("INSERT INTO ITEMORCA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRITEMORCEVE, NROPCAITOREV, CDPRODUTO, NMPRODUTO, "
                                       "QTITEMORCEVE, VRITEMORCEVE, VRDESCITOREV) VALUES ('0001', ?, '01', ?, '01', ?, ?, ?, ?, ?)"),
                    {Quote(q), QString::number(i), QStringLiteral("P%1").arg(i * 7 % 500), QStringLiteral("Produto %1").arg(i * 7 % 500), 1 + (q + i) % 40,
                     12.5 + (q * i) % 97 / 4.0, i % 5 == 0 ? QVariant(1.5) : QVariant()});
        }
    });
}

// A table's rows in COPY's text format, read from the source.
QByteArray CopyText(QSqlDatabase& db, const QString& table, const QStringList& columns)
{
    // Builds COPY's text format: values separated by tabs, rows ended by a newline, and null
    // written as \N.
    QByteArray text;
    // The select list is `columns` in its given order, which is the same order as the COPY column
    // list built from it.
    TRows rows = Run(db, QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table));
    while (rows.next()) {
        for (int c = 0; c < columns.size(); ++c) {
            if (c > 0)
                text += '\t';
            text += rows.isNull(c) ? QByteArray("\\N") : rows.value(c).toString().toUtf8();
        }
        text += '\n';
    }
    return text;
}

// The result is always freed. The connection's error message is read before that, and it is thrown
// if the status is not the expected one.
void Check(PGconn* connection, PGresult* result, ExecStatusType expected)
{
    const bool ok = PQresultStatus(result) == expected;
    const QString error = QString::fromUtf8(PQerrorMessage(connection));
    PQclear(result);
    if (!ok)
        throw EHostError(error);
}

// COPY … FROM STDIN of the prepared text, in one transaction.
void BulkLoad(const QByteArray& info, const std::vector<std::pair<QString, QByteArray>>& loads)
{
    // Uses the target store's connection info, so the floor reaches the same database the copy
    // wrote to.
    PGconn* connection = PQconnectdb(info.constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        const QString error = QString::fromUtf8(PQerrorMessage(connection));
        PQfinish(connection);
        throw EHostError(error);
    }
    // All the loads run in one transaction, in the order given in `loads`.
    Check(connection, PQexec(connection, "BEGIN"), PGRES_COMMAND_OK);
    for (const auto& [copy, text] : loads) {
        // PGRES_COPY_IN means the server is now waiting for the rows.
        Check(connection, PQexec(connection, copy.toUtf8().constData()), PGRES_COPY_IN);
        // The text is sent in 1 MiB pieces, since PQputCopyData takes an int length. A 5.5 MiB
        // text goes in six calls.
        constexpr qsizetype kChunk = 1 << 20;
        for (qsizetype at = 0; at < text.size(); at += kChunk)
            if (PQputCopyData(connection, text.constData() + at, int(std::min(kChunk, text.size() - at))) != 1)
                throw EHostError(QString::fromUtf8(PQerrorMessage(connection)));
        // A null error message ends the COPY normally and does not abort it.
        if (PQputCopyEnd(connection, nullptr) != 1)
            throw EHostError(QString::fromUtf8(PQerrorMessage(connection)));
        // The COPY's own final result, which reports whether the rows were accepted.
        Check(connection, PQgetResult(connection), PGRES_COMMAND_OK);
    }
    Check(connection, PQexec(connection, "COMMIT"), PGRES_COMMAND_OK);
    PQfinish(connection);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("ore-server copy, SQLite to PostgreSQL, %d quote items over %d quotes:\n", kQuotes * kItemsPerQuote, kQuotes);
    const QString pg = BenchPostgresUrl();
    if (pg.isEmpty()) {
        std::printf("  skipped: neither ORE_BENCH_PG nor ORE_TEST_PG names a PostgreSQL database that may be emptied (./ore bench starts one)\n");
        return 0;
    }
    try {
        QTemporaryDir dir;
        // The file goes in the temporary directory and is removed with it.
        const QString source = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("fonte.db"));
        FillSource(source);

        // The copy, its table of counts and sums kept out of the figures' way.
        constexpr int kRepeats = 3;
        // Starts high so the first repeat's time replaces it. The best of 3 repeats is kept, each
        // after emptying PostgreSQL, so every copy writes into a database with no tables.
        double copy = 1e9;
        for (int i = 0; i < kRepeats; ++i) {
            EmptyPostgreSQL(pg);
            int status = 0;
            const double seconds = bestSeconds(1, [&] {
                // RunCopy is called with an argument list as on the command line. Its printed
                // table is silenced by Quietly.
                Quietly([&] { status = RunCopy({QStringLiteral("ore-server"), QStringLiteral("--from"), source, QStringLiteral("--to"), pg}); });
            });
            // If the copy fails, the bench stops with 1 and no figure is printed.
            if (status != 0) {
                std::fprintf(stderr, "bench_copy: the copy failed (%d)\n", status);
                return 1;
            }
            copy = std::min(copy, seconds);
        }

        // The floor: the same rows of both tables, as COPY's text, loaded into the same schema.
        const QStringList quoteColumns{QStringLiteral("CDFILIAL"), QStringLiteral("NRORCAEVENTO"), QStringLiteral("NRSEQORCAEVE"),
                                       QStringLiteral("IDSITUORCEVE"), QStringLiteral("DSTITUORCEVE"), QStringLiteral("DTEVENTO"),
                                       QStringLiteral("QTHREVENTO"), QStringLiteral("CDVENDEDOR"), QStringLiteral("NMCLIEORCEVE"),
                                       QStringLiteral("VRDESCORCEVE"), QStringLiteral("QTCONVORCEVE")};
        // VRACREITOREV is never set by FillSource, so every item carries \N in that column.
        const QStringList itemColumns{QStringLiteral("CDFILIAL"), QStringLiteral("NRORCAEVENTO"), QStringLiteral("NRSEQORCAEVE"),
                                      QStringLiteral("NRITEMORCEVE"), QStringLiteral("NROPCAITOREV"), QStringLiteral("CDPRODUTO"),
                                      QStringLiteral("NMPRODUTO"), QStringLiteral("QTITEMORCEVE"), QStringLiteral("VRITEMORCEVE"),
                                      QStringLiteral("VRDESCITOREV"), QStringLiteral("VRACREITOREV")};
        // The COPY text is made from the source once, before any timing, so the floor times only
        // the load.
        std::vector<std::pair<QString, QByteArray>> loads;
        {
            // The source store lives only in this block; its connection closes once the text is
            // read.
            TStore store(source);
            QSqlDatabase db = store.connection();
            // The single branch row, the same one FillSource inserted.
            loads.emplace_back(QStringLiteral("COPY FILIAL (CDFILIAL, NMFILIAL) FROM STDIN"), QByteArray("0001\tCentro\n"));
            loads.emplace_back(QStringLiteral("COPY ORCAEVENTO (%1) FROM STDIN").arg(quoteColumns.join(QStringLiteral(", "))),
                               CopyText(db, QStringLiteral("ORCAEVENTO"), quoteColumns));
            loads.emplace_back(QStringLiteral("COPY ITEMORCA (%1) FROM STDIN").arg(itemColumns.join(QStringLiteral(", "))),
                               CopyText(db, QStringLiteral("ITEMORCA"), itemColumns));
        }
        // Each repeat empties and migrates outside the timing, then times one BulkLoad of the
        // prepared text.
        double floor = 1e9;
        for (int i = 0; i < kRepeats; ++i) {
            EmptyPostgreSQL(pg);
            TStore target(pg);
            target.migrate();
            floor = std::min(floor, bestSeconds(1, [&] { BulkLoad(target.connectionInfo(), loads); }));
        }
        // Leaves the PostgreSQL database emptied.
        EmptyPostgreSQL(pg);
        std::printf("  ore-server copy (read, write, both sides read back and summed): %.2f s (%.0f items/s)\n", copy,
                    kQuotes * kItemsPerQuote / copy);
        std::printf("  floor, PostgreSQL's COPY FROM STDIN of the same rows:           %.2f s (%.0f items/s)\n", floor,
                    kQuotes * kItemsPerQuote / floor);
        std::printf("  copy / floor: %.1f (best of %d each)\n", copy / floor, kRepeats);
    } catch (const EHostError& e) {
        // An EHostError from the copy's connection or a COPY step ends the bench with 1.
        std::fprintf(stderr, "bench_copy: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
