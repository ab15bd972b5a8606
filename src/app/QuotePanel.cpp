/*
 * A two-tab panel for one quote. "Pendências" holds a one-line summary over the readiness report's
 * sections as HTML, and "Histórico" is a table of the quote's history, newest first, whose
 * technical detail column appears with a check box. Mostrar clears both, reads the report and the
 * history from the server into cdsPendencias and cdsHistorico, and renders them; a host error
 * leaves its message in the label. HeldHalls and TellHeldHalls compare the halls a quote holds
 * before and after processing, and report only the new ones.
 */
#include "QuotePanel.h"

#include "Dialogs.h"
#include "Errors.h"
#include "QuoteReport.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString Html(const QList<TReportSection>& sections)
{
    QString html;
    for (const TReportSection& section : sections) {
        // Headings and sentences are escaped, so text from the server cannot add markup. A section
        // without sentences shows its heading alone.
        html += QStringLiteral("<p style=\"margin:6px 0 2px 0\"><b>%1</b></p>").arg(section.heading.toHtmlEscaped());
        if (section.sentences.isEmpty())
            continue;
        html += QStringLiteral("<ul style=\"margin-top:0\">");
        for (const QString& sentence : section.sentences)
            html += QStringLiteral("<li>%1</li>").arg(sentence.toHtmlEscaped());
        html += QStringLiteral("</ul>");
    }
    return html;
}

// colCount closes the enum: it is the table's column count and the size of each row's cell array.
enum HistoryColumn { colWhen, colWho, colWhat, colDetail, colCount };

} // namespace

TQuotePanel::TQuotePanel(QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("tabOrcamento"));
    lblPendencias = new QLabel(this);
    lblPendencias->setObjectName(QStringLiteral("lblPendencias"));
    lblPendencias->setWordWrap(true);
    txtPendencias = new QTextBrowser(this);
    txtPendencias->setObjectName(QStringLiteral("txtPendencias"));
    txtPendencias->setOpenLinks(false);
    txtPendencias->setLineWrapMode(QTextEdit::WidgetWidth);
    auto* pending = new QWidget(this);
    auto* pendingLayout = new QVBoxLayout(pending);
    pendingLayout->setContentsMargins(4, 4, 4, 4);
    pendingLayout->addWidget(lblPendencias);
    pendingLayout->addWidget(txtPendencias, 1);

    grdHistorico = new QTableWidget(0, colCount, this);
    grdHistorico->setObjectName(QStringLiteral("grdHistorico"));
    grdHistorico->setHorizontalHeaderLabels({QStringLiteral("Quando"), QStringLiteral("Operador"), QStringLiteral("O que aconteceu"),
                                             QStringLiteral("Detalhe técnico")});
    grdHistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistorico->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHistorico->verticalHeader()->hide();
    grdHistorico->setWordWrap(true);
    grdHistorico->horizontalHeader()->setSectionResizeMode(colWhen, QHeaderView::ResizeToContents);
    grdHistorico->horizontalHeader()->setSectionResizeMode(colWho, QHeaderView::ResizeToContents);
    grdHistorico->horizontalHeader()->setSectionResizeMode(colWhat, QHeaderView::Stretch);
    grdHistorico->horizontalHeader()->setSectionResizeMode(colDetail, QHeaderView::Stretch);
    grdHistorico->setColumnHidden(colDetail, true);
    grdHistorico->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);   // the sentences wrap instead
    grdHistorico->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);   // rows as tall as their wrapped text
    chkDetalhes = new QCheckBox(QStringLiteral("Detalhes"), this);
    chkDetalhes->setObjectName(QStringLiteral("chkDetalhes"));
    chkDetalhes->setToolTip(QStringLiteral("Mostra, em cada registro, o método chamado no servidor, seu resultado e sua mensagem."));
    connect(chkDetalhes, &QCheckBox::toggled, this, [this](bool shown) { grdHistorico->setColumnHidden(colDetail, !shown); });
    auto* history = new QWidget(this);
    auto* historyLayout = new QVBoxLayout(history);
    historyLayout->setContentsMargins(4, 4, 4, 4);
    historyLayout->addWidget(grdHistorico, 1);
    historyLayout->addWidget(chkDetalhes);

    addTab(pending, QStringLiteral("Pendências"));
    addTab(history, QStringLiteral("Histórico"));
}

