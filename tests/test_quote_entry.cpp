// ORE00100.rdmOrcamento: a quote made, changed, versioned and cancelled as the quote-entry
// screen does it, through the protocol, on each database.
#include "ServerFixture.h"

#include "Variants.h"

#include <QDateTime>
#include <QSet>
#include <QThread>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Every Call in this file goes to this object, except the history read, which goes to
// ServerObject::Host.
const auto kEntry = ServerObject::Orcamento;

// A row of a packet, by field name; the fields not named are null.
CellRow RowOf(const TDataPacket& layout, const QVariantMap& values)
{
    // The row gets one cell per field of the layout, in the layout's order, so it always lines up
    // with the packet's columns. Keys in `values` that the layout lacks are dropped without
    // notice.
    CellRow row;
    for (const TPacketField& field : layout.fields()) {
        const QVariant v = values.value(field.name);
        // An absent or null value gives an empty cell. Otherwise the field type picks the
        // conversion. Float becomes double and Integer becomes qint64. DateTime is ISO text
        // counted as milliseconds since the epoch plus the local offset, which stores the typed
        // wall-clock time as if it were UTC: "2027-06-12T19:30:00" on a UTC-3 machine is 22:30
        // UTC, and adding -3h gives 19:30 UTC. Anything else is kept as text.
        if (!v.isValid() || v.isNull())
            row.emplace_back();
        else if (field.type == TFieldType::Float)
            row.emplace_back(v.toDouble());
        else if (field.type == TFieldType::Integer)
            row.emplace_back(qint64(v.toLongLong()));
        else if (field.type == TFieldType::DateTime)
            row.emplace_back(QDateTime::fromString(v.toString(), Qt::ISODate).toMSecsSinceEpoch() +
                             QDateTime::fromString(v.toString(), Qt::ISODate).offsetFromUtc() * 1000LL);
        else
            row.emplace_back(v.toString());
    }
    return row;
}

// An empty `rows` list still gives a packet with every field of the layout and zero rows. The
// concurrency test sends labour and halls that way.
TDataPacket With(const TDataPacket& layout, const QList<QVariantMap>& rows)
{
    std::vector<CellRow> cells;
    for (const QVariantMap& r : rows)
        cells.push_back(RowOf(layout, r));
    return TDataPacket(layout.fields(), std::move(cells));
}

// Reads a cell back by row and field name. Both `at()` calls check their index and throw
// std::out_of_range rather than reading past the end.
QVariant Field(const TDataPacket& packet, int row, const char* name)
{
    const Cell& cell = packet.rows().at(size_t(row)).at(size_t(packet.fieldIndex(QString::fromLatin1(name))));
    if (const QString* t = std::get_if<QString>(&cell))
        return *t;
    if (const double* d = std::get_if<double>(&cell))
        return *d;
    if (const qint64* i = std::get_if<qint64>(&cell))
        return *i;
    // Only the string, double and qint64 alternatives are mapped. Any other alternative, the empty
    // cell included, comes back as an invalid QVariant, which is what the unregistered-product
    // check compares against.
    return {};
}

// Each TEST_P below runs once per store backend, and SQL is checked straight against that
// backend's tables.
class QuoteEntry : public ServerFixture {
protected:
    // SQLite renders a REAL concatenated into text with a decimal point ("120.0"), the other
    // dialect without one. The stale-save check needs this to pick its expected string.
    bool OnSQLite() const { return store->dialect() == TStore::SQLite; }

    // The five packets of GetOrcamento.
    QList<TDataPacket> Read(const QString& number, const QString& sequence = u"01"_s)
    {
        // An empty number asks for a blank quote. Its five packets double as the layouts that Save
        // fills. A fail result is reported as a test failure, but the packets are still read.
        const QVariant answer = Call(kEntry, u"GetOrcamento"_s, {u"0001"_s, number, sequence});
        EXPECT_EQ(FailOf(answer), QString());
        QList<TDataPacket> packets;
        // The packets come in a fixed order: header, items, labour, halls, new client. Save and
        // TDraft rely on that order.
        for (int i = 0; i < 5; ++i)
            packets << VarElement(answer, i, u"GetOrcamento"_s).value<TDataPacket>();
        return packets;
    }

