/*
 * Reads a quote's readiness report and history from the server and turns the report's rows into
 * the host's wording: a one-line summary, the lines a command-line check prints, and headed
 * sections for the panel. Every server call goes through Ask, and every field is read by name
 * through Text. So the column names (IDACAO, IDGRAVIDADE, IDPROXIMA, DSMENSAGEM, DSDETALHE,
 * DSPROVIDENCIA, CDPENDENCIA, QTPEDIDO) are the whole contract with the server. The functions keep
 * no state and may be called in any order on the same packet.
 */
#include "QuoteReport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "NetConnection.h"
#include "Variants.h"
#include "Wire.h"
#include "WireContract.h"

#include <QLocale>

namespace {

// A new host connection is made for each call. A failure result raises EHostError with the
// server's text, and any answer that is not a data packet raises one naming the method.
TDataPacket Ask(const char* method, const QVariantList& args)
{
    TNetConnection net(nullptr, QStringLiteral("netHost"), ServerObject::Host);
    const QVariant result = net.Call(QString::fromLatin1(method), args);
    if (VarIsFail(result))
        throw EHostError(result.value<TFailResult>().text);
    if (!VarIsPacket(result))
        throw EHostError(QStringLiteral("%1: o servidor não respondeu com uma lista.").arg(QString::fromLatin1(method)));
    return result.value<TDataPacket>();
}

// A missing column and a cell holding anything but a string both read as an empty string.
// Comparisons against "S" or "B" then simply fail instead of throwing.
QString Text(const TDataPacket& p, const CellRow& row, const char* field)
{
    const int i = p.fieldIndex(QString::fromLatin1(field));
    return i < 0 || !std::holds_alternative<QString>(row[size_t(i)]) ? QString() : std::get<QString>(row[size_t(i)]);
}

// The next action, as the rows that concern it name it ("" when no row does).
QString NextAction(const TDataPacket& report)
{
    // The first row flagged "S" decides. If flagged rows named different actions, the earliest in
    // the packet would win.
    for (const CellRow& row : report.rows())
        if (Text(report, row, "IDPROXIMA") == QLatin1String("S"))
            return Text(report, row, "IDACAO");
    return {};
}

} // namespace

TDataPacket ReadQuoteReport(const QString& branch, const QString& number, const QString& sequence)
{
    return Ask("VerificaOrcamento", {branch, number, sequence});
}

TDataPacket ReadQuoteHistory(const QString& branch, const QString& number) { return Ask("HistoricoOrcamento", {branch, number}); }

QString ActionText(const QString& action)
{
    // Any other code, including an empty one, reads as "Executar".
    return action == QLatin1String("APROVAR") ? QStringLiteral("Aprovar") : action == QLatin1String("FECHAR") ? QStringLiteral("Fechar")
                                                                           : QStringLiteral("Executar");
}

QString SeverityText(const QString& severity)
{
    // Every value other than B, A and I, the empty string included, reads as "Pedido previsto".
    return severity == QLatin1String("B")   ? QStringLiteral("Bloqueia")
           : severity == QLatin1String("A") ? QStringLiteral("Aviso")
           : severity == QLatin1String("I") ? QStringLiteral("Informação")
                                            : QStringLiteral("Pedido previsto");
}

bool BlocksNextAction(const TDataPacket& report)
{
    // Only a "B" row that is also flagged for the next action counts; blocking rows of later
    // actions leave this false.
    for (const CellRow& row : report.rows())
        if (Text(report, row, "IDPROXIMA") == QLatin1String("S") && Text(report, row, "IDGRAVIDADE") == QLatin1String("B"))
            return true;
    return false;
}

