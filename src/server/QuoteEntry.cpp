/*
 * Serves the quote entry screen: reading a quote, or a blank one, as five packets (quote, items,
 * labour, halls, new client); saving those packets back; copying a quote to a new sequence; and
 * cancelling it. A save first checks every packet through QuoteValues, ItemsOf, LabourOf, HallsOf
 * and NewClientValues, which read cells through TSentRow and refuse with the row's place. Only
 * then does it insert or update the ORCAEVENTO row, raising NRVERSAOORC. WriteChildren then
 * rewrites the child tables, and ReleaseMovedBookings frees hall bookings whose hall or time
 * moved. Saves and cancellations compare the screen's version with NRVERSAOORC through
 * RequireVersion, so a stale screen is refused.
 */
#include "QuoteEntry.h"

#include "Variants.h"

#include <QSet>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// ---- the packets, as GetOrcamento answers them and a save sends them back

constexpr const char* kEntryQuote =
    "CDFILIAL s4, NRORCAEVENTO s10, NRSEQORCAEVE s2, IDSITUORCEVE s1, DSTITUORCEVE s100, CDTIPOEVENTO s3, NMTIPOEVENTO s30, "
    "CDTPSERVEVEN s3, NMTPSERVEVEN s30, DTEVENTO t, QTHREVENTO f, QTADULORCEVE f, QTCRIAORCEVE f, QTCONVORCEVE f, DTVALIORCEVE t, "
    "CDVENDEDOR s4, NMFANVEN s50, VRPEMAXDESVE f, IDSITCLIOREV s1, CDCLIENTE s21, NMFANTCLIE s50, NMCLIEORCEVE s50, NRORCAPAI s10, "
    "NRSEQPAI s2, TXOBSEXTOREV s2000, VRDESCORCEVE f, VRPEACREOREV f, IDENDENTOREV s1, DSENDENTOREV s50, DSCOMPENDORCEVE s200, "
    "CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, CDBAIRRO s10, DSREFENDOREV s50, NRVERSAOORC i, CDOPERALTORC s12, DTALTORC t, "
    "CDOPEINCOREV s12, DTINCLORCEVE t, DSMOTCANCORC s200";
// The items' layout as ReadEntry answers it; SGUNIDADE comes from PRODUTO and is never written
// back by ItemsOf.
constexpr const char* kEntryItems =
    "NROPCAITOREV s2, NRITEMORCEVE s10, CDPRODUTO s10, NMPRODUTO s50, SGUNIDADE s10, QTITEMORCEVE f, VRITEMORCEVE f, VRDESCITOREV f, "
    "VRACREITOREV f";
constexpr const char* kEntryLabour = "NRTURNO s2, DSTURNO s20, CDPRODUTO s10, NMPRODUTO s50, QTPRODMOBRA f, VRCOBRMOBRA f, VRPAGOMOBRA f";
constexpr const char* kEntryHalls =
    "CDSALAOEVEN s3, NMSALAOEVEN s50, HRINIUTILSALAO s4, QTHRDURASALEVEN f, VRCOBAGENSALAO f, VRPEACRSALEV f, IDSITAGENSAL s1";
constexpr const char* kEntryNewClient =
    "NRINSJURORCA s20, IDTPINJUORCA s1, NMRAZSOCCLIE s50, NMFANTCLIE s50, DSENDECLIORE s50, DSCOENDCLORE s200, NMBAIRCLIORE s30, "
    "NRCEPCLIEORE s15, NRTELECLIORE s25, DSEMAILCLOR1 s50, NMCONTCLIORE s30, DSPTOREFEORE s30, CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, "
    "CDBAIRRO s10";

// The quote's columns that the operator writes, with their kind (s text of `width`, f number,
// t date-time) and the names the screen gives them.
struct TEntryColumn {
    // The ORCAEVENTO column and also the field name looked up in the sent packet.
    const char* name;
    // Picks how QuoteValues reads the column: 't' through stamp, 'f' through number, anything else
    // as width-checked text.
    char kind;
    // Only read for text columns; the 0 of numbers and dates is never consulted.
    int width;
    const char* label;
};
// The order is shared: QuoteValues fills its list in this order, and SaveEntry indexes that list
// by the same positions for its INSERT, UPDATE and change labels. Several columns share one label
// (three say "Cliente"), so a change to any of them names the label once.
const TEntryColumn kQuoteColumns[] = {
    {"DSTITUORCEVE", 's', 100, "Título"}, {"CDTIPOEVENTO", 's', 3, "Tipo de evento"}, {"NMTIPOEVENTO", 's', 30, "Tipo de evento"},
    {"CDTPSERVEVEN", 's', 3, "Tipo de serviço"}, {"NMTPSERVEVEN", 's', 30, "Tipo de serviço"}, {"DTEVENTO", 't', 0, "Data do evento"},
    {"QTHREVENTO", 'f', 0, "Horas"}, {"QTADULORCEVE", 'f', 0, "Adultos"}, {"QTCRIAORCEVE", 'f', 0, "Crianças"},
    {"DTVALIORCEVE", 't', 0, "Validade"}, {"CDVENDEDOR", 's', 4, "Vendedor"}, {"IDSITCLIOREV", 's', 1, "Cliente"},
    {"CDCLIENTE", 's', 21, "Cliente"}, {"NMCLIEORCEVE", 's', 50, "Cliente"}, {"NRORCAPAI", 's', 10, "Orçamento pai"},
    {"NRSEQPAI", 's', 2, "Orçamento pai"}, {"TXOBSEXTOREV", 's', 2000, "Observações"}, {"VRDESCORCEVE", 'f', 0, "Desconto"},
    {"VRPEACREOREV", 'f', 0, "Acréscimo"}, {"IDENDENTOREV", 's', 1, "Endereço de entrega"}, {"DSENDENTOREV", 's', 50, "Endereço de entrega"},
    {"DSCOMPENDORCEVE", 's', 200, "Complemento"}, {"CDPAIS", 's', 4, "País"}, {"SGESTADO", 's', 2, "Estado"},
    {"CDMUNICIPIO", 's', 4, "Município"}, {"CDBAIRRO", 's', 10, "Bairro"}, {"DSREFENDOREV", 's', 50, "Referência"},
};
// Parallel to the widths in NewClientValues and to the column list WriteChildren inserts; index 1,
// IDTPINJUORCA, is the one checked for F or J.
const char* const kNewClientColumns[] = {"NRINSJURORCA", "IDTPINJUORCA", "NMRAZSOCCLIE", "NMFANTCLIE", "DSENDECLIORE", "DSCOENDCLORE",
                                         "NMBAIRCLIORE", "NRCEPCLIEORE", "NRTELECLIORE", "DSEMAILCLOR1", "NMCONTCLIORE", "DSPTOREFEORE",
                                         "CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDBAIRRO"};

