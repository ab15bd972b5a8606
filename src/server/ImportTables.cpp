/*
 * Describes every importable table in a compact text notation, parses it once on first use, and
 * looks tables and columns up by name. Read goes through kTables, passes each column spec to
 * ColumnOf's pattern and each reference to ReferenceOf, then marks key columns required and
 * required columns never empty. ImportTables keeps the parsed list in a function-local static.
 * ImportTable and TImportTable::column search it linearly and return pointers into it, or null
 * when nothing matches.
 */
#include "ImportTables.h"

#include <QRegularExpression>

namespace {

// A table as written below: its columns "NAME TYPE[LIMIT][MARK]", where TYPE is sN (text of N
// characters), i (integer) or n (number); LIMIT is >=X, >X, [X..Y] or {A|B|…}; MARK is !
// (required) or + (never empty when named). References are "COLUMNS > TABLE(COLUMNS)".
struct TTableText {
    // Table name, also the name ImportTable searches for.
    const char* name;
    // Article and noun in UTF-8 ("o país"); the other texts are read as Latin-1.
    const char* noun;
    // Comma-separated key columns; each one becomes required even without a '!' mark.
    const char* key;
    // Comma-separated column specs, so no spec may contain a comma.
    const char* columns;
    QList<const char*> references;
};

// The location of an address, each level referring to the one above it.
const QList<const char*> kLocation{"CDPAIS > PAIS(CDPAIS)", "CDPAIS,SGESTADO > ESTADO(CDPAIS,SGESTADO)",
                                   "CDPAIS,SGESTADO,CDMUNICIPIO > MUNICIPIO(CDPAIS,SGESTADO,CDMUNICIPIO)",
                                   "CDPAIS,SGESTADO,CDMUNICIPIO,CDBAIRRO > BAIRRO(CDPAIS,SGESTADO,CDMUNICIPIO,CDBAIRRO)"};

// Each table that another one refers to is listed before it; VENDEDOR is the exception, referring
// to its own supervisor column.
const TTableText kTables[] = {
    {"PAIS", "o país", "CDPAIS", "CDPAIS s4, NMPAIS s30!", {}},
    {"ESTADO", "o estado", "CDPAIS,SGESTADO", "CDPAIS s4, SGESTADO s2, NMESTADO s30!", {"CDPAIS > PAIS(CDPAIS)"}},
    {"MUNICIPIO", "o município", "CDPAIS,SGESTADO,CDMUNICIPIO", "CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, NMMUNICIPIO s30!",
     {"CDPAIS,SGESTADO > ESTADO(CDPAIS,SGESTADO)"}},
    {"BAIRRO", "o bairro", "CDPAIS,SGESTADO,CDMUNICIPIO,CDBAIRRO", "CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, CDBAIRRO s10, NMBAIRRO s50!",
     {"CDPAIS,SGESTADO,CDMUNICIPIO > MUNICIPIO(CDPAIS,SGESTADO,CDMUNICIPIO)"}},
    {"FILIAL", "a filial", "CDFILIAL", "CDFILIAL s4, NMFILIAL s30!", {}},
    {"PARAMORCA", "os parâmetros da filial", "CDFILIAL",
     "CDFILIAL s4, CDPROCHABLANORE s30, CDPROCHABAPRORE s30, CDPROCHABFECORE s30, IDAPROVORCFILANTPAI s1{S|N}, IDUTLPROPOSTAPGTO s1{S|N},"
     " IDETAPENDENTINF s1{S|N}, IDORIGPRUNITORE s1, IDAGENDASALAO s10, IDLOCAVALESTORE s5, IDTPTRATDESCORE s1, IDUTAPROVCOMORE s1{S|N},"
     " IDGERREQEXECORE s1, CDPBASEITEM s2, IDTPPRODPEDOREV s1, IDOBRTPOPPED s1{S|N}, CDTIPOOPER s2, CDSERIE s3, CDTPCTREC s3, CDAJUSTEREC s3,"
     " CDTPCUSTEXP s3, VRCUSTOFIXOPERC n>=0+, QTMINAUTSUPORE i>0, QTDIAVALRESSAL i>=0",
     {"CDFILIAL > FILIAL(CDFILIAL)"}},
    {"VENDEDOR", "o vendedor", "CDVENDEDOR",
     "CDVENDEDOR s4, NMFANVEN s50!, NMRAZSOCVEN s50, IDCARGOVEND s1{V|S|G}, CDVENDEDORSUP s4, VRPEMAXDESVE n[0..100]+",
     {"CDVENDEDORSUP > VENDEDOR(CDVENDEDOR)"}},
    {"SALAO", "o salão", "CDFILIAL,CDSALAOEVEN",
     "CDFILIAL s4, CDSALAOEVEN s3, NMSALAOEVEN s50!, QTLIMAGENDIA i>=0, QTCAPACSALAO i>=0, VRCOBAGENSALAO n>=0+, DSENDSALAOEV s50,"
     " DSCOMPENDSAL s200, NRCEPSALAOEV s15, DSPTOREFESAL s30, NMCONTSALAEV s30, NRTELESALEV1 s25, CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4,"
     " CDBAIRRO s10",
     QList<const char*>{"CDFILIAL > FILIAL(CDFILIAL)"} + kLocation},
    {"PRODUTO", "o produto", "CDPRODUTO",
     "CDPRODUTO s10, CDARVPROD s20!, NMPRODUTO s50!, SGUNIDADE s10, CDGRTOTAPROD s3, IDDEPTO s1, VRPRECO n>=0", {}},
    {"COMPOSICAO", "a composição", "CDPRODUTO,CDPRODCOMP", "CDPRODUTO s10, CDPRODCOMP s10, QTCOMPOSICAO n>0!",
     {"CDPRODUTO > PRODUTO(CDPRODUTO)", "CDPRODCOMP > PRODUTO(CDPRODUTO)"}},
    {"CLIENTE", "o cliente", "CDCLIENTE", "CDCLIENTE s21, NMFANTCLIE s50!, NMRAZSOCCLIE s50, NRINSJURCLIE s20, IDTPIJURCLIE s1{F|J}", {}},
    {"ENDECLIE", "o endereço do cliente", "CDCLIENTE,NRENDCLIE",
     "CDCLIENTE s21, NRENDCLIE i>0, IDTPENDECLIE s1!, DSENDECLIE s50, DSCOMPENDCLI s200, DSPTOREFECLI s30, NMCONTCLIE s30, CDPAIS s4,"
     " SGESTADO s2, CDMUNICIPIO s4, CDBAIRRO s10",
     QList<const char*>{"CDCLIENTE > CLIENTE(CDCLIENTE)"} + kLocation},
};

TImportColumn ColumnOf(const QString& text)
{
    // Groups: 1 name, 2 type, 3 width, 4-5 lower bound, 6-7 range, 8 allowed values, 9 mark.
    // Example: "QTMINAUTSUPORE i>0" gives type 'i', width 0, least 0 with leastExcluded;
    // "VRPEMAXDESVE n[0..100]+" gives least 0, most 100 and notEmpty.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\w+) ([sin])(\d*)(?:(>=|>)(\d+(?:\.\d+)?))?(?:\[(\d+(?:\.\d+)?)\.\.(\d+(?:\.\d+)?)\])?(?:\{([^}]*)\})?([!+])?$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    Q_ASSERT_X(m.hasMatch(), "ImportTables", qPrintable(text));
    TImportColumn column;
    column.name = m.captured(1);
    column.type = m.captured(2).at(0).toLatin1();
    column.width = m.captured(3).toInt();
    if (!m.captured(5).isEmpty()) {
        column.least = m.captured(5).toDouble();
        column.leastExcluded = m.captured(4) == QLatin1String(">");
    }
    // A range sets least as well, so it overrides any lower bound written before it in the same
    // spec.
    if (!m.captured(6).isEmpty()) {
        column.least = m.captured(6).toDouble();
        column.most = m.captured(7).toDouble();
    }
    if (!m.captured(8).isEmpty())
        column.values = m.captured(8).split(QLatin1Char('|'));
    column.required = m.captured(9) == QLatin1String("!");
    // '!' also sets notEmpty; '+' sets only notEmpty.
    column.notEmpty = column.required || m.captured(9) == QLatin1String("+");
    return column;
}

TImportReference ReferenceOf(const char* text)
{
    // Example: "CDPAIS,SGESTADO > ESTADO(CDPAIS,SGESTADO)" gives local columns CDPAIS and
    // SGESTADO, table ESTADO, and the same two columns there.
    static const QRegularExpression form(QStringLiteral(R"(^([\w,]+) > (\w+)\(([\w,]+)\)$)"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(text));
    Q_ASSERT_X(m.hasMatch(), "ImportTables", text);
    return {m.captured(1).split(QLatin1Char(',')), m.captured(2), m.captured(3).split(QLatin1Char(','))};
}

QList<TImportTable> Read()
{
    QList<TImportTable> tables;
    for (const TTableText& t : kTables) {
        TImportTable table{QString::fromLatin1(t.name), QString::fromUtf8(t.noun), QString::fromLatin1(t.key).split(QLatin1Char(',')), {}, {}};
        // Splitting on commas leaves leading spaces, which ColumnOf trims before matching.
        for (const QString& column : QString::fromLatin1(t.columns).split(QLatin1Char(',')))
            table.columns << ColumnOf(column);
        // Key columns become required: PAIS's "CDPAIS s4" has no mark but ends up required and
        // never empty.
        for (TImportColumn& column : table.columns)
            column.required = column.required || table.key.contains(column.name);
        // A second pass is needed because the first can newly mark a column required.
        for (TImportColumn& column : table.columns)
            column.notEmpty = column.notEmpty || column.required;
        for (const char* reference : t.references)
            table.references << ReferenceOf(reference);
        tables << table;
    }
    return tables;
}

} // namespace

const TImportColumn* TImportTable::column(const QString& wanted) const
{
    for (const TImportColumn& c : columns)
        if (c.name == wanted)
            return &c;
    return nullptr;
}

const QList<TImportTable>& ImportTables()
{
    // Built on the first call and then kept for the rest of the run, so the pointers handed out
    // stay valid.
    static const QList<TImportTable> tables = Read();
    return tables;
}

const TImportTable* ImportTable(const QString& name)
{
    // Exact, case-sensitive match on the table name; an unknown name gives null.
    for (const TImportTable& table : ImportTables())
        if (table.name == name)
            return &table;
    return nullptr;
}
