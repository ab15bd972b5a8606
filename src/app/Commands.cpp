/*
 * Runs ore-host's list, quotes, check, transcript and screenshots commands, and holds the usage
 * text that describes them. Every command except transcript first goes through parse(). parse()
 * reads the shared options, points the session at the server and sets the session's branch and
 * operator, so it must run before any server call. The quotes, check and screenshots commands log
 * in with LogInForCommand and keep a TLogoutOnExit alive, so the session is closed on every return
 * after the login. Each command returns one of the Status codes as the process's exit status.
 */
#include "Commands.h"

#include "ClientDataSet.h"
#include "CommandLine.h"
#include "Consiste.h"
#include "DBGeral.h"
#include "DeveloperOptions.h"
#include "Errors.h"
#include "HostLogin.h"
#include "HostServices.h"
#include "HostSettings.h"
#include "NetConnection.h"
#include "OperatorDay.h"
#include "ProcessCommand.h"
#include "QtServices.h"
#include "QuoteList.h"
#include "QuoteReport.h"
#include "ScreenLoader.h"
#include "Screenshots.h"
#include "ServerSession.h"
#include "Transcript.h"
#include "TranscriptAccount.h"
#include "Variants.h"
#include "Wire.h"
#include "WireContract.h"
#include "ServerAddress.h"

#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Output goes to stdout in the local 8-bit encoding, one line per call.
void print(const QString& text) { std::printf("%s\n", text.toLocal8Bit().constData()); }
// Errors go to stderr with the "ore-host: " prefix.
void printError(const QString& text) { std::fprintf(stderr, "ore-host: %s\n", text.toLocal8Bit().constData()); }

// The options shared by the commands; any that were not given stay empty, except those with
// defaults in parse().
struct Common {
    QString server, ca, operatorCode, branch, db, out, quote, sequence;
};

// Returns nothing after printing the reason, either when the command line is wrong or when the
// server address cannot be used; callers turn that into StatusUsage.
std::optional<Common> parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Defaults: the server and CA come from DefaultServer() and DefaultCa(), the branch is "0001"
    // and the output folder is "."; operator, db, quote and seq have none.
    parser.addOptions({{QStringLiteral("server"), QStringLiteral("servidor"), QStringLiteral("URL"), DefaultServer()},
                       {QStringLiteral("ca"), QStringLiteral("certificados PEM em que confiar para https"), QStringLiteral("ARQUIVO"), DefaultCa()},
                       {QStringLiteral("operator"), QStringLiteral("operador"), QStringLiteral("O")},
                       {QStringLiteral("branch"), QStringLiteral("filial"), QStringLiteral("B"), QStringLiteral("0001")},
                       {QStringLiteral("db"), QStringLiteral("banco das localidades"), QStringLiteral("URL")},
                       {QStringLiteral("out"), QStringLiteral("pasta das imagens"), QStringLiteral("PASTA"), QStringLiteral(".")},
                       {QStringLiteral("quote"), QStringLiteral("número do orçamento"), QStringLiteral("Q")},
                       {QStringLiteral("seq"), QStringLiteral("sequência do orçamento"), QStringLiteral("S")},
                       {QStringLiteral("developer"), QStringLiteral("os detalhes internos: a tela que chama e os códigos das telas")}});
    // "ore-host" is put in front because the parser treats the first element as the program's
    // name.
    if (const auto error = ParseCommandLine(parser, QStringList{QStringLiteral("ore-host")} + arguments)) {
        printError(*error);
        return std::nullopt;
    }
    // The operator code is uppercased, so "--operator oper1" yields "OPER1".
    Common c{parser.value(u"server"_s), parser.value(u"ca"_s), parser.value(u"operator"_s).toUpper(), parser.value(u"branch"_s),
             parser.value(u"db"_s), parser.value(u"out"_s), parser.value(u"quote"_s), parser.value(u"seq"_s)};
    QString error;
    if (!PointSessionAt(c.server, c.ca, error)) {
        printError(error);
        return std::nullopt;
    }
    // The branch and operator go into the session before any command uses the connection.
    Session().filiProc = c.branch;
    Session().operador = c.operatorCode;
    if (parser.isSet(u"developer"_s))
        SetDeveloperMode(true);
    return c;
}

TDataPacket quotes(const QString& branch)
{
    // Asks the host object's ListaOrcamentos for the branch's quotes. A fail result throws its
    // text as EHostError, and so does an answer that is not a data packet.
    TNetConnection net(nullptr, QStringLiteral("netHost"), ServerObject::Host);
    const QVariant result = net.Call(QStringLiteral("ListaOrcamentos"), {branch});
    if (VarIsFail(result))
        throw EHostError(result.value<TFailResult>().text);
    if (!VarIsPacket(result))
        throw EHostError(QStringLiteral("ListaOrcamentos não respondeu com uma lista."));
    return result.value<TDataPacket>();
}

} // namespace

