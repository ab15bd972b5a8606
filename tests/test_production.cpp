// The day's production (CRV.rdmHost.ProducaoPorData) against the orders that executing the
// quotes writes, through the server's own generation methods; confirmed and tentative quotes
// apart; the branch rule; ranges refused.
#include "ServerFixture.h"

#include "EventGuard.h"
#include "FormDriver.h"

#include "ProductionByDate.h"
#include "ProductionWindow.h"
#include "TestSupport.h"
#include "Variants.h"

#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QApplication>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

// These are the two server objects the tests call. kHost answers ProducaoPorData, and kExec runs
// the generation methods that write orders.
const auto kHost = ServerObject::Host;
const auto kExec = ServerObject::ExecProc;

// Holds the four quantities for one product on one day. They are split by whether the quote is
// confirmed or tentative, and by whether the amount is already ordered or still to order.
struct TFigures {
    double confirmedOrdered = 0, confirmedToOrder = 0, tentativeOrdered = 0, tentativeToOrder = 0;
};
// "2027-07-01 P P001" and its figures.
using TByProduct = std::map<QString, TFigures>;

// products is keyed by "day department product", and quotes by "number/sequence". Both are
// std::map, so iteration is ordered and a repeated key keeps only one entry.
struct TProduction {
    TByProduct products;
    std::map<QString, QVariantMap> quotes;   // "number/sequence": its row
};

// Builds a name-to-value map from a packet row, naming each cell after the packet field at the
// same index. Only QString and double cells are copied. Any other cell leaves its name absent, so
// a later m[name] yields an empty QVariant that converts to 0 or "".
QVariantMap RowMap(const TDataPacket& p, const CellRow& row)
{
    QVariantMap map;
    for (size_t i = 0; i < row.size(); ++i) {
        const QString name = p.fields()[qsizetype(i)].name;
        if (const QString* t = std::get_if<QString>(&row[i]))
            map[name] = *t;
        else if (const double* d = std::get_if<double>(&row[i]))
            map[name] = *d;
    }
    return map;
}

class Production : public ServerFixture {
protected:
    // Expects ProducaoPorData to succeed and return two packets: the products first, then the
    // quotes. Products are keyed by DTDIA, IDDEPTO and CDPRODUTO joined with spaces, e.g.
    // "2027-07-10 P P001". This is the same key WrittenAfter builds, so the two maps compare
    // directly. A repeated key overwrites the earlier row.
    TProduction Read(const QString& from, const QString& to, const QString& branch = u"0001"_s)
    {
        const QVariant answer = Call(kHost, u"ProducaoPorData"_s, {branch, from, to});
        EXPECT_EQ(FailOf(answer), QString());
        const QVariantList parts = answer.toList();
        EXPECT_EQ(parts.size(), 2);
        TProduction read;
        // QVariantList::value returns an invalid QVariant past the end. So an answer with fewer
        // than two parts gives empty packets and an empty result, rather than an out-of-range
        // access.
        const TDataPacket products = parts.value(0).value<TDataPacket>(), quotes = parts.value(1).value<TDataPacket>();
        for (const CellRow& row : products.rows()) {
            const QVariantMap m = RowMap(products, row);
            read.products[m[u"DTDIA"_s].toString() + u' ' + m[u"IDDEPTO"_s].toString() + u' ' + m[u"CDPRODUTO"_s].toString()] =
                {m[u"QTCONFPEDIDO"_s].toDouble(), m[u"QTCONFAPEDIR"_s].toDouble(), m[u"QTPREVPEDIDO"_s].toDouble(), m[u"QTPREVAPEDIR"_s].toDouble()};
        }
        for (const CellRow& row : quotes.rows()) {
            const QVariantMap m = RowMap(quotes, row);
            read.quotes[m[u"NRORCAEVENTO"_s].toString() + u'/' + m[u"NRSEQORCAEVE"_s].toString()] = m;
        }
        return read;
    }