// One row of a packet the screen sent, read by field name: a field it lacks is empty.
class TSentRow {
public:
    // Holds a reference to the packet, so the packet must outlive the row; `place` prefixes every
    // refusal the row raises.
    TSentRow(const TDataPacket& packet, size_t row, QString place) : m_packet(packet), m_row(row), m_place(std::move(place)) {}

    const QString& place() const { return m_place; }

    // A missing field or a null cell reads as empty text; a number cell is turned into text by
    // QString::number (3.0 gives "3"); any other cell type is refused.
    QString text(const char* name) const
    {
        const Cell* cell = at(name);
        if (!cell || CellIsNull(*cell))
            return {};
        if (const QString* t = std::get_if<QString>(cell))
            return t->trimmed();
        if (const double* d = std::get_if<double>(cell))
            return QString::number(*d);
        if (const qint64* i = std::get_if<qint64>(cell))
            return QString::number(*i);
        throw ERefusal(QStringLiteral("%1: o campo %2 deve ser um texto.").arg(m_place, QString::fromLatin1(name)));
    }
    // A text checked against its column's width.
    QString text(const char* name, int width, const char* label) const
    {
        // The width is counted after trimming, in QString units, so surrounding spaces never count
        // against it.
        const QString value = text(name);
        if (value.size() > width)
            throw ERefusal(QStringLiteral("%1: %2 aceita %3 caracteres (recebidos %4).")
                               .arg(m_place, QString::fromUtf8(label)).arg(width).arg(value.size()));
        return value;
    }
    std::optional<double> number(const char* name, const char* label) const
    {
        const Cell* cell = at(name);
        if (!cell || CellIsNull(*cell))
            return std::nullopt;
        if (const double* d = std::get_if<double>(cell))
            return *d;
        if (const qint64* i = std::get_if<qint64>(cell))
            return double(*i);
        if (const QString* t = std::get_if<QString>(cell)) {
            bool ok = false;
            const double value = t->trimmed().toDouble(&ok);
            if (ok)
                return value;
            if (t->trimmed().isEmpty())
                return std::nullopt;
        }
        throw ERefusal(QStringLiteral("%1: %2 deve ser um número.").arg(m_place, QString::fromUtf8(label)));
    }
    // A date-time as the store keeps it ("YYYY-MM-DDThh:mm:ss"); null when empty.
    QVariant stamp(const char* name, const char* label) const
    {
        const Cell* cell = at(name);
        if (!cell || CellIsNull(*cell))
            return {};
        const int column = m_packet.fieldIndex(QString::fromLatin1(name));
        const TFieldType type = m_packet.fields().at(column).type;
        if (const qint64* value = std::get_if<qint64>(cell)) {
            if (type == TFieldType::DateTime)
                return QDateTime::fromMSecsSinceEpoch(*value, Qt::UTC).toString(u"yyyy-MM-ddTHH:mm:ss"_s);
            if (type == TFieldType::Date)
                return QDate::fromJulianDay(*value).toString(Qt::ISODate) + u"T00:00:00"_s;
        }
        if (const QString* t = std::get_if<QString>(cell)) {
            const QDateTime moment = QDateTime::fromString(t->trimmed(), Qt::ISODate);
            if (moment.isValid())
                return moment.toString(u"yyyy-MM-ddTHH:mm:ss"_s);
        }
        throw ERefusal(QStringLiteral("%1: %2 deve ser uma data.").arg(m_place, QString::fromUtf8(label)));
    }

private:
    // A field absent from the packet gives null, which every reader treats as empty.
    const Cell* at(const char* name) const
    {
        const int column = m_packet.fieldIndex(QString::fromLatin1(name));
        return column < 0 ? nullptr : &m_packet.rows().at(m_row)[size_t(column)];
    }
    const TDataPacket& m_packet;
    size_t m_row;
    QString m_place;
};

// Two decimals with a comma and no thousands separator: 1234.5 gives "1234,50".
QString Money(double value) { return QString::number(value, 'f', 2).replace(u'.', u','); }

// A number that may be missing but not negative.
double NotNegative(const TSentRow& row, const char* name, const char* label)
{
    // A missing number counts as zero here, so a blank value passes the check.
    const double value = row.number(name, label).value_or(0);
    if (value < 0)
        throw ERefusal(QStringLiteral("%1: %2 não pode ser negativo.").arg(row.place(), QString::fromUtf8(label)));
    return value;
}

// True when the statement yields at least one row.
bool Exists(QSqlDatabase& db, const QString& sql, const QVariantList& params) { return Run(db, sql, params).next(); }

// ---- the rows a save writes: what the packets hold once checked

struct TItemRow {
    QString option, product, name;
    // ItemsOf keeps quantity above zero and the other three at zero or more, with the discount at
    // most the line's total.
    double quantity, price, discount, addition;
};
struct TLabourRow {
    QString shift, description, product;
    // LabourOf keeps quantity above zero and charged and paid at zero or more.
    double quantity, charged, paid;
};
struct THallRow {
    QString hall, start;
    // Left empty when the screen sent none, so that it is written as null rather than as zero.
    std::optional<double> duration;
    double charge, addition;
};

