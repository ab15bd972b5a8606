/*
 * Narrows, orders, totals and exports the branch's quotes, and builds the filter bar and the
 * situation colours that serve them. The filter bar's Query feeds SelectQuotes, which filters and
 * sorts the packet as read into plain rows. QuoteTotals and QuotesCsv then read the dataset those
 * rows were loaded into. TSituationColours paints the grid by reading the same dataset row by row.
 * Situations are numbered 1 to 8 throughout, and the combo's index doubles as that number.
 */
#include "QuoteListTools.h"

#include "ClientDataSet.h"
#include "Csv.h"
#include "DateFilterBox.h"
#include "FieldFormat.h"
#include "QuoteList.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace {

// A text as the search compares it: lower case, without accents.
QString Folded(const QString& text)
{
    QString folded;
    // Decomposing to form D splits each accented letter into its base and a non-spacing mark,
    // which is then dropped: "Ação" becomes "acao".
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c.toLower();
    return folded;
}

QString TextOf(const CellRow& row, int column)
{
    // A missing column (-1) or a cell that is not a string both give an empty text, so such a row
    // never matches a search or a code.
    return column < 0 || !std::holds_alternative<QString>(row[size_t(column)]) ? QString() : std::get<QString>(row[size_t(column)]);
}

// Null first, then by value; texts as people sort them.
int Compare(const Cell& a, const Cell& b)
{
    // A null sorts before any value: a null against a value gives 0 - 1 = -1, and two nulls are
    // equal.
    if (CellIsNull(a) || CellIsNull(b))
        return int(!CellIsNull(a)) - int(!CellIsNull(b));
    if (std::holds_alternative<QString>(a) && std::holds_alternative<QString>(b))
        return QString::localeAwareCompare(std::get<QString>(a), std::get<QString>(b));
    // Numbers, doubles and booleans compare as doubles; any other kind, or a text against a
    // number, counts as 0.
    auto number = [](const Cell& c) {
        return std::visit([](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, bool>)
                return double(v);
            return 0;
        }, c);
    };
    const double x = number(a), y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The day's midnight in UTC, in the same milliseconds-since-epoch form as the DTEVENTO cells.
qint64 MsOfDay(const QDate& day) { return QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(); }

} // namespace

