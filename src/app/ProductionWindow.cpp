/*
 * Shows what a branch's kitchen and store must produce or buy for the events of a date range. A
 * single server call returns two packets, products by day and department and the quotes read; they
 * fill two grids, a summary line, a CSV export and a PDF. One column table, kColumns, drives the
 * grid, the CSV and the HTML, and CellText turns a row's field into the text all three show, so a
 * column added there appears in each. Atualizar reads the range and records it, Mostrar fills the
 * grids from the datasets, and the exports use the datasets as last read, named after that range.
 */
#include "ProductionWindow.h"

#include "Consiste.h"
#include "Csv.h"
#include "Dialogs.h"
#include "EventGuard.h"
#include "HostServices.h"
#include "NetConnection.h"
#include "QuoteList.h"
#include "SaveFileDialog.h"
#include "Showavi.h"
#include "WireContract.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Dates are shown as day/month/year; the server sends them as ISO text, which ShownDay converts.
QString Shown(const QDate& day) { return day.toString(u"dd/MM/yyyy"_s); }
QString ShownDay(const QString& iso) { return Shown(QDate::fromString(iso, Qt::ISODate)); }
// P and M are the two departments given names; any other code is shown as it came.
QString Department(const QString& code) { return code == QLatin1String("P") ? u"Produção"_s : code == QLatin1String("M") ? u"Materiais"_s : code; }

// A quantity as the kitchen reads it: decimal comma, at most three decimals, no trailing zeros.
QString Quantity(double value)
{
    // Rounds to thousandths first, then strips trailing zeros and a bare point. For example, 2.5
    // gives "2.500", then "2.5", shown as "2,5"; 3 gives "3.000", then "3"; -0.0001 prints
    // "-0.000", is stripped to "-0" and is shown as "0".
    QString text = QString::number(std::round(value * 1000) / 1000, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == u"-0"_s ? u"0"_s : text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// The columns of the products, as the grid, the CSV and the PDF show them.
struct TColumn {
    const char* title;
    const char* field;   // a packet field; null: the total of the four quantities
};
// Order matters. Index 3 is the product name the grid stretches, the columns from kFirstQuantity
// on are right-aligned quantities, and the last column's null field makes CellText sum.
const TColumn kColumns[] = {{"Data", "DTDIA"},
                            {"Departamento", "IDDEPTO"},
                            {"Código", "CDARVPROD"},
                            {"Produto", "NMPRODUTO"},
                            {"Unid.", "SGUNIDADE"},
                            {"Confirmado: pedido", "QTCONFPEDIDO"},
                            {"Confirmado: a pedir", "QTCONFAPEDIR"},
                            {"Previsto: pedido", "QTPREVPEDIDO"},
                            {"Previsto: a pedir", "QTPREVAPEDIR"},
                            {"Total", nullptr}};
// The index in kColumns of the first quantity column, "Confirmado: pedido".
constexpr int kFirstQuantity = 5;

// The text of a column of the current row.
QString CellText(TClientDataSet& p, const TColumn& column)
{
    // The total is summed from the four raw packet quantities and formatted once, so it is rounded
    // only after summing.
    if (!column.field) {
        double total = 0;
        for (const char* f : {"QTCONFPEDIDO", "QTCONFAPEDIR", "QTPREVPEDIDO", "QTPREVAPEDIR"})
            total += p.FieldByName(QString::fromLatin1(f))->AsFloat();
        return Quantity(total);
    }
    const QString field = QString::fromLatin1(column.field);
    if (field == QLatin1String("DTDIA"))
        return ShownDay(p.Text(field));
    if (field == QLatin1String("IDDEPTO"))
        return Department(p.Text(field));
    // Any field starting with QT is formatted as a quantity; other fields come back as their text.
    if (field.startsWith(QLatin1String("QT")))
        return Quantity(p.FieldByName(field)->AsFloat());
    return p.Text(field);
}

const TColumn kQuoteColumns[] = {{"Data", "DTDIA"},        {"Orçamento", "NRORCAEVENTO"}, {"Seq.", "NRSEQORCAEVE"}, {"Situação", "IDSITUORCEVE"},
                                 {"Cliente", "NMCLIENTE"}, {"Contado", "IDCONTADO"},      {"Observação", "DSOBSERVACAO"}};

QString QuoteCellText(TClientDataSet& q, const TColumn& column)
{
    const QString field = QString::fromLatin1(column.field);
    if (field == QLatin1String("DTDIA"))
        return ShownDay(q.Text(field));
    // The situation shows as the text SituationText gives for its number.
    if (field == QLatin1String("IDSITUORCEVE"))
        return SituationText(q.Text(field).toInt());
    if (field == QLatin1String("IDCONTADO"))
        return q.Text(field) == QLatin1String("S") ? u"Sim"_s : u"Não"_s;
    return q.Text(field);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const std::function<void()>& handler)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Each click runs the handler through RunHandler, the same path showEvent uses for the first
    // reading.
    QObject::connect(b, &QPushButton::clicked, parent, [handler] { RunHandler(handler); });
    return b;
}

QTableWidget* Grid(QWidget* parent, const char* name)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    // Read-only grids that select whole rows and show no row numbers.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    return grid;
}