// Each row is checked in the sent order and the first fault refuses the whole save. Places are
// numbered within an option: rows of options 1, 1 and 2 are "Item 1 da opção 1", "Item 2 da opção
// 1" and "Item 1 da opção 2".
QList<TItemRow> ItemsOf(TCall& c, const TDataPacket& items)
{
    QList<TItemRow> rows;
    std::map<QString, int> linesOfOption;
    for (size_t r = 0; r < items.rows().size(); ++r) {
        // The option is read once under a plain row number, because the place used for the row's
        // other refusals depends on it.
        const QString option = TSentRow(items, r, QStringLiteral("Item %1").arg(r + 1)).text("NROPCAITOREV");
        const TSentRow row(items, r, QStringLiteral("Item %1 da opção %2").arg(++linesOfOption[option]).arg(option));
        TItemRow item{row.text("NROPCAITOREV", 2, "a opção"), row.text("CDPRODUTO", 10, "o produto"), row.text("NMPRODUTO", 50, "o nome do produto"),
                      0, 0, 0, 0};
        if (item.option.isEmpty())
            throw ERefusal(QStringLiteral("%1: informe a opção.").arg(row.place()));
        // A line may name a registered product, or only a name typed for a product the register
        // lacks, but not neither.
        if (item.product.isEmpty() && item.name.isEmpty())
            throw ERefusal(QStringLiteral("%1: informe o produto ou o seu nome.").arg(row.place()));
        if (!item.product.isEmpty() && !Exists(c.db, u"SELECT 1 FROM PRODUTO WHERE CDPRODUTO = ?"_s, {item.product}))
            throw ERefusal(QStringLiteral("%1: o produto %2 não está cadastrado.").arg(row.place(), item.product));
        item.quantity = row.number("QTITEMORCEVE", "a quantidade").value_or(0);
        if (item.quantity <= 0)
            throw ERefusal(QStringLiteral("%1: a quantidade deve ser maior que zero.").arg(row.place()));
        item.price = NotNegative(row, "VRITEMORCEVE", "o valor unitário");
        item.discount = NotNegative(row, "VRDESCITOREV", "o desconto");
        item.addition = NotNegative(row, "VRACREITOREV", "o acréscimo");
        // The discount may reach the line's total plus half a cent of rounding. With quantity 2,
        // price 10 and addition 1 the total is 21: a discount of 21.004 passes, 21.01 is refused.
        const double total = item.quantity * item.price + item.addition;
        if (item.discount > total + 0.005)
            throw ERefusal(QStringLiteral("%1: o desconto (R$ %2) é maior que o total da linha (R$ %3).").arg(row.place(), Money(item.discount), Money(total)));
        rows << item;
    }
    return rows;
}

// The same product may appear once per shift; the pair is kept as "shift/product", so product 10
// in shifts 1 and 2 passes, while twice in shift 1 is refused.
QList<TLabourRow> LabourOf(TCall& c, const TDataPacket& labour)
{
    QList<TLabourRow> rows;
    QSet<QString> seen;
    for (size_t r = 0; r < labour.rows().size(); ++r) {
        const TSentRow row(labour, r, QStringLiteral("Mão de obra, linha %1").arg(r + 1));
        TLabourRow line{row.text("NRTURNO", 2, "o turno"), row.text("DSTURNO", 20, "a descrição do turno"), row.text("CDPRODUTO", 10, "o produto"), 0, 0, 0};
        if (line.shift.isEmpty())
            throw ERefusal(QStringLiteral("%1: informe o turno.").arg(row.place()));
        if (line.product.isEmpty())
            throw ERefusal(QStringLiteral("%1: informe o produto.").arg(row.place()));
        if (!Exists(c.db, u"SELECT 1 FROM PRODUTO WHERE CDPRODUTO = ?"_s, {line.product}))
            throw ERefusal(QStringLiteral("%1: o produto %2 não está cadastrado.").arg(row.place(), line.product));
        if (seen.contains(line.shift + u'/' + line.product))
            throw ERefusal(QStringLiteral("%1: o produto %2 já está no turno %3.").arg(row.place(), line.product, line.shift));
        seen.insert(line.shift + u'/' + line.product);
        line.quantity = row.number("QTPRODMOBRA", "a quantidade").value_or(0);
        if (line.quantity <= 0)
            throw ERefusal(QStringLiteral("%1: a quantidade deve ser maior que zero.").arg(row.place()));
        line.charged = NotNegative(row, "VRCOBRMOBRA", "o valor cobrado");
        line.paid = NotNegative(row, "VRPAGOMOBRA", "o valor pago");
        rows << line;
    }
    return rows;
}

// The place names the hall by its code, or by the row's number when the code is blank.
QList<THallRow> HallsOf(TCall& c, const TDataPacket& halls, const QString& branch)
{
    QList<THallRow> rows;
    QSet<QString> seen;
    for (size_t r = 0; r < halls.rows().size(); ++r) {
        const QString code = TSentRow(halls, r, {}).text("CDSALAOEVEN");
        const TSentRow row(halls, r, QStringLiteral("Salão %1").arg(code.isEmpty() ? QString::number(r + 1) : code));
        THallRow hall{row.text("CDSALAOEVEN", 3, "o salão"), row.text("HRINIUTILSALAO", 4, "o início"), row.number("QTHRDURASALEVEN", "a duração"), 0, 0};
        if (hall.hall.isEmpty())
            throw ERefusal(QStringLiteral("%1: informe o salão.").arg(row.place()));
        // The hall must belong to the quote's branch, not only exist.
        if (!Exists(c.db, u"SELECT 1 FROM SALAO WHERE CDFILIAL = ? AND CDSALAOEVEN = ?"_s, {branch, hall.hall}))
            throw ERefusal(QStringLiteral("%1: não é um salão da filial %2.").arg(row.place(), branch));
        if (seen.contains(hall.hall))
            throw ERefusal(QStringLiteral("%1: o salão está duas vezes no orçamento.").arg(row.place()));
        seen.insert(hall.hall);
        // A start is optional, but when given it must be a valid hhmm: "1930" passes, "2560" is
        // refused.
        if (!hall.start.isEmpty() && !QTime::fromString(hall.start, u"HHmm"_s).isValid())
            throw ERefusal(QStringLiteral("%1: o início deve ser uma hora (hhmm), recebido \"%2\".").arg(row.place(), hall.start));
        if (hall.duration && *hall.duration < 0)
            throw ERefusal(QStringLiteral("%1: a duração não pode ser negativa.").arg(row.place()));
        hall.charge = NotNegative(row, "VRCOBAGENSALAO", "o valor");
        hall.addition = NotNegative(row, "VRPEACRSALEV", "o acréscimo");
        rows << hall;
    }
    return rows;
}

