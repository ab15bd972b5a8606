/*
 * Builds and fills the hall calendar window: one call to the host reads three packets (halls,
 * per-day counts, bookings) into cdsSaloes, cdsDias and cdsAgenda, and Mostrar lays them into a
 * grid of a row per hall and a column per day of the period. Each cell keeps two texts: plain text
 * in its display role, which TextoDoDia, Lotado and the tooltip read, and rich text in kHtmlRole,
 * which TDayDelegate draws. A change of the period box or the day box, unless m_moving is set,
 * reads again. A double-click gathers that cell's bookings into cdsEscolha and opens the chosen
 * quote through AbrirOrcamento. The period comes from dtpDia and cbbPeriodo through PeriodOf, so
 * the grid's columns and the lookups by day agree.
 */
#include "HallCalendar.h"

#include "Consiste.h"
#include "Dialogs.h"
#include "EventGuard.h"
#include "HostServices.h"
#include "NetConnection.h"
#include "QuoteEntryForm.h"
#include "Showavi.h"
#include "WireContract.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The same lines as the display text, as HTML with colours; Mostrar builds both side by side.
constexpr int kHtmlRole = Qt::UserRole + 1;   // a day's text as the grid draws it
// Backgrounds of a day cell: the first for a day the server flags full, the second for a day with
// holds that is not full.
const QColor kFullDay(0xf6, 0xcf, 0xcf);
const QColor kHeldDay(0xfd, 0xf1, 0xd6);

// The grid's cells are drawn from their rich text: a line a booking, in its kind's colour.
class TDayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style draws background, focus and selection with the text cleared, so the plain text
    // never shows under the HTML; the document is laid out 6 pixels narrower than the cell, drawn
    // 3 pixels in and 2 down, and clipped so a long day does not spill into the next cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        cell.widget->style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        QTextDocument doc;
        doc.setDefaultFont(cell.font);
        doc.setHtml(index.data(kHtmlRole).toString());
        doc.setTextWidth(cell.rect.width() - 6);
        painter->save();
        painter->translate(cell.rect.topLeft() + QPoint(3, 2));
        painter->setClipRect(QRect(0, 0, cell.rect.width() - 6, cell.rect.height() - 4));
        doc.documentLayout()->draw(painter, {});
        painter->restore();
    }
    // Lays out the same HTML as paint, so the row height the header asks for matches what is
    // drawn; the width falls back to 176 when the option carries 20 pixels or less, and 6 pixels
    // are added for the margins paint leaves.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setHtml(index.data(kHtmlRole).toString());
        // The grid asks with the column's width when it wraps its texts.
        const int width = option.rect.width() > 20 ? option.rect.width() : 176;
        doc.setTextWidth(width - 6);
        return {width, int(doc.size().height()) + 6};
    }
};

// Makes a named button (findChild can reach it by that name) whose click runs the handler through
// RunHandler; the parent is the connection's context, so the connection ends with it.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const std::function<void()>& handler)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    QObject::connect(b, &QPushButton::clicked, parent, [handler] { RunHandler(handler); });
    return b;
}

// For a stamp laid out as yyyy-MM-ddTHH:mm..., characters 11 to 15 are hours and minutes:
// "…T19:30:00" gives "19:30".
QString Hour(const QString& stamp) { return stamp.mid(11, 5); }
QString Shown(const QDate& day) { return day.toString(u"dd/MM/yyyy"_s); }
// A quote's number as the operator says it: without its leading zeros.
QString Number(const QString& number, const QString& sequence)
{
    QString n = number;
    // Stops at one character, so an all-zero number stays "0"; "000123" with sequence "01" gives
    // "123/01".
    while (n.size() > 1 && n.startsWith(QLatin1Char('0')))
        n.remove(0, 1);
    return n + QLatin1Char('/') + sequence;
}

