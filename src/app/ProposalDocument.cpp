/*
 * Builds the proposal's body as HTML, lays it out in a QTextDocument sized to the page's body
 * area, and paints each page as a drawn head and foot around one body-high slice of that layout.
 * TPages serves both outputs. The PDF writer's painter starts at the page's margins, so its area
 * is moved to the origin. The image covers the whole sheet, so its area keeps the margin offset. A
 * TPages must be built, which lays the document out and may push the closing to a new page, before
 * count() or paint() is used.
 */
#include "ProposalDocument.h"

#include "FieldFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Both the PDF and the page image use this layout, so the image shows the same pages as the PDF.
const QPageLayout kPage(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
constexpr double kBodyPoints = 9.5;
// KeepClosingTogether finds the closing paragraph by these words, so they must stay identical to
// the start of the validity paragraph that ProposalHtml writes.
constexpr const char* kClosingStart = "Esta proposta é válida";

// Escapes text that comes from the quote. Figures and dates are inserted unescaped.
QString E(const QString& text) { return text.toHtmlEscaped(); }
QString Money(double value) { return BrazilianMoney(value); }
// The "###" decimals are optional, so whole quantities print without a decimal part and at most
// three decimals are kept.
QString Quantity(double value) { return FormatFloat(u"#,##0.###"_s, value); }
QString Day(const QDate& date) { return date.isValid() ? date.toString(u"dd/MM/yyyy"_s) : u"—"_s; }

// The first cell is left-aligned and the rest are right-aligned. Cells are inserted as given, so
// callers must escape any text first.
QString Row(const QStringList& cells, bool heading = false)
{
    QString row = u"<tr>"_s;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const char* tag = heading ? "th" : "td";
        const QString align = i == 0 ? u"left"_s : u"right"_s;
        row += u"<%1 align=\"%2\">%3</%1>"_s.arg(QLatin1String(tag), align, cells[i]);
    }
    return row + u"</tr>"_s;
}
QString Table(const QStringList& heading, const QStringList& rows)
{
    return u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" border=\"0.5\" style=\"border-collapse: collapse; border-color: #999\">"_s + Row(heading, true)
           + rows.join(QString()) + u"</table>"_s;
}
QString Heading(const QString& text) { return u"<h3 style=\"margin-top: 14px; margin-bottom: 4px\">%1</h3>"_s.arg(E(text)); }

// The quote's number, sequence and version, at the head of every page.
QString PageHeading(const TProposal& p) { return u"Proposta do orçamento %1/%2 – versão %3"_s.arg(p.number, p.sequence).arg(p.version); }

// The document laid out for a page area, and each page painted with its head and foot.
class TPages {
public:
    TPages(const TProposal& proposal, QPaintDevice& device, const QRectF& area) : m_proposal(proposal), m_area(area)
    {
        QFont font = m_doc.defaultFont();
        font.setPointSizeF(kBodyPoints);
        m_small = font;
        m_small.setPointSizeF(kBodyPoints - 1.5);
        m_doc.setDefaultFont(font);
        // The layout measures text at the device's resolution (300 dpi for the PDF, the image's
        // dpi otherwise), so the page count matches the output.
        m_doc.documentLayout()->setPaintDevice(&device);
        m_doc.setHtml(ProposalHtml(proposal));
        const QFontMetricsF small(m_small, &device);
        // The head and foot are measured in lines of the small font. For a small line of height h,
        // the body is the area height minus 4.6h.
        m_head = small.height() * 2.6;
        m_foot = small.height() * 2;
        const double body = area.height() - m_head - m_foot;
        // The page size is the body area, so pageCount() counts body slices and each page index
        // maps to y from page*body to (page+1)*body.
        m_doc.setPageSize(QSizeF(area.width(), body));
        // This must come after setPageSize, because it compares positions against the body height.
        KeepClosingTogether(body);
    }
    int count() const { return m_doc.pageCount(); }

    void paint(QPainter& painter, int page) const
    {
        const double body = m_area.height() - m_head - m_foot;
        painter.save();
        painter.setFont(m_small);
        painter.setPen(Qt::black);
        // The head text sits in the top three quarters of the head band. The rule is drawn at 0.6
        // of the band, leaving the rest as space above the body.
        const QRectF head(m_area.left(), m_area.top(), m_area.width(), m_head * 0.75);
        painter.drawText(head, Qt::AlignLeft | Qt::AlignTop, m_proposal.branchName.isEmpty() ? u"Filial %1"_s.arg(m_proposal.branch) : m_proposal.branchName);
        painter.drawText(head, Qt::AlignRight | Qt::AlignTop, PageHeading(m_proposal));
        painter.drawLine(QPointF(m_area.left(), m_area.top() + m_head * 0.6), QPointF(m_area.right(), m_area.top() + m_head * 0.6));
        const QRectF foot(m_area.left(), m_area.bottom() - m_foot * 0.6, m_area.width(), m_foot * 0.6);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, u"Orçamento %1/%2, versão %3"_s.arg(m_proposal.number, m_proposal.sequence).arg(m_proposal.version));
        // count() reflects any page break that KeepClosingTogether added.
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, u"Página %1 de %2"_s.arg(page + 1).arg(count()));
        // Moves the document so that this page's slice starts just below the head. With body 1000
        // and page index 1, the origin shifts up by 1000 and the clip rectangle below draws y from
        // 1000 to 2000.
        painter.translate(m_area.left(), m_area.top() + m_head - page * body);
        m_doc.drawContents(&painter, QRectF(0, page * body, m_area.width(), body));
        painter.restore();
    }