// The quote's columns as the save writes them, in the order of kQuoteColumns; checked.
QVariantList QuoteValues(TCall& c, const TDataPacket& quote, const TDataPacket& newClient, const QString& branch)
{
    // Exactly one row; zero or several are refused before anything is read.
    if (quote.rowCount() != 1)
        throw ERefusal(QStringLiteral("O orçamento deve vir numa linha (recebidas %1).").arg(quote.rowCount()));
    const TSentRow row(quote, 0, QStringLiteral("Orçamento"));
    // A blank branch is taken as the call's branch; any other branch is refused.
    if (const QString sent = row.text("CDFILIAL"); !sent.isEmpty() && sent != branch)
        throw ERefusal(QStringLiteral("O orçamento é da filial %1, não da %2.").arg(sent, branch));
    QVariantList values;
    // Fills one value per kQuoteColumns entry, in its order; empty text becomes null, so a blank
    // and a missing field are stored alike.
    for (const TEntryColumn& column : kQuoteColumns) {
        if (column.kind == 't') {
            values << row.stamp(column.name, column.label);
        } else if (column.kind == 'f') {
            const std::optional<double> number = row.number(column.name, column.label);
            values << (number ? QVariant(*number) : QVariant());
        } else {
            const QString text = row.text(column.name, column.width, column.label);
            values << (text.isEmpty() ? QVariant() : QVariant(text));
        }
    }
    // A reference into `values`, so assigning through it changes what is saved; the name must be
    // one of kQuoteColumns, since any other reaches Q_UNREACHABLE.
    const auto value = [&](const char* name) -> QVariant& {
        for (size_t i = 0; i < std::size(kQuoteColumns); ++i)
            if (qstrcmp(kQuoteColumns[i].name, name) == 0)
                return values[qsizetype(i)];
        Q_UNREACHABLE();
    };
    if (value("DSTITUORCEVE").toString().isEmpty())
        throw ERefusal(QStringLiteral("Informe o título do orçamento."));
    if (value("DTEVENTO").isNull())
        throw ERefusal(QStringLiteral("Informe a data do evento."));
    // Read again from the row, with a missing count as zero: 0 adults and 0 children are refused,
    // 0 adults and 5 children pass.
    const double adults = NotNegative(row, "QTADULORCEVE", "o número de adultos"), children = NotNegative(row, "QTCRIAORCEVE", "o número de crianças");
    if (adults + children <= 0)
        throw ERefusal(QStringLiteral("O número de convidados (adultos e crianças) deve ser maior que zero."));
    // Called only for their refusals; the values saved are the ones already in `values`.
    NotNegative(row, "QTHREVENTO", "o número de horas");
    NotNegative(row, "VRDESCORCEVE", "o desconto");
    NotNegative(row, "VRPEACREOREV", "o acréscimo");
    const QString salesperson = value("CDVENDEDOR").toString();
    if (salesperson.isEmpty())
        throw ERefusal(QStringLiteral("Informe o vendedor."));
    if (!Exists(c.db, u"SELECT 1 FROM VENDEDOR WHERE CDVENDEDOR = ?"_s, {salesperson}))
        throw ERefusal(QStringLiteral("Vendedor %1 não cadastrado.").arg(salesperson));
    const QString clientKind = value("IDSITCLIOREV").toString();
    // "C" needs a registered client. "N" drops any client code and takes the typed name, or else
    // the new-client packet's trade name. Any other kind, blank included, is refused.
    if (clientKind == QLatin1String("C")) {
        const QString client = value("CDCLIENTE").toString();
        if (client.isEmpty())
            throw ERefusal(QStringLiteral("Informe o cliente."));
        if (!Exists(c.db, u"SELECT 1 FROM CLIENTE WHERE CDCLIENTE = ?"_s, {client}))
            throw ERefusal(QStringLiteral("Cliente %1 não cadastrado.").arg(client));
    } else if (clientKind == QLatin1String("N")) {
        value("CDCLIENTE") = QVariant();
        // Only the first row of the new-client packet is read; with no row the fallback name is
        // empty.
        const QString typed = newClient.rowCount() > 0 ? TSentRow(newClient, 0, {}).text("NMFANTCLIE") : QString();
        if (value("NMCLIEORCEVE").toString().isEmpty())
            value("NMCLIEORCEVE") = typed;
        if (value("NMCLIEORCEVE").toString().isEmpty())
            throw ERefusal(QStringLiteral("Informe o nome do cliente novo."));
    } else {
        throw ERefusal(QStringLiteral("Cliente: informe um cliente cadastrado (C) ou um cliente novo (N)."));
    }
    // A blank parent sequence matches any sequence of the parent number, through the "? = ''"
    // test, which is why the sequence is bound twice.
    if (const QString parent = value("NRORCAPAI").toString(); !parent.isEmpty()) {
        const QString parentSequence = value("NRSEQPAI").toString();
        if (!Exists(c.db, u"SELECT 1 FROM ORCAEVENTO WHERE CDFILIAL = ? AND NRORCAEVENTO = ? AND (? = '' OR NRSEQORCAEVE = ?)"_s,
                    {branch, parent, parentSequence, parentSequence}))
            throw ERefusal(QStringLiteral("Orçamento pai %1 não encontrado na filial %2.").arg(parent, branch));
    }
    // The delivery address origin is optional, but when given must be T, C or P.
    if (const QString kind = value("IDENDENTOREV").toString(); !kind.isEmpty() && !QStringList{u"T"_s, u"C"_s, u"P"_s}.contains(kind))
        throw ERefusal(QStringLiteral("Endereço de entrega: a origem deve ser T, C ou P (recebido \"%1\").").arg(kind));
    return values;
}

// No row gives an empty list, which WriteChildren takes as "no new-client row"; two or more rows
// are refused.
QVariantList NewClientValues(const TDataPacket& newClient)
{
    if (newClient.rowCount() > 1)
        throw ERefusal(QStringLiteral("Os dados do cliente novo devem vir numa linha (recebidas %1).").arg(newClient.rowCount()));
    if (newClient.rowCount() == 0)
        return {};
    const TSentRow row(newClient, 0, QStringLiteral("Cliente novo"));
    // One width per kNewClientColumns entry, in the same order; the label in refusals is the
    // column's name.
    const int widths[] = {20, 1, 50, 50, 50, 200, 30, 15, 25, 50, 30, 30, 4, 2, 4, 10};
    QVariantList values;
    for (size_t i = 0; i < std::size(kNewClientColumns); ++i) {
        const QString text = row.text(kNewClientColumns[i], widths[i], kNewClientColumns[i]);
        values << (text.isEmpty() ? QVariant() : QVariant(text));
    }
    if (const QString kind = values[1].toString(); !kind.isEmpty() && kind != QLatin1String("F") && kind != QLatin1String("J"))
        throw ERefusal(QStringLiteral("Cliente novo: o tipo deve ser F (pessoa física) ou J (jurídica), recebido \"%1\".").arg(kind));
    return values;
}

// ---- writing

QString Columns(const char* const* names, size_t count)
{
    QStringList list;
    for (size_t i = 0; i < count; ++i)
        list << QString::fromLatin1(names[i]);
    // Joined with ", " for an INSERT's column list.
    return list.join(u", "_s);
}