// One line of a day: what it is, its hours, quote, client and guests, and what the approval
// would say of it.
struct TLine {
    QString plain, html;
};
// Reads the current record of the dataset; IDTPAGENDA picks mark and colour: C confirmed, P a
// hold, anything else a request.
TLine LineOf(TClientDataSet& a)
{
    const QString kind = a.Text(u"IDTPAGENDA"_s);
    const double guests = a.FieldByName(u"QTCONVORCEVE"_s)->AsFloat();
    QString what = u"%1–%2  %3  %4"_s.arg(Hour(a.Text(u"DTINICIO"_s)), Hour(a.Text(u"DTFIM"_s)), Number(a.Text(u"NRORCAEVENTO"_s), a.Text(u"NRSEQORCAEVE"_s)),
                                           a.Text(u"NMCLIENTE"_s));
    // Guests are shown with no decimals and only when above zero: 120.0 gives ", 120 conv.".
    if (guests > 0)
        what += u", %1 conv."_s.arg(guests, 0, 'f', 0);
    QString mark, colour;
    if (kind == QLatin1String("C")) {
        mark = u"● "_s;
        colour = u"#1d4f91"_s;
    } else if (kind == QLatin1String("P")) {
        // An empty or unreadable lapse date gives a mark with no date; a date before today says
        // the hold lapsed on it.
        const QDate until = QDate::fromString(a.Text(u"DTVALRESESAL"_s), Qt::ISODate);
        mark = !until.isValid()                   ? u"◐ reserva: "_s
               : until < QDate::currentDate() ? u"◐ reserva vencida em %1: "_s.arg(Shown(until))
                                                : u"◐ reserva até %1: "_s.arg(Shown(until));
        colour = u"#9a5b00"_s;
    } else {
        mark = u"○ pedido: "_s;
        colour = u"#666666"_s;
    }
    // Both forms carry the same text; the HTML one is escaped so a client name with < or & is
    // drawn as typed.
    TLine line{mark + what, u"<div style='color:%1'>%2</div>"_s.arg(colour, (mark + what).toHtmlEscaped())};
    // A refusal from the server adds a second, red line; for a hold it is worded as what happens
    // once the hold lapses.
    if (const QString refusal = a.Text(u"DSRECUSA"_s); !refusal.isEmpty()) {
        const QString said = (kind == QLatin1String("P") ? u"⚠ se a reserva vencer, a aprovação recusará: "_s : u"⚠ a aprovação recusará: "_s) + refusal;
        line.plain += u"\n"_s + said;
        line.html += u"<div style='color:#b00020'>%1</div>"_s.arg(said.toHtmlEscaped());
    }
    return line;
}

} // namespace

TCalendarPeriod PeriodOf(const QDate& day, bool month)
{
    // A month runs from day 1 to daysInMonth, so February ends on the 28th, or the 29th in a leap
    // year.
    if (month)
        return {QDate(day.year(), day.month(), 1), QDate(day.year(), day.month(), day.daysInMonth())};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday (3) steps back 2 days, a
    // Sunday (7) back 6.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return {monday, monday.addDays(6)};
}