    // March to June, two months a call.
    TProduction Spring()
    {
        // The report is read in two calls because one call refuses more than 62 days. March plus
        // April is 61 days, and May plus June is 61. map::insert keeps an existing key, so on a
        // collision the earlier range's entry wins.
        TProduction read = Read(u"2027-03-01"_s, u"2027-04-30"_s);
        const TProduction later = Read(u"2027-05-01"_s, u"2027-06-30"_s);
        read.products.insert(later.products.begin(), later.products.end());
        read.quotes.insert(later.quotes.begin(), later.quotes.end());
        return read;
    }

    // Executes the quote as the module's steps do: production (or the requisition) unless it
    // is done, then the materials unless they are; the generation method the branch's
    // parameters name.
    void Execute(const QString& number)
    {
        // The parameters are read on every call, so updating PARAMORCA beforehand, as the first
        // test does for each mode, changes which method runs. Only branch 0001's row is read.
        const QString generation = Sql(u"SELECT IDGERREQEXECORE FROM PARAMORCA WHERE CDFILIAL = '0001'"_s).toString();
        const bool byComposition = Sql(u"SELECT IDTPPRODPEDOREV FROM PARAMORCA WHERE CDFILIAL = '0001'"_s).toString() == u"C"_s;
        // The situation is re-queried on each use, so the materials check sees whatever the
        // production call wrote.
        auto situation = [&] { return Sql(u"SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {number}).toInt(); };
        auto packet = [&] {
            return PacketVar({{"IDMARCADO", TFieldType::String, 1}, {"CDFILIAL", TFieldType::String, 4}, {"NRORCAEVENTO", TFieldType::String, 10},
                              {"NRSEQORCAEVE", TFieldType::String, 2}},
                             {{u"S"_s, u"0001"_s, number, u"01"_s}});
        };
        // Quotes in situation 4 or 6 skip this step. The test's own note maps 0401 to production
        // done and 0601 to both done.
        if (situation() != 4 && situation() != 6) {
            // With generation "P", kind "C" goes to ExecOrcaComposicao and anything else to
            // FecharOrca with "P". Any other generation value goes to GeraReqOrcaEve instead.
            const QVariant r = generation == u"P"_s ? Call(kExec, byComposition ? u"ExecOrcaComposicao"_s : u"FecharOrca"_s, {packet(), u"OPER1"_s, Null(), u"P"_s, u"0001"_s})
                                                    : Call(kExec, u"GeraReqOrcaEve"_s, {packet(), u"0001"_s, u"OPER1"_s});
            // The quote number is streamed into the failure message, so a failing execution shows
            // which quote it was.
            EXPECT_EQ(FailOf(r), QString()) << number.toStdString();
        }
        // Situations 5 and 6 skip materials. Even in requisition mode, materials go through
        // FecharOrca with "M" unless the kind is "C".
        if (situation() != 5 && situation() != 6) {
            const QVariant r = Call(kExec, byComposition ? u"ExecOrcaComposicaoMat"_s : u"FecharOrca"_s, {packet(), u"OPER1"_s, Null(), u"M"_s, u"0001"_s});
            EXPECT_EQ(FailOf(r), QString()) << number.toStdString();
        }
    }

    // What the orders numbered after `after` hold, by the event's day, department and product.
    std::map<QString, double> WrittenAfter(const QString& after)
    {
        // Sums the ITEMPEDIDO quantities of orders numbered above `after`. Each order is joined
        // back to its quote to take the event's date.
        std::map<QString, double> written;
        QSqlDatabase db = store->connection();
        TRows q = ::Run(db, u"SELECT O.DTEVENTO, P.IDDEPTO, I.CDPRODUTO, I.QTITEM FROM PEDIDO P JOIN ITEMPEDIDO I ON I.NRPEDIDO = P.NRPEDIDO "
                   "JOIN ORCAEVENTO O ON O.CDFILIAL = P.CDFILIAL AND O.NRORCAEVENTO = P.NRORCAEVENTO AND O.NRSEQORCAEVE = P.NRSEQORCAEVE "
                   "WHERE P.NRPEDIDO > ?"_s,
                        {after});
        while (q.next())
            written[q.value(0).toString().left(10) + u' ' + q.value(1).toString() + u' ' + q.value(2).toString()] += q.value(3).toDouble();
        return written;
    }
};
// Instantiates the parameterised Production tests. GetParam() then yields the value that Start
// receives.
SERVER_BACKENDS(Production);

struct TMode {
    const char* name;
    const char* generation;   // IDGERREQEXECORE: "P" orders, else requisitions for production
    const char* kind;         // IDTPPRODPEDOREV: "O" by item, "C" by composition
};

// The closed and executed quotes of July and August: 0301 (cake P002 x2 among its items),
// 0302 (a product without price, another without department: cannot be executed), 0303 (100 of
// its 150 P001 ordered and expedited before it grew), 0401 (production done), 0501 (materials
// done), 0601 (both done).
TEST_P(Production, TheDaysFiguresAreTheOrdersExecutionWrites)
{
    // Each mode starts from a fresh database. Removing the SQLite file with its -wal and -shm
    // companions before Start means orders written under one mode cannot show up as already
    // ordered in the next.
    for (const TMode& mode : {TMode{"por item", "P", "O"}, TMode{"por composição", "P", "C"}, TMode{"requisição", "R", "O"}}) {
        SCOPED_TRACE(mode.name);
        Stop();
        for (const char* file : {"ore.db", "ore.db-wal", "ore.db-shm"})
            QFile::remove(dir.filePath(QString::fromLatin1(file)));
        Start(GetParam());
        // There is no WHERE clause, so every branch's PARAMORCA row is set. Execute reads branch
        // 0001's row.
        Exec(u"UPDATE PARAMORCA SET IDGERREQEXECORE = ?, IDTPPRODPEDOREV = ?"_s, {QString::fromLatin1(mode.generation), QString::fromLatin1(mode.kind)});

        const TProduction before = Read(u"2027-07-01"_s, u"2027-08-31"_s);
        // lastOrder is taken before executing, so WrittenAfter counts only the orders these six
        // executions write.
        const QString lastOrder = Sql(u"SELECT MAX(NRPEDIDO) FROM PEDIDO"_s).toString();
        for (const char* number : {"0000000301", "0000000302", "0000000303", "0000000401", "0000000501", "0000000601"})
            Execute(QString::fromLatin1(number));
        const std::map<QString, double> written = WrittenAfter(lastOrder);

        std::map<QString, double> toOrder;
        // Only nonzero confirmedToOrder values are kept, because nothing is written for products
        // with nothing to order. The map must then equal what execution wrote, key for key.
        for (const auto& [at, f] : before.products) {
            EXPECT_EQ(f.tentativeOrdered + f.tentativeToOrder, 0) << at.toStdString() << ": only confirmed quotes in these months";
            if (f.confirmedToOrder != 0)
                toOrder[at] = f.confirmedToOrder;
        }
        EXPECT_EQ(toOrder, written);

        // Compositions broken up by the branch that generates by them; earlier orders subtracted.
        const bool composed = QByteArray(mode.kind) == "C";
        // The count guard is needed because toOrder holds only nonzero entries. M001 reaches 4
        // only when the branch generates by composition.
        EXPECT_EQ(toOrder.count(u"2027-07-01 M M001"_s) ? toOrder.at(u"2027-07-01 M M001"_s) : 0.0, composed ? 4.0 : 0.0);
        EXPECT_EQ(toOrder.count(u"2027-07-01 P P002"_s) ? toOrder.at(u"2027-07-01 P P002"_s) : 0.0, 2.0) << "the cake stays: none of its parts is the kitchen's";
        // Quote 0303 has 150 of P001 with 100 already ordered, leaving 150 − 100 = 50 to order.
        EXPECT_EQ(before.products.at(u"2027-07-10 P P001"_s).confirmedOrdered, 100);
        EXPECT_EQ(before.products.at(u"2027-07-10 P P001"_s).confirmedToOrder, 50);
        EXPECT_EQ(before.products.at(u"2027-08-01 P P001"_s).confirmedOrdered, 200);
        EXPECT_EQ(before.products.at(u"2027-08-01 P P001"_s).confirmedToOrder, 0) << "production done";
        EXPECT_EQ(before.products.at(u"2027-08-01 M M003"_s).confirmedToOrder, 20);

        // The quote that cannot be executed says why its needs are not there.
        const QString why = before.quotes.at(u"0000000302/01"_s)[u"DSOBSERVACAO"_s].toString();
        const QString noDepartment = u"produtos sem departamento (01.X001 Decoração floral)"_s;
        // In generation "P" the unpriced product is listed as well. In requisition mode only the
        // product without a department is reported, for both production and materials.
        EXPECT_EQ(why, QByteArray(mode.generation) == "P"
                           ? u"produção não contados: %1; produtos sem preço (01.X002 Doces finos); materiais não contados: %1"_s.arg(noDepartment)
                           : u"produção não contados: %1; materiais não contados: %1"_s.arg(noDepartment));

        // Once executed, what was to order is ordered.
        const TProduction after = Read(u"2027-07-01"_s, u"2027-08-31"_s);
        // Every key read before must still be present. Its to-order figure must be 0, and its
        // ordered figure must be the old ordered plus the old to-order, e.g. 100 + 50 = 150 for
        // 2027-07-10 P P001.
        for (const auto& [at, f] : before.products) {
            SCOPED_TRACE(at.toStdString());
            ASSERT_TRUE(after.products.count(at));
            EXPECT_EQ(after.products.at(at).confirmedToOrder, 0);
            EXPECT_EQ(after.products.at(at).confirmedOrdered, f.confirmedOrdered + f.confirmedToOrder);
        }
    }
}

// A quote changed after its execution: the next run orders only what was added.
TEST_P(Production, AQuoteChangedAfterItsExecutionShowsOnlyWhatWasAdded)
{
    Execute(u"0000000301"_s);
    // After execution the quote's situation is set to '3' and P001 is raised to 260. The report
    // then shows 200 ordered and 260 − 200 = 60 to order, and M003 nothing further.
    Exec(u"UPDATE ORCAEVENTO SET IDSITUORCEVE = '3' WHERE NRORCAEVENTO = '0000000301'"_s);
    Exec(u"UPDATE ITEMORCA SET QTITEMORCEVE = 260 WHERE NRORCAEVENTO = '0000000301' AND CDPRODUTO = 'P001'"_s);
    const TProduction before = Read(u"2027-07-01"_s, u"2027-07-01"_s);
    EXPECT_EQ(before.products.at(u"2027-07-01 P P001"_s).confirmedOrdered, 200);
    EXPECT_EQ(before.products.at(u"2027-07-01 P P001"_s).confirmedToOrder, 60);
    EXPECT_EQ(before.products.at(u"2027-07-01 M M003"_s).confirmedToOrder, 0);

    const QString lastOrder = Sql(u"SELECT MAX(NRPEDIDO) FROM PEDIDO"_s).toString();
    Execute(u"0000000301"_s);
    // A second execution writes only the 60 that were added, and nothing for M003.
    EXPECT_EQ(WrittenAfter(lastOrder), (std::map<QString, double>{{u"2027-07-01 P P001"_s, 60}}));
}

// Pending and approved quotes are tentative, closed and executed ones confirmed; an ended or
// cancelled quote counts nowhere; of the versions of one quote, only one.
TEST_P(Production, ConfirmedAndTentativeApart)
{
    TProduction read = Spring();
    struct Case {
        const char* at;
        double tentativeToOrder;
    };
    // For each day and product, only the tentative to-order figure may be nonzero. Its expected
    // value is given alongside, and the other three figures must sum to 0.
    for (const Case& c : {Case{"2027-03-10 P P001", 120},   // version 02 of 0101, not 01's 200 besides
                          Case{"2027-03-20 P P001", 400},   // 0900 approved, 0111 pending
                          Case{"2027-04-02 P P002", 2}, Case{"2027-04-02 M M003", 40}, Case{"2027-06-01 M M003", 20}}) {
        SCOPED_TRACE(c.at);
        ASSERT_TRUE(read.products.count(QString::fromLatin1(c.at)));
        const TFigures f = read.products.at(QString::fromLatin1(c.at));
        EXPECT_EQ(f.tentativeToOrder, c.tentativeToOrder);
        EXPECT_EQ(f.confirmedToOrder + f.confirmedOrdered + f.tentativeOrdered, 0);
    }
    EXPECT_FALSE(read.products.count(u"2027-03-10 M M003"_s)) << "version 01 is not counted";
    // Version 01 of 0101 is still listed among the quotes, with IDCONTADO "N" and the reason it is
    // not counted.
    EXPECT_EQ(read.quotes.at(u"0000000101/01"_s)[u"IDCONTADO"_s], u"N"_s);
    EXPECT_EQ(read.quotes.at(u"0000000101/01"_s)[u"DSOBSERVACAO"_s], u"não contada: conta-se a versão 02 do orçamento"_s);
    EXPECT_FALSE(read.quotes.count(u"0000000202/01"_s)) << "another branch's quote";

    // After these three situation changes the figures are read again. The assertions below expect
    // 2027-06-01 M003 to move from tentative to confirmed and 2027-04-02 P002 to disappear. They
    // also expect version 01's 200 of P001 to count as confirmed in place of version 02's
    // tentative 120.
    Exec(u"UPDATE ORCAEVENTO SET IDSITUORCEVE = '3' WHERE NRORCAEVENTO = '0000000201'"_s);
    Exec(u"UPDATE ORCAEVENTO SET IDSITUORCEVE = '8' WHERE NRORCAEVENTO = '0000000102'"_s);
    Exec(u"UPDATE ORCAEVENTO SET IDSITUORCEVE = '3' WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'"_s);
    read = Spring();
    EXPECT_EQ(read.products.at(u"2027-06-01 M M003"_s).confirmedToOrder, 20);
    EXPECT_EQ(read.products.at(u"2027-06-01 M M003"_s).tentativeToOrder, 0);
    EXPECT_FALSE(read.products.count(u"2027-04-02 P P002"_s)) << "cancelled";
    EXPECT_EQ(read.products.at(u"2027-03-10 P P001"_s).confirmedToOrder, 200) << "the closed version counts, the pending one no more";
    EXPECT_EQ(read.products.at(u"2027-03-10 P P001"_s).tentativeToOrder, 0);
}

TEST_P(Production, AnotherBranchIsRefusedAndItsOwnOperatorSeesOnlyIt)
{
    // The session starts on branch 0001, so asking for 0002 is refused. After ActAs on 0002, the
    // same call sees only quote 0202.
    const QVariant refused = Call(kHost, u"ProducaoPorData"_s, {u"0002"_s, u"2027-06-01"_s, u"2027-06-30"_s});
    EXPECT_NE(FailOf(refused), QString());

    ActAs(u"GER1"_s, u"0002"_s);
    const TProduction north = Read(u"2027-06-01"_s, u"2027-06-30"_s, u"0002"_s);
    EXPECT_EQ(north.quotes.size(), 1u);
    EXPECT_TRUE(north.quotes.count(u"0000000202/01"_s));
}

TEST_P(Production, BadRangesAreRefusedWithWhatIsWrong)
{
    struct Case {
        QVariant from, to;
        QString text;
    };
    // The range is counted inclusively. 2027-01-01 to 2027-03-04 is 31 + 28 + 4 = 63 days and is
    // refused, while ending on 03-03 gives 62 days and is accepted.
    const Case cases[] = {
        {u"2027-03-10"_s, u"2027-03-01"_s, u"A data final da produção (01/03/2027) é anterior à inicial (10/03/2027)."_s},
        {u"2027-01-01"_s, u"2027-03-04"_s, u"A produção por data mostra no máximo 62 dias por consulta; de 01/01/2027 a 04/03/2027 são 63 dias."_s},
        {u"2027-02-30"_s, u"2027-03-01"_s, u"A data inicial da produção não é válida (recebido \"2027-02-30\"): informe a data como AAAA-MM-DD."_s},
        {u"2027-03-01"_s, u""_s, u"A data final da produção não é válida (recebido \"\"): informe a data como AAAA-MM-DD."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailOf(Call(kHost, u"ProducaoPorData"_s, {u"0001"_s, c.from, c.to})), c.text);
    EXPECT_EQ(FailOf(Call(kHost, u"ProducaoPorData"_s, {u"0001"_s, u"2027-01-01"_s, u"2027-03-03"_s})), QString()) << "62 days are taken";
}

// A range that holds more quotes than one call plans is refused before any is planned.
TEST_P(Production, TooManyQuotesAreRefused)
{
    // Inserts kProductionQuotes quotes in one transaction, numbered 5000000 + q and zero-padded to
    // ten digits (q = 0 gives "0005000000").
    store->transaction([](QSqlDatabase& db) {
        for (int q = 0; q < kProductionQuotes; ++q)
            ::Run(db, u"INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, IDSITUORCEVE, DTEVENTO) VALUES ('0001', ?, '01', '1', '2027-10-05T20:00:00')"_s,
                  {u"%1"_s.arg(5000000 + q, 10, 10, QLatin1Char('0'))});
    });
    EXPECT_EQ(FailOf(Call(kHost, u"ProducaoPorData"_s, {u"0001"_s, u"2027-10-01"_s, u"2027-10-31"_s})), QString()) << "exactly the bound";
    // One more quote, in situation '3', takes the count past the bound. The refusal then names
    // 2000 and the range.
    Exec(u"INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, IDSITUORCEVE, DTEVENTO) VALUES ('0001', '0009999999', '01', '3', '2027-10-20T20:00:00')"_s);
    EXPECT_EQ(FailOf(Call(kHost, u"ProducaoPorData"_s, {u"0001"_s, u"2027-10-01"_s, u"2027-10-31"_s})),
              u"Há mais de 2000 orçamentos com evento de 01/10/2027 a 31/10/2027: escolha um período menor."_s);
}

// The window: the products by day with their four figures and total, the quotes with why one
// is not counted, the CSV and the PDF of what it shows; a refused range told, the animation gone.
class ProductionScreen : public ScriptedServerFixture {};
SERVER_BACKENDS(ProductionScreen);

TEST_P(ProductionScreen, ShowsExportsAndPrintsTheRange)
{
    // Constructed for branch 0001 starting on 2027-07-01, and the end is moved to 2027-08-31
    // before Atualizar reads. WaitShown being false means no waiting indicator remains.
    TfrmProducaoPorData form(u"0001"_s, QDate(2027, 7, 1));
    form.dtpAte->setDate(QDate(2027, 8, 31));
    form.Atualizar();
    EXPECT_FALSE(host->WaitShown());
    // The grid must show exactly one row per record in cdsProducao.
    ASSERT_EQ(form.grdProducao->rowCount(), form.cdsProducao.RecordCount());
    QStringList rows;
    for (int r = 0; r < form.grdProducao->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < form.grdProducao->columnCount(); ++c)
            cells << form.grdProducao->item(r, c)->text();
        rows << cells.join(u'|');
    }
    // Cells are joined with '|'. The row's total is 100 + 50 + 0 + 0 = 150.
    EXPECT_TRUE(rows.contains(u"10/07/2027|Produção|01.P001|Salgados variados|UN|100|50|0|0|150"_s)) << rows.join(u'\n').toStdString();
    EXPECT_EQ(form.lblResumo->text(), u"6 orçamento(s) com evento de 01/07/2027 a 31/08/2027: 6 confirmado(s), 0 previsto(s). "
                                       "⚠ 1 orçamento(s) com produtos que a execução não pediria: veja a observação."_s);
    EXPECT_EQ(form.grdOrcamentos->rowCount(), 6);

    const QString csv = dir.filePath(u"producao.csv"_s), pdf = dir.filePath(u"producao.pdf"_s);
    form.ExportarCsv(csv);
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // The first three bytes are dropped before decoding. Lines split on CRLF must be the header
    // plus one line per record.
    const QStringList lines = QString::fromUtf8(csvFile.readAll().mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), u"Data;Departamento;Código;Produto;Unid.;Confirmado: pedido;Confirmado: a pedir;Previsto: pedido;Previsto: a pedir;Total"_s);
    EXPECT_TRUE(lines.contains(u"10/07/2027;Produção;01.P001;Salgados variados;UN;100;50;0;0;150"_s));
    EXPECT_EQ(lines.size(), form.cdsProducao.RecordCount() + 1);

    // Through the buttons, the file dialog answered as a person would; a file that exists is kept
    // unless the operator says to replace it.
    auto saveAs = [](const QString& file, const QJsonArray& after = {}) {
        QJsonArray steps{QJsonObject{{u"form"_s, u"QFileDialog"_s},
                                     {u"actions"_s, QJsonArray{QJsonObject{{u"text"_s, QJsonArray{u"fileNameEdit"_s, file}}}, QJsonObject{{u"click"_s, u"btnSalvar"_s}}}}}};
        for (const QJsonValue& step : after)
            steps << step;
        return steps;
    };
    host->SetSteps(saveAs(pdf));
    ASSERT_EQ(RunFormAction(&form, Json(R"({"click":"btnImprimir"})")), QString());
    ASSERT_TRUE(QFile::exists(pdf));
    {
        // The CSV is overwritten with a marker. Exporting onto it and answering "no" must leave
        // the marker intact.
        QFile mark(csv);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("guardado");
    }
    host->SetSteps(saveAs(csv, {Json(R"({"answer":"no"})")}));
    ASSERT_EQ(RunFormAction(&form, Json(R"({"click":"btnExportar"})")), QString());
    csvFile.close();
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(csvFile.readAll(), "guardado");
    // UnscriptedCount being 0 means every dialog the buttons opened was answered by the script.
    EXPECT_EQ(host->UnscriptedCount(), 0);
    EXPECT_FALSE(host->WaitShown());

    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfFile.read(5) == "%PDF-");
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    // The text check is skipped when pdftotext cannot run or finish within 20 seconds. The PDF
    // header has already been checked by then.
    if (!text.waitForFinished(20000) || text.exitCode() != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) could not read the PDF here";
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected : {u"Produção por data – Filial 0001"_s, u"10/07/2027"_s, u"Salgados variados"_s, u"0000000302"_s,
                                    u"produtos sem departamento"_s})
        EXPECT_TRUE(printed.contains(expected)) << expected.toStdString();
}

