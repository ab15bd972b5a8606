// ore-server import / export: an office's master data in and out as CSV, one table at a time
// (the tables and their rules: ImportTables.cpp).
#include "Csv.h"
#include "Demo.h"
#include "ImportTables.h"
#include "ServerCommands.h"
#include "Store.h"
#include "TextRoutines.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// A fault of the file: its line, the column, and the reason, as the office reads it.
struct TFault {
    // Line of the file the fault belongs to, as the CSV reader numbered it; 0 stands for the file
    // as a whole, which RefuseFile prints without a line number.
    int line;
    // Empty when the fault is of a whole line or of the file; may hold several column names joined
    // by commas, as for the key or the missing required columns.
    QString column;
    QString reason;
};

// A line of the file as it will be written: its values in the order of the header's columns
// (null where the field is empty).
struct TLine {
    int line;
    // One value per header column, at the same index as in m_header, already converted to the
    // column's type by valueOf.
    QVariantList values;
};

// The file refused: nothing is written, and every fault is told.
struct EFileRefused {
    // Carries all the faults gathered by reading and checking, sorted by line.
    QList<TFault> faults;
};

// Keys from the file and from the store both pass through here, so they are compared as texts; for
// example, the values {"01", 7} give "01/7".
QString KeyText(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& v : values)
        texts << v.toString();
    return texts.join(QLatin1Char('/'));
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Shortest text that reads back to the same double, for example 2.5 gives "2.5"; used both in
// limit messages and, with a comma, in export.
QString NumberText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// What a column holds against its limits; empty when within them.
QString LimitFault(const TImportColumn& column, double value, const QString& text)
{
    // With both bounds set, the closed range alone decides; with only a lower bound, leastExcluded
    // makes it strict. For example, least 0 and most 100 with 150 gives the range message.
    if (column.least && column.most && (value < *column.least || value > *column.most))
        return QStringLiteral("deve estar entre %1 e %2 (recebido %3)").arg(NumberText(*column.least), NumberText(*column.most), Quoted(text));
    // Strict lower bound: with least 0, a value of 0 is refused here, while the next test would
    // have let it pass.
    if (column.least && column.leastExcluded && value <= *column.least)
        return QStringLiteral("deve ser maior que %1 (recebido %2)").arg(NumberText(*column.least), Quoted(text));
    if (column.least && value < *column.least)
        return QStringLiteral("não pode ser menor que %1 (recebido %2)").arg(NumberText(*column.least), Quoted(text));
    return {};
}

// One import: a table, a file, and what the file is found to hold.
class TImport {
public:
    // Reading happens at once, but its faults are only thrown by checkAgainst, so checkAgainst
    // must run before write.
    TImport(const TImportTable& table, const TCsvFile& file) : m_table(table) { read(file); }

    // What the file holds measured against the store: the rows it names, the rows they refer
    // to. The lines whose fields are already faulty are left out, the others checked all the
    // same, so that one run tells every fault.
    void checkAgainst(QSqlDatabase& db)
    {
        // Store keys are read once, before anything is written, so the counts below split the
        // file's lines into new and existing rows.
        const QSet<QString> existing = keysIn(db, m_table.name, m_table.key);
        for (const TLine& line : m_lines)
            existing.contains(keyOf(line)) ? ++m_updated : ++m_inserted;
        requireColumnsOfNewRows(existing);
        requireReferences(db);
        // Only the composition table gets the cycle check; other tables skip it.
        if (m_table.name == QLatin1String("COMPOSICAO"))
            refuseCompositionsOfThemselves(db);
        // Read faults from the constructor are thrown here too, together with those found against
        // the store.
        if (!m_faults.isEmpty()) {
            // The stable sort keeps faults of the same line in the order they were found.
            std::stable_sort(m_faults.begin(), m_faults.end(), [](const TFault& a, const TFault& b) { return a.line < b.line; });
            throw EFileRefused{m_faults};
        }
    }

