// ORE00100.rdmOrcamento: the quote-entry screen's reads and writes (QuoteEntry.h), and the
// lookups it offers with F4.
#include "HallBookings.h"
#include "QuoteEntry.h"
#include "Variants.h"

using namespace Qt::StringLiterals;

namespace {

// `text` as a pattern of LIKE that finds it anywhere, upper case, its own % and _ taken literally.
QString Anywhere(const QString& text)
{
    // Backslash is escaped first; otherwise the backslashes put before % and _ would be doubled
    // again. For example, " 50%_a " becomes "%50\%\_A%".
    QString escaped = text.trimmed().toUpper();
    escaped.replace(u'\\', u"\\\\"_s).replace(u'%', u"\\%"_s).replace(u'_', u"\\_"_s);
    return u'%' + escaped + u'%';
}

// The five packets are consecutive arguments from `first`; GravaOrcamento passes 4, so its
// arguments 4 to 8 of nine.
TEntry EntryOf(const TCall& c, int first)
{
    return {c.packet(first), c.packet(first + 1), c.packet(first + 2), c.packet(first + 3), c.packet(first + 4)};
}

int VersionOf(const TCall& c, int argument)
{
    // Only whole non-negative numbers pass: 3.0 gives 3, while 2.5 or -1 is refused.
    const double version = c.number(argument);
    if (version < 0 || version != double(int(version)))
        throw ERefusal(QStringLiteral("A versão do orçamento deve ser um número inteiro (recebido %1).").arg(version));
    return int(version);
}

} // namespace

void RegisterEntry(TServerObjects& o)
{
    TServerObjects::TObject entry = o.Object(ServerObject::Orcamento);

    // The key comes from the first three arguments; the branch is also argument 0.
    entry.Read(u"GetOrcamento"_s, 3, u"Orçamento lido"_s, {.branchArg = 0, .quote = kQuoteFirst}, [](TCall& c) { return ReadEntry(c, KeyOf(c)); });
    entry.Write(u"GravaOrcamento"_s, 9, u"Orçamento gravado"_s, {.branchArg = 0, .quote = kQuoteFirst},
                [](TCall& c) { return SaveEntry(c, KeyOf(c), VersionOf(c, 3), EntryOf(c, 4)); });
    entry.Write(u"NovaVersao"_s, 3, u"Nova versão do orçamento"_s, {.branchArg = 0, .quote = kQuoteFirst},
                [](TCall& c) { return NewSequence(c, KeyOf(c)); });
    entry.Write(u"CancelaOrcamento"_s, 5, u"Orçamento cancelado"_s, {.branchArg = 0, .quote = kQuoteFirst},
                [](TCall& c) { return CancelEntry(c, KeyOf(c), c.text(3), VersionOf(c, 4)); });

    // The same pattern fills all four placeholders. Each LIKE names backslash as its escape,
    // matching Anywhere. The tax number is compared without UPPER, and at most 50 rows come back.
    entry.Read(u"PesquisaClientes"_s, 1, u"Pesquisa de clientes"_s, {}, [](TCall& c) {
        return Pack(Select(c.db, "CDCLIENTE s21, NMFANTCLIE s50, NMRAZSOCCLIE s50, NRINSJURCLIE s20, IDTPIJURCLIE s1",
                           u"SELECT CDCLIENTE, NMFANTCLIE, NMRAZSOCCLIE, NRINSJURCLIE, IDTPIJURCLIE FROM CLIENTE WHERE UPPER(CDCLIENTE) LIKE ? ESCAPE '\\' "
                            "OR UPPER(NMFANTCLIE) LIKE ? ESCAPE '\\' OR UPPER(NMRAZSOCCLIE) LIKE ? ESCAPE '\\' OR NRINSJURCLIE LIKE ? ESCAPE '\\' "
                            "ORDER BY NMFANTCLIE, CDCLIENTE LIMIT 50"_s,
                           QVariantList(4, Anywhere(c.text(0)))));
    });
    entry.Read(u"PesquisaProdutos"_s, 1, u"Pesquisa de produtos"_s, {}, [](TCall& c) {
        return Pack(Select(c.db, "CDPRODUTO s10, NMPRODUTO s50, SGUNIDADE s10, IDDEPTO s1, VRPRECO f",
                           u"SELECT CDPRODUTO, NMPRODUTO, SGUNIDADE, IDDEPTO, VRPRECO FROM PRODUTO WHERE UPPER(CDPRODUTO) LIKE ? ESCAPE '\\' "
                            "OR UPPER(NMPRODUTO) LIKE ? ESCAPE '\\' ORDER BY NMPRODUTO, CDPRODUTO LIMIT 50"_s,
                           QVariantList(2, Anywhere(c.text(0)))));
    });
    entry.Read(u"Vendedores"_s, 0, u"Vendedores"_s, {}, [](TCall& c) {
        return Pack(Select(c.db, "CDVENDEDOR s4, NMFANVEN s50, IDCARGOVEND s1, VRPEMAXDESVE f",
                           u"SELECT CDVENDEDOR, NMFANVEN, IDCARGOVEND, VRPEMAXDESVE FROM VENDEDOR ORDER BY NMFANVEN, CDVENDEDOR"_s));
    });
    // The branch's halls with what is booked on the day: how many bookings, and which.
    entry.Read(u"SaloesDoDia"_s, 2, u"Salões do dia"_s, {.branchArg = 0}, [](TCall& c) {
        const auto [dayStart, dayEnd] = DayBounds(c.date(1));   // the day a booking counts on (HallBookings.h)
        std::map<QString, QStringList> bookings;
        // Only bookings starting within the day count, ordered by start so each hall's list reads
        // in time order.
        TRows b = Run(c.db, u"SELECT CDSALAOEVEN, NRORCAEVENTO, NRSEQORCAEVE, DTINICIO, DTFIM FROM AGENDASALAO WHERE CDFILIAL = ? AND DTINICIO >= ? AND DTINICIO <= ? "
                             "ORDER BY DTINICIO"_s,
                      {c.text(0), dayStart, dayEnd});
        while (b.next())
            bookings[b.value(0).toString()] << u"%1/%2 %3–%4"_s.arg(b.value(1).toString(), b.value(2).toString(), b.value(3).toString().mid(11, 5),
                                                                     b.value(4).toString().mid(11, 5));
        TDataPacket halls = Select(c.db, "CDSALAOEVEN s3, NMSALAOEVEN s50, QTLIMAGENDIA i, QTCAPACSALAO i, VRCOBAGENSALAO f",
                                   u"SELECT CDSALAOEVEN, NMSALAOEVEN, QTLIMAGENDIA, QTCAPACSALAO, VRCOBAGENSALAO FROM SALAO WHERE CDFILIAL = ? ORDER BY CDSALAOEVEN"_s,
                                   {c.text(0)});
        std::vector<CellRow> rows = halls.rows();
        for (CellRow& row : rows) {
            // operator[] adds an empty list for a hall with no bookings, so such a hall gets count
            // 0 and an empty text.
            const QStringList& booked = bookings[std::get<QString>(row[0])];
            row.push_back(qint64(booked.size()));
            // Cut to 200 characters to fit DSAGENDADIA s200.
            row.push_back(booked.join(u"; "_s).left(200));
        }
        // This layout is the select's layout with the two appended cells added at its end, in the
        // order they were pushed.
        return Pack(TDataPacket(Layout("CDSALAOEVEN s3, NMSALAOEVEN s50, QTLIMAGENDIA i, QTCAPACSALAO i, VRCOBAGENSALAO f, QTAGENDADIA i, DSAGENDADIA s200"),
                                std::move(rows)));
    });
}
