/*
 * Runs one quote operation from the command line. The arguments become the six entry values and
 * the run's options. The session is pointed at the server and the operator logged in. Host
 * services are then installed: scripted when headless, recorded when a transcript is asked for,
 * plain Qt otherwise. Package screen ORE06400 then runs with the entry. A kept transcript opens
 * with a start line carrying the entry and closes with an end line carrying the exit status, which
 * tells usage errors, failures, blocked runs and scripts that did not fit apart.
 */
#include "ProcessCommand.h"

#include "CommandLine.h"
#include "DBGeral.h"
#include "Dialogs.h"
#include "Errors.h"
#include "HostLogin.h"
#include "HostServices.h"
#include "QtServices.h"
#include "QuotePanel.h"
#include "ScreenLoader.h"
#include "ScriptedServices.h"
#include "ServerSession.h"
#include "Transcript.h"
#include "Variants.h"
#include "ServerAddress.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>

#include <cstdio>
#include <optional>

namespace {

// Each message goes to standard error under the program's prefix, in the local encoding.
void printError(const QString& text) { std::fprintf(stderr, "ore-host: %s\n", text.toLocal8Bit().constData()); }

struct Options {
    QVariantList entry;            // the six values of IniProc
    QString server;
    QString ca;
    bool headless = false;
    QString script;
    QString transcript;
    QString db;                    // the database of the location tables
};

// Returns the options, or nullopt with `error` holding one message. A program name is put in front
// because the parser reads the first element as the program, not as an option.
std::optional<Options> parse(const QStringList& arguments, QString& error)
{
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("situation"), QStringLiteral("situação do orçamento (1 a 8)"), QStringLiteral("N")},
        {QStringLiteral("branch"), QStringLiteral("filial"), QStringLiteral("B")},
        {QStringLiteral("quote"), QStringLiteral("número do orçamento"), QStringLiteral("Q")},
        {QStringLiteral("seq"), QStringLiteral("sequência do orçamento"), QStringLiteral("S")},
        {QStringLiteral("operator"), QStringLiteral("operador"), QStringLiteral("O")},
        {QStringLiteral("screen"), QStringLiteral("tela que chama (ORE00100, ORE00400, ORE00800)"), QStringLiteral("TELA")},
        {QStringLiteral("server"), QStringLiteral("servidor de aplicação"), QStringLiteral("URL"), DefaultServer()},
        {QStringLiteral("ca"), QStringLiteral("certificados PEM em que confiar para https, em vez dos do sistema"), QStringLiteral("ARQUIVO"), DefaultCa()},
        {QStringLiteral("headless"), QStringLiteral("sem janela: as interações vêm do script")},
        {QStringLiteral("script"), QStringLiteral("script das interações"), QStringLiteral("ARQUIVO")},
        {QStringLiteral("transcript"), QStringLiteral("arquivo da transcrição (JSON lines)"), QStringLiteral("ARQUIVO")},
        {QStringLiteral("db"), QStringLiteral("banco das localidades: sqlite:ARQUIVO ou postgresql://usuario@host:porta/banco"), QStringLiteral("URL")},
    });
    if (const auto wrong = ParseCommandLine(parser, QStringList{QStringLiteral("ore-host")} + arguments)) {
        error = *wrong;
        return std::nullopt;
    }
    Options o;
    // The six are all required and are read in this fixed order, which fixes their positions in
    // entry: 0 situation, 1 branch, 2 quote, 3 sequence, 4 operator, 5 screen.
    for (const char* name : {"situation", "branch", "quote", "seq", "operator", "screen"}) {
        if (!parser.isSet(QString::fromLatin1(name))) {
            error = QStringLiteral("falta --%1").arg(QString::fromLatin1(name));
            return std::nullopt;
        }
        o.entry << parser.value(QString::fromLatin1(name));
    }
    // The situation goes as a number when it is one; anything else is the entry's to refuse.
    bool isNumber = false;
    // For example "3" becomes the integer 3, while "x3" stays the string "x3".
    if (const int situation = o.entry[0].toString().toInt(&isNumber); isNumber)
        o.entry[0] = situation;
    o.server = parser.value(QStringLiteral("server"));
    o.ca = parser.value(QStringLiteral("ca"));
    o.headless = parser.isSet(QStringLiteral("headless"));
    o.script = parser.value(QStringLiteral("script"));
    o.transcript = parser.value(QStringLiteral("transcript"));
    o.db = parser.value(QStringLiteral("db"));
    // A headless run has no window to ask the operator, so every interaction must come from the
    // script.
    if (o.headless && o.script.isEmpty()) {
        error = QStringLiteral("--headless pede --script ARQUIVO");
        return std::nullopt;
    }
    return o;
}

} // namespace

// Looks only for the exact token, before any parsing, so a caller can pick the headless setup
// before the command line is checked.
bool WantsHeadless(const QStringList& arguments) { return arguments.contains(QStringLiteral("--headless")); }