// Builds the window without reading; the first read comes from showEvent or from whoever calls
// Atualizar first.
TfrmAgendaSaloes::TfrmAgendaSaloes(const QString& branch, const QDate& day) : m_branch(branch)
{
    setWindowTitle(u"Agenda de Salões – Filial %1"_s.arg(branch));
    lblCodTela->setText(u"CRV00003"_s);
    // The default opener runs the quote-entry screen modally and reads again after it, so a change
    // made to the quote shows in the grid.
    AbrirOrcamento = [this](const QString& number, const QString& sequence) {
        TfrmORE00100 form(m_branch, number, sequence);
        form.ShowModal();
        Atualizar();
    };

    cbbPeriodo = new QComboBox(this);
    cbbPeriodo->setObjectName(u"cbbPeriodo"_s);
    cbbPeriodo->addItems({u"Semana"_s, u"Mês"_s});
    dtpDia = new QDateEdit(day, this);
    dtpDia->setObjectName(u"dtpDia"_s);
    dtpDia->setCalendarPopup(true);
    dtpDia->setDisplayFormat(u"dd/MM/yyyy"_s);
    lblPeriodo = new QLabel(this);
    lblPeriodo->setObjectName(u"lblPeriodo"_s);
    // Either box changing reads the period again, unless m_moving says code is setting the boxes.
    connect(cbbPeriodo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_moving)
            RunHandler([this] { Atualizar(); });
    });
    connect(dtpDia, &QDateEdit::dateChanged, this, [this] {
        if (!m_moving)
            RunHandler([this] { Atualizar(); });
    });

    grdAgenda = new QTableWidget(this);
    grdAgenda->setObjectName(u"grdAgenda"_s);
    // The delegate is parented to the grid, which deletes it with itself.
    grdAgenda->setItemDelegate(new TDayDelegate(grdAgenda));
    grdAgenda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAgenda->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAgenda->setWordWrap(true);
    grdAgenda->horizontalHeader()->setDefaultSectionSize(170);
    // Rows take their height from the delegate's sizeHint.
    grdAgenda->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A day's lines wrap to its column: a wider or narrower column makes its row shorter or taller.
    connect(grdAgenda->horizontalHeader(), &QHeaderView::sectionResized, grdAgenda, &QTableWidget::resizeRowsToContents);
    // row and column are copied into the handler.
    connect(grdAgenda, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { RunHandler([=, this] { AbrirDia(row, column); }); });

    lblLegenda = new QLabel(u"● confirmado (orçamento aprovado ou adiante)   ◐ reserva de orçamento pendente, até a data de validade   "
                            "○ pedido de orçamento pendente, ainda sem agenda   ⚠ o que a aprovação recusaria   "
                            "fundo vermelho: dia no limite de agendamentos do salão   duplo clique: abre o orçamento"_s,
                            this);
    lblLegenda->setObjectName(u"lblLegenda"_s);
    lblLegenda->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"Período"_s, this));
    top->addWidget(cbbPeriodo);
    top->addWidget(Button(this, "btnAnterior", u"◀ Anterior"_s, [this] { Mover(-1); }));
    top->addWidget(dtpDia);
    top->addWidget(Button(this, "btnProximo", u"Próximo ▶"_s, [this] { Mover(1); }));
    top->addWidget(Button(this, "btnHoje", u"Hoje"_s, [this] { Hoje(); }));
    top->addSpacing(16);
    top->addWidget(lblPeriodo, 1);
    top->addWidget(Button(this, "btnAtualizar", u"Atualizar"_s, [this] { Atualizar(); }));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCodTela);
    buttons->addStretch();
    buttons->addWidget(Button(this, "btnFechar", u"Fechar"_s, [this] { Close(); }));
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(grdAgenda, 1);
    outer->addWidget(lblLegenda);
    outer->addLayout(buttons);
    clientArea()->hide();
    resize(1180, 620);
}

// Reads when shown only while m_read is false; ShowHallCalendar reads before showing, so the
// server is not called twice.
void TfrmAgendaSaloes::showEvent(QShowEvent* event)
{
    TfrmBase::showEvent(event);
    if (!m_read)
        RunHandler([this] { Atualizar(); });
}

// Index 1 of the period box is a month, any other a week.
TCalendarPeriod TfrmAgendaSaloes::Periodo() const { return PeriodOf(dtpDia->date(), cbbPeriodo->currentIndex() == 1); }

void TfrmAgendaSaloes::Mover(int step)
{
    const QDate day = dtpDia->date();
    // A month step uses addMonths, which clamps to the month's last day: the 31st plus one month
    // into a 30-day month gives the 30th. A week step moves 7 days either way.
    dtpDia->setDate(cbbPeriodo->currentIndex() == 1 ? day.addMonths(step) : day.addDays(7 * step));   // read again by its signal
}

void TfrmAgendaSaloes::Hoje() { dtpDia->setDate(QDate::currentDate()); }