    // A whole new quote: a client not registered yet, two options, labour, a hall.
    struct TDraft {
        // 120 adults plus 15 children give the 135 guests read back as QTCONVORCEVE. IDSITCLIOREV
        // "N" goes with the newClient row, whose trade name the tests expect as the quote's client
        // name.
        QVariantMap quote{{u"CDFILIAL"_s, u"0001"_s}, {u"DSTITUORCEVE"_s, u"Casamento Ômega"_s}, {u"DTEVENTO"_s, u"2027-06-12T19:30:00"_s},
                          {u"QTHREVENTO"_s, 5}, {u"QTADULORCEVE"_s, 120}, {u"QTCRIAORCEVE"_s, 15}, {u"CDVENDEDOR"_s, u"V01"_s},
                          {u"IDSITCLIOREV"_s, u"N"_s}, {u"DTVALIORCEVE"_s, u"2027-01-31T00:00:00"_s}, {u"VRDESCORCEVE"_s, 100},
                          {u"IDENDENTOREV"_s, u"T"_s}, {u"DSENDENTOREV"_s, u"Rua do Bom Jesus, 10"_s}, {u"CDPAIS"_s, u"1058"_s},
                          {u"SGESTADO"_s, u"PE"_s}, {u"CDMUNICIPIO"_s, u"2611"_s}, {u"CDBAIRRO"_s, u"0000000001"_s}};
        // Option 1 holds two items and option 2 one. The second item has only a name and no
        // product code. Its line total is 1 × 800 = 800, so the 900 discount case exceeds it.
        // items[2] is reported as "Item 1 da opção 2" because messages count items per option.
        QList<QVariantMap> items{
            {{u"NROPCAITOREV"_s, u"1"_s}, {u"CDPRODUTO"_s, u"P001"_s}, {u"QTITEMORCEVE"_s, 300}, {u"VRITEMORCEVE"_s, 1.5}},
            {{u"NROPCAITOREV"_s, u"1"_s}, {u"NMPRODUTO"_s, u"Mesa de frios"_s}, {u"QTITEMORCEVE"_s, 1}, {u"VRITEMORCEVE"_s, 800}, {u"VRDESCITOREV"_s, 50}},
            {{u"NROPCAITOREV"_s, u"2"_s}, {u"CDPRODUTO"_s, u"P002"_s}, {u"QTITEMORCEVE"_s, 2}, {u"VRITEMORCEVE"_s, 120}, {u"VRACREITOREV"_s, 10}}};
        QList<QVariantMap> labour{{{u"NRTURNO"_s, u"1"_s}, {u"DSTURNO"_s, u"Noite"_s}, {u"CDPRODUTO"_s, u"L001"_s}, {u"QTPRODMOBRA"_s, 6},
                                   {u"VRCOBRMOBRA"_s, 150}, {u"VRPAGOMOBRA"_s, 90}}};
        // The single hall is expected back with booking status R after the save.
        QList<QVariantMap> halls{{{u"CDSALAOEVEN"_s, u"001"_s}, {u"HRINIUTILSALAO"_s, u"1900"_s}, {u"QTHRDURASALEVEN"_s, 6}, {u"VRCOBAGENSALAO"_s, 3000}}};
        QList<QVariantMap> newClient{{{u"NRINSJURORCA"_s, u"11222333000181"_s}, {u"IDTPINJUORCA"_s, u"J"_s}, {u"NMRAZSOCCLIE"_s, u"Ômega Eventos Ltda"_s},
                                      {u"NMFANTCLIE"_s, u"Ômega Eventos"_s}, {u"DSENDECLIORE"_s, u"Rua da Aurora, 1"_s}}};
    };

