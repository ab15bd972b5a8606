#pragma once
// A quote's readiness report and its history as the server answers them
// (CRV.rdmHost.VerificaOrcamento and HistoricoOrcamento), and the words the host uses for them:
// the "Pendências" panel and the "Histórico" tab of the quote list, and `ore-host check`.

#include "DataPacket.h"

#include <QString>
#include <QStringList>

// The calls; a refusal or a failure is an EHostError with the server's words.
TDataPacket ReadQuoteReport(const QString& branch, const QString& number, const QString& sequence);
TDataPacket ReadQuoteHistory(const QString& branch, const QString& number);

// Whether a blocking finding concerns the next action of the quote.
bool BlocksNextAction(const TDataPacket& report);
// One line that sums the report up: "Nada impede Aprovar." or "Aprovar está bloqueado: ...".
QString ReportSummary(const TDataPacket& report);
// The report as `ore-host check` prints it: the summary, the findings (each with what to do
// about it, on a line of its own, when the server says), the orders.
QStringList ReportLines(const TDataPacket& report);

QString ActionText(const QString& action);       // "APROVAR" -> "Aprovar"
// "B" -> "Bloqueia", "A" -> "Aviso", "I" -> "Informação", "P" -> "Pedido previsto"
QString SeverityText(const QString& severity);

// The report as the panel lays it out for the operator: a heading and the sentences under it,
// each saying what is found and what to do about it. The next action comes first: what blocks
// it ("Aprovar está bloqueado:"), what its workflow will ask for ("O que a aprovação vai
// pedir:"), or "Nada impede Aprovar." when neither; then the later actions, what the operator
// should know ("Atenção:") and the orders an execution would make.
struct TReportSection {
    QString heading;
    QStringList sentences;
};
QList<TReportSection> ReportSections(const TDataPacket& report);

// The halls a pending quote keeps booked, and how each is released, for the notice at the end
// of a processing run; empty when it holds none.
QString HeldHallsNotice(const TDataPacket& report);