// A new number of the branch's numbering. Its counter starts after the branch's highest number,
// so that quotes made before it (imported, or the demo's) keep theirs.
QString NewQuoteNumber(QSqlDatabase& db, const QString& branch)
{
    // One counter per branch, named after it.
    const QString counter = u"ORCAMENTO."_s + branch;
    // The counter is created on first use, starting at the branch's highest number read as an
    // integer (a number that is not one counts as 0). ON CONFLICT DO NOTHING keeps the first seed
    // when two calls create it at once.
    if (!Exists(db, u"SELECT 1 FROM NUMERADOR WHERE NMCHAVE = ?"_s, {counter})) {
        qint64 highest = 0;
        TRows numbers = Run(db, u"SELECT DISTINCT NRORCAEVENTO FROM ORCAEVENTO WHERE CDFILIAL = ?"_s, {branch});
        while (numbers.next())
            highest = std::max(highest, numbers.value(0).toString().toLongLong());
        Run(db, u"INSERT INTO NUMERADOR (NMCHAVE, NRULTIMO) VALUES (?, ?) ON CONFLICT (NMCHAVE) DO NOTHING"_s, {counter, highest});
    }
    // Numbers already taken by a quote of the branch are skipped, so the loop ends on the first
    // free one NextNumber gives.
    for (;;) {
        const QString number = NextNumber(db, counter, 10);
        if (!Exists(db, u"SELECT 1 FROM ORCAEVENTO WHERE CDFILIAL = ? AND NRORCAEVENTO = ?"_s, {branch, number}))
            return number;
    }
}

// The stamp a save or a cancellation names, against the quote's: a stale one is refused with
// who changed the quote and when.
void RequireVersion(QSqlDatabase& db, const TQuoteKey& key, int version)
{
    TRows stamp = Run(db, u"SELECT NRVERSAOORC, CDOPERALTORC, DTALTORC FROM ORCAEVENTO"_s + kWhereKey, key.params());
    stamp.next();
    // An equal version passes silently; anything else is refused with who last changed the quote.
    if (stamp.value(0).toInt() == version)
        return;
    const QDateTime when = QDateTime::fromString(stamp.value(2).toString(), Qt::ISODate);
    // A change today shows only its time (" às 14:05"), another day shows date and time, and an
    // unreadable stamp shows nothing.
    const QString moment = !when.isValid() ? QString()
                           : when.date() == QDate::currentDate() ? QStringLiteral(" às %1").arg(when.toString(u"HH:mm"_s))
                                                                 : QStringLiteral(" em %1 às %2").arg(when.toString(u"dd/MM/yyyy"_s), when.toString(u"HH:mm"_s));
    // A blank operator code is shown as "outro operador".
    const QString who = stamp.value(1).toString();
    throw ERefusal(QStringLiteral("O orçamento foi alterado por %1%2. Reabra-o para ver as mudanças.").arg(who.isEmpty() ? u"outro operador"_s : who, moment));
}

// A situation that the screen may not change, said as the list says it.
QString SituationWord(const QString& situation)
{
    // Indexed by situation 1 to 8; 4 and 5 share "em execução". A situation outside the range is
    // shown as it is, so "9" stays "9".
    static const char* const words[] = {"pendente", "aprovado", "fechado", "em execução", "em execução", "executado", "encerrado", "cancelado"};
    const int index = situation.toInt();
    return index >= 1 && index <= 8 ? QString::fromUtf8(words[index - 1]) : situation;
}

// The halls' bookings of the quote whose hall left the quote or whose time changed: released,
// the hall reserved again for the approval to book.
void ReleaseMovedBookings(QSqlDatabase& db, const TQuoteKey& key, const std::map<QString, std::pair<QDateTime, QDateTime>>& before)
{
    // Runs after WriteChildren, so it compares the hall's span as the new rows give it with the
    // span captured before the save. A hall that stays with the same span keeps its booking.
    // Otherwise the booking is deleted, and a hall still in the quote goes back to 'R' with no
    // booking date.
    for (const auto& [hall, span] : before) {
        const bool stays = Exists(db, u"SELECT 1 FROM SALAOORCA"_s + kWhereKey + u" AND CDSALAOEVEN = ?"_s, key.params() << hall);
        if (stays && HallSpan(db, key, hall) == span)
            continue;
        Run(db, u"DELETE FROM AGENDASALAO WHERE CDFILIAL = ? AND NRORCAEVENTO = ? AND NRSEQORCAEVE = ? AND CDSALAOEVEN = ?"_s, key.params() << hall);
        if (stays)
            Run(db, u"UPDATE SALAOORCA SET IDSITAGENSAL = 'R', DTAGENDSALAO = NULL"_s + kWhereKey + u" AND CDSALAOEVEN = ?"_s, key.params() << hall);
    }
}

// The rows of a quote's table as texts, to tell whether a save changed them.
QStringList RowsOf(QSqlDatabase& db, const QString& table, const TQuoteKey& key)
{
    // Each row's cells are joined by the unit separator and the rows are sorted, so two reads
    // compare equal whatever order the database returns them in.
    QStringList rows;
    TRows r = Run(db, u"SELECT * FROM "_s + table + kWhereKey, key.params());
    while (r.next()) {
        QStringList cells;
        for (int i = 0; i < r.record().count(); ++i)
            cells << r.value(i).toString();
        rows << cells.join(u'\x1f');
    }
    rows.sort();
    return rows;
}