    // GravaOrcamento of `draft` over the layouts GetOrcamento gave.
    QVariant Save(const TDraft& draft, const QString& number, const QString& sequence, int version)
    {
        // Each save first reads blank layouts, so it always costs one extra GetOrcamento call.
        // `version` is the version the caller read: 0 with an empty number and sequence creates a
        // quote, and 1 changes the first version.
        const QList<TDataPacket> layouts = Read(QString());
        return Call(kEntry, u"GravaOrcamento"_s,
                    {u"0001"_s, number, sequence, version, Pack(With(layouts[0], {draft.quote})), Pack(With(layouts[1], draft.items)),
                     Pack(With(layouts[2], draft.labour)), Pack(With(layouts[3], draft.halls)), Pack(With(layouts[4], draft.newClient))});
    }
    // Element 0 of the answer is the quote number. Elements 1 and 2 carry the sequence and the
    // version, as the creation test reads them.
    QString Created(const QVariant& answer) { return VarElement(answer, 0, u"GravaOrcamento"_s).toString(); }
};

// A blank read gives one header row with the operator's salesperson, situation 1 and version 0,
// and all other packets empty.
TEST_P(QuoteEntry, ANewQuoteStartsWithTheOperatorsSalespersonAndNoVersion)
{
    const QList<TDataPacket> fresh = Read(QString());
    ASSERT_EQ(fresh[0].rowCount(), 1);
    EXPECT_EQ(Field(fresh[0], 0, "CDVENDEDOR").toString(), u"V01"_s);
    EXPECT_EQ(Field(fresh[0], 0, "NMFANVEN").toString(), u"Vendedor Bruno"_s);
    EXPECT_EQ(Field(fresh[0], 0, "VRPEMAXDESVE").toDouble(), 10.0);
    EXPECT_EQ(Field(fresh[0], 0, "IDSITUORCEVE").toString(), u"1"_s);
    EXPECT_EQ(Field(fresh[0], 0, "NRVERSAOORC").toInt(), 0);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(fresh[i].rowCount(), 0);
}