private:
    // The validity, the place and date and the signatures start a page of their own when they
    // would otherwise be cut in two.
    void KeepClosingTogether(double body)
    {
        // Only the first block that starts with the closing words is considered.
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
            if (!block.text().startsWith(QString::fromUtf8(kClosingStart)))
                continue;
            // Asking for the document size forces a full layout, so the block rectangle read next
            // is final.
            const double end = m_doc.documentLayout()->documentSize().height();   // lays the whole document out first
            const double top = m_doc.documentLayout()->blockBoundingRect(block).top();
            // A page break is added only when the closing fits on one page yet crosses a page
            // boundary. With body 1000, top 1900 and end 2100: 200 < 1000, and int(1.9)=1 differs
            // from int(2.099)=2, so a break goes before the block. A closing taller than a page is
            // left to flow.
            if (end - top < body && int(top / body) != int((end - 1) / body)) {
                QTextCursor cursor(block);
                QTextBlockFormat format = block.blockFormat();
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cursor.setBlockFormat(format);
            }
            return;
        }
    }

    // Held by reference, so a TPages must not outlive the proposal. Both callers keep it only
    // within their own call.
    const TProposal& m_proposal;
    QRectF m_area;
    // It is mutable because paint() is const while drawContents may still have layout to do.
    mutable QTextDocument m_doc;   // drawing it lays it out where it was not yet
    QFont m_small;
    double m_head = 0, m_foot = 0;
};

} // namespace

