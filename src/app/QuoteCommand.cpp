/*
 * Runs the quote-entry screen from the command line. The options are parsed and checked, and the
 * session is pointed at the server and logged in. Host services are then installed before the form
 * runs modally: scripted for headless runs, recording when a transcript is asked for, plain Qt
 * otherwise. After the form, a scripted run writes its unused steps and an end record to the
 * transcript and folds its counts into the exit status. Packages, the database and the services
 * are then released.
 */
#include "QuoteCommand.h"

#include "CommandLine.h"
#include "DBGeral.h"
#include "Dialogs.h"
#include "Errors.h"
#include "HostLogin.h"
#include "HostServices.h"
#include "ProcessCommand.h"
#include "QtServices.h"
#include "QuoteEntryForm.h"
#include "ScreenLoader.h"
#include "ScriptedServices.h"
#include "ServerSession.h"
#include "Transcript.h"
#include "ServerAddress.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

void printError(const QString& text) { std::fprintf(stderr, "ore-host: %s\n", text.toLocal8Bit().constData()); }

const char* const kUsage = "uso: ore-host quote --branch B [--quote N --seq S] --operator O [--server URL [--ca ARQUIVO]] [--db URL] "
                           "[--headless --script ARQUIVO] [--transcript ARQUIVO] (ore-host help explica)";

// The field order must match the aggregate initialisation in parse; reordering fields would
// silently swap values.
struct Options {
    QString branch, quote, sequence, operatorCode, server, ca, script, transcript, db;
    bool headless = false;
};

std::optional<Options> parse(const QStringList& arguments, QString& error)
{
    QCommandLineParser parser;
    parser.addOptions({
        {u"branch"_s, u"filial"_s, u"B"_s},
        {u"quote"_s, u"número do orçamento (sem ele, um orçamento novo)"_s, u"N"_s},
        {u"seq"_s, u"sequência do orçamento"_s, u"S"_s},
        {u"operator"_s, u"operador"_s, u"O"_s},
        {u"server"_s, u"servidor de aplicação"_s, u"URL"_s, DefaultServer()},
        {u"ca"_s, u"certificados PEM em que confiar para https, em vez dos do sistema"_s, u"ARQUIVO"_s, DefaultCa()},
        {u"headless"_s, u"sem janela: as interações vêm do script"_s},
        {u"script"_s, u"script das interações"_s, u"ARQUIVO"_s},
        {u"transcript"_s, u"arquivo da transcrição (JSON lines)"_s, u"ARQUIVO"_s},
        {u"db"_s, u"banco das localidades: sqlite:ARQUIVO ou postgresql://usuario@host:porta/banco"_s, u"URL"_s},
    });
    if (const auto wrong = ParseCommandLine(parser, QStringList{u"ore-host"_s} + arguments)) {
        error = *wrong;
        return std::nullopt;
    }
    Options o{parser.value(u"branch"_s), parser.value(u"quote"_s), parser.value(u"seq"_s), parser.value(u"operator"_s).toUpper(),
              parser.value(u"server"_s), parser.value(u"ca"_s), parser.value(u"script"_s), parser.value(u"transcript"_s), parser.value(u"db"_s),
              parser.isSet(u"headless"_s)};
    // Only the branch and the operator are required here, and unlike the proposal command, blanks
    // are not trimmed before the check.
    for (const auto& [value, name] : {std::pair{o.branch, "--branch"}, {o.operatorCode, "--operator"}})
        if (value.isEmpty()) {
            error = u"falta %1"_s.arg(QString::fromLatin1(name));
            return std::nullopt;
        }
    // --quote and --seq are given together or not at all; leaving out both opens a new quote.
    if (o.quote.isEmpty() != o.sequence.isEmpty()) {
        error = u"--quote e --seq vão juntos (sem os dois, um orçamento novo)"_s;
        return std::nullopt;
    }
    if (o.headless && o.script.isEmpty()) {
        error = u"--headless pede --script ARQUIVO"_s;
        return std::nullopt;
    }
    return o;
}

} // namespace