TEST_P(QuoteEntry, AQuoteIsCreatedWholeAndReadBackAsItWasTyped)
{
    // The fixture's highest number for branch 0001 is 0000000900, so the creation is expected to
    // get 0000000901, sequence 01 and version 1.
    const QVariant answer = Save(TDraft(), QString(), QString(), 0);
    ASSERT_EQ(FailOf(answer), QString());
    const QString number = Created(answer);
    EXPECT_EQ(number, u"0000000901"_s) << "after the branch's highest number";
    EXPECT_EQ(VarElement(answer, 1, u"x"_s).toString(), u"01"_s);
    EXPECT_EQ(VarElement(answer, 2, u"x"_s).toInt(), 1);

    const QList<TDataPacket> q = Read(number);
    EXPECT_EQ(Field(q[0], 0, "DSTITUORCEVE").toString(), u"Casamento Ômega"_s);
    EXPECT_EQ(Field(q[0], 0, "QTCONVORCEVE").toDouble(), 135.0) << "adults and children";
    EXPECT_EQ(Field(q[0], 0, "NMCLIEORCEVE").toString(), u"Ômega Eventos"_s) << "the new client's name";
    EXPECT_EQ(Field(q[0], 0, "CDOPEINCOREV").toString(), u"OPER1"_s);
    // The date is read as stored text, to see the typed wall-clock time survive the offset
    // arithmetic in RowOf.
    EXPECT_EQ(Sql(u"SELECT DTEVENTO FROM ORCAEVENTO WHERE NRORCAEVENTO = ?"_s, {number}).toString(), u"2027-06-12T19:30:00"_s);
    ASSERT_EQ(q[1].rowCount(), 3);
    EXPECT_EQ(Field(q[1], 1, "NMPRODUTO").toString(), u"Mesa de frios"_s);
    EXPECT_EQ(Field(q[1], 1, "CDPRODUTO"), QVariant()) << "a product not registered yet";
    EXPECT_EQ(Field(q[1], 0, "NMPRODUTO").toString(), u"Salgados variados"_s) << "a registered product's name";
    // The third item is number 3 although it is the first of option 2, so item numbers run across
    // the whole quote.
    EXPECT_EQ(Field(q[1], 2, "NRITEMORCEVE").toString(), u"3"_s);
    EXPECT_EQ(q[2].rowCount(), 1);
    EXPECT_EQ(Field(q[3], 0, "IDSITAGENSAL").toString(), u"R"_s);
    EXPECT_EQ(Field(q[4], 0, "NRINSJURORCA").toString(), u"11222333000181"_s);
    // The list shows it, and the journal and the history hold its creation.
    EXPECT_EQ(Sql(u"SELECT DSMENSAGEM FROM JORNAL WHERE NMMETODO = 'GravaOrcamento' AND NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {number}).toString(),
              u"Orçamento criado: 3 item(ns), 1 salão(ões)."_s);
    const TDataPacket history = Call(ServerObject::Host, u"HistoricoOrcamento"_s, {u"0001"_s, number}).value<TDataPacket>();
    ASSERT_EQ(history.rowCount(), 1);
    EXPECT_EQ(Field(history, 0, "DSACAO").toString(), u"Orçamento gravado"_s);
}

// A change names the fields it changed; a second operator's save over a version he did not read
// is refused with who changed the quote, and nothing of it is written.
TEST_P(QuoteEntry, AStaleSaveIsRefusedWithWhoChangedTheQuote)
{
    // The same draft is reused as SUP1, who retitles it and drops the option-2 item. Saving over
    // version 1 yields version 2, and the journal names both changed parts.
    TDraft draft;
    const QString number = Created(Save(draft, QString(), QString(), 0));
    ActAs(u"SUP1"_s);
    draft.quote[u"DSTITUORCEVE"_s] = u"Casamento Ômega (revisto)"_s;
    draft.items.removeLast();
    const QVariant changed = Save(draft, number, u"01"_s, 1);
    ASSERT_EQ(FailOf(changed), QString());
    EXPECT_EQ(VarElement(changed, 2, u"x"_s).toInt(), 2);
    EXPECT_EQ(Sql(u"SELECT DSMENSAGEM FROM JORNAL WHERE NMMETODO = 'GravaOrcamento' ORDER BY NRJORNAL DESC"_s).toString().toStdString(),
              "Alterado (versão 2): Título, Itens.");

    // Back as OPER1 with a fresh draft and version 1, which is now stale. The expected text takes
    // the hour and minute from DTALTORC, so the check does not depend on the test machine's clock.
    ActAs(u"OPER1"_s);
    TDraft mine;
    mine.quote[u"QTADULORCEVE"_s] = 200;
    const QString when = QDateTime::fromString(Sql(u"SELECT DTALTORC FROM ORCAEVENTO WHERE NRORCAEVENTO = ?"_s, {number}).toString(), Qt::ISODate)
                             .toString(u"HH:mm"_s);
    EXPECT_EQ(FailOf(Save(mine, number, u"01"_s, 1)), u"O orçamento foi alterado por SUP1 às %1. Reabra-o para ver as mudanças."_s.arg(when));
    // Nothing of the refused save is written: the revised title, 120 adults rather than 200, and
    // version 2 all remain. The two remaining items also stay.
    EXPECT_EQ(Sql(u"SELECT DSTITUORCEVE || ' ' || QTADULORCEVE || ' ' || NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = ?"_s, {number}).toString(),
              OnSQLite() ? u"Casamento Ômega (revisto) 120.0 2"_s : u"Casamento Ômega (revisto) 120 2"_s);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = ?"_s, {number}).toInt(), 2);
}

// Each bad input refused with its message, the quote as it was.
TEST_P(QuoteEntry, BadInputIsRefusedWithItsLineAndFieldAndNothingIsWritten)
{
    const QString number = Created(Save(TDraft(), QString(), QString(), 0));
    // Each lambda spoils one field of a fresh draft. The same message must come back both for a
    // change of the existing quote and for a creation.
    const std::pair<std::function<void(TDraft&)>, QString> cases[] = {
        {[](TDraft& d) { d.quote[u"DSTITUORCEVE"_s] = u"  "_s; }, u"Informe o título do orçamento."_s},
        {[](TDraft& d) { d.quote.remove(u"DTEVENTO"_s); }, u"Informe a data do evento."_s},
        {[](TDraft& d) { d.quote[u"QTADULORCEVE"_s] = 0; d.quote[u"QTCRIAORCEVE"_s] = 0; }, u"O número de convidados (adultos e crianças) deve ser maior que zero."_s},
        {[](TDraft& d) { d.items[2][u"QTITEMORCEVE"_s] = 0; }, u"Item 1 da opção 2: a quantidade deve ser maior que zero."_s},
        {[](TDraft& d) { d.items[0][u"VRITEMORCEVE"_s] = -1; }, u"Item 1 da opção 1: o valor unitário não pode ser negativo."_s},
        {[](TDraft& d) { d.items[1][u"VRDESCITOREV"_s] = 900; }, u"Item 2 da opção 1: o desconto (R$ 900,00) é maior que o total da linha (R$ 800,00)."_s},
        {[](TDraft& d) { d.items[0][u"CDPRODUTO"_s] = u"NAOEXISTE"_s; }, u"Item 1 da opção 1: o produto NAOEXISTE não está cadastrado."_s},
        {[](TDraft& d) { d.items[1][u"NMPRODUTO"_s] = QString(51, u'x'); }, u"Item 2 da opção 1: o nome do produto aceita 50 caracteres (recebidos 51)."_s},
        {[](TDraft& d) { d.labour[0][u"VRCOBRMOBRA"_s] = -5; }, u"Mão de obra, linha 1: o valor cobrado não pode ser negativo."_s},
        {[](TDraft& d) { d.halls[0][u"CDSALAOEVEN"_s] = u"099"_s; }, u"Salão 099: não é um salão da filial 0001."_s},
        {[](TDraft& d) { d.halls[0][u"VRCOBAGENSALAO"_s] = -1; }, u"Salão 001: o valor não pode ser negativo."_s},
        {[](TDraft& d) { d.quote[u"CDVENDEDOR"_s] = u"V99"_s; }, u"Vendedor V99 não cadastrado."_s},
        {[](TDraft& d) { d.quote[u"IDSITCLIOREV"_s] = u"C"_s; d.quote[u"CDCLIENTE"_s] = u"J000"_s; }, u"Cliente J000 não cadastrado."_s},
        {[](TDraft& d) { d.quote[u"DSTITUORCEVE"_s] = QString(101, u'a'); }, u"Orçamento: Título aceita 100 caracteres (recebidos 101)."_s},
        {[](TDraft& d) { d.quote[u"VRDESCORCEVE"_s] = -10; }, u"Orçamento: o desconto não pode ser negativo."_s},
        {[](TDraft& d) { d.quote[u"CDFILIAL"_s] = u"0002"_s; }, u"O orçamento é da filial 0002, não da 0001."_s},
    };
    // The title and version are joined into one value, so a single comparison after all cases
    // shows whether any refused save wrote to the header.
    const QString before = Sql(u"SELECT DSTITUORCEVE || NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = ?"_s, {number}).toString();
    for (const auto& [spoil, message] : cases) {
        TDraft draft;
        spoil(draft);
        EXPECT_EQ(FailOf(Save(draft, number, u"01"_s, 1)), message);
        EXPECT_EQ(FailOf(Save(draft, QString(), QString(), 0)), message) << "a creation too";
    }
    EXPECT_EQ(Sql(u"SELECT DSTITUORCEVE || NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = ?"_s, {number}).toString(), before);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = ?"_s, {number}).toInt(), 3);
    // Any row numbered above 0000000901 would be a refused creation that was kept.
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND NRORCAEVENTO > '0000000901'"_s).toInt(), 0) << "no creation kept";
    // A quote that is no longer pending does not change.
    EXPECT_EQ(FailOf(Save(TDraft(), u"0000000900"_s, u"01"_s, 1)),
              u"O orçamento 0001/0000000900/01 está aprovado: só um orçamento pendente pode ser alterado."_s);
}

// A new version copies any quote, pending, with its halls reserved again; the earlier sequence
// stays. A cancellation releases the bookings; a closed quote is not cancelled.
TEST_P(QuoteEntry, ANewVersionCopiesAndACancellationReleasesTheBookings)
{
    // NovaVersao copies sequence 01 of the approved 0000000900 into 02. The copy has situation 1
    // and version 1 (the "11"), the same item count, and its hall reserved again. Sequence 01
    // keeps situation 2 and booking A.
    const QVariant copy = Call(kEntry, u"NovaVersao"_s, {u"0001"_s, u"0000000900"_s, u"01"_s});
    ASSERT_EQ(FailOf(copy), QString());
    EXPECT_EQ(VarElement(copy, 1, u"x"_s).toString(), u"02"_s);
    EXPECT_EQ(Sql(u"SELECT IDSITUORCEVE || NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000900' AND NRSEQORCAEVE = '02'"_s).toString(), u"11"_s);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = '0000000900' AND NRSEQORCAEVE = '02'"_s).toInt(),
              Sql(u"SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = '0000000900' AND NRSEQORCAEVE = '01'"_s).toInt());
    EXPECT_EQ(Sql(u"SELECT IDSITAGENSAL FROM SALAOORCA WHERE NRORCAEVENTO = '0000000900' AND NRSEQORCAEVE = '02'"_s).toString(), u"R"_s);
    EXPECT_EQ(Sql(u"SELECT IDSITUORCEVE || IDSITAGENSAL FROM ORCAEVENTO O JOIN SALAOORCA S USING (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE) "
                  "WHERE NRORCAEVENTO = '0000000900' AND NRSEQORCAEVE = '01'"_s).toString(), u"2A"_s) << "the earlier sequence as it was";
    EXPECT_EQ(Sql(u"SELECT DSMENSAGEM FROM JORNAL WHERE NMMETODO = 'NovaVersao' AND NRSEQORCAEVE = '02'"_s).toString(), u"Nova versão 02, a partir da 01."_s);

    // Version 7 does not match the stored version, so the generic stale message comes back. A
    // blank reason is refused next, and only version 1 cancels.
    EXPECT_EQ(FailOf(Call(kEntry, u"CancelaOrcamento"_s, {u"0001"_s, u"0000000900"_s, u"01"_s, u"Cliente desistiu"_s, 7})),
              u"O orçamento foi alterado por outro operador. Reabra-o para ver as mudanças."_s);
    EXPECT_EQ(FailOf(Call(kEntry, u"CancelaOrcamento"_s, {u"0001"_s, u"0000000900"_s, u"01"_s, u" "_s, 1})), u"Informe o motivo do cancelamento."_s);
    const QVariant cancelled = Call(kEntry, u"CancelaOrcamento"_s, {u"0001"_s, u"0000000900"_s, u"01"_s, u"Cliente desistiu"_s, 1});
    ASSERT_EQ(FailOf(cancelled), QString());
    // Situation 8 is stored together with the reason. The booking count that follows covers every
    // sequence of 0000000900, the 02 copy included.
    EXPECT_EQ(Sql(u"SELECT IDSITUORCEVE || DSMOTCANCORC FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000900' AND NRSEQORCAEVE = '01'"_s).toString(),
              u"8Cliente desistiu"_s);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM AGENDASALAO WHERE NRORCAEVENTO = '0000000900'"_s).toInt(), 0);
    EXPECT_EQ(Sql(u"SELECT DSMENSAGEM FROM JORNAL WHERE NMMETODO = 'CancelaOrcamento' AND IDRESULTADO = 'ok'"_s).toString(),
              u"Cancelado: Cliente desistiu (1 agendamento(s) de salão liberado(s))."_s);
    // 0000000301 is closed in the fixture data, and only pending or approved quotes may be
    // cancelled.
    EXPECT_EQ(FailOf(Call(kEntry, u"CancelaOrcamento"_s, {u"0001"_s, u"0000000301"_s, u"01"_s, u"Tarde demais"_s, 1})),
              u"O orçamento 0001/0000000301/01 está fechado: só um orçamento pendente ou aprovado pode ser cancelado."_s);
}