    // Inserts the new rows and updates the existing ones, in batches of one statement each.
    void write(QSqlDatabase& db)
    {
        // Must be read before the upserts, since afterwards every key of the file exists and the
        // new branches could no longer be told apart.
        const QSet<QString> existing = keysIn(db, m_table.name, m_table.key);
        // With 100 lines per statement, each statement binds 100 times the header's column count
        // of parameters.
        constexpr qsizetype batch = 100;
        for (qsizetype from = 0; from < m_lines.size(); from += batch) {
            // The last batch takes what is left; for example, 250 lines run as 100, 100 and 50.
            const qsizetype count = std::min(batch, m_lines.size() - from);
            QVariantList params;
            for (qsizetype i = from; i < from + count; ++i)
                params += m_lines[i].values;
            // The statement is built for this batch's count, so its placeholders match the
            // parameters gathered above.
            Run(db, upsert(count), params);
        }
        // A branch is not served without its parameters: a new one has the defaults.
        if (m_table.name == QLatin1String("FILIAL"))
            for (const TLine& line : m_lines)
                if (!existing.contains(keyOf(line)))
                    InsertBranchParameters(db, line.values[m_header.indexOf(QStringLiteral("CDFILIAL"))].toString());
    }

    int inserted() const { return m_inserted; }
    int updated() const { return m_updated; }

private:
    void read(const TCsvFile& file)
    {
        if (!file.fault.isEmpty()) {
            m_faults << TFault{0, {}, file.fault};
            return;
        }
        if (file.records.isEmpty()) {
            m_faults << TFault{1, {}, QStringLiteral("o arquivo está vazio: a primeira linha nomeia as colunas")};
            return;
        }
        // Any header fault stops reading, since the fields could not be matched to columns.
        readHeader(file.records.first());
        if (!m_faults.isEmpty())
            return;
        // Maps each key already taken to the line that took it, so a repeat can name its earlier
        // line.
        QHash<QString, int> seen;
        for (qsizetype r = 1; r < file.records.size(); ++r) {
            const TCsvRecord& record = file.records[r];
            // A line of the wrong width is told once and not read field by field.
            if (record.fields.size() != m_header.size()) {
                m_faults << TFault{record.line, {}, QStringLiteral("a linha tem %1 campo(s); o cabeçalho, %2").arg(record.fields.size()).arg(m_header.size())};
                continue;
            }
            TLine line{record.line, {}};
            bool whole = true;
            for (qsizetype c = 0; c < m_header.size(); ++c) {
                // Every field is read even after one fails, so all faulty fields of a line are
                // told; the header has no faults here, so each name finds its column.
                const std::optional<QVariant> value = valueOf(*m_table.column(m_header[c]), record.fields[c], record.line);
                whole = whole && value.has_value();
                line.values << value.value_or(QVariant());
            }
            // Lines with a faulty field are dropped from m_lines, so the checks against the store
            // do not report them a second time.
            if (!whole)
                continue;
            const QString key = keyOf(line);
            // A repeated key is a fault of the later line; the first one stays in m_lines.
            if (const auto earlier = seen.constFind(key); earlier != seen.cend()) {
                m_faults << TFault{record.line, m_table.key.join(QLatin1Char(',')),
                                   QStringLiteral("chave %1 repetida no arquivo (já na linha %2)").arg(key).arg(*earlier)};
                continue;
            }
            seen.insert(key, record.line);
            m_lines << line;
        }
    }