QString OreHostUsage()
{
    return QStringLiteral(
        "uso: ore-host [list] [--server URL] [--ca ARQUIVO] [--operator O] [--branch B] [--db URL] [--developer]\n"
        "       a entrada e a lista dos orçamentos da filial, numa janela; \"Trocar filial\" e \"Sair\" voltam à entrada\n"
        "     ore-host process --situation N --branch B --quote Q --seq S --operator O --screen TELA\n"
        "                      [--server URL] [--ca ARQUIVO] [--db URL] [--headless --script ARQUIVO] [--transcript ARQUIVO]\n"
        "       o processamento de um orçamento, numa janela ou, com --headless, pelo script\n"
        "     ore-host quote --branch B [--quote Q --seq S] --operator O [--server URL] [--ca ARQUIVO] [--db URL]\n"
        "                    [--headless --script ARQUIVO] [--transcript ARQUIVO]\n"
        "       a tela de lançamento do orçamento (ORE00100), sem a lista; sem --quote, um orçamento novo\n"
        "     ore-host quotes --operator O [--branch B] [--server URL] [--ca ARQUIVO]\n"
        "       os orçamentos da filial e suas situações, como texto\n"
        "     ore-host check --operator O --quote Q --seq S [--branch B] [--server URL] [--ca ARQUIVO]\n"
        "       o que impediria a próxima ação do orçamento e os pedidos que a execução faria (4 quando algo impede)\n"
        "     ore-host proposal --operator O --quote Q --seq S --out ARQUIVO.pdf [--branch B] [--server URL] [--ca ARQUIVO]\n"
        "       a proposta do orçamento em PDF, registrada no servidor como entregue ao cliente (4 quando o servidor a recusa)\n"
        "     ore-host transcript [--brief] ARQUIVO\n"
        "       o relato de uma transcrição (--transcript); --brief deixa de fora as chamadas ao servidor\n"
        "     ore-host screenshots [--server URL] [--operator O] [--branch B] [--db URL] [--out PASTA]\n"
        "       as imagens de cada janela, em PNG\n"
        "     ore-host help | --help | -h\n"
        "       este texto\n"
        "\n"
        "  --server URL     o servidor: http://host:porta ou https://host:porta (padrão: ORE_SERVER, ou a linha\n"
        "                   servidor=URL de /etc/ore-host.conf, ou http://127.0.0.1:8400)\n"
        "  --ca ARQUIVO     certificados PEM em que confiar para https, em vez dos do sistema (padrão: ORE_CA, ou a\n"
        "                   linha ca=ARQUIVO de /etc/ore-host.conf)\n"
        "  --branch B       a filial (padrão 0001)\n"
        "  --db URL         o banco das localidades, só leitura: sqlite:ARQUIVO ou postgresql://usuario@host:porta/banco\n"
        "  --screen TELA    a tela que chama: ORE00100, ORE00400 ou ORE00800\n"
        "  --developer      mostra o que é de quem desenvolve: a escolha da tela que chama na lista (\"Como tela\")\n"
        "                   e os códigos das telas; ORE_DEVELOPER=1 faz o mesmo\n"
        "\n"
        "A senha do operador vem de ORE_PASSWORD; sem ela, uma janela a pede, e sem tela o comando para.\n"
        "Situação de saída: 0 concluído; 1 um erro chegou ao host; 2 linha de comando errada ou senha ausente;\n"
        "3 o script deixou uma interação sem resposta ou passos sem uso; 4 sem tela, um erro foi mostrado: a operação foi bloqueada.\n");
}

// Cleanup after the try runs both on success and after an exception, because the catch only
// records StatusError.
int RunListCommand(const QStringList& arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return StatusUsage;
    InstallHostServices(std::make_unique<QtHostServices>());
    EnableHostSettings();   // the list's size, splitter, columns and filters, from the last run
    int status = StatusOk;
    try {
        // The locations database is opened only when --db was given.
        if (!options->db.isEmpty())
            TdtmDBGeral::Open(options->db);
        RunOperatorDay(options->server, options->operatorCode, options->branch);
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        status = StatusError;
    }
    UnloadPackages();
    TdtmDBGeral::Close();
    UninstallHostServices();
    return status;
}

