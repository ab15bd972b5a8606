// CRV.rdmHost.ProducaoPorData: the products of each department for the events of a range of
// dates, confirmed and tentative, ordered and still to order, summed by day.
#include "ProductionByDate.h"

#include "HallBookings.h"
#include "OrderPlan.h"
#include "Variants.h"

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kProducts = "DTDIA s10, IDDEPTO s1, CDPRODUTO s10, CDARVPROD s20, NMPRODUTO s50, SGUNIDADE s10, "
                                  "QTCONFPEDIDO f, QTCONFAPEDIR f, QTPREVPEDIDO f, QTPREVAPEDIR f";
constexpr const char* kQuotes = "DTDIA s10, NRORCAEVENTO s10, NRSEQORCAEVE s2, IDSITUORCEVE s1, NMCLIENTE s50, IDCONFIRMADO s1, "
                                "IDCONTADO s1, DSOBSERVACAO s500";

QString Shown(const QDate& day) { return day.toString(u"dd/MM/yyyy"_s); }

// A date argument ("AAAA-MM-DD", a date or a date-time); a refusal that says which when it is not one.
QDate DateArgument(const TCall& c, int i, const char* which)
{
    const QVariant& v = c.raw(i);
    const QDate d = v.metaType().id() == QMetaType::QDate       ? v.toDate()
                    : v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date()
                                                                : QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
    if (!d.isValid())
        throw ERefusal(u"A data %1 da produção não é válida (recebido \"%2\"): informe a data como AAAA-MM-DD."_s.arg(QLatin1String(which), v.toString()));
    return d;
}

struct TVersion {
    QString number, sequence, day, client;
    int situation = 0;
    bool confirmed() const { return situation >= 3 && situation <= 6; }
};

// The four figures of a product on a day.
struct TFigures {
    double confirmedOrdered = 0, confirmedToOrder = 0, tentativeOrdered = 0, tentativeToOrder = 0;
};
using TFigureKey = std::tuple<QString, int, QString>;   // day, department (0 production, 1 materials), product

int DepartmentOrder(const QString& department) { return department == QLatin1String("P") ? 0 : 1; }
QString DepartmentOf(int order) { return order == 0 ? u"P"_s : u"M"_s; }

QString ProductNames(const std::vector<CellRow>& rows, size_t tree, size_t name)
{
    QStringList names;
    for (const CellRow& row : rows)
        names << (std::get<QString>(row[tree]) + QLatin1Char(' ') + std::get<QString>(row[name])).trimmed();
    return names.join(u", "_s);
}

// Why a plan that cannot be executed leaves the quote's needs of its department out.
QStringList Blocks(const TOrderPlan& plan, const QString& branch)
{
    QStringList why;
    if (!plan.semDep.empty())
        why << u"produtos sem departamento (%1)"_s.arg(ProductNames(plan.semDep, 1, 2));
    if (!plan.erroProd.empty())
        why << u"produtos sem preço (%1)"_s.arg(ProductNames(plan.erroProd, 0, 1));
    if (!plan.erroFil.empty())
        why << u"filial %1 sem tipo de custo de expedição"_s.arg(branch);
    return why;
}

// What the quote's orders already hold, by department and product.
std::map<std::pair<QString, QString>, double> Ordered(QSqlDatabase& db, const TQuoteKey& key)
{
    std::map<std::pair<QString, QString>, double> ordered;
    TRows q = Run(db, u"SELECT P.IDDEPTO, I.CDPRODUTO, SUM(I.QTITEM) FROM ITEMPEDIDO I JOIN PEDIDO P ON P.NRPEDIDO = I.NRPEDIDO "
                       "WHERE P.CDFILIAL = ? AND P.NRORCAEVENTO = ? AND P.NRSEQORCAEVE = ? GROUP BY P.IDDEPTO, I.CDPRODUTO"_s,
                  key.params());
    while (q.next())
        ordered[{q.value(0).toString(), q.value(1).toString()}] += q.value(2).toDouble();
    return ordered;
}

struct TProductInfo {
    QString tree, name, unit;
};