// Items and labour are deleted and written again from the checked rows. Items are numbered 1, 2, 3
// in the order sent, so earlier numbers are not kept.
void WriteChildren(TCall& c, const TQuoteKey& key, const QList<TItemRow>& items, const QList<TLabourRow>& labour, const QList<THallRow>& halls,
                   const QVariantList& newClient)
{
    Run(c.db, u"DELETE FROM ITEMORCA"_s + kWhereKey, key.params());
    int number = 0;
    for (const TItemRow& i : items)
        Run(c.db, u"INSERT INTO ITEMORCA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRITEMORCEVE, NROPCAITOREV, CDPRODUTO, NMPRODUTO, QTITEMORCEVE, "
                   "VRITEMORCEVE, VRDESCITOREV, VRACREITOREV) VALUES (?, ?, ?, ?, ?, ?, COALESCE(?, (SELECT NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = ?)), ?, ?, ?, ?)"_s,
            key.params() << QString::number(++number) << i.option << (i.product.isEmpty() ? QVariant() : QVariant(i.product))
                         << (i.name.isEmpty() ? QVariant() : QVariant(i.name)) << i.product << i.quantity << i.price << i.discount << i.addition);
    Run(c.db, u"DELETE FROM MAOOBRA"_s + kWhereKey, key.params());
    for (const TLabourRow& l : labour)
        Run(c.db, u"INSERT INTO MAOOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, DSTURNO, CDPRODUTO, QTPRODMOBRA, VRCOBRMOBRA, VRPAGOMOBRA) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            key.params() << l.shift << l.description << l.product << l.quantity << l.charged << l.paid);
    // A hall that stays keeps its reservation's state; a new one is reserved.
    QStringList kept;
    for (const THallRow& h : halls)
        kept << h.hall;
    // Deletes the quote's halls that are not in the sent list, passed as one parameter in the form
    // NotInList expects.
    Run(c.db, u"DELETE FROM SALAOORCA"_s + kWhereKey + u" AND CDSALAOEVEN"_s + NotInList(c.db), key.params() << QVariant(kept));
    for (const THallRow& h : halls) {
        const QVariantList values{h.start.isEmpty() ? QVariant() : QVariant(h.start), h.duration ? QVariant(*h.duration) : QVariant(), h.charge, h.addition};
        // An UPDATE first, so that a hall already in the quote keeps its reservation columns; only
        // when no row matched is it inserted as 'R' under the caller's operator.
        if (Run(c.db, u"UPDATE SALAOORCA SET HRINIUTILSALAO = ?, QTHRDURASALEVEN = ?, VRCOBAGENSALAO = ?, VRPEACRSALEV = ?"_s + kWhereKey + u" AND CDSALAOEVEN = ?"_s,
                QVariantList(values) << key.params() << h.hall)
                .numRowsAffected() == 0)
            Run(c.db, u"INSERT INTO SALAOORCA (HRINIUTILSALAO, QTHRDURASALEVEN, VRCOBAGENSALAO, VRPEACRSALEV, CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, "
                       "CDSALAOEVEN, IDSITAGENSAL, CDOPERADOR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'R', ?)"_s,
                QVariantList(values) << key.params() << h.hall << c.request.operatorCode);
    }
    // Always cleared, and written again only when the packet had a row, so a save without the new
    // client removes it.
    Run(c.db, u"DELETE FROM ENDENOVOCLIE"_s + kWhereKey, key.params());
    if (!newClient.isEmpty())
        Run(c.db, u"INSERT INTO ENDENOVOCLIE (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, "_s + Columns(kNewClientColumns, std::size(kNewClientColumns)) +
                      u") VALUES (?, ?, ?"_s + QString(u", ?"_s).repeated(qsizetype(std::size(kNewClientColumns))) + u")"_s,
            key.params() + newClient);
}

// Every row of `table` of one quote copied to `sequence`, some columns given new values.
void CopyRows(QSqlDatabase& db, const QString& table, const TQuoteKey& from, const QString& sequence, const QVariantMap& changed)
{
    // Columns are matched by upper-cased name, so the keys of `changed` must be upper case.
    // NRSEQORCAEVE is always replaced, ahead of `changed`.
    TRows rows = Run(db, u"SELECT * FROM "_s + table + kWhereKey, from.params());
    while (rows.next()) {
        const QSqlRecord record = rows.record();
        QStringList columns;
        QVariantList values;
        for (int i = 0; i < record.count(); ++i) {
            const QString column = record.fieldName(i).toUpper();
            columns << column;
            values << (column == QLatin1String("NRSEQORCAEVE") ? QVariant(sequence) : changed.contains(column) ? changed.value(column) : rows.value(i));
        }
        Run(db, u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, columns.join(u", "_s), QStringList(columns.size(), u"?"_s).join(u", "_s)), values);
    }
}

} // namespace

// A blank number asks for a new quote's template, and no row is read or written for it.
QVariant ReadEntry(TCall& c, const TQuoteKey& key)
{
    // The template row comes from the operator's salesperson, with version 0 to mark it unsaved;
    // an operator not in OPERADOR yields an empty quote packet.
    if (key.number.isEmpty()) {
        // A new quote: pending, the operator's salesperson, valid for 30 days.
        return VarArrayOf({Pack(Select(c.db, kEntryQuote,
                                       u"SELECT ? AS CDFILIAL, '1' AS IDSITUORCEVE, 'C' AS IDSITCLIOREV, ? AS DTVALIORCEVE, 0 AS NRVERSAOORC, "
                                        "V.CDVENDEDOR, V.NMFANVEN, V.VRPEMAXDESVE FROM OPERADOR O LEFT JOIN VENDEDOR V ON V.CDVENDEDOR = O.CDVENDEDOR "
                                        "WHERE O.CDOPERADOR = ?"_s,
                                       {key.branch, QDate::currentDate().addDays(30).toString(Qt::ISODate) + u"T00:00:00"_s, c.request.operatorCode})),
                           Pack(TDataPacket(Layout(kEntryItems), {})), Pack(TDataPacket(Layout(kEntryLabour), {})),
                           Pack(TDataPacket(Layout(kEntryHalls), {})), Pack(TDataPacket(Layout(kEntryNewClient), {}))});
    }
    const TDataPacket quote = Select(c.db, kEntryQuote,
                                     u"SELECT O.*, V.NMFANVEN, V.VRPEMAXDESVE, C.NMFANTCLIE FROM ORCAEVENTO O "
                                      "LEFT JOIN VENDEDOR V ON V.CDVENDEDOR = O.CDVENDEDOR LEFT JOIN CLIENTE C ON C.CDCLIENTE = O.CDCLIENTE "
                                      "WHERE O.CDFILIAL = ? AND O.NRORCAEVENTO = ? AND O.NRSEQORCAEVE = ?"_s,
                                     key.params());
    // Only the quote's own row is required; its children may be empty.
    if (quote.rowCount() == 0)
        throw ERefusal(QStringLiteral("Orçamento %1 não encontrado.").arg(key.text()));
    // Items are ordered by the length of their number before the number itself, so "2" comes
    // before "10".
    return VarArrayOf({Pack(quote),
                       Pack(Select(c.db, kEntryItems,
                                   u"SELECT I.NROPCAITOREV, I.NRITEMORCEVE, I.CDPRODUTO, COALESCE(I.NMPRODUTO, P.NMPRODUTO) AS NMPRODUTO, P.SGUNIDADE, "
                                    "I.QTITEMORCEVE, I.VRITEMORCEVE, I.VRDESCITOREV, I.VRACREITOREV FROM ITEMORCA I LEFT JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO "
                                    "WHERE I.CDFILIAL = ? AND I.NRORCAEVENTO = ? AND I.NRSEQORCAEVE = ? "
                                    "ORDER BY I.NROPCAITOREV, LENGTH(I.NRITEMORCEVE), I.NRITEMORCEVE"_s,
                                   key.params())),
                       Pack(Select(c.db, kEntryLabour,
                                   u"SELECT L.NRTURNO, L.DSTURNO, L.CDPRODUTO, P.NMPRODUTO, L.QTPRODMOBRA, L.VRCOBRMOBRA, L.VRPAGOMOBRA FROM MAOOBRA L "
                                    "LEFT JOIN PRODUTO P ON P.CDPRODUTO = L.CDPRODUTO WHERE L.CDFILIAL = ? AND L.NRORCAEVENTO = ? AND L.NRSEQORCAEVE = ? "
                                    "ORDER BY L.NRTURNO, L.CDPRODUTO"_s,
                                   key.params())),
                       Pack(Select(c.db, kEntryHalls,
                                   u"SELECT S.CDSALAOEVEN, H.NMSALAOEVEN, S.HRINIUTILSALAO, S.QTHRDURASALEVEN, S.VRCOBAGENSALAO, S.VRPEACRSALEV, S.IDSITAGENSAL "
                                    "FROM SALAOORCA S LEFT JOIN SALAO H ON H.CDFILIAL = S.CDFILIAL AND H.CDSALAOEVEN = S.CDSALAOEVEN "
                                    "WHERE S.CDFILIAL = ? AND S.NRORCAEVENTO = ? AND S.NRSEQORCAEVE = ? ORDER BY S.CDSALAOEVEN"_s,
                                   key.params())),
                       Pack(Select(c.db, kEntryNewClient, u"SELECT * FROM ENDENOVOCLIE"_s + kWhereKey, key.params()))});
}

