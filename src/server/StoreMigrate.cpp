// ore-server migrate: the store's schema brought to this program's version, on purpose, before
// the servers that need it start (they may then be started with --no-migrate).
#include "ServerCommands.h"
#include "Store.h"

#include <QFileInfo>

#include <cstdio>

int RunMigrate(const QStringList& arguments)
{
    QCommandLineParser parser;
    // ReadCommandLine yields a status only when the run should end here (help was shown or the
    // command line is wrong); that status becomes the exit code, otherwise parsing goes on.
    if (const auto status = ReadCommandLine(parser, {DbOption()}, arguments,
                                            QStringLiteral("uso: ore-server migrate [--db URL]\n"
                                                           "  atualiza o esquema do banco para a versão deste ore-server e diz de qual\n"
                                                           "  versão para qual; termina com 0 quando o esquema fica na versão deste\n"
                                                           "  ore-server, 2 quando o banco é de um ore-server mais novo ou o arquivo\n"
                                                           "  SQLite não existe (ore-server init prepara um banco novo), 1 quando o\n"
                                                           "  banco falha (nada dele muda: a migração é uma transação só)\n")))
        return *status;
    const QString url = StoreUrl(parser);
    // A SQLite URL has its file checked first, so a missing file ends with 2 instead of being
    // opened; mid(7) drops the seven characters of "sqlite:", so "sqlite:/data/ore.db" gives
    // "/data/ore.db".
    if (url.startsWith(QLatin1String("sqlite:")) && !QFileInfo::exists(url.mid(7)))
        return CommandFailed(QStringLiteral("o arquivo %1 não existe: não há banco a atualizar (ore-server init prepara um banco novo).").arg(url.mid(7)), 2);
    try {
        TStore store(url);
        // 0 means no time limit, so a long migration is not cancelled partway.
        store.setStatementTimeout(0);
        int before = 0;
        // The stored version is read before migrating; a 0 here is reported below as a schema just
        // created.
        store.readTransaction([&](QSqlDatabase& db) { before = StoredSchemaVersion(db); });
        store.migrate();
        const int after = SchemaVersion();
        // Equal versions mean there was nothing to change: no journal entry is written and the
        // exit is 0.
        if (before == after) {
            std::printf("Banco %s: o esquema já está na versão %d, a deste ore-server; nada mudou.\n", qPrintable(store.displayUrl()), after);
            return 0;
        }
        // Only an actual change is journaled, in a transaction of its own after migrate returns,
        // naming both versions.
        store.transaction([&](QSqlDatabase& db) {
            JournalAdministration(db, QStringLiteral("migrate"), QStringLiteral("esquema da versão %1 para a %2").arg(before).arg(after));
        });
        if (before == 0)
            std::printf("Banco %s: esquema criado, na versão %d.\n", qPrintable(store.displayUrl()), after);
        else
            std::printf("Banco %s: esquema atualizado da versão %d para a %d.\n", qPrintable(store.displayUrl()), before, after);
        return 0;
    } catch (const ESchemaTooNew& e) {
        // A store newer than this program ends with 2, as the usage text says; any other store
        // failure ends with 1.
        return CommandFailed(e.message(), 2);
    } catch (const EHostError& e) {
        return CommandFailed(e.message(), 1);
    }
}