// The registration of the products named, read a few hundred at a time.
std::map<QString, TProductInfo> Products(QSqlDatabase& db, const std::set<QString>& codes)
{
    std::map<QString, TProductInfo> products;
    const std::vector<QString> all(codes.begin(), codes.end());
    constexpr size_t kChunk = 200;
    for (size_t first = 0; first < all.size(); first += kChunk) {
        const size_t count = std::min(kChunk, all.size() - first);
        QVariantList params;
        QStringList marks;
        for (size_t i = 0; i < count; ++i) {
            params << all[first + i];
            marks << u"?"_s;
        }
        TRows q = Run(db, u"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, SGUNIDADE FROM PRODUTO WHERE CDPRODUTO IN (%1)"_s.arg(marks.join(u", "_s)), params);
        while (q.next())
            products[q.value(0).toString()] = {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    }
    return products;
}

// Which versions of each quote number count: every confirmed one (each makes its own orders),
// else the one furthest along, the latest of those; the others are alternatives of the same
// event and would count it twice. Returns, by version, why it is left out ("" when it counts).
std::vector<QString> Counting(const std::vector<TVersion>& versions)
{
    std::map<QString, std::pair<bool, std::pair<int, QString>>> best;   // number: any confirmed, (situation, sequence) of the best tentative
    for (const TVersion& v : versions) {
        auto& b = best[v.number];
        b.first = b.first || v.confirmed();
        b.second = std::max(b.second, std::pair{v.situation, v.sequence});
    }
    std::vector<QString> why;
    for (const TVersion& v : versions) {
        const auto& b = best[v.number];
        if (v.confirmed() || (!b.first && b.second == std::pair{v.situation, v.sequence}))
            why.emplace_back();
        else if (b.first)
            why.push_back(u"não contada: outra versão do orçamento está fechada ou executada"_s);
        else
            why.push_back(u"não contada: conta-se a versão %1 do orçamento"_s.arg(b.second.second));
    }
    return why;
}

} // namespace

QString ProductionQuotesSql()
{
    return u"SELECT O.NRORCAEVENTO, O.NRSEQORCAEVE, O.IDSITUORCEVE, O.DTEVENTO, COALESCE(C.NMFANTCLIE, N.NMFANTCLIE, O.NMCLIEORCEVE) "
           "FROM ORCAEVENTO O LEFT JOIN CLIENTE C ON C.CDCLIENTE = O.CDCLIENTE "
           "LEFT JOIN ENDENOVOCLIE N ON N.CDFILIAL = O.CDFILIAL AND N.NRORCAEVENTO = O.NRORCAEVENTO AND N.NRSEQORCAEVE = O.NRSEQORCAEVE "
           "WHERE O.CDFILIAL = ? AND O.DTEVENTO >= ? AND O.DTEVENTO <= ? AND O.IDSITUORCEVE IN ('1', '2', '3', '4', '5', '6') "
           "ORDER BY O.DTEVENTO, O.NRORCAEVENTO, O.NRSEQORCAEVE"_s;
}

QVariantList ProductionQuotesParams(const QString& branch, const QDate& from, const QDate& to)
{
    return {branch, DayBounds(from).first, DayBounds(to).second};
}