// The lookups the screen offers with F4.
TEST_P(QuoteEntry, TheLookupsFindClientsProductsAndTheHallsOfADay)
{
    // Text matches by name and digits match by document. A "%" is matched literally, so it finds
    // no client.
    const TDataPacket clients = Call(kEntry, u"PesquisaClientes"_s, {u"alfa"_s}).value<TDataPacket>();
    ASSERT_EQ(clients.rowCount(), 1);
    EXPECT_EQ(Field(clients, 0, "CDCLIENTE").toString(), u"J11222333000181"_s);
    EXPECT_EQ(Call(kEntry, u"PesquisaClientes"_s, {u"12345678"_s}).value<TDataPacket>().rowCount(), 1) << "by document";
    EXPECT_EQ(Call(kEntry, u"PesquisaClientes"_s, {u"%"_s}).value<TDataPacket>().rowCount(), 0) << "a % is a character";
    const TDataPacket products = Call(kEntry, u"PesquisaProdutos"_s, {u"bolo"_s}).value<TDataPacket>();
    ASSERT_EQ(products.rowCount(), 1);
    EXPECT_EQ(Field(products, 0, "VRPRECO").toDouble(), 120.0);
    EXPECT_GE(Call(kEntry, u"Vendedores"_s, {}).value<TDataPacket>().rowCount(), 4);
    // Branch 0001 has five halls on that day. The second has one booking, of 0000000900/01 from
    // 19:00 to 23:00, with a daily limit of 3.
    const TDataPacket halls = Call(kEntry, u"SaloesDoDia"_s, {u"0001"_s, QDate(2027, 3, 20)}).value<TDataPacket>();
    ASSERT_EQ(halls.rowCount(), 5);
    EXPECT_EQ(Field(halls, 1, "QTAGENDADIA").toInt(), 1);
    EXPECT_EQ(Field(halls, 1, "DSAGENDADIA").toString(), u"0000000900/01 19:00–23:00"_s);
    EXPECT_EQ(Field(halls, 1, "QTLIMAGENDIA").toInt(), 3);
    EXPECT_EQ(Field(halls, 0, "QTCAPACSALAO").toInt(), 300);
}

