// An office bringing its master data in: 10,000 clients and 5,000 products imported from CSV
// by `ore-server import` (in this process, as the command runs), on SQLite and, when ORE_TEST_PG
// names a database that may be emptied (`./ore bench` starts one), on PostgreSQL, where the
// database's own bulk load of the same rows (COPY … FROM STDIN) is the floor.
#include "BenchSupport.h"

#include "Demo.h"
#include "ServerCommands.h"
#include "Store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <libpq-fe.h>

#include <cstdio>

namespace {

constexpr int kClients = 10000, kProducts = 5000;

// A CSV with `;` as separator and a header naming the columns. Row 7 is "F10000000007;Cliente
// 7;Cliente 7 da Silva;10000000007;F".
QByteArray ClientsCsv()
{
    QByteArray csv = "CDCLIENTE;NMFANTCLIE;NMRAZSOCCLIE;NRINSJURCLIE;IDTPIJURCLIE\n";
    for (int i = 0; i < kClients; ++i) {
        const QByteArray document = QByteArray::number(10000000000LL + i);
        csv += "F" + document + ";Cliente " + QByteArray::number(i) + ";Cliente " + QByteArray::number(i) + " da Silva;" + document + ";F\n";
    }
    return csv;
}

// Row 42 is "P000042;01.P000042;Produto 42;UN;001;P;42,50". The price is i % 500 with a decimal
// comma.
QByteArray ProductsCsv()
{
    QByteArray csv = "CDPRODUTO;CDARVPROD;NMPRODUTO;SGUNIDADE;CDGRTOTAPROD;IDDEPTO;VRPRECO\n";
    for (int i = 0; i < kProducts; ++i) {
        const QByteArray code = "P" + QByteArray::number(i).rightJustified(6, '0');
        csv += code + ";01." + code + ";Produto " + QByteArray::number(i) + ";UN;001;P;" + QByteArray::number(i % 500) + ",50\n";
    }
    return csv;
}

// Stops the program if the file cannot be opened or is written short. It returns the file's full
// path.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// A store with its schema and one branch, nothing else.
void Fresh(const QString& url)
{
    TStore store(url);
    // PostgreSQL is emptied by dropping the public schema. A SQLite file is simply migrated, and
    // the branch is added to whatever it holds.
    if (store.dialect() == TStore::PostgreSQL) {
        QSqlDatabase db = store.connection();
        Run(db, QStringLiteral("DROP SCHEMA public CASCADE"));
        Run(db, QStringLiteral("CREATE SCHEMA public"));
    }
    store.migrate();
    store.transaction([](QSqlDatabase& db) { InsertBranch(db, QStringLiteral("0001"), QStringLiteral("Bench")); });
}

double ImportSeconds(const QString& url, const QString& table, const QString& file)
{
    // Times one run. A nonzero status from the import stops the program.
    return bestSeconds(1, [&] {
        if (RunImport({QStringLiteral("ore-server"), QStringLiteral("--db"), url, QStringLiteral("--table"), table, file}) != 0)
            qFatal("the import of %s failed", qPrintable(table));
    });
}

// PostgreSQL's own bulk load of the same rows, into the emptied table.
double CopySeconds(const QString& url, const QString& table, const QByteArray& csv)
{
    const QUrl u(url);
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(u.host()).arg(u.port(5432)).arg(u.userName(), u.path().mid(1)).toUtf8() +
                            (u.password().isEmpty() ? QByteArray() : " password=" + u.password().toUtf8());
    PGconn* conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK)
        qFatal("PostgreSQL: %s", PQerrorMessage(conn));
    // `header` is the length of the first line plus its newline. The header line with `;` turned
    // into `,` becomes COPY's column list.
    const qsizetype header = csv.indexOf('\n') + 1;
    const QByteArray columns = csv.left(header - 1).replace(';', ',');
    // The rows the import wrote are deleted outside the timing, so the COPY loads into an empty
    // table.
    PQclear(PQexec(conn, ("DELETE FROM " + table.toUtf8()).constData()));
    const double seconds = bestSeconds(1, [&] {
        PQclear(PQexec(conn, "BEGIN"));
        PGresult* start = PQexec(conn, ("COPY " + table.toUtf8() + " (" + columns + ") FROM STDIN WITH (FORMAT csv, DELIMITER ';')").constData());
        if (PQresultStatus(start) != PGRES_COPY_IN)
            qFatal("COPY: %s", PQerrorMessage(conn));
        PQclear(start);
        // The file's decimal comma is the one thing COPY does not read: the floor loads points.
        const QByteArray rows = csv.mid(header).replace(",50\n", ".50\n");
        PQputCopyData(conn, rows.constData(), int(rows.size()));
        PQputCopyEnd(conn, nullptr);
        PGresult* end = PQgetResult(conn);
        if (PQresultStatus(end) != PGRES_COMMAND_OK)
            qFatal("COPY: %s", PQerrorMessage(conn));
        PQclear(end);
        // Reads results until libpq returns null, which must happen before the connection can take
        // the next command.
        while (PGresult* more = PQgetResult(conn))
            PQclear(more);
        PQclear(PQexec(conn, "COMMIT"));
    });
    PQfinish(conn);
    return seconds;
}

void Measure(const QString& label, const QString& url, const QTemporaryDir& dir, bool floor)
{
    // The CSV bytes are built once per Measure, so the import and the COPY floor load the same
    // rows.
    const QByteArray clients = ClientsCsv(), products = ProductsCsv();
    const QString clientsFile = Write(dir, QStringLiteral("clientes.csv"), clients), productsFile = Write(dir, QStringLiteral("produtos.csv"), products);
    Fresh(url);
    // Clients are imported first, then products, then the clients again. By the third import every
    // client exists, so each row is an update.
    const double newClients = ImportSeconds(url, QStringLiteral("CLIENTE"), clientsFile);
    const double newProducts = ImportSeconds(url, QStringLiteral("PRODUTO"), productsFile);
    const double changedClients = ImportSeconds(url, QStringLiteral("CLIENTE"), clientsFile);
    std::printf("  %s: %d clients %.0f ms (again, every row an update: %.0f ms), %d products %.0f ms\n", qPrintable(label), kClients, newClients * 1000,
                changedClients * 1000, kProducts, newProducts * 1000);
    // Only on PostgreSQL, and after the imports, so each CopySeconds first deletes what they
    // wrote.
    if (floor)
        std::printf("  %s COPY floor: %d clients %.0f ms, %d products %.0f ms\n", qPrintable(label), kClients,
                    CopySeconds(url, QStringLiteral("CLIENTE"), clients) * 1000, kProducts, CopySeconds(url, QStringLiteral("PRODUTO"), products) * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("ore-server import (a whole file checked, then written in one transaction):\n");
    std::fflush(stdout);
    QTemporaryDir dir;
    Measure(QStringLiteral("SQLite"), QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("import.db")), dir, false);
    // Only ORE_TEST_PG is read here.
    const QString pg = qEnvironmentVariable("ORE_TEST_PG");
    if (pg.isEmpty())
        std::printf("  PostgreSQL: skipped (ORE_TEST_PG is not set; ./ore bench starts one)\n");
    else
        Measure(QStringLiteral("PostgreSQL"), pg, dir, true);
    return 0;
}