QVariant ProductionByDate(TCall& c)
{
    const QString branch = c.text(0).trimmed();
    const QDate from = DateArgument(c, 1, "inicial"), to = DateArgument(c, 2, "final");
    if (to < from)
        throw ERefusal(u"A data final da produção (%1) é anterior à inicial (%2)."_s.arg(Shown(to), Shown(from)));
    if (from.daysTo(to) + 1 > kProductionDays)
        throw ERefusal(u"A produção por data mostra no máximo %1 dias por consulta; de %2 a %3 são %4 dias."_s.arg(kProductionDays)
                           .arg(Shown(from), Shown(to))
                           .arg(from.daysTo(to) + 1));

    std::vector<TVersion> versions;
    {
        TRows q = Run(c.db, ProductionQuotesSql(), ProductionQuotesParams(branch, from, to));
        while (q.next()) {
            if (versions.size() == size_t(kProductionQuotes))
                throw ERefusal(u"Há mais de %1 orçamentos com evento de %2 a %3: escolha um período menor."_s.arg(kProductionQuotes).arg(Shown(from), Shown(to)));
            versions.push_back({q.value(0).toString(), q.value(1).toString(), q.value(3).toString().left(10), q.value(4).toString(),
                                q.value(2).toString().toInt()});
        }
    }
    if (versions.empty())
        return VarArrayOf({Pack(TDataPacket(Layout(kProducts), {})), Pack(TDataPacket(Layout(kQuotes), {}))});

    // The branch's way of generating, as the execution reads it: orders (by item or by
    // composition) or requisitions in place of the production's orders.
    const TQuoteKey anyKey{branch, versions.front().number, versions.front().sequence};
    const bool byComposition = ByComposition(c.db, anyKey);
    const bool requisitions = Scalar(c.db, u"SELECT IDGERREQEXECORE FROM PARAMORCA WHERE CDFILIAL = ?"_s, {branch}).toString() != QLatin1String("P");

    std::map<TFigureKey, TFigures> figures;
    std::set<QString> codes;
    std::vector<CellRow> quoteRows;
    const std::vector<QString> leftOut = Counting(versions);
    for (size_t i = 0; i < versions.size(); ++i) {
        const TVersion& v = versions[i];
        QStringList notes;
        if (!leftOut[i].isEmpty()) {
            quoteRows.push_back({v.day, v.number, v.sequence, QString::number(v.situation), v.client, v.confirmed() ? u"S"_s : u"N"_s, u"N"_s, leftOut[i]});
            continue;
        }
        const TQuoteKey key{branch, v.number, v.sequence};
        auto add = [&](const QString& department, const QString& code, double ordered, double toOrder) {
            TFigures& f = figures[{v.day, DepartmentOrder(department), code}];
            (v.confirmed() ? f.confirmedOrdered : f.tentativeOrdered) += ordered;
            (v.confirmed() ? f.confirmedToOrder : f.tentativeToOrder) += toOrder;
            codes.insert(code);
        };
        for (const auto& [at, quantity] : Ordered(c.db, key))
            add(at.first, at.second, quantity, 0);

        // What its execution would still make: a department is executed once (production at
        // 4 and 6, materials at 5 and 6), and then only what its orders lack.
        const bool production = v.situation != 4 && v.situation != 6, materials = v.situation != 5 && v.situation != 6;
        auto plan = [&](const TOrderPlan& p, const QString& department, const QString& step) {
            if (p.clear()) {
                for (const auto& [code, line] : p.order)
                    add(department, code, 0, line.second);
            } else if (const QStringList why = Blocks(p, branch); !why.isEmpty()) {
                notes << u"%1 não contados: %2"_s.arg(step, why.join(u"; "_s));
            }
        };
        if (production)
            plan(requisitions ? PlanRequisition(c.db, key) : PlanOrders(c.db, key, u"P"_s, byComposition), u"P"_s, u"produção"_s);
        if (materials)
            plan(PlanOrders(c.db, key, u"M"_s, byComposition), u"M"_s, u"materiais"_s);
        quoteRows.push_back({v.day, v.number, v.sequence, QString::number(v.situation), v.client, v.confirmed() ? u"S"_s : u"N"_s, u"S"_s,
                             notes.join(u"; "_s).left(500)});
    }

    const std::map<QString, TProductInfo> products = Products(c.db, codes);
    std::vector<CellRow> rows;
    for (const auto& [at, f] : figures) {
        const auto& [day, department, code] = at;
        const auto found = products.find(code);
        const TProductInfo info = found != products.end() ? found->second : TProductInfo{};
        rows.push_back({day, DepartmentOf(department), code, info.tree, info.name, info.unit, f.confirmedOrdered, f.confirmedToOrder,
                        f.tentativeOrdered, f.tentativeToOrder});
    }
    // By day, production before materials, then by the products' tree code.
    std::stable_sort(rows.begin(), rows.end(), [](const CellRow& a, const CellRow& b) {
        return std::tuple(std::get<QString>(a[0]), DepartmentOrder(std::get<QString>(a[1])), std::get<QString>(a[3]))
               < std::tuple(std::get<QString>(b[0]), DepartmentOrder(std::get<QString>(b[1])), std::get<QString>(b[3]));
    });
    return VarArrayOf({Pack(TDataPacket(Layout(kProducts), std::move(rows))), Pack(TDataPacket(Layout(kQuotes), std::move(quoteRows)))});
}