std::vector<CellRow> SelectQuotes(const TDataPacket& all, const TQuoteQuery& query)
{
    // A field the packet lacks gets index -1; TextOf then yields an empty text, and the date test
    // drops every row.
    const int number = all.fieldIndex(QStringLiteral("NRORCAEVENTO")), client = all.fieldIndex(QStringLiteral("NMFANTCLIE")),
              title = all.fieldIndex(QStringLiteral("DSTITUORCEVE")), state = all.fieldIndex(QStringLiteral("IDSITUORCEVE")),
              day = all.fieldIndex(QStringLiteral("DTEVENTO")), seller = all.fieldIndex(QStringLiteral("CDVENDEDOR"));
    const QString text = Folded(query.text.trimmed());
    const qint64 from = query.from.isValid() ? MsOfDay(query.from) : std::numeric_limits<qint64>::min();
    // The upper bound is the next day's midnight, excluded, so the whole of the last day is kept:
    // from = to = 10 March keeps [10 March 00:00, 11 March 00:00).
    const qint64 until = query.to.isValid() ? MsOfDay(query.to.addDays(1)) : std::numeric_limits<qint64>::max();
    const bool byDate = query.from.isValid() || query.to.isValid();

    std::vector<CellRow> rows;
    for (const CellRow& row : all.rows()) {
        // The situation is compared as its text: filter 3 keeps rows whose IDSITUORCEVE reads "3".
        if (query.situation > 0 && TextOf(row, state) != QString::number(query.situation))
            continue;
        // The number is matched as it stands, while the client and the title are folded first, the
        // same way as the searched text.
        if (!text.isEmpty() && !TextOf(row, number).contains(text) && !Folded(TextOf(row, client)).contains(text)
            && !Folded(TextOf(row, title)).contains(text))
            continue;
        if (byDate) {
            // Once either end of the date range is set, a row with no date (null, or not a number)
            // is left out.
            if (day < 0 || !std::holds_alternative<qint64>(row[size_t(day)]))
                continue;
            const qint64 at = std::get<qint64>(row[size_t(day)]);
            if (at < from || at >= until)
                continue;
        }
        if (!query.salesperson.isEmpty() && TextOf(row, seller) != query.salesperson)
            continue;
        rows.push_back(row);
    }
    // The situation's text sorts by its code, the order of the quote's life.
    const QString sortField = query.sortField.compare(QLatin1String("Situacao"), Qt::CaseInsensitive) == 0 ? QStringLiteral("IDSITUORCEVE") : query.sortField;
    // A sort field the packet does not have leaves the rows in the server's order.
    if (const int key = sortField.isEmpty() ? -1 : all.fieldIndex(sortField); key >= 0)
        std::stable_sort(rows.begin(), rows.end(), [&](const CellRow& a, const CellRow& b) {
            const int c = Compare(a[size_t(key)], b[size_t(key)]);
            // Descending uses c > 0 rather than reversing, so stable_sort still keeps equal rows
            // in the server's order.
            return query.order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    return rows;
}

QString QuoteTotals(TClientDataSet& quotes)
{
    const int count = quotes.RecordCount();
    if (count == 0)
        return QStringLiteral("nenhum orçamento encontrado");
    double total = 0;
    // Without a VRTOTALORCA field the count is still shown, with a total of 0. ValueAt reads each
    // row without moving the dataset's cursor.
    if (const TField* value = quotes.FindField(QStringLiteral("VRTOTALORCA")))
        for (int row = 0; row < count; ++row)
            total += quotes.ValueAt(row, value->Index()).toDouble();
    return QStringLiteral("%1 %2 – total R$ %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("orçamento") : QStringLiteral("orçamentos"), FormatFloat(QStringLiteral("#,##0.00"), total));
}

QByteArray QuotesCsv(TClientDataSet& shown)
{
    auto cell = [](const QString& text) { return CsvCell(text, QLatin1Char(';')); };
    // Only the visible fields, in field order; `columns` keeps their indexes so each row's cells
    // line up under the header.
    QList<int> columns;
    QStringList line;
    for (int i = 0; i < shown.FieldCount(); ++i)
        if (shown.Fields(i)->Visible()) {
            columns << i;
            line << cell(shown.Fields(i)->DisplayLabel());
        }
    QString csv = line.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (int row = 0; row < shown.RecordCount(); ++row) {
        line.clear();
        for (int i : columns)
            line << cell(shown.DisplayTextAt(row, i));
        csv += line.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    // The UTF-8 byte order mark is prepended to the bytes.
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

// ============================================================================ TQuoteFilterBar

TQuoteFilterBar::TQuoteFilterBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barFiltro"));
    cbbSituacao = new QComboBox(this);
    cbbSituacao->setObjectName(QStringLiteral("cbbSituacao"));
    // "Todas" at index 0 puts situation s at index s, which Query and Restore rely on.
    cbbSituacao->addItem(QStringLiteral("Todas"));
    for (int s = 1; s <= 8; ++s)
        cbbSituacao->addItem(SituationText(s));
    edtPesquisa = new QLineEdit(this);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    edtPesquisa->setPlaceholderText(QStringLiteral("número, cliente ou evento"));
    edtPesquisa->setClearButtonEnabled(true);
    // Wide enough for the start of the placeholder, plus 30 pixels for the clear button and the
    // margins.
    edtPesquisa->setMinimumWidth(edtPesquisa->fontMetrics().horizontalAdvance(QStringLiteral("número, cliente")) + 30);
    auto date = [this](const char* name) {
        auto* box = new TDateFilterBox(this);
        box->setObjectName(QString::fromLatin1(name));
        connect(box, &TDateFilterBox::changed, this, &TQuoteFilterBar::changed);
        connect(box, &TDateFilterBox::returnPressed, this, &TQuoteFilterBar::applied);
        return box;
    };
    dtpEventoDe = date("dtpEventoDe");
    dtpEventoAte = date("dtpEventoAte");
    cbbVendedor = new QComboBox(this);
    cbbVendedor->setObjectName(QStringLiteral("cbbVendedor"));
    cbbVendedor->addItem(QStringLiteral("Todos"));
    // `activated` fires only on the operator's choice, so the combos refilled or set in code do
    // not refilter the list.
    connect(cbbSituacao, &QComboBox::activated, this, &TQuoteFilterBar::changed);
    connect(cbbVendedor, &QComboBox::activated, this, &TQuoteFilterBar::changed);
    connect(edtPesquisa, &QLineEdit::textChanged, this, &TQuoteFilterBar::changed);
    connect(edtPesquisa, &QLineEdit::returnPressed, this, &TQuoteFilterBar::applied);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Situação"), this));
    row->addWidget(cbbSituacao);
    row->addWidget(new QLabel(QStringLiteral("Pesquisa"), this));
    row->addWidget(edtPesquisa, 1);
    row->addWidget(new QLabel(QStringLiteral("Evento de"), this));
    row->addWidget(dtpEventoDe);
    row->addWidget(new QLabel(QStringLiteral("até"), this));
    row->addWidget(dtpEventoAte);
    row->addWidget(new QLabel(QStringLiteral("Vendedor"), this));
    row->addWidget(cbbVendedor);
}

void TQuoteFilterBar::SetSalespeople(const TDataPacket& all)
{
    // A salesperson restored before the combo offered him takes precedence, once; otherwise the
    // current choice is kept across the reload.
    const QString kept = m_wantedSalesperson.isEmpty() ? cbbVendedor->currentData().toString() : m_wantedSalesperson;
    m_wantedSalesperson.clear();
    const int code = all.fieldIndex(QStringLiteral("CDVENDEDOR")), name = all.fieldIndex(QStringLiteral("NMFANVEN"));
    // Two salespeople with the same name keep one entry, holding the later code; a salesperson
    // without a name is listed by his code.
    QMap<QString, QString> people;   // name -> code, in the order of the names
    for (const CellRow& row : all.rows())
        if (const QString c = TextOf(row, code); !c.isEmpty())
            people.insert(TextOf(row, name).isEmpty() ? c : TextOf(row, name), c);
    cbbVendedor->clear();
    cbbVendedor->addItem(QStringLiteral("Todos"));
    for (auto it = people.cbegin(); it != people.cend(); ++it)
        cbbVendedor->addItem(it.key(), it.value());
    cbbVendedor->setCurrentIndex(std::max(0, cbbVendedor->findData(kept)));
}

TQuoteQuery TQuoteFilterBar::Query() const
{
    TQuoteQuery q;
    // The index is the situation itself, 0 being "Todas". The sort field and order are left at
    // their defaults for the caller to fill.
    q.situation = cbbSituacao->currentIndex();
    q.text = edtPesquisa->text();
    q.from = dtpEventoDe->date();
    q.to = dtpEventoAte->date();
    q.salesperson = cbbVendedor->currentData().toString();
    return q;
}

void TQuoteFilterBar::Save(QSettings& settings) const
{
    settings.setValue(QStringLiteral("lista/situacao"), cbbSituacao->currentIndex());
    settings.setValue(QStringLiteral("lista/pesquisa"), edtPesquisa->text());
    settings.setValue(QStringLiteral("lista/eventoDe"), dtpEventoDe->date());
    settings.setValue(QStringLiteral("lista/eventoAte"), dtpEventoAte->date());
    settings.setValue(QStringLiteral("lista/vendedor"), cbbVendedor->currentData().toString());
}

void TQuoteFilterBar::Restore(const QSettings& settings)
{
    // Blocking the bar's own signals also silences the text box's textChanged, which reaches the
    // outside only through the bar's `changed`.
    const QSignalBlocker quiet(this);   // one filtering, by the caller, once everything is back
    const int situation = settings.value(QStringLiteral("lista/situacao"), 0).toInt();
    // A stored index outside the combo's items falls back to "Todas".
    cbbSituacao->setCurrentIndex(situation >= 0 && situation < cbbSituacao->count() ? situation : 0);
    edtPesquisa->setText(settings.value(QStringLiteral("lista/pesquisa")).toString());
    // Dates never stored come back invalid, which leaves that end of the range open.
    dtpEventoDe->setDate(settings.value(QStringLiteral("lista/eventoDe")).toDate());
    dtpEventoAte->setDate(settings.value(QStringLiteral("lista/eventoAte")).toDate());
    m_wantedSalesperson = settings.value(QStringLiteral("lista/vendedor")).toString();
    if (const int index = cbbVendedor->findData(m_wantedSalesperson); index > 0) {
        cbbVendedor->setCurrentIndex(index);
        m_wantedSalesperson.clear();
    }
}

// ============================================================================ TSituationColours

TSituationColours::TSituationColours(const TClientDataSet* quotes, QObject* parent) : QIdentityProxyModel(parent), m_quotes(quotes) {}

QVariant TSituationColours::data(const QModelIndex& index, int role) const
{
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
        return QIdentityProxyModel::data(index, role);
    // FindField and ValueAt are not const, hence the cast. The proxy's row is taken as the
    // dataset's record number, so the two must stay in step.
    auto& quotes = const_cast<TClientDataSet&>(*m_quotes);
    const TField* state = quotes.FindField(QStringLiteral("IDSITUORCEVE"));
    if (!state || !index.isValid() || index.row() >= quotes.RecordCount())
        return {};
    // Pale tones, one per stage of the quote's life; cancelled and ended ones recede.
    static const char* const backgrounds[] = {"#fff4d6", "#e1edfc", "#e0f2e3", "#d9f0ee", "#d9f0ee", "#eceff1", "#eceff1", "#fbe3e3"};
    const int situation = quotes.ValueAt(index.row(), state->Index()).toString().toInt();
    // A situation outside 1 to 8, or an unreadable one (toInt gives 0), gets the view's default
    // colours.
    if (situation < 1 || situation > 8)
        return {};
    if (role == Qt::ForegroundRole)
        return situation >= 7 ? QVariant(QColor(QStringLiteral("#5f6368"))) : QVariant();
    return QColor(QString::fromLatin1(backgrounds[situation - 1]));
}