// The body is built in the order it prints. The branch name falls back to "Filial <code>" here, in
// the page head and under the signature.
QString ProposalHtml(const TProposal& p)
{
    QString h;
    h += u"<h2 style=\"margin-bottom: 2px\">%1</h2>"_s.arg(E(p.branchName.isEmpty() ? u"Filial %1"_s.arg(p.branch) : p.branchName));
    h += u"<p style=\"margin-top: 0\">Proposta de evento – orçamento <b>%1/%2</b>, versão %3</p>"_s.arg(E(p.number), E(p.sequence)).arg(p.version);

    h += Heading(u"Cliente"_s);
    h += u"<p><b>%1</b>"_s.arg(E(p.client));
    if (!p.title.isEmpty())
        h += u"<br>%1"_s.arg(E(p.title));
    if (!p.seller.isEmpty())
        h += u"<br>Vendedor: %1"_s.arg(E(p.seller));
    h += u"</p>"_s;

    h += Heading(u"Evento"_s);
    QStringList event;
    event << u"Data: <b>%1</b>"_s.arg(Day(p.eventDate.date()));
    // The start time is shown only when the event has a time other than midnight, so an event
    // starting at 00:00 shows no start.
    if (p.eventDate.isValid() && p.eventDate.time() != QTime(0, 0))
        event << u"início às %1"_s.arg(p.eventDate.time().toString(u"hh:mm"_s));
    if (p.hours > 0)
        event << u"%1 horas"_s.arg(Quantity(p.hours));
    h += u"<p>"_s + event.join(u", "_s);
    h += u"<br>Convidados: <b>%1</b>"_s.arg(Quantity(p.guests));
    // The split into adults and children appears only when either count is positive. Guests always
    // print.
    if (p.adults > 0 || p.children > 0)
        h += u" (adultos: %1; crianças: %2)"_s.arg(Quantity(p.adults), Quantity(p.children));
    if (!p.eventType.isEmpty() || !p.serviceType.isEmpty())
        h += u"<br>Tipo de evento: %1%2"_s.arg(E(p.eventType), p.serviceType.isEmpty() ? QString() : u" – serviço: "_s + E(p.serviceType));
    h += u"</p>"_s;

    if (!p.halls.empty()) {
        h += Heading(u"Salões"_s);
        QStringList rows;
        for (const TProposalHall& hall : p.halls)
            rows << Row({E(hall.name.isEmpty() ? hall.code : hall.name), hall.start.isEmpty() ? u"—"_s : hall.start,
                         hall.hours > 0 ? Quantity(hall.hours) : u"—"_s, Money(hall.charge)});
        h += Table({u"Salão"_s, u"Início"_s, u"Horas"_s, u"Valor (R$)"_s}, rows);
    }

    h += Heading(u"Itens"_s);
    // With no options, a single line replaces the tables. Otherwise each option gets its own
    // table, closed by a row with the option's total.
    if (p.options.empty())
        h += u"<p>Nenhum item.</p>"_s;
    for (const TProposalOption& option : p.options) {
        QStringList rows;
        for (const TProposalItem& item : option.items)
            rows << Row({E(item.name), E(item.unit), Quantity(item.quantity), Money(item.unitPrice), Money(item.total)});
        rows << Row({u"<b>Total da opção %1</b>"_s.arg(E(option.option)), QString(), QString(), QString(), u"<b>%1</b>"_s.arg(Money(option.total))});
        h += u"<p style=\"margin-bottom: 2px\"><b>Opção %1</b></p>"_s.arg(E(option.option));
        h += Table({u"Item"_s, u"Un."_s, u"Qtde."_s, u"Vr. unitário"_s, u"Total (R$)"_s}, rows);
    }

    if (!p.labour.empty()) {
        h += Heading(u"Mão de obra"_s);
        QStringList rows;
        for (const TProposalLabour& l : p.labour)
            rows << Row({E(l.name.isEmpty() ? l.shift : l.name + (l.shift.isEmpty() ? QString() : u" – "_s + l.shift)), Quantity(l.quantity), Money(l.charge), Money(l.total)});
        h += Table({u"Serviço"_s, u"Qtde."_s, u"Vr. unitário"_s, u"Total (R$)"_s}, rows);
    }

    h += Heading(u"Valores"_s);
    QStringList totals{Row({u"Itens"_s, Money(p.totals.items)}), Row({u"Mão de obra"_s, Money(p.totals.labour)}), Row({u"Salões"_s, Money(p.totals.halls)})};
    // The discount row appears only for a nonzero discount. Its percentage goes through the money
    // format, so it prints with two decimals.
    if (p.totals.discount != 0)
        totals << Row({u"Desconto (%1%)"_s.arg(Money(p.totals.discountPercent)), u"– "_s + Money(p.totals.discount)});
    totals << Row({u"<b>Total</b>"_s, u"<b>R$ %1</b>"_s.arg(Money(p.totals.total))});
    h += Table({u"Descrição"_s, u"Valor (R$)"_s}, totals);

    h += Heading(u"Condições de pagamento"_s);
    if (p.payments.empty()) {
        h += u"<p>A combinar.</p>"_s;
    } else {
        QStringList rows;
        for (const TProposalPayment& pay : p.payments)
            rows << Row({E(pay.number), Money(pay.downPayment), Quantity(pay.instalments), Money(pay.instalment), Money(pay.interest), Day(pay.firstDue)});
        h += Table({u"Proposta"_s, u"Entrada"_s, u"Parcelas"_s, u"Vr. parcela"_s, u"Juros (%)"_s, u"1º vencimento"_s}, rows);
    }

    if (!p.notes.isEmpty())
        h += Heading(u"Observações"_s) + u"<p>%1</p>"_s.arg(E(p.notes).replace(u"\n"_s, u"<br>"_s));

    // This paragraph's text must start with kClosingStart so that the closing block can be kept
    // together.
    h += u"<p style=\"margin-top: 14px\">Esta proposta é válida até <b>%1</b>.</p>"_s.arg(Day(p.validity));
    h += u"<p style=\"margin-top: 24px\">Local e data: ______________________________________</p>"_s;
    h += u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top: 36px\"><tr>"
         "<td width=\"46%\" align=\"center\">________________________________________<br>%1<br>Cliente</td><td width=\"8%\"></td>"
         "<td width=\"46%\" align=\"center\">________________________________________<br>%2</td></tr></table>"_s.arg(E(p.client),
                                                                                                                    E(p.branchName.isEmpty() ? u"Filial %1"_s.arg(p.branch) : p.branchName));
    return h;
}

void WriteProposalPdf(const TProposal& proposal, QIODevice& out)
{
    QPdfWriter writer(&out);
    writer.setPageLayout(kPage);
    // At 300 dpi, the pixel rectangles from the page layout are the painter's units.
    writer.setResolution(300);
    writer.setTitle(PageHeading(proposal));
    writer.setCreator(u"ore-host"_s);
    QPainter painter(&writer);
    // The paint rectangle is moved to the origin because this painter's origin already sits at the
    // margins.
    const TPages pages(proposal, writer, QRectF(writer.pageLayout().paintRectPixels(writer.resolution())).translated(
                                             -QPointF(writer.pageLayout().paintRectPixels(writer.resolution()).topLeft())));
    for (int page = 0; page < pages.count(); ++page) {
        // Every page except the first needs newPage() first, since the writer starts with one open
        // page.
        if (page > 0)
            writer.newPage();
        pages.paint(painter, page);
    }
}

QImage ProposalPageImage(const TProposal& proposal, int page, int dpi)
{
    const QRect full = kPage.fullRectPixels(dpi), paint = kPage.paintRectPixels(dpi);
    QImage image(full.size(), QImage::Format_RGB32);
    // Converts dots per inch to dots per metre, rounded: 100 dpi gives 3937.0 + 0.5, which
    // truncates to 3937. This is set before TPages is built, so the font metrics use this
    // resolution.
    const int dotsPerMeter = int(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    const TPages pages(proposal, image, QRectF(paint));
    // The page is checked only after the layout, since only then is the page count known. An
    // invalid page returns a null image.
    if (page < 0 || page >= pages.count())
        return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    pages.paint(painter, page);
    return image;
}
