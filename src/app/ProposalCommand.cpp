/*
 * Issues a quote's proposal in two ways: interactively, by reading it, asking for a file name and
 * reporting the outcome in message boxes, or from the command line, where the options are checked
 * and the session is pointed at the server and logged in before the read. Both paths read the
 * proposal first and call IssueProposal only once a file name is known. The command turns the
 * outcome into an exit status: a refusal (EProposalRefused) gives StatusBlocked and any other
 * EHostError gives StatusError.
 */
#include "ProposalCommand.h"

#include "CommandLine.h"
#include "Dialogs.h"
#include "HostLogin.h"
#include "HostServices.h"
#include "ProcessCommand.h"
#include "Proposal.h"
#include "SaveFileDialog.h"
#include "ServerAddress.h"
#include "ServerSession.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Errors go to stderr with the program's prefix, converted to the local 8-bit encoding.
void printError(const QString& text) { std::fprintf(stderr, "ore-host: %s\n", text.toLocal8Bit().constData()); }

} // namespace

void PrintProposal(QWidget* parent, const QString& branch, const QString& number, const QString& sequence)
{
    // Declared outside the try so that the proposal read here is the one named in the dialog,
    // issued and reported below.
    TProposal proposal;
    try {
        proposal = ReadProposal(branch, number, sequence);
    } catch (const EHostError& e) {
        MessageDlg(u"A proposta do orçamento %1/%2 não pôde ser lida: %3"_s.arg(number, sequence, e.message()), mtError, mbOK, 0);
        return;
    }
    // Qt's own file dialog dlgSalvarProposta (its name box fileNameEdit, its button btnSalvar).
    const QString file = AskSaveFile(parent, u"dlgSalvarProposta"_s, u"Salvar a proposta do orçamento %1/%2"_s.arg(number, sequence),
                                     ProposalFileName(proposal), u"PDF (*.pdf)"_s, u"pdf"_s,
                                     u"O arquivo %1 já existe. Deseja substituí-lo pela proposta?"_s);
    // An empty name means the operator cancelled the dialog, so nothing is written or recorded.
    if (file.isEmpty())
        return;
    try {
        IssueProposal(proposal, file);
    } catch (const EHostError& e) {
        MessageDlg(u"A proposta do orçamento %1/%2 não foi emitida: %3"_s.arg(number, sequence, e.message()), mtError, mbOK, 0);
        return;
    }
    // The version reported is the one read before issuing, so it matches the text that was handed
    // over.
    MessageDlg(u"Proposta do orçamento %1/%2 (versão %3) gravada em %4 e registrada como entregue ao cliente."_s.arg(number, sequence)
                   .arg(proposal.version)
                   .arg(QDir::toNativeSeparators(file)),
               mtInformation, mbOK, 0);
}

int RunProposalCommand(const QStringList& arguments)
{
    // --server, --ca and --branch have defaults (the branch defaults to "0001"), so only the
    // options checked below can be missing.
    QCommandLineParser parser;
    parser.addOptions({{u"server"_s, u"servidor"_s, u"URL"_s, DefaultServer()},
                       {u"ca"_s, u"certificados PEM em que confiar para https"_s, u"ARQUIVO"_s, DefaultCa()},
                       {u"operator"_s, u"operador"_s, u"O"_s},
                       {u"branch"_s, u"filial"_s, u"B"_s, u"0001"_s},
                       {u"quote"_s, u"número do orçamento"_s, u"Q"_s},
                       {u"seq"_s, u"sequência do orçamento"_s, u"S"_s},
                       {u"out"_s, u"o arquivo PDF da proposta"_s, u"ARQUIVO"_s}});
    // A program name is put in front of the arguments because the parser treats the first entry as
    // the program and skips it.
    if (const auto error = ParseCommandLine(parser, QStringList{u"ore-host"_s} + arguments)) {
        printError(*error);
        return StatusUsage;
    }
    const QString operatorCode = parser.value(u"operator"_s).toUpper(), branch = parser.value(u"branch"_s), number = parser.value(u"quote"_s),
                  sequence = parser.value(u"seq"_s), out = parser.value(u"out"_s);
    // Each required value is paired with its option name for the usage message. A value made only
    // of blanks counts as missing.
    const std::pair<QString, const char*> required[] = {{operatorCode, "--operator"}, {number, "--quote"}, {sequence, "--seq"}, {out, "--out"}};
    for (const auto& [value, name] : required)
        if (value.trimmed().isEmpty()) {
            printError(u"falta %1: uso: ore-host proposal --branch B --quote N --seq S --operator OP --out ARQUIVO.pdf [--server URL]"_s.arg(QLatin1String(name)));
            return StatusUsage;
        }
    // A folder given as --out is rejected before any login or server read takes place.
    if (QFileInfo(out).isDir()) {
        printError(u"--out deve ser um arquivo, e %1 é uma pasta."_s.arg(out));
        return StatusUsage;
    }
    QString error;
    if (!PointSessionAt(parser.value(u"server"_s), parser.value(u"ca"_s), error)) {
        printError(error);
        return StatusUsage;
    }
    Session().filiProc = branch;
    Session().operador = operatorCode;
    // A status comes back only when the command must stop at the login, and that status becomes
    // the exit code.
    if (const auto status = LogInForCommand(operatorCode, branch, false))
        return *status;
    TLogoutOnExit logout;
    try {
        const TProposal proposal = ReadProposal(branch, number, sequence);
        IssueProposal(proposal, out);
        std::printf("%s\n", u"Proposta do orçamento %1/%2 (versão %3, total R$ %4) gravada em %5; resumo SHA-256 %6"_s.arg(number, sequence)
                                .arg(proposal.version)
                                .arg(BrazilianMoney(proposal.totals.total), out, ProposalHash(proposal))
                                .toLocal8Bit()
                                .constData());
        return StatusOk;
    } catch (const EProposalRefused& e) {
        printError(e.message());
        return StatusBlocked;
    } catch (const EHostError& e) {
        printError(e.message());
        return StatusError;
    }
}