QString ReportSummary(const TDataPacket& report)
{
    const QString next = NextAction(report);
    if (next.isEmpty())
        return QStringLiteral("Nada impede a próxima ação.");
    // Only rows flagged for the next action are counted, and "I" and "P" rows add to neither
    // count. For example, one flagged "B" row and one flagged "A" row give blocking 1, so the
    // warning is not mentioned: "Aprovar está bloqueado: 1 pendência(s)."
    int blocking = 0, warnings = 0;
    for (const CellRow& row : report.rows()) {
        if (Text(report, row, "IDPROXIMA") != QLatin1String("S"))
            continue;
        const QString severity = Text(report, row, "IDGRAVIDADE");
        blocking += severity == QLatin1String("B");
        warnings += severity == QLatin1String("A");
    }
    if (blocking > 0)
        return QStringLiteral("%1 está bloqueado: %2 pendência(s).").arg(ActionText(next)).arg(blocking);
    // Warnings are what the workflow will ask for: they do not stop it, but they are not nothing.
    return warnings > 0 ? QStringLiteral("%1 pode seguir, com %2 providência(s) durante o processamento.").arg(ActionText(next)).arg(warnings)
                        : QStringLiteral("Nada impede %1.").arg(ActionText(next));
}

QStringList ReportLines(const TDataPacket& report)
{
    QStringList lines{ReportSummary(report)};
    // The packet is loaded into a dataset so that QTPEDIDO can be printed with its field's
    // DisplayText.
    TClientDataSet ds;
    ds.LoadPacket(report);
    bool ordersHeaded = false;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // One line a finding: a text's own line breaks become blanks.
        auto f = [&](const char* name) { return ds.Text(QString::fromLatin1(name)).replace(QStringLiteral("\r\n"), QStringLiteral(" ")); };
        const QString detail = f("DSDETALHE");
        // The orders heading is printed once, at the first "P" row met in packet order. Later "P"
        // rows follow wherever they stand among the other findings.
        if (f("IDGRAVIDADE") == QLatin1String("P")) {
            if (!ordersHeaded)
                lines << QStringLiteral("Pedidos que a execução geraria:");
            ordersHeaded = true;
            lines << QStringLiteral("  %1  %2  %3  %4  (%5)")
                         .arg(f("DSMENSAGEM"), f("CDARVPROD"), f("NMPRODUTO"), ds.FieldByName(QStringLiteral("QTPEDIDO"))->DisplayText(), detail);
            continue;
        }
        lines << QStringLiteral("  %1  %2  %3: %4%5")
                     .arg(ActionText(f("IDACAO")).leftJustified(8), SeverityText(f("IDGRAVIDADE")).leftJustified(8), f("CDPENDENCIA"), f("DSMENSAGEM"),
                          detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
        // What to do about it, under it (a server that does not say leaves the line out).
        if (ds.FindField(QStringLiteral("DSPROVIDENCIA")) && !f("DSPROVIDENCIA").trimmed().isEmpty())
            lines << QStringLiteral("      O que fazer: %1").arg(f("DSPROVIDENCIA").simplified());
    }
    return lines;
}

namespace {

// What the workflow of an action is called in a sentence.
QString WorkflowNoun(const QString& action)
{
    return action == QLatin1String("APROVAR") ? QStringLiteral("a aprovação") : action == QLatin1String("FECHAR") ? QStringLiteral("o fechamento")
                                                                               : QStringLiteral("a execução");
}

// For "B" rows the guidance follows the message and detail. For "A" rows the guidance leads and
// the server's message is quoted after it. Every other severity gets message plus guidance, with
// the detail left out.
QString Sentence(const TDataPacket& report, const CellRow& row)
{
    const QString severity = Text(report, row, "IDGRAVIDADE"), message = Text(report, row, "DSMENSAGEM").simplified(),
                  detail = Text(report, row, "DSDETALHE").simplified(), guidance = Text(report, row, "DSPROVIDENCIA").simplified();
    const QString about = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    if (severity == QLatin1String("B"))
        return guidance.isEmpty() ? message + about : QStringLiteral("%1%2 O que fazer: %3").arg(message, about, guidance);
    if (severity == QLatin1String("A"))   // the workflow's own words, which may sound like a stop, come second
        return guidance.isEmpty() ? message + about : QStringLiteral("%1 O sistema avisará: “%2”%3").arg(guidance, message, about);
    return guidance.isEmpty() ? message : message + QLatin1Char(' ') + guidance;
}

} // namespace

