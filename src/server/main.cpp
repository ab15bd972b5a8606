// ore-server: the reference application server.
//   ore-server [--db URL] [--listen HOST:PORT] [--init-demo] [--tls-cert FILE --tls-key FILE]
//              [--allow-plain-http] [--session-idle MINUTES] [--lockout-after N] [--lockout-minutes M]
//              [--workers N] [--idle-timeout SECONDS] [--max-connections N] [--max-body BYTES] [--log-slow MS]
//              [--request-timeout SECONDS] [--min-body-rate BYTES] [--max-connections-per-peer N] [--max-buffered BYTES]
//              [--statement-timeout SECONDS] [--drain-seconds SECONDS]
//              [--access-log FILE|-] [--metrics-token-file FILE] [--no-migrate]
//   ore-server journal --db URL [--quote NUMBER] [--since YYYY-MM-DD]
//   ore-server journal --verify --db URL
//   ore-server init --db URL --branch CODE --branch-name NAME --manager CODE --manager-name NAME
//   ore-server operator add|passwd|rights|unlock|disable|enable|list …
//   ore-server check --db URL
//   ore-server migrate --db URL
//   ore-server copy --from URL --to URL
//   ore-server backup --db URL FILE
//   ore-server import --db URL --table TABLE FILE.csv [--dry-run]
//   ore-server export --db URL --table TABLE [FILE.csv]
#include "AccessLog.h"
#include "Demo.h"
#include "Errors.h"
#include "Journal.h"
#include "RpcServer.h"
#include "ServerCommands.h"
#include "ServerObjects.h"
#include "ServiceNotify.h"
#include "StatementRecorder.h"
#include "StopSignals.h"
#include "Store.h"

#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>