    // Names are trimmed and uppercased, so " cdfilial" reads as CDFILIAL; each name is appended
    // even when faulty, so the header keeps one entry per field.
    void readHeader(const TCsvRecord& header)
    {
        for (const QByteArray& field : header.fields) {
            const QString name = QString::fromUtf8(field).trimmed().toUpper();
            if (!m_table.column(name))
                m_faults << TFault{header.line, name, QStringLiteral("%1 não tem esta coluna; as suas são %2").arg(m_table.name, columnNames())};
            else if (m_header.contains(name))
                m_faults << TFault{header.line, name, QStringLiteral("coluna repetida no cabeçalho")};
            m_header << name;
        }
        // Without every key column, no line could be matched to a stored row.
        for (const QString& key : m_table.key)
            if (!m_header.contains(key))
                m_faults << TFault{header.line, key, QStringLiteral("falta esta coluna, que é da chave de %1").arg(m_table.name)};
    }

    QString columnNames() const
    {
        QStringList names;
        for (const TImportColumn& c : m_table.columns)
            names << c.name;
        return names.join(QStringLiteral(", "));
    }

    // A field read by its column; nothing (and a fault noted) when it does not fit.
    std::optional<QVariant> valueOf(const TImportColumn& column, const QByteArray& bytes, int line)
    {
        // Notes the fault against this line and column and gives the empty result, so each check
        // below ends in a single return.
        auto fault = [&](const QString& reason) {
            m_faults << TFault{line, column.name, reason};
            return std::nullopt;
        };
        // A stateless decoder reads each field on its own; hasError tells whether these bytes held
        // an invalid sequence.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Trimming makes " 12 " read as 12, and a field of only spaces counts as empty.
        const QString text = QString(utf8.decode(bytes)).trimmed();
        if (utf8.hasError())
            return fault(QStringLiteral("sequência UTF-8 inválida: o arquivo deve estar em UTF-8"));
        if (text.isEmpty()) {
            if (column.notEmpty)
                return fault(QStringLiteral("não pode ficar vazia"));
            // An empty field that may be empty becomes a null value, which is written as NULL.
            return QVariant();
        }
        switch (column.type) {
        case 'i': {
            // At most 15 digits, so the value fits a qlonglong and stays exact as a double for the
            // limit test, since 10^15 is below 2^53; texts such as "1.5" or "1e3" do not match.
            static const QRegularExpression integer(QStringLiteral(R"(^[-+]?\d{1,15}$)"));
            if (!integer.match(text).hasMatch())
                return fault(QStringLiteral("deve ser um número inteiro (recebido %1)").arg(Quoted(text)));
            const qlonglong value = text.toLongLong();
            if (const QString limit = LimitFault(column, double(value), text); !limit.isEmpty())
                return fault(limit);
            return QVariant(value);
        }
        case 'n': {
            const std::optional<double> value = ParseNumber(text);
            if (!value)
                return fault(QStringLiteral("deve ser um número, com vírgula ou ponto decimal (recebido %1)").arg(Quoted(text)));
            if (const QString limit = LimitFault(column, *value, text); !limit.isEmpty())
                return fault(limit);
            return QVariant(*value);
        }
        default: {
            // Measured in code points, so a character outside the Basic Multilingual Plane counts
            // once and not as two UTF-16 units.
            const qsizetype length = text.toUcs4().size();
            if (length > column.width)
                return fault(QStringLiteral("texto de %1 caracteres; a coluna aceita %2").arg(length).arg(column.width));
            // The allowed values are matched exactly, case included, after trimming.
            if (!column.values.isEmpty() && !column.values.contains(text))
                return fault(QStringLiteral("deve ser %1 (recebido %2)").arg(column.values.join(QStringLiteral(", ")), Quoted(text)));
            return QVariant(text);
        }
        }
    }

    // An empty text when a key field is null, so all such lines share the same key.
    QString keyOf(const TLine& line) const { return valuesOf(line, m_table.key).value_or(QString()); }

    // The texts of `columns` of a line joined as a key; nothing when one is not in the file or empty.
    std::optional<QString> valuesOf(const TLine& line, const QStringList& columns) const
    {
        QVariantList values;
        for (const QString& column : columns) {
            const qsizetype at = m_header.indexOf(column);
            if (at < 0 || line.values[at].isNull())
                return std::nullopt;
            values << line.values[at];
        }
        return KeyText(values);
    }