int RunProcessCommand(const QStringList& arguments)
{
    QString error;
    const auto options = parse(arguments, error);
    // A failed parse and a server that cannot be reached by address both end as usage errors,
    // followed by the usage line.
    if (!options || !PointSessionAt(options->server, options->ca, error)) {
        printError(error);
        printError(QStringLiteral("uso: ore-host process --situation N --branch B --quote Q --seq S --operator O --screen TELA "
                                  "[--server URL [--ca ARQUIVO]] [--db URL] [--headless --script ARQUIVO] [--transcript ARQUIVO] (ore-host help explica)"));
        return StatusUsage;
    }
    // The operator is entry[4] and the branch entry[1]. A status from the login ends the run with
    // it, before any service is installed.
    if (const auto status = LogInForCommand(options->entry.value(4).toString(), options->entry.value(1).toString(), options->headless))
        return *status;
    // Built only after a successful login, so that every later return, including the early
    // failures below, leaves its scope.
    TLogoutOnExit logout;

    QFile transcriptFile(options->transcript);
    QIODevice* transcriptDevice = nullptr;
    if (!options->transcript.isEmpty()) {
        // Truncate makes each transcript start empty rather than append to an earlier run's.
        if (!transcriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            printError(QStringLiteral("a transcrição %1 não pôde ser criada: %2").arg(options->transcript, transcriptFile.errorString()));
            return StatusError;
        }
        transcriptDevice = &transcriptFile;
    }

    ScriptedHostServices* scripted = nullptr;
    TTranscript* transcript = nullptr;
    try {
        // Headless, the scripted services write the transcript themselves. With a window and a
        // transcript, the Qt services are wrapped in a recorder. Otherwise plain Qt services run
        // with no transcript.
        if (options->headless) {
            QFile script(options->script);
            if (!script.open(QIODevice::ReadOnly))
                throw EHostError(QStringLiteral("o script %1 não pôde ser lido: %2").arg(options->script, script.errorString()));
            auto services = std::make_unique<ScriptedHostServices>(ScriptedHostServices::ParseScript(script.readAll()));
            services->SetTranscriptDevice(transcriptDevice);
            scripted = services.get();
            InstallHostServices(std::move(services));
        } else if (transcriptDevice) {
            auto services = std::make_unique<RecordingHostServices>(std::make_unique<QtHostServices>(), transcriptDevice);
            transcript = &services->Transcript();
            InstallHostServices(std::move(services));
        } else {
            InstallHostServices(std::make_unique<QtHostServices>());
        }
    } catch (const EHostError& e) {
        printError(e.message());
        return StatusUsage;
    }

    // Routes a line to whichever writer exists; with a window and no transcript it writes nothing.
    auto write = [&](const QJsonObject& line) {
        if (scripted)
            scripted->Write(line);
        else if (transcript)
            transcript->Write(line);
    };
    write({{QStringLiteral("kind"), QStringLiteral("start")}, {QStringLiteral("args"), QJsonArray::fromVariantList(options->entry)}});

    int status = StatusOk;
    try {
        if (!options->db.isEmpty())
            TdtmDBGeral::Open(options->db);
        // A person is told of a hall the run left booked; a headless run's transcript and
        // calls stay the module's own.
        const QStringList held = options->headless ? QStringList() : HeldHalls(options->entry);
        RunPackageScreen(QStringLiteral("ORE06400"), options->entry);
        if (!options->headless)
            TellHeldHalls(options->entry, held);
    } catch (const EAbort&) {
        status = options->headless ? StatusBlocked : StatusError;   // the operator has been told already
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        printError(text);
        if (!options->headless)
            MensErro(text, false);
        else if (scripted)
            scripted->Write(TTranscript::Message(text, mtError));
        status = StatusError;
    }
    if (scripted) {
        // Automation tells a finished operation from a blocked one, and a script that did not fit.
        if (scripted->RemainingSteps() > 0) {
            scripted->Write({{QStringLiteral("kind"), QStringLiteral("unused")}, {QStringLiteral("steps"), scripted->RemainingStepList()}});
            printError(QStringLiteral("%1 passo(s) do script não foram usados.").arg(scripted->RemainingSteps()));
        }
        // Leftover steps or unscripted interactions give StatusUnscripted, even over an error; a
        // run that ended OK but showed errors becomes StatusBlocked. For example, a run that threw
        // (StatusError) with two unused steps ends as StatusUnscripted.
        if (scripted->UnscriptedCount() > 0 || scripted->RemainingSteps() > 0)
            status = StatusUnscripted;
        else if (status == StatusOk && scripted->ErrorsShown() > 0)
            status = StatusBlocked;
    }
    // The end line is written before the services are uninstalled, since the writers belong to
    // them.
    write({{QStringLiteral("kind"), QStringLiteral("end")}, {QStringLiteral("status"), status}});
    UnloadPackages();
    TdtmDBGeral::Close();
    UninstallHostServices();
    return status;
}