void TfrmAgendaSaloes::Atualizar()
{
    // Set first, so showEvent skips its own read once any read has begun.
    m_read = true;
    const TCalendarPeriod period = Periodo();
    // A fresh connection for each read; AgendaSaloes gets the branch and the period's first and
    // last dates.
    TNetConnection net(nullptr, u"netHost"_s, ServerObject::Host);
    QVariant answer;
    {
        // The wait indicator covers only the call and ends at the closing brace, before the grid
        // is drawn.
        const WaitScope wait(this, TWaitKind::Reading);
        answer = CheckResultServ(net.Call(u"AgendaSaloes"_s, {m_branch, period.from, period.to}));
    }
    const QVariantList parts = answer.toList();
    // The answer must be a list of exactly three packets: halls, per-day counts, bookings, in the
    // order loaded below.
    if (parts.size() != 3 || !VarIsPacket(parts[0]) || !VarIsPacket(parts[1]) || !VarIsPacket(parts[2]))
        MensErro(u"AgendaSaloes: o servidor não respondeu com a agenda dos salões."_s, true);
    cdsSaloes.LoadPacket(parts[0].value<TDataPacket>());
    cdsDias.LoadPacket(parts[1].value<TDataPacket>());
    cdsAgenda.LoadPacket(parts[2].value<TDataPacket>());
    Mostrar();
}