    // Stored values go through toString just like the file's, so the integer 7 in the store and
    // "007" in the file, which reads as 7, meet as "7".
    static QSet<QString> keysIn(QSqlDatabase& db, const QString& table, const QStringList& columns)
    {
        QSet<QString> keys;
        // The table and column names are spliced into the text; they come from the table
        // definitions and not from the file.
        TRows rows = Run(db, QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table));
        while (rows.next()) {
            QVariantList values;
            for (int c = 0; c < columns.size(); ++c)
                values << rows.value(c);
            keys.insert(KeyText(values));
        }
        return keys;
    }

    // A new row needs every required column; an existing one keeps what the file does not name.
    void requireColumnsOfNewRows(const QSet<QString>& existing)
    {
        // Required columns absent from the header; a line that only updates keeps their stored
        // values, so only new rows are faulted.
        QStringList missing;
        for (const TImportColumn& column : m_table.columns)
            if (column.required && !m_header.contains(column.name))
                missing << column.name;
        if (missing.isEmpty())
            return;
        for (const TLine& line : m_lines)
            if (!existing.contains(keyOf(line)))
                m_faults << TFault{line.line, missing.join(QLatin1Char(',')),
                                   QStringLiteral("%1 %2 não existe, e um novo precisa desta(s) coluna(s)").arg(m_table.noun, keyOf(line))};
    }

    // Each reference names a row of the store or of the file itself. Of the references that
    // fail on a line, the widest is told (an unknown state, not also its unknown town).
    void requireReferences(QSqlDatabase& db)
    {
        // For each line, the column lists of the references that have already failed on it.
        std::map<int, QList<QStringList>> failedOnLine;
        for (const TImportReference& reference : m_table.references) {
            // A reference whose columns are not all in the file is not checked; the stored values
            // it covers stay as they are.
            if (!std::all_of(reference.columns.cbegin(), reference.columns.cend(), [&](const QString& c) { return m_header.contains(c); }))
                continue;
            QSet<QString> known = keysIn(db, reference.table, reference.targetColumns);
            // A table referring to itself also accepts keys introduced by the same file, so a
            // parent and its child may arrive together.
            if (reference.table == m_table.name)
                for (const TLine& line : m_lines)
                    known.insert(keyOf(line));
            // When the target has no definition, the message falls back to the table's name.
            const TImportTable* target = ImportTable(reference.table);
            for (const TLine& line : m_lines) {
                const std::optional<QString> value = valuesOf(line, reference.columns);
                if (!value || known.contains(*value))
                    continue;
                QList<QStringList>& failed = failedOnLine[line.line];
                // Suppressed when an earlier failed reference on this line uses only columns of
                // this one; for example, after [A] failed, [A, B] is not told. References listed
                // in the other order tell both.
                const bool wider = std::any_of(failed.cbegin(), failed.cend(), [&](const QStringList& columns) {
                    return std::all_of(columns.cbegin(), columns.cend(), [&](const QString& c) { return reference.columns.contains(c); });
                });
                // Recorded even when suppressed, so a later, larger reference is still measured
                // against it.
                failed << reference.columns;
                if (!wider)
                    m_faults << TFault{line.line, reference.columns.last(), QStringLiteral("%1 %2 não existe").arg(target ? target->noun : reference.table, *value)};
            }
        }
    }

    // A product made, through its compositions in the store and in the file, of itself.
    void refuseCompositionsOfThemselves(QSqlDatabase& db)
    {
        // Product to its parts: first from the store, then the file's lines are added, so the
        // search sees the compositions as they would be after the import.
        QHash<QString, QStringList> madeOf;
        TRows rows = Run(db, QStringLiteral("SELECT CDPRODUTO, CDPRODCOMP FROM COMPOSICAO"));
        while (rows.next())
            madeOf[rows.value(0).toString()] << rows.value(1).toString();
        const qsizetype product = m_header.indexOf(QStringLiteral("CDPRODUTO")), part = m_header.indexOf(QStringLiteral("CDPRODCOMP"));
        for (const TLine& line : m_lines)
            madeOf[line.values[product].toString()] << line.values[part].toString();
        for (const TLine& line : m_lines) {
            const QString whole = line.values[product].toString();
            // A path from the part back down to the product means the product would contain
            // itself. For example, the file says A is made of B and the store says B is made of A:
            // the path [B, A] gives "A → B → A".
            const QStringList path = pathOf(madeOf, line.values[part].toString(), whole);
            if (!path.isEmpty())
                m_faults << TFault{line.line, QStringLiteral("CDPRODCOMP"),
                                   QStringLiteral("o produto %1 conteria a si mesmo (%2)").arg(whole, (QStringList{whole} + path).join(QStringLiteral(" → ")))};
        }
    }

    // The products from `from` down to `to` through the compositions; empty when there is no way.
    static QStringList pathOf(const QHash<QString, QStringList>& madeOf, const QString& from, const QString& to)
    {
        // Breadth-first search: cameFrom holds each product reached and the one it was reached
        // from, with the empty text for the start; next is the queue, walked by index.
        QHash<QString, QString> cameFrom{{from, QString()}};
        QList<QString> next{from};
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QString current = next[i];
            // Stops at the first arrival, which is the path with the fewest steps; when from
            // equals to it is just [to], as for a product made of itself.
            if (current == to) {
                QStringList path;
                // The path is rebuilt by following the predecessors back to the start, prepending
                // each one.
                for (QString at = current; !at.isEmpty(); at = cameFrom.value(at))
                    path.prepend(at);
                return path;
            }
            for (const QString& part : madeOf.value(current))
                if (!cameFrom.contains(part)) {
                    cameFrom.insert(part, current);
                    next << part;
                }
        }
        return {};
    }

    // INSERT … ON CONFLICT … DO UPDATE, which both databases read alike, for `rows` lines.
    QString upsert(qsizetype rows) const
    {
        // One row's placeholders; with three columns this gives "(?,?,?)".
        const QString one = QLatin1Char('(') + QStringList(m_header.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        QStringList sets;
        // Only the columns the file names are set on conflict, so columns it leaves out keep their
        // stored values.
        for (const QString& column : m_header)
            if (!m_table.key.contains(column))
                sets << QStringLiteral("%1 = excluded.%1").arg(column);
        // For table T with key K, header K, A and 2 rows: "INSERT INTO T (K, A) VALUES (?,?),(?,?)
        // ON CONFLICT (K) DO UPDATE SET A = excluded.A"; with only key columns, an existing row is
        // left alone.
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (%4) DO %5")
            .arg(m_table.name, m_header.join(QStringLiteral(", ")), QStringList(rows, one).join(QLatin1Char(',')), m_table.key.join(QStringLiteral(", ")),
                 sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", ")));
    }

    // Held by reference, so the table passed to the constructor must outlive the import.
    const TImportTable& m_table;
    QStringList m_header;
    QList<TLine> m_lines;
    QList<TFault> m_faults;
    int m_inserted = 0, m_updated = 0;
};

