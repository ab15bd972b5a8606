/*
 * Gathers a quote into a TProposal from three server objects, renders it as fixed text lines,
 * hashes those lines and issues the PDF. ReadProposal builds it from GetOrcamento (quote, items,
 * labour, halls), GetPropostasPgto (payment proposals) and PropostasEntregues (the branch name).
 * ProposalText fixes the wording and order that ProposalHash digests, so changing any line changes
 * every hash. IssueProposal writes the PDF, registers the hash with the server and only then puts
 * the file in place.
 */
#include "Proposal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "FieldFormat.h"
#include "NetConnection.h"
#include "ProposalDocument.h"
#include "TextRoutines.h"
#include "Variants.h"
#include "Wire.h"
#include "WireContract.h"

#include <QCryptographicHash>
#include <QSaveFile>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// A fail answer becomes EProposalRefused carrying its text; any other answer is returned as it
// came.
QVariant Ask(const QString& object, const QString& method, const QVariantList& args)
{
    TNetConnection net(nullptr, u"netProposta"_s, object);
    const QVariant answer = net.Call(method, args);
    if (VarIsFail(answer))
        throw EProposalRefused(answer.value<TFailResult>().text);
    return answer;
}

// `context` names the call in the error message.
TDataPacket PacketOf(const QVariant& value, const QString& context)
{
    if (!VarIsPacket(value))
        throw EHostError(u"%1: o servidor não respondeu com um pacote de dados."_s.arg(context));
    return value.value<TDataPacket>();
}

QString Money(double value) { return BrazilianMoney(value); }
QString Quantity(double value) { return FormatFloat(u"#,##0.###"_s, value); }
QString Day(const QDate& date) { return date.isValid() ? date.toString(u"dd/MM/yyyy"_s) : QString(); }

// "1800" or "18:00" -> "18:00"; anything else as it came.
QString HourText(const QString& stored)
{
    const QString t = stored.trimmed();
    // A four-character value without a colon is split after two characters, so "0930" becomes
    // "09:30"; "930" and "9:30" pass through unchanged.
    if (t.size() == 4 && !t.contains(QLatin1Char(':')))
        return t.left(2) + QLatin1Char(':') + t.mid(2);
    return t;
}

} // namespace