TEST_P(ProductionScreen, EnterInADateBoxReadsTheRange)
{
    // Starting on 2027-01-04, show() reads that first week, which holds no rows.
    TfrmProducaoPorData form(u"0001"_s, QDate(2027, 1, 4));
    form.show();   // reads its first week: nothing then
    ASSERT_EQ(form.grdProducao->rowCount(), 0);
    form.SetPeriodo(QDate(2027, 7, 10), QDate(2027, 7, 10));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
    // Return in the end-date box triggers the read. The single day 2027-07-10 gives one product
    // row and one quote.
    QApplication::sendEvent(form.dtpAte, &press);
    EXPECT_EQ(form.grdProducao->rowCount(), 1);
    EXPECT_EQ(form.grdOrcamentos->rowCount(), 1);
}

TEST_P(ProductionScreen, ARefusedRangeIsToldAndNothingStaysWaiting)
{
    TfrmProducaoPorData form(u"0001"_s, QDate(2027, 7, 10));
    // An end date before the start makes the read fail. RunHandler runs Atualizar so the refusal
    // arrives as a message, the grid stays empty and no waiting indicator is left.
    form.dtpAte->setDate(QDate(2027, 7, 1));
    RunHandler([&] { form.Atualizar(); });
    EXPECT_FALSE(host->WaitShown());
    const QList<QJsonObject> messages = host->Lines(u"message"_s);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().value(u"text"_s).toString(), u"A data final da produção (01/07/2027) é anterior à inicial (10/07/2027)."_s);
    EXPECT_EQ(form.grdProducao->rowCount(), 0);
}

} // namespace