QString TableNames()
{
    QStringList names;
    for (const TImportTable& table : ImportTables())
        names << table.name;
    return names.join(QStringLiteral(", "));
}

const QCommandLineOption& TableOption()
{
    // A single static instance, so the option added to the parser is the same one whose value
    // TableNamed asks for.
    static const QCommandLineOption option{QStringLiteral("table"), QStringLiteral("a tabela: %1").arg(TableNames()), QStringLiteral("TABELA")};
    return option;
}

const TImportTable* TableNamed(const QCommandLineParser& parser)
{
    // Trimmed and uppercased, so "filial" finds FILIAL; null for an unknown name.
    return ImportTable(parser.value(TableOption()).trimmed().toUpper());
}

int RefuseFile(const QString& file, const QList<TFault>& faults)
{
    std::fprintf(stderr, "ore-server: %s tem %lld erro(s); nada foi importado.\n", qPrintable(file), static_cast<long long>(faults.size()));
    for (const TFault& f : faults)
        std::fprintf(stderr, "  %s\n",
                     qPrintable((f.line > 0 ? QStringLiteral("linha %1").arg(f.line) : QStringLiteral("arquivo")) +
                                (f.column.isEmpty() ? QString() : QStringLiteral(", coluna ") + f.column) + QStringLiteral(": ") + f.reason));
    // Exit code 4, the one the import help gives for a file with errors.
    return 4;
}