// Writes `bytes` whole, or tells the operator why it could not and stops.
void Save(const QString& file, const QByteArray& bytes)
{
    QSaveFile out(file);
    // QSaveFile replaces the file only on commit, so a failed write leaves any existing file as it
    // was before the error is shown.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit())
        MensErro(u"O arquivo %1 não pôde ser gravado: %2"_s.arg(file, out.errorString()), true);
}

// Given to both save dialogs as the question asked when the chosen file exists.
const QString kReplace = u"O arquivo %1 já existe. Deseja substituí-lo?"_s;

// "producao-2027-07-01-a-2027-08-31.pdf"
QString ProductionFileName(const QDate& from, const QDate& to, const QString& suffix)
{
    return u"producao-%1-a-%2.%3"_s.arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate), suffix);
}


} // namespace

QByteArray ProductionCsv(TClientDataSet& production)
{
    auto cell = [](const QString& text) { return CsvCell(text, QLatin1Char(';')); };
    QStringList line;
    for (const TColumn& column : kColumns)
        line << cell(QString::fromUtf8(column.title));
    // One header line of titles, then one line per product row, each ending in CRLF, with every
    // cell passed through CsvCell for the ';' separator.
    QString csv = line.join(QLatin1Char(';')) + u"\r\n"_s;
    // SetRecNo counts from 1. Walking the rows moves the dataset's cursor, which is left on the
    // last record.
    for (int row = 0; row < production.RecordCount(); ++row) {
        production.SetRecNo(row + 1);
        line.clear();
        for (const TColumn& column : kColumns)
            line << cell(CellText(production, column));
        csv += line.join(QLatin1Char(';')) + u"\r\n"_s;
    }
    // The three leading bytes are the UTF-8 mark the header's description of the CSV names.
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

QString ProductionHtml(TClientDataSet& production, TClientDataSet& quotes, const QString& branch, const QDate& from, const QDate& to)
{
    QString html = u"<html><body style='font-family: sans-serif; font-size: 9pt'>"
                   "<h2>Produção por data – Filial %1</h2><p>Eventos de %2 a %3. Emitido em %4.</p>"_s.arg(
        branch.toHtmlEscaped(), Shown(from), Shown(to), QDateTime::currentDateTime().toString(u"dd/MM/yyyy hh:mm"_s));
    // An empty period still gets this message and, further down, the quotes table.
    if (production.RecordCount() == 0)
        html += u"<p>Nenhum produto a produzir ou comprar no período.</p>"_s;
    // A table a day, production before materials as the server sends them.
    QString day;
    // A new table starts whenever DTDIA differs from the previous row's, so rows must arrive
    // grouped by day; a day that came back later would get a second heading.
    for (int row = 0; row < production.RecordCount(); ++row) {
        production.SetRecNo(row + 1);
        if (production.Text(u"DTDIA"_s) != day) {
            if (!day.isEmpty())
                html += u"</table>"_s;
            day = production.Text(u"DTDIA"_s);
            html += u"<h3>%1</h3><table border='1' cellspacing='0' cellpadding='3' width='100%'><tr>"_s.arg(ShownDay(day));
            // The product's name takes the room the figures leave.
            static const int widths[] = {0, 13, 8, 19, 5, 12, 12, 12, 12, 7};
            for (size_t c = 1; c < std::size(kColumns); ++c)
                html += u"<th width='%1%'>%2</th>"_s.arg(widths[c]).arg(QString::fromUtf8(kColumns[c].title).toHtmlEscaped());
            html += u"</tr>"_s;
        }
        html += u"<tr>"_s;
        // Starts at 1 for the same reason: the date is already the heading.
        for (size_t c = 1; c < std::size(kColumns); ++c)
            html += (int(c) >= kFirstQuantity ? u"<td align='right'>%1</td>"_s : u"<td>%1</td>"_s).arg(CellText(production, kColumns[c]).toHtmlEscaped());
        html += u"</tr>"_s;
    }
    // Closes the last day's table; with no rows, no table was opened.
    if (!day.isEmpty())
        html += u"</table>"_s;
    // The quotes always start on a new page.
    html += u"<h3 style='page-break-before: always'>Orçamentos do período</h3><table border='1' cellspacing='0' cellpadding='3' width='100%'><tr>"_s;
    for (const TColumn& column : kQuoteColumns)
        html += u"<th>%1</th>"_s.arg(QString::fromUtf8(column.title).toHtmlEscaped());
    html += u"</tr>"_s;
    for (int row = 0; row < quotes.RecordCount(); ++row) {
        quotes.SetRecNo(row + 1);
        html += u"<tr>"_s;
        for (const TColumn& column : kQuoteColumns)
            html += u"<td>%1</td>"_s.arg(QuoteCellText(quotes, column).toHtmlEscaped());
        html += u"</tr>"_s;
    }
    // The closing note defines the words used in the four quantity headings.
    html += u"</table><p>Confirmado: orçamentos fechados ou executados. Previsto: pendentes ou aprovados. Pedido: já nos pedidos do "
            "orçamento. A pedir: o que a execução do orçamento ainda pedirá.</p></body></html>"_s;
    return html;
}

TfrmProducaoPorData::TfrmProducaoPorData(const QString& branch, const QDate& day) : m_branch(branch)
{
    setWindowTitle(u"Produção por data – Filial %1"_s.arg(branch));
    lblCodTela->setText(u"CRV00004"_s);

    auto dateBox = [this](const char* name, const QDate& date) {
        auto* box = new QDateEdit(date, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setCalendarPopup(true);
        box->setDisplayFormat(u"dd/MM/yyyy"_s);
        return box;
    };
    dtpDe = dateBox("dtpDe", day);
    // The default range is seven days, from `day` through day+6.
    dtpAte = dateBox("dtpAte", day.addDays(6));
    lblResumo = new QLabel(this);
    lblResumo->setObjectName(u"lblResumo"_s);
    lblResumo->setWordWrap(true);

    grdProducao = Grid(this, "grdProducao");
    grdProducao->setColumnCount(int(std::size(kColumns)));
    for (size_t c = 0; c < std::size(kColumns); ++c)
        grdProducao->setHorizontalHeaderItem(int(c), new QTableWidgetItem(QString::fromUtf8(kColumns[c].title)));
    // Column 3, the product name, takes the width the other columns leave.
    grdProducao->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    grdOrcamentos = Grid(this, "grdOrcamentos");
    grdOrcamentos->setColumnCount(int(std::size(kQuoteColumns)));
    for (size_t c = 0; c < std::size(kQuoteColumns); ++c)
        grdOrcamentos->setHorizontalHeaderItem(int(c), new QTableWidgetItem(QString::fromUtf8(kQuoteColumns[c].title)));
    grdOrcamentos->horizontalHeader()->setStretchLastSection(true);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"Eventos de"_s, this));
    top->addWidget(dtpDe);
    top->addWidget(new QLabel(u"a"_s, this));
    top->addWidget(dtpAte);
    // Enter in a date box reads the range.
    auto* btnAtualizar = Button(this, "btnAtualizar", u"Atualizar"_s, [this] { Atualizar(); });
    btnAtualizar->setDefault(true);
    top->addWidget(btnAtualizar);
    top->addStretch();
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(u"splProducao"_s);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(grdProducao);
    splitter->addWidget(grdOrcamentos);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCodTela);
    buttons->addStretch();
    // The suggested file name comes from m_from and m_to, the range last read, not from the dates
    // now in the boxes.
    buttons->addWidget(Button(this, "btnExportar", u"Exportar CSV..."_s, [this] {
        const QString file = AskSaveFile(this, u"dlgExportarProducao"_s, u"Exportar a produção por data"_s, ProductionFileName(m_from, m_to, u"csv"_s),
                                         u"CSV (*.csv)"_s, u"csv"_s, kReplace);
        if (!file.isEmpty())
            ExportarCsv(file);
    }));
    buttons->addWidget(Button(this, "btnImprimir", u"Imprimir PDF..."_s, [this] {
        const QString file = AskSaveFile(this, u"dlgImprimirProducao"_s, u"Imprimir a produção por data"_s, ProductionFileName(m_from, m_to, u"pdf"_s),
                                         u"PDF (*.pdf)"_s, u"pdf"_s, kReplace);
        if (!file.isEmpty())
            ImprimirPdf(file);
    }));
    buttons->addWidget(Button(this, "btnFechar", u"Fechar"_s, [this] { Close(); }));
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(lblResumo);
    outer->addWidget(splitter, 1);
    outer->addLayout(buttons);
    // The base form's client area is hidden; the layout built here fills the window instead.
    clientArea()->hide();
    resize(1100, 620);
}