TProposal ReadProposal(const QString& branch, const QString& number, const QString& sequence)
{
    TProposal p;
    p.branch = branch;
    p.number = number;
    p.sequence = sequence;
    // The answer is a list whose elements 0 to 3 are the quote, items, labour and halls packets.
    const QVariant entry = Ask(ServerObject::Orcamento, u"GetOrcamento"_s, {branch, number, sequence});
    TClientDataSet quote, items, labour, halls, payments;
    const TDataPacket itemsPacket = PacketOf(VarElement(entry, 1, u"GetOrcamento"_s), u"GetOrcamento"_s);
    const TDataPacket labourPacket = PacketOf(VarElement(entry, 2, u"GetOrcamento"_s), u"GetOrcamento"_s);
    const TDataPacket hallsPacket = PacketOf(VarElement(entry, 3, u"GetOrcamento"_s), u"GetOrcamento"_s);
    quote.SetData(QVariant::fromValue(PacketOf(VarElement(entry, 0, u"GetOrcamento"_s), u"GetOrcamento"_s)));
    items.SetData(QVariant::fromValue(itemsPacket));
    labour.SetData(QVariant::fromValue(labourPacket));
    halls.SetData(QVariant::fromValue(hallsPacket));
    // Exactly one quote record is required; none or several stop the reading.
    if (quote.RecordCount() != 1)
        throw EHostError(u"GetOrcamento: o servidor não respondeu com o orçamento %1/%2."_s.arg(number, sequence));

    p.version = quote.FieldByName(u"NRVERSAOORC"_s)->AsInteger();
    p.title = quote.Text(u"DSTITUORCEVE"_s).trimmed();
    p.client = quote.Text(u"NMFANTCLIE"_s).trimmed();
    // Falls back to NMCLIEORCEVE when NMFANTCLIE is empty.
    if (p.client.isEmpty())
        p.client = quote.Text(u"NMCLIEORCEVE"_s).trimmed();
    p.seller = quote.Text(u"NMFANVEN"_s).trimmed();
    p.eventType = quote.Text(u"NMTIPOEVENTO"_s).trimmed();
    p.serviceType = quote.Text(u"NMTPSERVEVEN"_s).trimmed();
    p.notes = quote.Text(u"TXOBSEXTOREV"_s).trimmed();
    p.eventDate = quote.FieldByName(u"DTEVENTO"_s)->AsDateTime();
    p.hours = quote.FieldByName(u"QTHREVENTO"_s)->AsFloat();
    p.adults = quote.FieldByName(u"QTADULORCEVE"_s)->AsFloat();
    p.children = quote.FieldByName(u"QTCRIAORCEVE"_s)->AsFloat();
    p.guests = quote.FieldByName(u"QTCONVORCEVE"_s)->AsFloat();
    p.validity = quote.FieldByName(u"DTVALIORCEVE"_s)->AsDateTime().date();

    for (halls.First(); !halls.Eof(); halls.Next())
        p.halls.push_back({halls.Text(u"CDSALAOEVEN"_s).trimmed(), halls.Text(u"NMSALAOEVEN"_s).trimmed(), HourText(halls.Text(u"HRINIUTILSALAO"_s)),
                           halls.FieldByName(u"QTHRDURASALEVEN"_s)->AsFloat(), halls.FieldByName(u"VRCOBAGENSALAO"_s)->AsFloat()});
    for (items.First(); !items.Eof(); items.Next()) {
        // Options are grouped by consecutive rows: a new option starts whenever NROPCAITOREV
        // differs from the previous item's, so items must arrive ordered by option.
        const QString option = items.Text(u"NROPCAITOREV"_s).trimmed();
        if (p.options.empty() || p.options.back().option != option)
            p.options.push_back({option, {}, 0});
        // The item's total comes from TEntryItem::total() over quantity, price, discount and
        // surcharge.
        const TEntryItem line{option, items.FieldByName(u"QTITEMORCEVE"_s)->AsFloat(), items.FieldByName(u"VRITEMORCEVE"_s)->AsFloat(),
                              items.FieldByName(u"VRDESCITOREV"_s)->AsFloat(), items.FieldByName(u"VRACREITOREV"_s)->AsFloat()};
        p.options.back().items.push_back({items.Text(u"NMPRODUTO"_s).trimmed(), items.Text(u"SGUNIDADE"_s).trimmed(), line.quantity, line.unitPrice, line.total()});
    }
    for (labour.First(); !labour.Eof(); labour.Next()) {
        const double quantity = labour.FieldByName(u"QTPRODMOBRA"_s)->AsFloat(), charge = labour.FieldByName(u"VRCOBRMOBRA"_s)->AsFloat();
        // Labour totals are rounded to cents: 3 × 33.333 = 99.999 gives 100.00.
        p.labour.push_back({labour.Text(u"DSTURNO"_s).trimmed(), labour.Text(u"NMPRODUTO"_s).trimmed(), quantity, charge, RoundDec(quantity * charge, 2)});
    }
    // The totals come from EntryTotalsOf over the same three packets and two fields of the quote.
    p.totals = EntryTotalsOf(itemsPacket, labourPacket, hallsPacket, quote.FieldByName(u"VRDESCORCEVE"_s)->AsFloat(),
                             quote.FieldByName(u"VRPEMAXDESVE"_s)->AsFloat());
    // Each option's total is looked up in the totals by its option key, not summed from the items
    // here.
    for (TProposalOption& option : p.options)
        option.total = p.totals.options[option.option];

    payments.SetData(QVariant::fromValue(PacketOf(Ask(ServerObject::AprovaOrca, u"GetPropostasPgto"_s, {branch, number, sequence}), u"GetPropostasPgto"_s)));
    for (payments.First(); !payments.Eof(); payments.Next())
        p.payments.push_back({payments.Text(u"NRPROPOSTAPGTO"_s).trimmed(), payments.FieldByName(u"VRPERCJUROSORCA"_s)->AsFloat(),
                              payments.FieldByName(u"QTPARCELASORCA"_s)->AsFloat(), payments.FieldByName(u"VRPARCELAORCA"_s)->AsFloat(),
                              payments.FieldByName(u"VRPARCELAENTR"_s)->AsFloat(), payments.FieldByName(u"DTPRIMVENCPARC"_s)->AsDateTime().date()});

    // Only element 0 of the answer is used, as the branch name.
    p.branchName = VarElement(Ask(ServerObject::Host, u"PropostasEntregues"_s, {branch, number, sequence}), 0, u"PropostasEntregues"_s).toString().trimmed();
    return p;
}