int RunQuotesCommand(const QStringList& arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return StatusUsage;
    // Checked before the login, so a missing operator never reaches the server.
    if (options->operatorCode.isEmpty()) {
        printError(QStringLiteral("falta --operator: a lista é lida na sessão de um operador."));
        return StatusUsage;
    }
    // A returned status means the login did not succeed, and that status becomes the command's.
    if (const auto status = LogInForCommand(options->operatorCode, options->branch, false))
        return *status;
    TLogoutOnExit logout;
    try {
        TClientDataSet ds;
        ds.LoadPacket(quotes(options->branch));
        // One line per quote, for example "  0000000101/01  " followed by the situation padded to
        // 24 characters and the title.
        for (ds.First(); !ds.Eof(); ds.Next()) {
            print(QStringLiteral("  %1/%2  %3  %4")
                      .arg(ds.Text(u"NRORCAEVENTO"_s), ds.Text(u"NRSEQORCAEVE"_s), SituationText(ds.Text(u"IDSITUORCEVE"_s).toInt()).leftJustified(24),
                           ds.Text(u"DSTITUORCEVE"_s)));
        }
    } catch (const EHostError& e) {
        printError(e.message());
        return StatusError;
    }
    return StatusOk;
}

int RunCheckCommand(const QStringList& arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return StatusUsage;
    // The options are checked in this order and only the first missing one is reported.
    const std::pair<QString, const char*> required[] = {{options->operatorCode, "--operator"}, {options->quote, "--quote"}, {options->sequence, "--seq"}};
    for (const auto& [value, name] : required)
        if (value.isEmpty()) {
            printError(QStringLiteral("falta %1: uso: ore-host check --branch B --quote N --seq S --operator OP [--server URL]").arg(QString::fromLatin1(name)));
            return StatusUsage;
        }
    if (const auto status = LogInForCommand(options->operatorCode, options->branch, false))
        return *status;
    TLogoutOnExit logout;
    try {
        const TDataPacket report = ReadQuoteReport(options->branch, options->quote, options->sequence);
        print(QStringLiteral("Orçamento %1/%2/%3").arg(options->branch, options->quote, options->sequence));
        for (const QString& line : ReportLines(report))
            print(line);
        // StatusBlocked when the report shows something that stops the quote's next action; the
        // report has been printed either way.
        return BlocksNextAction(report) ? StatusBlocked : StatusOk;
    } catch (const EHostError& e) {
        printError(e.message());
        return StatusError;
    }
}

// Needs neither parse() nor the server; it only reads a local file.
int RunTranscriptCommand(const QStringList& arguments)
{
    QStringList files = arguments;
    // "--brief" is taken out wherever it appears, so ["--brief", "t.jsonl"] leaves brief set and
    // the single file "t.jsonl".
    const bool brief = files.removeAll(QStringLiteral("--brief")) > 0;
    if (files.size() != 1 || files.first().startsWith(QLatin1Char('-'))) {
        printError(QStringLiteral("uso: ore-host transcript [--brief] ARQUIVO"));
        return StatusUsage;
    }
    QFile file(files.first());
    if (!file.exists()) {
        printError(QStringLiteral("a transcrição %1 não existe.").arg(files.first()));
        return StatusUsage;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("a transcrição %1 não pôde ser lida: %2").arg(files.first(), file.errorString()));
        return StatusUsage;
    }
    QList<QJsonObject> lines;
    int number = 0;
    // Blank lines are counted too, so the number in an error message matches the line in the file.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++number;
        if (raw.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument line = QJsonDocument::fromJson(raw, &error);
        if (!line.isObject()) {
            printError(QStringLiteral("%1, linha %2: não é uma linha de transcrição (%3).").arg(files.first()).arg(number).arg(error.errorString()));
            return StatusError;
        }
        lines << TTranscript::MaskPasswords(line.object()).toObject();   // also in files of older versions
    }
    for (const QString& sentence : TranscriptAccount(lines, brief))
        print(sentence);
    return StatusOk;
}

int RunScreenshotsCommand(const QStringList& arguments)
{
    const auto options = parse(arguments);
    if (!options)
        return StatusUsage;
    // The output folder is created before the login, so the screenshots have a place to go.
    QDir().mkpath(options->out);
    // Without --operator, the screenshots are taken in OPER1's session.
    if (const auto status = LogInForCommand(options->operatorCode.isEmpty() ? QStringLiteral("OPER1") : options->operatorCode, options->branch, true))
        return *status;
    TLogoutOnExit logout;
    QStringList written;
    try {
        if (!options->db.isEmpty())
            TdtmDBGeral::Open(options->db);
        written = TakeScreenshots(options->out, QStringLiteral("0000000102"));
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return StatusError;
    }
    UnloadPackages();
    TdtmDBGeral::Close();
    UninstallHostServices();
    print(QStringLiteral("ore-host: %1 imagens em %2").arg(written.size()).arg(options->out));
    return StatusOk;
}