void TfrmProducaoPorData::showEvent(QShowEvent* event)
{
    TfrmBase::showEvent(event);
    // Reads on the first show only. ShowProductionByDate reads before ShowModal, so its show does
    // not read again.
    if (!m_read)
        RunHandler([this] { Atualizar(); });
}

void TfrmProducaoPorData::SetPeriodo(const QDate& from, const QDate& to)
{
    dtpDe->setDate(from);
    dtpAte->setDate(to);
}

void TfrmProducaoPorData::Atualizar()
{
    // Set before the call, so that a failed reading is not repeated by showEvent.
    m_read = true;
    const QDate from = dtpDe->date(), to = dtpAte->date();
    TNetConnection net(nullptr, u"netHost"_s, ServerObject::Host);
    QVariant answer;
    {
        // The wait indicator covers only the server call, and its scope ends before any error
        // message is shown.
        const WaitScope wait(this, TWaitKind::Reading);
        answer = CheckResultServ(net.Call(u"ProducaoPorData"_s, {m_branch, from, to}));
    }
    const QVariantList parts = answer.toList();
    // The answer must be a list of exactly two packets, products then quotes; anything else stops
    // with an error message.
    if (parts.size() != 2 || !VarIsPacket(parts[0]) || !VarIsPacket(parts[1]))
        MensErro(u"ProducaoPorData: o servidor não respondeu com a produção do período."_s, true);
    cdsProducao.LoadPacket(parts[0].value<TDataPacket>());
    cdsOrcamentos.LoadPacket(parts[1].value<TDataPacket>());
    // The range is recorded only after both packets are loaded, so a failed reading keeps the
    // previous range for the summary and the file names.
    m_from = from;
    m_to = to;
    Mostrar();
}