int RunQuoteCommand(const QStringList& arguments)
{
    QString error;
    const auto options = parse(arguments, error);
    // PointSessionAt runs only when parsing succeeded, so `error` holds the message of whichever
    // step failed.
    if (!options || !PointSessionAt(options->server, options->ca, error)) {
        printError(error);
        printError(QString::fromUtf8(kUsage));
        return StatusUsage;
    }
    Session().filiProc = options->branch;
    Session().operador = options->operatorCode;
    if (const auto status = LogInForCommand(options->operatorCode, options->branch, options->headless))
        return *status;
    TLogoutOnExit logout;

    // When no transcript is asked for, the QFile has an empty name and is never opened.
    QFile transcriptFile(options->transcript);
    QIODevice* transcriptDevice = nullptr;
    if (!options->transcript.isEmpty()) {
        if (!transcriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            printError(u"a transcrição %1 não pôde ser criada: %2"_s.arg(options->transcript, transcriptFile.errorString()));
            return StatusError;
        }
        transcriptDevice = &transcriptFile;
    }
    // A raw pointer is kept because ownership moves into InstallHostServices. It is used after the
    // form and stays valid until UninstallHostServices at the end.
    ScriptedHostServices* scripted = nullptr;
    try {
        if (options->headless) {
            QFile script(options->script);
            if (!script.open(QIODevice::ReadOnly))
                throw EHostError(u"o script %1 não pôde ser lido: %2"_s.arg(options->script, script.errorString()));
            auto services = std::make_unique<ScriptedHostServices>(ScriptedHostServices::ParseScript(script.readAll()));
            services->SetTranscriptDevice(transcriptDevice);
            scripted = services.get();
            InstallHostServices(std::move(services));
        } else if (transcriptDevice) {
            // Without --headless, a transcript wraps the Qt services in a recorder.
            InstallHostServices(std::make_unique<RecordingHostServices>(std::make_unique<QtHostServices>(), transcriptDevice));
        } else {
            InstallHostServices(std::make_unique<QtHostServices>());
        }
    } catch (const EHostError& e) {
        printError(e.message());
        return StatusUsage;
    }

    int status = StatusOk;
    try {
        if (!options->db.isEmpty())
            TdtmDBGeral::Open(options->db);
        TfrmORE00100 form(options->branch, options->quote, options->sequence);
        form.ShowModal();
    } catch (const EAbort&) {
        // Any EAbort ends a headless run as blocked and an interactive one as an error.
        status = options->headless ? StatusBlocked : StatusError;   // the operator has been told already
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        printError(text);
        // Besides stderr, the error is shown to the operator, or written to the transcript in a
        // headless run.
        if (!options->headless)
            MensErro(text, false);
        else if (scripted)
            scripted->Write(TTranscript::Message(text, mtError));
        status = StatusError;
    }
    if (scripted) {
        if (scripted->RemainingSteps() > 0) {
            scripted->Write({{u"kind"_s, u"unused"_s}, {u"steps"_s, scripted->RemainingStepList()}});
            printError(u"%1 passo(s) do script não foram usados."_s.arg(scripted->RemainingSteps()));
        }
        // Unscripted prompts or leftover steps override every other outcome, including an error.
        // Otherwise, a run that would succeed but showed error messages counts as blocked.
        if (scripted->UnscriptedCount() > 0 || scripted->RemainingSteps() > 0)
            status = StatusUnscripted;
        else if (status == StatusOk && scripted->ErrorsShown() > 0)
            status = StatusBlocked;
        // The end record carries the final exit status.
        scripted->Write({{u"kind"_s, u"end"_s}, {u"status"_s, status}});
    }
    // Reached whether the form succeeded or threw. The packages and the database are released
    // before the services are uninstalled.
    UnloadPackages();
    TdtmDBGeral::Close();
    UninstallHostServices();
    return status;
}