// Rebuilds the whole grid from the three datasets without calling the server, so the period must
// be the one they were read for.
void TfrmAgendaSaloes::Mostrar()
{
    const TCalendarPeriod period = Periodo();
    lblPeriodo->setText(u"%1 a %2"_s.arg(Shown(period.from), Shown(period.to)));
    // Both ends count: a week gives 7 columns, a month 28 to 31.
    const int days = int(period.from.daysTo(period.to)) + 1;
    // clear() drops items and header items but keeps the counts, which are set again next.
    grdAgenda->clear();
    grdAgenda->setRowCount(cdsSaloes.RecordCount());
    grdAgenda->setColumnCount(days);
    // A week fits the window; a month scrolls sideways.
    grdAgenda->horizontalHeader()->setSectionResizeMode(days <= 7 ? QHeaderView::Stretch : QHeaderView::Interactive);
    for (int d = 0; d < days; ++d) {
        const QDate day = period.from.addDays(d);
        // Headers show the Brazilian Portuguese weekday abbreviation and day/month.
        grdAgenda->setHorizontalHeaderItem(d, new QTableWidgetItem(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(day, u"ddd dd/MM"_s)));
    }
    std::map<QString, int> rowOf;
    std::map<QString, QString> limits;
    // Every hall gets a row, and every day an empty cell tagged with the hall's code, so a day
    // with nothing on it reads as "" and TextoDoDia can find a hall's row by its first cell.
    for (int r = 0; r < cdsSaloes.RecordCount(); ++r) {
        cdsSaloes.SetRecNo(r + 1);
        const QString code = cdsSaloes.Text(u"CDSALAOEVEN"_s);
        rowOf[code] = r;
        const QString limit = cdsSaloes.Text(u"QTLIMAGENDIA"_s);
        limits[code] = limit;
        // An empty QTLIMAGENDIA means no limit; the header puts code and name, limit and, when
        // given, capacity on separate lines.
        QString header = code + u" "_s + cdsSaloes.Text(u"NMSALAOEVEN"_s) + u"\n"_s + (limit.isEmpty() ? u"sem limite"_s : u"limite %1/dia"_s.arg(limit));
        if (const QString seats = cdsSaloes.Text(u"QTCAPACSALAO"_s); !seats.isEmpty())
            header += u"\n%1 conv."_s.arg(seats);
        grdAgenda->setVerticalHeaderItem(r, new QTableWidgetItem(header));
        for (int d = 0; d < days; ++d) {
            auto* item = new QTableWidgetItem;
            item->setData(Qt::UserRole, code);
            grdAgenda->setItem(r, d, item);
        }
    }
    // Each day's count first, then its lines in the order of their start.
    for (int i = 0; i < cdsDias.RecordCount(); ++i) {
        cdsDias.SetRecNo(i + 1);
        const auto at = rowOf.find(cdsDias.Text(u"CDSALAOEVEN"_s));
        const QDate day = QDate::fromString(cdsDias.Text(u"DTDIA"_s), Qt::ISODate);
        const qint64 column = period.from.daysTo(day);
        // Records for a hall missing from cdsSaloes, or for a day outside the period, are skipped.
        if (at == rowOf.end() || column < 0 || column >= days)
            continue;
        QTableWidgetItem* item = grdAgenda->item(at->second, int(column));
        const QString limit = limits[at->first];
        // Fullness is the server's IDLOTADO flag, not a count compared here: with a limit of "3"
        // and QTAGENDADIA "3" the cell reads "3 de 3 agendado(s)" and adds " – LOTADO" only when
        // the flag is S.
        const bool full = cdsDias.Text(u"IDLOTADO"_s) == QLatin1String("S");
        const QString count = limit.isEmpty() ? u"%1 agendado(s), sem limite"_s.arg(cdsDias.Text(u"QTAGENDADIA"_s))
                                              : u"%1 de %2 agendado(s)%3"_s.arg(cdsDias.Text(u"QTAGENDADIA"_s), limit, full ? u" – LOTADO"_s : QString());
        // setText replaces the text, so this loop must run before the bookings loop, which appends
        // to it.
        item->setText(count);
        item->setData(kHtmlRole, u"<div style='font-weight:bold%1'>%2</div>"_s.arg(full ? u";color:#8b0000"_s : QString(), count.toHtmlEscaped()));
        // Full wins over holds: a full day with holds is red.
        if (full)
            item->setBackground(kFullDay);
        else if (cdsDias.FieldByName(u"QTRESERVAS"_s)->AsInteger() > 0)
            item->setBackground(kHeldDay);
    }
    for (int i = 0; i < cdsAgenda.RecordCount(); ++i) {
        cdsAgenda.SetRecNo(i + 1);
        const auto at = rowOf.find(cdsAgenda.Text(u"CDSALAOEVEN"_s));
        const qint64 column = period.from.daysTo(QDate::fromString(cdsAgenda.Text(u"DTDIA"_s), Qt::ISODate));
        if (at == rowOf.end() || column < 0 || column >= days)
            continue;
        QTableWidgetItem* item = grdAgenda->item(at->second, int(column));
        const TLine line = LineOf(cdsAgenda);
        // Each booking appends a line after a newline; in a day with no count record the text
        // therefore begins with an empty line.
        item->setText(item->text() + u"\n"_s + line.plain);
        item->setData(kHtmlRole, item->data(kHtmlRole).toString() + line.html);
        // The tooltip repeats the whole day, since the cell clips what does not fit.
        item->setToolTip(item->text());
    }
    // Heights are computed once, after all lines are in.
    grdAgenda->resizeRowsToContents();
}

// Finds the hall's row by the code kept in its first cell, then reads the day's column; a hall not
// shown or a day outside the period gives an empty string.
QString TfrmAgendaSaloes::TextoDoDia(const QString& hall, const QDate& day) const
{
    const qint64 column = Periodo().from.daysTo(day);
    for (int r = 0; r < grdAgenda->rowCount(); ++r)
        if (grdAgenda->item(r, 0) && grdAgenda->item(r, 0)->data(Qt::UserRole).toString() == hall)
            return column >= 0 && column < grdAgenda->columnCount() ? grdAgenda->item(r, int(column))->text() : QString();
    return {};
}

// True only when the day's text holds "LOTADO", which Mostrar writes only for a hall with a limit
// whose day the server flags full.
bool TfrmAgendaSaloes::Lotado(const QString& hall, const QDate& day) const { return TextoDoDia(hall, day).contains(u"LOTADO"_s); }