// Every packet is checked before any quote row is written, so a refused save leaves ORCAEVENTO and
// its children as they were.
QVariant SaveEntry(TCall& c, TQuoteKey key, int version, const TEntry& entry)
{
    const QVariantList quote = QuoteValues(c, entry.quote, entry.newClient, key.branch);
    const QList<TItemRow> items = ItemsOf(c, entry.items);
    const QList<TLabourRow> labour = LabourOf(c, entry.labour);
    const QList<THallRow> halls = HallsOf(c, entry.halls, key.branch);
    const QVariantList newClient = NewClientValues(entry.newClient);

    QStringList columns;
    for (const TEntryColumn& column : kQuoteColumns)
        columns << QString::fromLatin1(column.name);
    // The guest count stored in QTCONVORCEVE is adults plus children with missing counts as zero:
    // 80 and 20 give 100.
    const double guests = quote[columns.indexOf(u"QTADULORCEVE"_s)].toDouble() + quote[columns.indexOf(u"QTCRIAORCEVE"_s)].toDouble();
    const QString now = Now(), op = c.request.operatorCode;
    const bool creating = key.number.isEmpty();

    QStringList changed;
    std::map<QString, std::pair<QDateTime, QDateTime>> bookedBefore;
    std::map<QString, QStringList> childrenBefore;
    // A new quote gets a fresh number, sequence "01", situation '1' and version 1, with creator
    // and last changer both the caller.
    if (creating) {
        key.number = NewQuoteNumber(c.db, key.branch);
        key.sequence = u"01"_s;
        Run(c.db, u"INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, IDSITUORCEVE, NRVERSAOORC, CDOPEINCOREV, DTINCLORCEVE, "
                   "CDOPERALTORC, DTALTORC, QTCONVORCEVE, %1) VALUES (?, ?, ?, '1', 1, ?, ?, ?, ?, ?%2)"_s
                      .arg(columns.join(u", "_s), QString(u", ?"_s).repeated(columns.size())),
            key.params() << op << now << op << now << guests << quote);
        version = 1;
    } else {
        // Only a pending quote may be changed; the refusal names its situation in words.
        if (const QString situation = HoldQuote(c.db, key); situation != QLatin1String("1"))
            throw ERefusal(QStringLiteral("O orçamento %1 está %2: só um orçamento pendente pode ser alterado.").arg(key.text(), SituationWord(situation)));
        // Checked before anything is read for the change list, so a stale screen is refused
        // without writing.
        RequireVersion(c.db, key, version);
        TRows old = Run(c.db, u"SELECT %1 FROM ORCAEVENTO"_s.arg(columns.join(u", "_s)) + kWhereKey, key.params());
        old.next();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString label = QString::fromUtf8(kQuoteColumns[i].label);
            // Blank and null count as the same, and a value set on one side only counts as a
            // change.
            const bool wasEmpty = old.isNull(int(i)) || old.value(int(i)).toString().isEmpty(), isEmpty = quote[i].isNull() || quote[i].toString().isEmpty();
            // Numbers are compared with 1 added to both, so qFuzzyCompare also works near zero: 0
            // against 1e-13 counts as unchanged.
            const bool same = wasEmpty || isEmpty ? wasEmpty == isEmpty
                              : quote[i].typeId() == QMetaType::Double ? qFuzzyCompare(1 + old.value(int(i)).toDouble(), 1 + quote[i].toDouble())
                                                                       : old.value(int(i)).toString() == quote[i].toString();
            if (!same && !changed.contains(label))
                changed << label;
        }
        // Every hall the quote has bookings for, with its span before the save, for
        // ReleaseMovedBookings to compare.
        TRows booked = Run(c.db, u"SELECT DISTINCT CDSALAOEVEN FROM AGENDASALAO"_s + kWhereKey, key.params());
        while (booked.next())
            bookedBefore[booked.value(0).toString()] = HallSpan(c.db, key, booked.value(0).toString());
        // Snapshots of the child tables, compared after WriteChildren to list which of them
        // changed.
        for (const char* table : {"ITEMORCA", "MAOOBRA", "SALAOORCA", "ENDENOVOCLIE"})
            childrenBefore[QString::fromLatin1(table)] = RowsOf(c.db, QString::fromLatin1(table), key);
        QStringList sets;
        for (const QString& column : columns)
            sets << column + u" = ?"_s;
        // The version is raised in the statement itself; the local ++version matches it only
        // because RequireVersion has just confirmed the two were equal.
        Run(c.db, u"UPDATE ORCAEVENTO SET %1, QTCONVORCEVE = ?, NRVERSAOORC = NRVERSAOORC + 1, CDOPERALTORC = ?, DTALTORC = ?"_s.arg(sets.join(u", "_s)) + kWhereKey,
            QVariantList(quote) << guests << op << now << key.params());
        ++version;
    }
    // Children must be written before bookings are checked, since ReleaseMovedBookings reads the
    // new hall rows.
    WriteChildren(c, key, items, labour, halls, newClient);
    ReleaseMovedBookings(c.db, key, bookedBefore);

    if (creating) {
        c.journalNote = QStringLiteral("Orçamento criado: %1 item(ns), %2 salão(ões).").arg(items.size()).arg(halls.size());
    } else {
        // A changed child table adds its label after the quote's column labels; no label at all
        // gives "Gravado sem mudanças".
        const std::pair<const char*, const char*> children[] = {{"ITEMORCA", "Itens"}, {"MAOOBRA", "Mão de obra"}, {"SALAOORCA", "Salões"}, {"ENDENOVOCLIE", "Cliente novo"}};
        for (const auto& [table, label] : children)
            if (RowsOf(c.db, QString::fromLatin1(table), key) != childrenBefore[QString::fromLatin1(table)])
                changed << QString::fromUtf8(label);
        c.journalNote = changed.isEmpty() ? QStringLiteral("Gravado sem mudanças (versão %1).").arg(version)
                                          : QStringLiteral("Alterado (versão %1): %2.").arg(version).arg(changed.join(u", "_s));
    }
    // Set from the key as written, so a created quote's journal entry carries its new number.
    c.journalNumber = key.number;
    c.journalSequence = key.sequence;
    // The screen keeps the returned version to send with its next save or cancellation.
    return VarArrayOf({key.number, key.sequence, version});
}