void TfrmProducaoPorData::Mostrar()
{
    // Every reading rebuilds all the cells from the datasets.
    grdProducao->setRowCount(cdsProducao.RecordCount());
    for (int row = 0; row < cdsProducao.RecordCount(); ++row) {
        cdsProducao.SetRecNo(row + 1);
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            auto* item = new QTableWidgetItem(CellText(cdsProducao, kColumns[c]));
            if (int(c) >= kFirstQuantity)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdProducao->setItem(row, int(c), item);
        }
    }
    grdProducao->resizeColumnsToContents();
    // Resizing to contents resets column 3, so its stretch is set again.
    grdProducao->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);

    // counted plus leftOut equals the quotes read; confirmed and blocked only count counted ones.
    // For example, 5 counted (3 confirmed, 1 with a note) and 1 not counted gives "5 orçamento(s)
    // … 3 confirmado(s), 2 previsto(s). 1 versão(ões) não contada(s)." followed by the warning for
    // 1.
    int counted = 0, confirmed = 0, leftOut = 0, blocked = 0;
    grdOrcamentos->setRowCount(cdsOrcamentos.RecordCount());
    for (int row = 0; row < cdsOrcamentos.RecordCount(); ++row) {
        cdsOrcamentos.SetRecNo(row + 1);
        const bool counts = cdsOrcamentos.Text(u"IDCONTADO"_s) == QLatin1String("S");
        counted += counts ? 1 : 0;
        confirmed += counts && cdsOrcamentos.Text(u"IDCONFIRMADO"_s) == QLatin1String("S") ? 1 : 0;
        leftOut += counts ? 0 : 1;
        blocked += counts && !cdsOrcamentos.Text(u"DSOBSERVACAO"_s).isEmpty() ? 1 : 0;
        for (size_t c = 0; c < std::size(kQuoteColumns); ++c) {
            auto* item = new QTableWidgetItem(QuoteCellText(cdsOrcamentos, kQuoteColumns[c]));
            // A quote with a note is coloured in every cell, in one colour when it counts and
            // another when it does not, and shows the note as a tooltip.
            if (const QString note = cdsOrcamentos.Text(u"DSOBSERVACAO"_s); !note.isEmpty()) {
                item->setForeground(counts ? QColor(0xb0, 0x00, 0x20) : QColor(0x66, 0x66, 0x66));
                item->setToolTip(note);
            }
            grdOrcamentos->setItem(row, int(c), item);
        }
    }
    grdOrcamentos->resizeColumnsToContents();
    QString summary = counted == 0 ? u"Nenhum orçamento com evento de %1 a %2."_s.arg(Shown(m_from), Shown(m_to))
                                   : u"%1 orçamento(s) com evento de %2 a %3: %4 confirmado(s), %5 previsto(s)."_s.arg(counted)
                                         .arg(Shown(m_from), Shown(m_to))
                                         .arg(confirmed)
                                         .arg(counted - confirmed);
    if (leftOut > 0)
        summary += u" %1 versão(ões) não contada(s)."_s.arg(leftOut);
    if (blocked > 0)
        summary += u" ⚠ %1 orçamento(s) com produtos que a execução não pediria: veja a observação."_s.arg(blocked);
    lblResumo->setText(summary);
}

// Exports the product dataset as last read, whatever the date boxes now hold.
void TfrmProducaoPorData::ExportarCsv(const QString& file) { Save(file, ProductionCsv(cdsProducao)); }

void TfrmProducaoPorData::ImprimirPdf(const QString& file)
{
    // Written through QSaveFile, so a failed print leaves any existing file in place until commit.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        MensErro(u"O arquivo %1 não pôde ser gravado: %2"_s.arg(file, out.errorString()), true);
    {
        QPdfWriter writer(&out);
        writer.setTitle(u"Produção por data – Filial %1"_s.arg(m_branch));
        writer.setCreator(u"ore-host"_s);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        // A4 landscape with 12 mm margins on every side.
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        QTextDocument document;
        document.setHtml(ProductionHtml(cdsProducao, cdsOrcamentos, m_branch, m_from, m_to));
        document.print(&writer);
    }
    if (!out.commit())
        MensErro(u"O arquivo %1 não pôde ser gravado: %2"_s.arg(file, out.errorString()), true);
}

void ShowProductionByDate(const QString& branch, const QDate& day)
{
    // An invalid day falls back to today.
    TfrmProducaoPorData form(branch, day.isValid() ? day : QDate::currentDate());
    form.Atualizar();
    form.ShowModal();
}