// These lines are both a readable summary and the input of ProposalHash, so their wording, order
// and number formatting are all part of the hash.
QStringList ProposalText(const TProposal& p)
{
    QStringList t;
    t << u"filial: %1 %2"_s.arg(p.branch, p.branchName) << u"orçamento: %1/%2 versão %3"_s.arg(p.number, p.sequence).arg(p.version)
      << u"título: %1"_s.arg(p.title) << u"cliente: %1"_s.arg(p.client) << u"vendedor: %1"_s.arg(p.seller)
      << u"evento: %1 %2, %3 horas"_s.arg(Day(p.eventDate.date()), p.eventDate.time().toString(u"hh:mm"_s), Quantity(p.hours))
      << u"convidados: %1 (adultos %2, crianças %3)"_s.arg(Quantity(p.guests), Quantity(p.adults), Quantity(p.children))
      << u"tipo: %1 / %2"_s.arg(p.eventType, p.serviceType);
    for (const TProposalHall& h : p.halls)
        t << u"salão: %1 %2 às %3 por %4 horas: %5"_s.arg(h.code, h.name, h.start, Quantity(h.hours), Money(h.charge));
    for (const TProposalOption& o : p.options) {
        for (const TProposalItem& i : o.items)
            t << u"opção %1: %2 %3 %4 × %5 = %6"_s.arg(o.option, i.name, Quantity(i.quantity), i.unit, Money(i.unitPrice), Money(i.total));
        t << u"opção %1: total %2"_s.arg(o.option, Money(o.total));
    }
    for (const TProposalLabour& l : p.labour)
        t << u"mão de obra: %1 %2 %3 × %4 = %5"_s.arg(l.shift, l.name, Quantity(l.quantity), Money(l.charge), Money(l.total));
    t << u"itens: %1"_s.arg(Money(p.totals.items)) << u"mão de obra: %1"_s.arg(Money(p.totals.labour)) << u"salões: %1"_s.arg(Money(p.totals.halls))
      << u"desconto: %1"_s.arg(Money(p.totals.discount)) << u"total: %1"_s.arg(Money(p.totals.total));
    for (const TProposalPayment& pay : p.payments)
        t << u"pagamento %1: entrada %2, %3 parcelas de %4, juros %5%, primeiro vencimento %6"_s.arg(pay.number, Money(pay.downPayment), Quantity(pay.instalments),
                                                                                                       Money(pay.instalment), Money(pay.interest), Day(pay.firstDue));
    t << u"validade: %1"_s.arg(Day(p.validity)) << u"observações: %1"_s.arg(p.notes);
    return t;
}

QString ProposalHash(const TProposal& proposal)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // Each line is digested with a trailing newline, so the lines "a" and "b" hash as "a\nb\n".
    for (const QString& line : ProposalText(proposal))
        digest.addData((line + QLatin1Char('\n')).toUtf8());
    // The SHA-256 digest as 64 hexadecimal characters.
    return QString::fromLatin1(digest.result().toHex());
}

// For example, number 123, sequence 2 and version 4 give "proposta-123-2-v4.pdf".
QString ProposalFileName(const TProposal& p) { return u"proposta-%1-%2-v%3.pdf"_s.arg(p.number, p.sequence).arg(p.version); }

void IssueProposal(const TProposal& proposal, const QString& file)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw EHostError(u"A proposta não pôde ser gravada em %1: %2"_s.arg(file, out.errorString()));
    // The PDF goes to the save file's temporary; the target file is untouched until commit.
    WriteProposalPdf(proposal, out);
    // Write errors are checked before registering, so a PDF that failed is never recorded.
    if (out.error() != QFileDevice::NoError)
        throw EHostError(u"A proposta não pôde ser gravada em %1: %2"_s.arg(file, out.errorString()));
    // Recorded first, then put in place: a refused proposal never reaches the client.
    Ask(ServerObject::Host, u"RegistraProposta"_s, {proposal.branch, proposal.number, proposal.sequence, proposal.version, ProposalHash(proposal)});
    // A commit failing here leaves the proposal registered on the server with no file, as the
    // message says.
    if (!out.commit())
        throw EHostError(u"A proposta foi registrada, mas não pôde ser gravada em %1: %2"_s.arg(file, out.errorString()));
}