// Copies every row of the quote at `key` into the next free sequence of its number, which need not
// be the last sequence it copies from.
QVariant NewSequence(TCall& c, const TQuoteKey& key)
{
    RequireQuote(c.db, key);
    // Every sequence of the number is held, then counted again: a second new version, on any
    // server, waits for this one and then numbers after it.
    Run(c.db, u"SELECT NRSEQORCAEVE FROM ORCAEVENTO WHERE CDFILIAL = ? AND NRORCAEVENTO = ?"_s + ForUpdate(c.db), {key.branch, key.number});
    int last = 0;
    TRows sequences = Run(c.db, u"SELECT NRSEQORCAEVE FROM ORCAEVENTO WHERE CDFILIAL = ? AND NRORCAEVENTO = ?"_s, {key.branch, key.number});
    // The highest sequence read as an integer: with 01 and 03 present the new one is "04".
    while (sequences.next())
        last = std::max(last, sequences.value(0).toString().toInt());
    // Sequences have two digits, so 99 is the last one possible.
    if (last >= 99)
        throw ERefusal(QStringLiteral("O orçamento %1 já tem 99 versões.").arg(key.number));
    const QString sequence = QString::number(last + 1).rightJustified(2, u'0');
    const QString now = Now(), op = c.request.operatorCode;
    // The copy starts pending at version 1, created and last changed by the caller now.
    QVariantMap fresh{{u"IDSITUORCEVE"_s, u"1"_s}, {u"NRVERSAOORC"_s, 1}, {u"CDOPEINCOREV"_s, op}, {u"DTINCLORCEVE"_s, now},
                      {u"CDOPERALTORC"_s, op}, {u"DTALTORC"_s, now}};
    // The approval, closing, generation, cancellation and payment-proposal columns are cleared, so
    // none of them is carried into the copy.
    for (const char* cleared : {"CDOPERAPROV", "DTAPROV", "CDVENDAPROVCOM", "DTAPROVCOM", "CDOPERFECH", "DTFECH", "NRGERACAO", "DSMOTCANCORC", "NRPROPOSTAPGTO"})
        fresh.insert(QString::fromLatin1(cleared), QVariant());
    CopyRows(c.db, u"ORCAEVENTO"_s, key, sequence, fresh);
    CopyRows(c.db, u"ITEMORCA"_s, key, sequence, {});
    CopyRows(c.db, u"MAOOBRA"_s, key, sequence, {});
    // Halls are copied without their reservation: each is 'R' again, with no reservation number or
    // dates.
    CopyRows(c.db, u"SALAOORCA"_s, key, sequence,
             {{u"IDSITAGENSAL"_s, u"R"_s}, {u"NRRESERSALAO"_s, QVariant()}, {u"DTAGENDSALAO"_s, QVariant()}, {u"DTVALRESESAL"_s, QVariant()}});
    CopyRows(c.db, u"ENDENOVOCLIE"_s, key, sequence, {});
    c.journalNote = QStringLiteral("Nova versão %1, a partir da %2.").arg(sequence, key.sequence);
    c.journalNumber = key.number;
    c.journalSequence = sequence;
    // The new sequence starts at version 1, which the screen needs for its first save.
    return VarArrayOf({key.number, sequence, 1});
}

QVariant CancelEntry(TCall& c, const TQuoteKey& key, const QString& reason, int version)
{
    // Only a pending ("1") or approved ("2") quote can be cancelled.
    const QString situation = HoldQuote(c.db, key);
    if (situation != QLatin1String("1") && situation != QLatin1String("2"))
        throw ERefusal(QStringLiteral("O orçamento %1 está %2: só um orçamento pendente ou aprovado pode ser cancelado.").arg(key.text(), SituationWord(situation)));
    RequireVersion(c.db, key, version);
    // The reason is trimmed before it is checked and stored: blank is refused, and more than 200
    // characters is refused.
    if (reason.trimmed().isEmpty())
        throw ERefusal(QStringLiteral("Informe o motivo do cancelamento."));
    if (reason.trimmed().size() > 200)
        throw ERefusal(QStringLiteral("O motivo do cancelamento aceita 200 caracteres (recebidos %1).").arg(reason.trimmed().size()));
    Run(c.db, u"UPDATE ORCAEVENTO SET IDSITUORCEVE = '8', DSMOTCANCORC = ?, NRVERSAOORC = NRVERSAOORC + 1, CDOPERALTORC = ?, DTALTORC = ?"_s + kWhereKey,
        QVariantList{reason.trimmed(), c.request.operatorCode, Now()} << key.params());
    // Every hall booking of the quote is deleted, and their count goes into the journal note.
    const int released = Run(c.db, u"DELETE FROM AGENDASALAO"_s + kWhereKey, key.params()).numRowsAffected();
    Run(c.db, u"UPDATE SALAOORCA SET IDSITAGENSAL = 'R', DTAGENDSALAO = NULL"_s + kWhereKey, key.params());
    c.journalNote = QStringLiteral("Cancelado: %1 (%2 agendamento(s) de salão liberado(s)).").arg(reason.trimmed()).arg(released);
    // The version after the cancellation, which raised it by one.
    return VarArrayOf({key.number, key.sequence, version + 1});
}