// Two servers of one store creating quotes at once: every number distinct.
TEST_P(QuoteEntry, QuotesCreatedAtOnceOnTwoServersGetDistinctNumbers)
{
    // A second TStore on the same url, with every object registered on it, acts as a second server
    // sharing one database.
    TStore second(store->url());
    TServerObjects otherServer(second);
    RegisterAll(otherServer);
    const QList<TDataPacket> layouts = Read(QString());
    const TDraft draft;
    // The arguments are built once and reused by every call. Labour and halls are empty packets,
    // so each creation carries only the header, the items and the new client.
    const QVariantList args{u"0001"_s, QString(), QString(), 0, Pack(With(layouts[0], {draft.quote})), Pack(With(layouts[1], draft.items)),
                            Pack(With(layouts[2], {})), Pack(With(layouts[3], {})), Pack(With(layouts[4], draft.newClient))};
    // All four threads share one session token for OPER1.
    const QString token = OpenSession(u"OPER1"_s);
    QStringList numbers[4];
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([&, t] {
            TServerObjects& serving = t % 2 ? otherServer : *objects;
            for (int i = 0; i < 50; ++i) {
                const TRpcReply reply = serving.Dispatch(TRpcRequest{QString(kEntry), u"GravaOrcamento"_s, args, u"OPER1"_s, u"0001"_s, token, {}, {}});
                // Every outcome is recorded as a string: the transport error, the fail text or the
                // new number. Any failure therefore shows up as a string that is not ten
                // characters long, or as a duplicate.
                numbers[t] << (reply.isError ? reply.errorMessage : VarIsFail(reply.result) ? reply.result.value<TFailResult>().text
                                                                                            : VarElement(reply.result, 0, u"x"_s).toString());
            }
        });
    // All threads are created before any starts. Each is then waited for before it is deleted.
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    QSet<QString> distinct;
    for (const QStringList& list : numbers)
        for (const QString& number : list) {
            EXPECT_EQ(number.size(), 10) << number.toStdString();
            distinct.insert(number);
        }
    // 200 distinct numbers and 200 new rows above 0000000900 mean no creation was lost or numbered
    // twice.
    EXPECT_EQ(distinct.size(), 200);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND NRORCAEVENTO > '0000000900'"_s).toInt(), 200);
}

// The parameterised suite needs an instantiation for any TEST_P above to run, and this macro gives
// it one per backend.
SERVER_BACKENDS(QuoteEntry);

} // namespace