QList<TReportSection> ReportSections(const TDataPacket& report)
{
    QList<TReportSection> sections;
    const QString next = NextAction(report);
    QStringList actions{QStringLiteral("APROVAR"), QStringLiteral("FECHAR"), QStringLiteral("EXECUTAR")};
    // Moves the next action to the front of the list. With next "FECHAR" the order becomes FECHAR,
    // APROVAR, EXECUTAR. With no next action, removeOne finds nothing and the order stays as
    // written.
    if (actions.removeOne(next))
        actions.prepend(next);
    // An empty action matches rows of every action. Sentences keep the packet's row order.
    auto rowsOf = [&](const QString& action, const char* severity) {
        QStringList sentences;
        for (const CellRow& row : report.rows())
            if ((action.isEmpty() || Text(report, row, "IDACAO") == action) && Text(report, row, "IDGRAVIDADE") == QLatin1String(severity))
                sentences << Sentence(report, row);
        return sentences;
    };
    for (const QString& action : actions) {
        const QStringList blocking = rowsOf(action, "B"), asked = rowsOf(action, "A");
        if (!blocking.isEmpty())
            sections << TReportSection{QStringLiteral("%1 está bloqueado:").arg(ActionText(action)), blocking};
        if (!asked.isEmpty())
            sections << TReportSection{QStringLiteral("O que %1 vai pedir:").arg(WorkflowNoun(action)), asked};
        // Only the next action gets the "Nada impede" heading; a later action with no findings
        // gets no section at all.
        if (action == next && blocking.isEmpty() && asked.isEmpty())
            sections << TReportSection{QStringLiteral("Nada impede %1.").arg(ActionText(action)), {}};
    }
    // Information rows are gathered across all actions under a single heading.
    if (const QStringList told = rowsOf({}, "I"); !told.isEmpty())
        sections << TReportSection{QStringLiteral("Atenção:"), told};
    QStringList orders;
    for (const CellRow& row : report.rows())
        if (Text(report, row, "IDGRAVIDADE") == QLatin1String("P")) {
            const int quantity = report.fieldIndex(QStringLiteral("QTPEDIDO"));
            // The quantity is taken as a double or an integer cell; any other cell kind gives 0.
            // It is printed in Brazilian Portuguese form, so 2.5 becomes "2,5".
            const Cell& cell = quantity >= 0 ? row[size_t(quantity)] : row.front();
            const double amount = std::holds_alternative<double>(cell) ? std::get<double>(cell) : std::holds_alternative<qint64>(cell) ? double(std::get<qint64>(cell)) : 0.0;
            orders << QStringLiteral("%1: %2 %3, quantidade %4 (%5)")
                          .arg(Text(report, row, "DSMENSAGEM"), Text(report, row, "CDARVPROD"), Text(report, row, "NMPRODUTO"),
                               QLocale(QLocale::Portuguese, QLocale::Brazil).toString(amount, 'g', 12), Text(report, row, "DSDETALHE"));
        }
    if (!orders.isEmpty())
        sections << TReportSection{QStringLiteral("Pedidos que a execução geraria:"), orders};
    return sections;
}

QString HeldHallsNotice(const TDataPacket& report)
{
    // Each row coded SALAO_RESERVADO gives its message followed by its guidance, one per line. The
    // result is an empty string when there are none.
    QStringList held;
    for (const CellRow& row : report.rows())
        if (Text(report, row, "CDPENDENCIA") == QLatin1String("SALAO_RESERVADO"))
            held << Text(report, row, "DSMENSAGEM") + QLatin1Char(' ') + Text(report, row, "DSPROVIDENCIA");
    return held.join(QLatin1Char('\n'));
}