// The text of a stored value in a file: numbers with a decimal comma, as an office's
// spreadsheet reads them.
QString FieldText(const TImportColumn& column, const QVariant& value)
{
    // A null becomes an empty field, which import reads back as null.
    if (value.isNull())
        return {};
    switch (column.type) {
    case 'i':
        return QString::number(value.toLongLong());
    case 'n':
        // Decimal comma: 2.5 becomes "2,5"; import's number messages accept a comma or a point.
        return NumberText(value.toDouble()).replace(QLatin1Char('.'), QLatin1Char(','));
    default:
        return value.toString();
    }
}

} // namespace

// Parses the options, reads and checks the file, then upserts it and journals the counts in one
// transaction; exit codes are 0, 2, 4 or 1 as the help says.
int RunImport(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption dryRun{QStringLiteral("dry-run"), QStringLiteral("confere o arquivo e conta o que faria, sem gravar nada")};
    if (const auto status = ReadCommandLine(
            parser, {DbOption(), TableOption(), dryRun}, arguments,
            QStringLiteral("uso: ore-server import --db URL --table TABELA ARQUIVO.csv [--dry-run]\n"
                           "  traz as linhas de um arquivo CSV (UTF-8; separado por ; ou ,; a primeira linha nomeia as colunas)\n"
                           "  para uma tabela: as chaves que já existem são alteradas, as novas incluídas, tudo numa só\n"
                           "  transação. Um arquivo com qualquer linha errada não importa nada, e cada erro é listado com a\n"
                           "  sua linha e coluna. Tabelas: %1.\n"
                           "  Termina com 0 quando importado, 4 quando o arquivo tem erros, 2 quando a linha de comando está\n"
                           "  errada ou o arquivo não pode ser lido, 1 quando o banco falha.\n")
                .arg(TableNames()),
            true))
        return *status;
    const TImportTable* table = TableNamed(parser);
    if (!table)
        return CommandFailed(QStringLiteral("--table deve ser uma destas tabelas: %1").arg(TableNames()), 2);
    if (parser.positionalArguments().size() != 1)
        return CommandFailed(QStringLiteral("import precisa de um arquivo CSV, e de um só."), 2);
    const QString path = parser.positionalArguments().first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CommandFailed(QStringLiteral("o arquivo %1 não pode ser lido: %2").arg(path, file.errorString()), 2);
    // The whole file is read and parsed before the store is opened; its faults are held in the
    // import until checkAgainst.
    TImport import(*table, ReadCsv(file.readAll()));
    const bool dry = parser.isSet(dryRun);
    try {
        TStore store(StoreUrl(parser));
        store.migrate();
        // checkAgainst throws before write is reached, so a refused file never gets to the upserts
        // or the journal.
        const auto work = [&](QSqlDatabase& db) {
            import.checkAgainst(db);
            if (dry)
                return;
            import.write(db);
            // Journaled in the same transaction as the writes, with the table, both counts and the
            // file's name without its directory.
            JournalAdministration(db, QStringLiteral("import"), QStringLiteral("%1: %2 incluída(s), %3 alterada(s), de %4")
                                                                    .arg(table->name).arg(import.inserted()).arg(import.updated()).arg(QFileInfo(path).fileName()));
        };
        // A dry run only checks, inside a read transaction.
        dry ? store.readTransaction(work) : store.transaction(work);
    } catch (const EFileRefused& refused) {
        return RefuseFile(path, refused.faults);
    } catch (const EHostError& e) {
        return CommandFailed(e.message(), 1);
    }
    if (dry)
        std::printf("%s: %d linha(s) a incluir, %d a alterar. Nada foi gravado (--dry-run).\n", qPrintable(table->name), import.inserted(), import.updated());
    else
        std::printf("%s: %d linha(s) incluída(s), %d alterada(s).\n", qPrintable(table->name), import.inserted(), import.updated());
    return 0;
}