namespace {

// ore-server journal --verify: the journal's chain walked from its first entry to its last.
int VerifyJournal(const QString& url)
{
    // Stays default-constructed unless the read transaction below fills it.
    Journal::TVerification verification;
    try {
        TStore store(url);
        // The store is migrated before reading, so Verify walks tables at this program's schema.
        store.migrate();
        store.readTransaction([&](QSqlDatabase& db) { verification = Journal::Verify(db); });
    } catch (const EHostError& e) {
        return CommandFailed(e.message(), 1);
    }
    // broken holds the message of the first entry that does not check; the exit is 3, and verified
    // counts the entries before it that did.
    if (verification.broken)
        return CommandFailed(QStringLiteral("JORNAL ADULTERADO: %1 Antes dele, %2 registro(s) conferem.").arg(*verification.broken).arg(verification.verified), 3);
    std::printf("Jornal íntegro: %lld registro(s) verificado(s), do primeiro ao último; último elo %s.\n", verification.verified,
                qPrintable(verification.lastHash));
    return 0;
}

// ore-server journal: the journal, one line per entry.
int RunJournal(const QStringList& arguments)
{
    QCommandLineParser parser;
    // --quote and --since take a value; --verify is a plain flag.
    const QList<QCommandLineOption> options{
        DbOption(),
        {QStringLiteral("quote"), QStringLiteral("só os registros deste número de orçamento"), QStringLiteral("NUMERO")},
        {QStringLiteral("since"), QStringLiteral("só os registros deste dia em diante"), QStringLiteral("AAAA-MM-DD")},
        {QStringLiteral("verify"), QStringLiteral("confere a cadeia do jornal em vez de listá-lo")}};
    if (const auto status = ReadCommandLine(parser, options, arguments,
                                            QStringLiteral("uso: ore-server journal [--db URL] [--quote NUMERO] [--since AAAA-MM-DD]\n"
                                                           "  o jornal de quem fez o quê, uma linha por registro\n"
                                                           "     ore-server journal --verify [--db URL]\n"
                                                           "  confere a cadeia do jornal, do primeiro registro ao último; termina com\n"
                                                           "  0 quando está íntegra, 3 quando um registro foi alterado, apagado ou\n"
                                                           "  incluído por fora do servidor (o primeiro encontrado é nomeado), 1 quando\n"
                                                           "  o banco não pode ser lido, 2 quando a linha de comando está errada\n")))
        return *status;
    // --verify checks the whole chain, so it refuses the filters instead of ignoring them, and
    // exits with 2 when either is given.
    if (parser.isSet(QStringLiteral("verify"))) {
        if (parser.isSet(QStringLiteral("quote")) || parser.isSet(QStringLiteral("since")))
            return CommandFailed(QStringLiteral("--verify confere o jornal inteiro: não vai com --quote nem --since."), 2);
        return VerifyJournal(StoreUrl(parser));
    }
    // When --since is absent this stays an invalid, default QDate and is passed to Journal::Read
    // as such.
    QDate since;
    if (parser.isSet(QStringLiteral("since"))) {
        // Only the ISO form YYYY-MM-DD parses; anything else leaves the date invalid and ends with
        // 2.
        since = QDate::fromString(parser.value(QStringLiteral("since")), Qt::ISODate);
        if (!since.isValid())
            return CommandFailed(QStringLiteral("--since deve ser AAAA-MM-DD (recebido \"%1\")").arg(parser.value(QStringLiteral("since"))), 2);
    }
    try {
        TStore store(StoreUrl(parser));
        store.migrate();
        // The entries are read on the store's connection directly, not inside one of the store's
        // transactions.
        QSqlDatabase db = store.connection();
        // An absent --quote passes an empty string; each entry is printed as one UTF-8 line as it
        // is read.
        Journal::Read(db, parser.value(QStringLiteral("quote")), since, [](const TJournalEntry& entry) {
            std::printf("%s\n", Journal::Line(entry).toUtf8().constData());
        });
    } catch (const EHostError& e) {
        return CommandFailed(e.message(), 1);
    }
    return 0;
}

// Returns 0 for a valid value, otherwise the status of CommandFailed for 2, so main can add the
// results of several checks and treat any nonzero sum as failure. value is written even when
// invalid: "abc" gives 0 with ok false, "0" and "-3" parse but fail the > 0 test.
int positiveOption(const QCommandLineParser& parser, const QString& name, int& value)
{
    bool ok = false;
    value = parser.value(name).toInt(&ok);
    return ok && value > 0 ? 0 : CommandFailed(QStringLiteral("--%1 deve ser um número inteiro maior que zero (recebido \"%2\")").arg(name, parser.value(name)), 2);
}

// The same check for qint64 fields, picked by overload from the type of the field passed in, for
// values that may not fit an int.
int positiveOption(const QCommandLineParser& parser, const QString& name, qint64& value)
{
    bool ok = false;
    value = parser.value(name).toLongLong(&ok);
    return ok && value > 0 ? 0 : CommandFailed(QStringLiteral("--%1 deve ser um número inteiro maior que zero (recebido \"%2\")").arg(name, parser.value(name)), 2);
}

// Like positiveOption but 0 passes, the value whose message says it sets no limit.
int nonNegativeOption(const QCommandLineParser& parser, const QString& name, int& value)
{
    bool ok = false;
    value = parser.value(name).toInt(&ok);
    return ok && value >= 0 ? 0 : CommandFailed(QStringLiteral("--%1 deve ser um número inteiro, 0 para nenhum limite (recebido \"%2\")").arg(name, parser.value(name)), 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QCoreApplication is constructed, because Qt picks its event dispatcher when the
    // application object is created.
    qputenv("QT_NO_GLIB", "1");   // the plain event loop answers sooner
    ReadTimeZoneOnce();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ore-server"));
    // A copy, because a subcommand's name is removed from it before the subcommand parses the
    // rest.
    QStringList arguments = QCoreApplication::arguments();
    // The commands besides serving: `ore-server COMMAND …`.
    const std::pair<const char*, int (*)(const QStringList&)> commands[] = {
        {"journal", RunJournal}, {"init", RunInit}, {"operator", RunOperator}, {"check", RunCheck}, {"import", RunImport}, {"export", RunExport},
        {"copy", RunCopy},       {"backup", RunBackup}, {"migrate", RunMigrate}};
    // A subcommand is recognized only as the first argument. Removing it keeps the program name
    // first, so "ore-server migrate --db X" reaches RunMigrate as ore-server, --db, X, and its own
    // parser sees only its options.
    for (const auto& [command, run] : commands)
        if (arguments.size() > 1 && arguments[1] == QLatin1String(command)) {
            arguments.removeAt(1);
            return run(arguments);
        }

    // No subcommand matched: the remaining arguments configure the server itself.
    QCommandLineParser parser;
    const QList<QCommandLineOption> options{
        DbOption(),
        {QStringLiteral("listen"), QStringLiteral("endereço e porta (padrão 127.0.0.1:8400; porta 0: uma livre)"), QStringLiteral("HOST:PORTA"),
         QStringLiteral("127.0.0.1:8400")},
        {QStringLiteral("init-demo"), QStringLiteral("preenche um banco vazio com os dados de demonstração")},
        {QStringLiteral("tls-cert"), QStringLiteral("certificado PEM: atende só HTTPS"), QStringLiteral("ARQUIVO")},
        {QStringLiteral("tls-key"), QStringLiteral("chave privada PEM do certificado"), QStringLiteral("ARQUIVO")},
        {QStringLiteral("allow-plain-http"), QStringLiteral("aceita HTTP sem TLS num endereço que não é o local")},
        {QStringLiteral("session-idle"), QStringLiteral("minutos sem uso que encerram uma sessão (padrão 480)"), QStringLiteral("MINUTOS"),
         QStringLiteral("480")},
        {QStringLiteral("lockout-after"), QStringLiteral("falhas de senha seguidas que bloqueiam o endereço de onde vêm, e o operador quando vêm de vários (padrão 5)"), QStringLiteral("N"),
         QStringLiteral("5")},
        {QStringLiteral("lockout-minutes"), QStringLiteral("minutos de bloqueio (padrão 5)"), QStringLiteral("MINUTOS"), QStringLiteral("5")},
        {QStringLiteral("workers"), QStringLiteral("chamadas atendidas ao mesmo tempo (padrão: o número de núcleos, no mínimo 2)"), QStringLiteral("N"),
         QString::number(std::max(2, QThread::idealThreadCount()))},
        {QStringLiteral("idle-timeout"), QStringLiteral("segundos sem pedido que fecham uma conexão (padrão 60)"), QStringLiteral("SEGUNDOS"),
         QStringLiteral("60")},
        {QStringLiteral("max-connections"), QStringLiteral("conexões abertas no máximo; além delas, 503 (padrão 512)"), QStringLiteral("N"),
         QStringLiteral("512")},
        {QStringLiteral("max-body"), QStringLiteral("bytes de um pedido no máximo; além deles, 413 (padrão 16777216, 16 MiB)"), QStringLiteral("BYTES"),
         QStringLiteral("16777216")},
        {QStringLiteral("log-slow"), QStringLiteral("escreve na saída de erros cada chamada mais lenta que MS milissegundos"), QStringLiteral("MS")},
        {QStringLiteral("request-timeout"),
         QStringLiteral("segundos para o cabeçalho de um pedido chegar inteiro depois de seu primeiro byte, e para o corpo, além do tempo que "
                        "seu tamanho leva em --min-body-rate; depois, 408 e a conexão fechada (padrão 10)"),
         QStringLiteral("SEGUNDOS"), QStringLiteral("10")},
        {QStringLiteral("min-body-rate"), QStringLiteral("bytes por segundo com que o corpo de um pedido deve chegar, no mínimo (padrão 32768)"),
         QStringLiteral("BYTES"), QStringLiteral("32768")},
        {QStringLiteral("max-connections-per-peer"),
         QStringLiteral("conexões abertas de um mesmo endereço no máximo; além delas, 503; 0, sem limite (padrão 64)"), QStringLiteral("N"),
         QStringLiteral("64")},
        {QStringLiteral("max-buffered"),
         QStringLiteral("bytes dos corpos de pedido em curso, somados todos, no máximo; um pedido que passaria deles recebe 503 (padrão 134217728, "
                        "128 MiB; nunca menos que --max-body)"),
         QStringLiteral("BYTES"), QStringLiteral("134217728")},
        {QStringLiteral("statement-timeout"),
         QStringLiteral("PostgreSQL: segundos que um comando pode durar antes de o banco cancelá-lo e desfazer sua transação; 0, sem limite "
                        "(padrão 60; a migração do esquema não tem limite)"),
         QStringLiteral("SEGUNDOS"), QStringLiteral("60")},
        {QStringLiteral("drain-seconds"),
         QStringLiteral("segundos que uma parada espera pelas chamadas em curso; depois o processo termina sem elas, e o banco desfaz o que "
                        "não foi confirmado (padrão 10)"),
         QStringLiteral("SEGUNDOS"), QStringLiteral("10")},
        {QStringLiteral("access-log"),
         QStringLiteral("registro de acesso: uma linha JSON por chamada, no ARQUIVO (acrescentada ao fim) ou, com -, na saída padrão; "
                        "com --log-slow, as chamadas lentas vão marcadas nele"),
         QStringLiteral("ARQUIVO")},
        {QStringLiteral("metrics-token-file"),
         QStringLiteral("arquivo com o token que GET /metrics exige (Authorization: Bearer) quando o servidor escuta num endereço que não é o "
                        "local; sem ele, /metrics só é atendido no endereço local"),
         QStringLiteral("ARQUIVO")},
        {QStringLiteral("no-migrate"),
         QStringLiteral("não atualiza o esquema do banco: recusa-se a começar (status 2) quando ele não está na versão deste ore-server "
                        "(ore-server migrate o atualiza)")},
        {QStringLiteral("record-statements"),
         QStringLiteral("para medir (./ore bench office): guarda cada transação com seus comandos e valores e, ao parar, escreve-as no "
                        "ARQUIVO, uma linha JSON cada; não para um servidor de produção (os valores incluem os dados dos clientes)"),
         QStringLiteral("ARQUIVO")},
    };
    // Every subcommand's synopsis is part of the server's help, since the server's own parser is
    // the one that answers --help without a subcommand.
    if (const auto status = ReadCommandLine(parser, options, arguments,
                                            QStringLiteral("uso: ore-server [opções]\n"
                                                           "  o servidor de aplicação dos orçamentos de eventos\n"
                                                           "     ore-server journal [--db URL] [--quote NUMERO] [--since AAAA-MM-DD]\n"
                                                           "  o jornal de quem fez o quê (ore-server journal --help)\n"
                                                           "     ore-server journal --verify [--db URL]\n"
                                                           "  confere a cadeia do jornal: 0 íntegra, 3 adulterada\n"
                                                           "     ore-server init --db URL --branch CODIGO --branch-name NOME --manager CODIGO --manager-name NOME\n"
                                                           "  prepara o banco de um escritório novo (ore-server init --help)\n"
                                                           "     ore-server operator add|passwd|rights|unlock|disable|enable|list …\n"
                                                           "  os operadores (ore-server operator --help)\n"
                                                           "     ore-server check [--db URL]\n"
                                                           "  confere o banco sem mudar nada: 0 íntegro, 4 com a lista do que encontrou\n"
                                                           "     ore-server migrate [--db URL]\n"
                                                           "  atualiza o esquema do banco para a versão deste ore-server (ore-server migrate --help)\n"
                                                           "     ore-server copy --from URL --to URL\n"
                                                           "  copia um banco inteiro, de um momento só, para um banco vazio (ore-server copy --help)\n"
                                                           "     ore-server backup [--db URL] ARQUIVO\n"
                                                           "  a cópia de segurança do banco num arquivo SQLite novo (ore-server backup --help)\n"
                                                           "     ore-server import --db URL --table TABELA ARQUIVO.csv [--dry-run]\n"
                                                           "     ore-server export --db URL --table TABELA [ARQUIVO.csv]\n"
                                                           "  filiais, vendedores, salões, produtos, clientes e localidades em CSV (ore-server import --help)\n"
                                                           "\n"
                                                           "  Como serviço: GET /healthz responde 200 enquanto o processo atende; GET /readyz, 200 quando\n"
                                                           "  o banco responde no esquema deste ore-server, 503 com o motivo quando não; GET /metrics, os\n"
                                                           "  números no formato de texto do Prometheus. SIGTERM ou SIGINT param de aceitar chamadas,\n"
                                                           "  esperam as em curso (--drain-seconds), fecham o banco e terminam com 0.\n")))
        return *status;

    const QString listen = parser.value(QStringLiteral("listen"));
    // The last colon splits host from port, so an IPv6 host such as "::1:8400" gives "::1" and
    // 8400.
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = listen.mid(colon + 1).toInt(&portOk);
    // Without a colon the fallback host only lets the address be built; that case is refused on
    // the next line anyway.
    const QHostAddress address(colon > 0 ? listen.left(colon) : QStringLiteral("127.0.0.1"));
    // colon <= 0 refuses an empty host, as in ":8400"; port 0 passes and, per the help, asks for
    // any free port.
    if (colon <= 0 || !portOk || port < 0 || port > 65535 || address.isNull())
        return CommandFailed(QStringLiteral("--listen deve ser HOST:PORTA (recebido \"%1\")").arg(listen), 2);

    const QString certificate = parser.value(QStringLiteral("tls-cert")), key = parser.value(QStringLiteral("tls-key"));
    // Both files or neither: one without the other ends with 2.
    if (certificate.isEmpty() != key.isEmpty())
        return CommandFailed(QStringLiteral("--tls-cert e --tls-key vão juntos."), 2);
    const bool tls = !certificate.isEmpty();
    // Plain HTTP is allowed on a loopback address, or elsewhere only with --allow-plain-http.
    if (!tls && !address.isLoopback() && !parser.isSet(QStringLiteral("allow-plain-http")))
        return CommandFailed(QStringLiteral("%1 não é um endereço local: sem TLS as senhas e os dados passariam abertos pela rede. "
                                   "Use --tls-cert e --tls-key, ou --allow-plain-http se a rede for protegida de outro modo.")
                        .arg(address.toString()),
                    2);

    TSessionPolicy policy;
    TRpcServerOptions serving;
    int idleSeconds = 0, maxBody = 0, statementTimeout = 0, drainSeconds = 0, requestSeconds = 0;
    // The checks are added, not joined with ||, so every one runs and each bad option prints its
    // own message (in an unspecified order) before the single exit with 2.
    if (positiveOption(parser, QStringLiteral("session-idle"), policy.idleMinutes) + positiveOption(parser, QStringLiteral("lockout-after"), policy.lockoutAfter)
        + positiveOption(parser, QStringLiteral("lockout-minutes"), policy.lockoutMinutes) + positiveOption(parser, QStringLiteral("workers"), serving.workers)
        + positiveOption(parser, QStringLiteral("idle-timeout"), idleSeconds) + positiveOption(parser, QStringLiteral("max-connections"), serving.maxConnections)
        + positiveOption(parser, QStringLiteral("max-body"), maxBody) + positiveOption(parser, QStringLiteral("drain-seconds"), drainSeconds)
        + positiveOption(parser, QStringLiteral("request-timeout"), requestSeconds)
        + positiveOption(parser, QStringLiteral("min-body-rate"), serving.minBodyBytesPerSecond)
        + nonNegativeOption(parser, QStringLiteral("max-connections-per-peer"), serving.maxConnectionsPerPeer)
        + positiveOption(parser, QStringLiteral("max-buffered"), serving.maxBufferedBodyBytes))
        return 2;
    // Seconds become milliseconds shared by the header and body timeouts, clamped to INT_MAX: 10
    // gives 10000, while 3000000 would be 3000000000 and is held at INT_MAX.
    serving.headTimeoutMs = serving.bodyTimeoutMs = int(std::min<qint64>(qint64(requestSeconds) * 1000, INT_MAX));
    bool timeoutOk = false;
    // Unlike the options above, 0 passes here and means no limit; it is applied to the serving
    // store below.
    statementTimeout = parser.value(QStringLiteral("statement-timeout")).toInt(&timeoutOk);
    if (!timeoutOk || statementTimeout < 0)
        return CommandFailed(QStringLiteral("--statement-timeout deve ser um número de segundos, 0 para nenhum limite (recebido \"%1\")")
                        .arg(parser.value(QStringLiteral("statement-timeout"))),
                    2);
    serving.idleTimeoutMs = idleSeconds * 1000;
    serving.maxBodyBytes = maxBody;
    // --log-slow has no default, so serving.logSlowMs keeps its own default unless it is given; 0
    // is accepted.
    if (parser.isSet(QStringLiteral("log-slow"))) {
        bool ok = false;
        serving.logSlowMs = parser.value(QStringLiteral("log-slow")).toInt(&ok);
        if (!ok || serving.logSlowMs < 0)
            return CommandFailed(QStringLiteral("--log-slow deve ser um número de milissegundos (recebido \"%1\")").arg(parser.value(QStringLiteral("log-slow"))), 2);
    }
    // Password checks take tens of milliseconds of a core: they have a lane of their own.
    serving.slowMethods = QStringList{QStringLiteral("CRV.rdmHost.Login"), QStringLiteral("CRV.rdmHost.ConfSenha")};

    TServerObjects::TOperations operations;
    if (parser.isSet(QStringLiteral("metrics-token-file"))) {
        const QString file = parser.value(QStringLiteral("metrics-token-file"));
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return CommandFailed(QStringLiteral("--metrics-token-file: %1 não pôde ser lido: %2").arg(file, f.errorString()), 2);
        // At most 4096 bytes are read and surrounding whitespace is trimmed, so a file ending in a
        // newline passes; what is left must be at least 16 bytes with no space or newline inside.
        const QByteArray token = f.read(4096).trimmed();
        if (token.size() < 16 || token.contains(' ') || token.contains('\n'))
            return CommandFailed(QStringLiteral("--metrics-token-file: o token de %1 deve ter pelo menos 16 caracteres, numa linha, sem espaços.").arg(file), 2);
        operations.metricsToken = token;
    }
    // Owned here, outside the try block, so it is destroyed after the store and the server that
    // hold its raw pointer through operations.
    std::unique_ptr<TAccessLog> accessLog;
    if (parser.isSet(QStringLiteral("access-log"))) {
        try {
            // A log that cannot be opened ends with 2 before any store is touched.
            accessLog = std::make_unique<TAccessLog>(parser.value(QStringLiteral("access-log")));
        } catch (const EHostError& e) {
            return CommandFailed(e.message(), 2);
        }
        operations.accessLog = accessLog.get();
        // The slow calls are a field of the access log's lines.
        operations.slowMs = serving.logSlowMs;
        // -1 is a value the option check above never accepts; with the threshold moved into
        // operations.slowMs, slow calls are reported through the access log.
        serving.logSlowMs = -1;
    }

    KeepMemoryBetweenCalls();
    try {
        TStore store(StoreUrl(parser));
        // The limit applies to this store's statements; RunMigrate sets 0 on its own store
        // instead.
        store.setStatementTimeout(statementTimeout);
        // With --no-migrate the version must match exactly: newer or older both end with 2, and
        // only an equal version goes on to serve.
        if (parser.isSet(QStringLiteral("no-migrate"))) {
            // Read apart, read-only: a store that is refused is left as it was.
            int version = 0;
            {
                // A second, read-only store is opened just for the check and closed at the end of
                // this block, before the serving store is used.
                TStore probe(StoreUrl(parser));
                probe.setReadOnly();
                probe.readTransaction([&](QSqlDatabase& db) { version = StoredSchemaVersion(db); });
            }
            if (version > SchemaVersion())
                return CommandFailed(QStringLiteral("o banco %1 está na versão %2 do esquema, mais nova que a %3 deste ore-server: ele não é usado. "
                                                    "Use o ore-server que o atualizou, ou um mais novo.")
                                         .arg(store.displayUrl())
                                         .arg(version)
                                         .arg(SchemaVersion()),
                                     2);
            if (version < SchemaVersion())
                return CommandFailed(QStringLiteral("o banco %1 está na versão %2 do esquema e este ore-server usa a %3: com --no-migrate ele não o "
                                                    "atualiza. Atualize-o antes com ore-server migrate --db %1, ou inicie sem --no-migrate.")
                                         .arg(store.displayUrl())
                                         .arg(version)
                                         .arg(SchemaVersion()),
                                     2);
        } else {
            // Brings the store to this program's version; a store that is newer raises
            // ESchemaTooNew, caught at the end with exit 2.
            store.migrate();
        }
        // Demo data is written only after the schema is at this program's version.
        if (parser.isSet(QStringLiteral("init-demo")))
            InitDemo(store);
        // An empty value means not recording; recording starts before any call is served and is
        // written out only after the server stops.
        const QString recordFile = parser.value(QStringLiteral("record-statements"));
        if (!recordFile.isEmpty())
            StatementRecorder::Start();
        // The objects are registered and given their operations before Serve builds the server
        // from them.
        TServerObjects objects(store, policy);
        RegisterAll(objects);
        objects.SetOperations(operations);
        const std::unique_ptr<TRpcServer> served = objects.Serve(serving);
        TRpcServer& server = *served;
        // TLS is set up before Listen, so no connection is accepted in plain HTTP when a
        // certificate was given.
        if (tls)
            server.UseTls(certificate, key);
        server.Listen(address, quint16(port));
        // server.Port() is the port actually bound, which is how the free port chosen for --listen
        // HOST:0 is reported.
        std::printf("ore-server: %s, escutando em %s:%d%s, %d chamadas ao mesmo tempo\n", qPrintable(store.displayUrl()), qPrintable(address.toString()),
                    server.Port(), tls ? " (HTTPS)" : "", serving.workers);
        // Flushed at once, so a process reading stdout through a pipe sees the line without
        // waiting for a buffer to fill.
        std::fflush(stdout);
        // As a service: ready now, on a store at this program's schema (migrated above, or
        // refused with --no-migrate), listening.
        NotifyService(QByteArrayLiteral("READY=1\nSTATUS=escutando em ") + address.toString().toUtf8() + ':' + QByteArray::number(server.Port()));
        // The callback only reports the signal, tells the service manager, and ends the event
        // loop; the draining happens after exec returns.
        const TStopSignals stopSignals([](int signal) {
            std::fprintf(stderr, "ore-server: %s recebido: para de aceitar chamadas e espera as em curso.\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
            NotifyService(QByteArrayLiteral("STOPPING=1\nSTATUS=parando: espera as chamadas em curso"));
            QCoreApplication::quit();
        });
        // The loop's status is kept and becomes the process's exit status on every path below.
        const int status = app.exec();
        // The clean stop: no new calls (a request on an open connection is answered 503), the
        // calls under way finish and are answered, then the store is closed.
        if (!server.Drain(drainSeconds * 1000)) {
            // A call still running past the wait (waiting for a lock, or on a database that
            // stopped answering) is cancelled: the database undoes its transaction, and the call
            // fails; nothing of it is kept.
            std::fprintf(stderr, "ore-server: %d chamada(s) ainda em curso após %d s de espera: são canceladas, e o banco desfaz o que fizeram.\n",
                         server.CallsUnderWay(), drainSeconds);
            // The cancel itself talks to the database, which may not answer either: it is
            // waited for as long as the calls are.
            auto cancelling = std::async(std::launch::async, [&store] { store.cancelRunning(); });
            // The cancel gets 3 seconds; after it, the calls get another 3 seconds to finish.
            const bool cancelled = cancelling.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
            if (!cancelled || !server.Drain(3000)) {
                // Stuck beyond a cancel (a database that does not answer at all): the process
                // ends without them, and the database undoes their transactions when it sees
                // their connections gone.
                std::fprintf(stderr, "ore-server: o servidor para sem elas.\n");
                // std::_Exit runs no destructors and no atexit handlers, so the access log is
                // flushed by hand first.
                if (accessLog)
                    accessLog->Flush();
                // nullptr flushes every open C output stream, stdout and stderr included.
                std::fflush(nullptr);
                // Ending here also skips the destructor of the std::async future, which would
                // otherwise wait for a cancel that may never return.
                std::_Exit(status);
            }
        }
        // Reached only when every call finished, in the first wait or after the cancel.
        server.Stop();
        // WriteTo returns the number of transactions written, which is printed.
        if (!recordFile.isEmpty())
            std::fprintf(stderr, "ore-server: %lld transações escritas em %s.\n", qlonglong(StatementRecorder::WriteTo(recordFile)), qPrintable(recordFile));
        std::fprintf(stderr, "ore-server: parado.\n");
        return status;
    } catch (const ESchemaTooNew& e) {
        // A store whose schema is newer than this program ends with 2; other store failures end
        // with 1.
        return CommandFailed(e.message(), 2);
    } catch (const EHostError& e) {
        return CommandFailed(e.message(), 1);
    }
}