void TQuotePanel::Limpar(const QString& text)
{
    // Emptying is done only on active datasets, so it is skipped before the first quote was read.
    for (TClientDataSet* ds : {&cdsPendencias, &cdsHistorico})
        if (ds->Active())
            ds->EmptyDataSet();
    lblPendencias->setText(text);
    txtPendencias->clear();
    grdHistorico->setRowCount(0);
}

void TQuotePanel::Mostrar(const QString& branch, const QString& number, const QString& sequence)
{
    Limpar({});
    try {
        const TDataPacket report = ReadQuoteReport(branch, number, sequence);
        cdsPendencias.LoadPacket(report);
        // The report is read before the history, so if the history fails the summary label is
        // replaced by the error while the report's HTML stays shown.
        lblPendencias->setText(QStringLiteral("Orçamento %1/%2: %3").arg(number, sequence, ReportSummary(report)));
        txtPendencias->setHtml(Html(ReportSections(report)));
        cdsHistorico.LoadPacket(ReadQuoteHistory(branch, number));
        ShowHistory();
    } catch (const EHostError& e) {
        lblPendencias->setText(QStringLiteral("Orçamento %1/%2: as pendências não puderam ser lidas: %3").arg(number, sequence, e.message()));
    }
}

void TQuotePanel::ShowHistory()
{
    // The newest first: what the operator looks for is what just happened.
    grdHistorico->setRowCount(cdsHistorico.RecordCount());
    // Filling counts down from the end: with 3 records, the first goes to row 2 and the last to
    // row 0.
    int row = cdsHistorico.RecordCount();
    // Two layouts of the history are accepted: with DSFRASE, the sentence and its DSDETALHE;
    // without it, DSACAO and "NMMETODO: IDRESULTADO".
    const bool sentences = cdsHistorico.FindField(QStringLiteral("DSFRASE")) != nullptr;
    for (cdsHistorico.First(); !cdsHistorico.Eof(); cdsHistorico.Next()) {
        --row;
        auto text = [&](const char* field) { return cdsHistorico.FieldByName(QString::fromLatin1(field))->DisplayText(); };
        const QString what = sentences ? text("DSFRASE") : text("DSACAO");
        const QString detail = sentences ? text("DSDETALHE") : text("NMMETODO") + QStringLiteral(": ") + text("IDRESULTADO");
        const QString sequence = text("NRSEQORCAEVE");
        const QString cells[colCount] = {cdsHistorico.FieldByName(QStringLiteral("DTREGISTRO"))->AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                                         text("CDOPERADOR"), sequence.isEmpty() ? what : QStringLiteral("%1 (sequência %2)").arg(what, sequence), detail};
        for (int column = 0; column < colCount; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Each cell carries the detail as its tooltip, so it can be read while the detail
            // column is hidden.
            item->setToolTip(detail);
            grdHistorico->setItem(row, column, item);
        }
    }
}

QStringList HeldHalls(const QVariantList& entry)
{
    // The entry is situation, branch, number, sequence; only situation 1 is looked at. A shorter
    // entry, or a failed read, gives no halls.
    if (entry.size() < 4 || entry[0].toInt() != 1)
        return {};
    try {
        return HeldHallsNotice(ReadQuoteReport(entry[1].toString(), entry[2].toString(), entry[3].toString())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } catch (const EHostError&) {
        return {};
    }
}

void TellHeldHalls(const QVariantList& entry, const QStringList& before)
{
    // Only halls not already held in `before` are reported, so a hall held before processing is
    // not announced again.
    QStringList made;
    for (const QString& held : HeldHalls(entry))
        if (!before.contains(held))
            made << held;
    if (!made.isEmpty())
        MessageDlg(QStringLiteral("O orçamento %1/%2 não foi aprovado, mas seu salão ficou agendado.\n%3").arg(entry[2].toString(), entry[3].toString(), made.join(QLatin1Char('\n'))),
                   mtInformation, mbOK, 0);
}