int RunExport(const QStringList& arguments)
{
    QCommandLineParser parser;
    if (const auto status = ReadCommandLine(parser, {DbOption(), TableOption()}, arguments,
                                            QStringLiteral("uso: ore-server export --db URL --table TABELA [ARQUIVO.csv]\n"
                                                           "  escreve as linhas de uma tabela em CSV (UTF-8, separado por ;, vírgula decimal),\n"
                                                           "  no arquivo ou na saída padrão; o arquivo volta ao banco com import.\n"
                                                           "  Tabelas: %1.\n"
                                                           "  Termina com 0 quando escrito, 2 quando a linha de comando está errada ou o\n"
                                                           "  arquivo não pode ser escrito, 1 quando o banco falha.\n")
                                                .arg(TableNames()),
                                            true))
        return *status;
    const TImportTable* table = TableNamed(parser);
    if (!table)
        return CommandFailed(QStringLiteral("--table deve ser uma destas tabelas: %1").arg(TableNames()), 2);
    // None or one file; with none, value(0) gives an empty path and the CSV goes to standard
    // output.
    if (parser.positionalArguments().size() > 1)
        return CommandFailed(QStringLiteral("export escreve num arquivo só."), 2);
    const QString path = parser.positionalArguments().value(0);
    QStringList names;
    for (const TImportColumn& column : table->columns)
        names << column.name;
    // Starts with the UTF-8 byte order mark; the header lists every column of the table in its
    // definition order, separated by ';', with CRLF line ends.
    QByteArray csv = "\xEF\xBB\xBF" + names.join(QLatin1Char(';')).toUtf8() + "\r\n";
    int count = 0;
    try {
        TStore store(StoreUrl(parser));
        store.migrate();
        store.readTransaction([&](QSqlDatabase& db) {
            // Ordered by the key, so two exports of the same data come out alike.
            TRows rows = Run(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(names.join(QStringLiteral(", ")), table->name, table->key.join(QStringLiteral(", "))));
            while (rows.next()) {
                QStringList fields;
                for (int c = 0; c < table->columns.size(); ++c)
                    fields << CsvCell(FieldText(table->columns[c], rows.value(c)), QLatin1Char(';'));
                csv += fields.join(QLatin1Char(';')).toUtf8() + "\r\n";
                ++count;
            }
        });
    } catch (const EHostError& e) {
        return CommandFailed(e.message(), 1);
    }
    // The whole CSV is built in memory first, so nothing is written when the database fails.
    if (path.isEmpty()) {
        std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
        return 0;
    }
    QFile file(path);
    // A short write or a failed flush counts as a failure to write, just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(csv) != csv.size() || !file.flush())
        return CommandFailed(QStringLiteral("o arquivo %1 não pode ser escrito: %2").arg(path, file.errorString()), 2);
    // The count goes to stderr, as do the import's refusal messages.
    std::fprintf(stderr, "%s: %d linha(s) em %s.\n", qPrintable(table->name), count, qPrintable(path));
    return 0;
}