// Gathers the cell's bookings from cdsAgenda into cdsEscolha, rebuilt from scratch each time, and
// hands the chosen quote to AbrirOrcamento.
void TfrmAgendaSaloes::AbrirDia(int row, int column)
{
    const QTableWidgetItem* item = grdAgenda->item(row, column);
    if (!item)
        return;
    const QString hall = item->data(Qt::UserRole).toString();
    // Bookings match by text, so DTDIA must equal the day in ISO form (yyyy-MM-dd) exactly.
    const QString day = Periodo().from.addDays(column).toString(Qt::ISODate);
    cdsEscolha.Close();
    cdsEscolha.DefineFields({{.name = u"NRORCAEVENTO"_s, .type = TFieldType::String, .size = 10, .displayLabel = u"Orçamento"_s},
                             {.name = u"NRSEQORCAEVE"_s, .type = TFieldType::String, .size = 2, .displayLabel = u"Seq."_s},
                             {.name = u"DSTIPO"_s, .type = TFieldType::String, .size = 12, .displayLabel = u"Agenda"_s},
                             {.name = u"DSHORARIO"_s, .type = TFieldType::String, .size = 11, .displayLabel = u"Horário"_s},
                             {.name = u"NMCLIENTE"_s, .type = TFieldType::String, .size = 50, .displayLabel = u"Cliente"_s}});
    cdsEscolha.CreateDataSet();
    for (int i = 0; i < cdsAgenda.RecordCount(); ++i) {
        cdsAgenda.SetRecNo(i + 1);
        if (cdsAgenda.Text(u"CDSALAOEVEN"_s) != hall || cdsAgenda.Text(u"DTDIA"_s) != day)
            continue;
        const QString kind = cdsAgenda.Text(u"IDTPAGENDA"_s);
        cdsEscolha.Append();
        cdsEscolha.FieldByName(u"NRORCAEVENTO"_s)->SetAsString(cdsAgenda.Text(u"NRORCAEVENTO"_s));
        cdsEscolha.FieldByName(u"NRSEQORCAEVE"_s)->SetAsString(cdsAgenda.Text(u"NRSEQORCAEVE"_s));
        cdsEscolha.FieldByName(u"DSTIPO"_s)->SetAsString(kind == QLatin1String("C") ? u"confirmado"_s : kind == QLatin1String("P") ? u"reserva"_s : u"pedido"_s);
        cdsEscolha.FieldByName(u"DSHORARIO"_s)->SetAsString(Hour(cdsAgenda.Text(u"DTINICIO"_s)) + u"–"_s + Hour(cdsAgenda.Text(u"DTFIM"_s)));
        cdsEscolha.FieldByName(u"NMCLIENTE"_s)->SetAsString(cdsAgenda.Text(u"NMCLIENTE"_s));
        cdsEscolha.Post();
    }
    // A day with no bookings does nothing.
    if (cdsEscolha.IsEmpty())
        return;
    // With several bookings the operator picks through dtsEscolha; a cancelled pick does nothing,
    // otherwise the quote read is the record current after pickRecord returns.
    if (cdsEscolha.RecordCount() > 1 && !HostServices().pickRecord(&dtsEscolha, u"Orçamentos do dia"_s, QString()))
        return;
    // With one booking, make it current before reading it.
    if (cdsEscolha.RecordCount() == 1)
        cdsEscolha.SetRecNo(1);
    AbrirOrcamento(cdsEscolha.Text(u"NRORCAEVENTO"_s), cdsEscolha.Text(u"NRSEQORCAEVE"_s));
}

void ShowHallCalendar(const QString& branch, const QDate& day)
{
    // Reads before ShowModal, so showEvent finds m_read set and does not read again; an invalid
    // day falls back to today.
    TfrmAgendaSaloes form(branch, day.isValid() ? day : QDate::currentDate());
    form.Atualizar();
    form.ShowModal();
}
