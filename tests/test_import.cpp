// An office's master data through ore-server import and export, as the office runs them.
#include "Demo.h"
#include "ImportTables.h"
#include "Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The tables in an order in which each finds what it refers to.
QStringList TableNames()
{
    // ImportTables() gives the order used for every import and export loop below, so each table is
    // imported after the tables it refers to.
    QStringList names;
    for (const TImportTable& table : ImportTables())
        names << table.name;
    return names;
}

// Each test runs once per backend ("sqlite" or "postgresql", from the instantiation at the end)
// and drives the ore-server program as a child process against the store at url.
class Import : public ::testing::TestWithParam<const char*> {
protected:
    // Exit code and the decoded standard output and error of one ore-server run.
    struct TRun {
        int status;
        QString out, err;
    };

    void SetUp() override
    {
        // PostgreSQL needs a server URL from ORE_TEST_PG; without one the test is skipped before
        // any store is touched.
        if (QByteArray(GetParam()) == "postgresql") {
            url = qEnvironmentVariable("ORE_TEST_PG");
            if (url.isEmpty())
                GTEST_SKIP() << "ORE_TEST_PG is not set: no PostgreSQL for this run";
        }
        Empty();
    }

    // A store with nothing in it.
    void Empty()
    {
        // PostgreSQL has one database per run, so emptying it means dropping and recreating its
        // public schema; SQLite instead gets a new file each time (store1.db, store2.db, ...) and
        // the old one is left in the temporary directory.
        if (QByteArray(GetParam()) == "postgresql") {
            TStore store(url);
            QSqlDatabase db = store.connection();
            ::Run(db, u"DROP SCHEMA public CASCADE"_s);
            ::Run(db, u"CREATE SCHEMA public"_s);
        } else {
            url = u"sqlite:"_s + dir.filePath(u"store%1.db"_s.arg(++stores));
        }
    }
    // A new office's store: branch 0001 and its manager.
    void Init()
    {
        // The manager's password reaches init through the child's environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"ORE_PASSWORD"_s, u"segredo123"_s);
        // ASSERT_EQ inside a helper returns only from Init, so a failed init is recorded but the
        // calling test goes on.
        ASSERT_EQ(Ore({u"init"_s, u"--branch"_s, u"0001"_s, u"--branch-name"_s, u"Nova"_s, u"--manager"_s, u"ANA"_s, u"--manager-name"_s, u"Ana"_s}, env).status, 0);
    }

    TRun Ore(QStringList args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        // The store goes right after the subcommand, turning "import --table X f" into "import
        // --db URL --table X f"; args must hold the subcommand at index 0.
        args.insert(1, u"--db"_s);
        args.insert(2, url);
        QProcess process;
        process.setProcessEnvironment(env);
        // The ore-server binary is expected in the same directory as the test executable.
        process.start(QCoreApplication::applicationDirPath() + u"/ore-server"_s, args);
        // A run that outlasts 60 seconds fails the test, yet still returns whatever exit code and
        // output the process has.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    TRun ImportFile(const QString& table, const QString& file, const QStringList& more = {})
    {
        // more holds extra flags such as --dry-run, placed after the file name.
        return Ore(QStringList{u"import"_s, u"--table"_s, table, file} + more);
    }
    // A file of the test's own, written as bytes.
    QString File(const QString& name, const QByteArray& bytes)
    {
        // Files live in the fixture's temporary directory, so reusing a name in one test
        // overwrites the earlier file; the full path is returned.
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QVariant Sql(const QString& sql, const QVariantList& params = {})
    {
        TStore store(url);
        QSqlDatabase db = store.connection();
        return Scalar(db, sql, params);
    }
    // Every table's export, by name.
    QMap<QString, QByteArray> ExportAll(const QString& into)
    {
        // Each table goes to into/TABLE.csv and is read back as raw bytes, so comparisons are byte
        // for byte, line endings included.
        QDir().mkpath(into);
        QMap<QString, QByteArray> files;
        for (const QString& table : TableNames()) {
            const QString path = into + u"/"_s + table + u".csv"_s;
            EXPECT_EQ(Ore({u"export"_s, u"--table"_s, table, path}).status, 0) << table.toStdString();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[table] = file.readAll();
        }
        return files;
    }

    QTemporaryDir dir;
    QString url;
    int stores = 0;
};

TEST_P(Import, TheExampleFilesBringEveryTableIntoANewOfficesStore)
{
    // Init makes branch 0001 and its manager first; the examples are then imported over that store
    // in table order.
    Init();
    for (const QString& table : TableNames()) {
        const TRun run = ImportFile(table, QStringLiteral(ORE_EXAMPLES_DIR "/") + table + u".csv"_s);
        ASSERT_EQ(run.status, 0) << table.toStdString() << ": " << run.err.toStdString();
    }
    // The branch that init made stays as it was; the new one has its parameters.
    EXPECT_EQ(Sql(u"SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'"_s).toString(), u"Nova"_s);
    // Branch 0002 takes this value from its PARAMORCA file, while a column the file does not name
    // keeps the store's default.
    EXPECT_EQ(Sql(u"SELECT QTMINAUTSUPORE FROM PARAMORCA WHERE CDFILIAL = '0002'"_s).toInt(), 30);
    EXPECT_EQ(Sql(u"SELECT CDPROCHABLANORE FROM PARAMORCA WHERE CDFILIAL = '0002'"_s).toString(), u"APROVAR"_s) << "the defaults, not named by the file, stay";
    // Decimal commas in a ';' file, decimal points in a ',' file, a thousands point.
    EXPECT_DOUBLE_EQ(Sql(u"SELECT VRPRECO FROM PRODUTO WHERE CDPRODUTO = 'D001'"_s).toDouble(), 1250.0);
    EXPECT_DOUBLE_EQ(Sql(u"SELECT VRPEMAXDESVE FROM VENDEDOR WHERE CDVENDEDOR = 'V02'"_s).toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(Sql(u"SELECT VRCOBAGENSALAO FROM SALAO WHERE CDFILIAL = '0002' AND CDSALAOEVEN = '001'"_s).toDouble(), 2900.5);
    // A quoted field keeps its comma as part of the text.
    EXPECT_EQ(Sql(u"SELECT DSENDSALAOEV FROM SALAO WHERE CDFILIAL = '0001' AND CDSALAOEVEN = '001'"_s).toString(), u"Av. Boa Viagem, 2000"_s);
    EXPECT_EQ(Sql(u"SELECT QTCAPACSALAO FROM SALAO WHERE CDFILIAL = '0001' AND CDSALAOEVEN = '002'"_s).toInt(), 120);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM ENDECLIE"_s).toInt(), 3);
    // Every successful import adds one JORNAL entry with method 'import', so there is one per
    // table.
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL WHERE NMMETODO = 'import'"_s).toInt(), TableNames().size());
    // The entry names the table, the inserted and changed counts and the file's base name.
    EXPECT_EQ(Sql(u"SELECT DSMENSAGEM FROM JORNAL WHERE NMMETODO = 'import' AND DSMENSAGEM LIKE 'FILIAL%'"_s).toString(),
              u"FILIAL: 1 incluída(s), 0 alterada(s), de FILIAL.csv"_s);
}

// What one store exports, another imports, and then exports byte for byte the same.
TEST_P(Import, AnExportImportsBackUnchanged)
{
    {
        // The demo store lives in its own block, so its TStore is destroyed before ore-server
        // exports from the same URL.
        TStore demo(url);
        InitDemo(demo);
    }
    const QMap<QString, QByteArray> before = ExportAll(dir.filePath(u"before"_s));
    // The new store already holds init's branch 0001 and manager, and the demo files are imported
    // on top of those rows.
    Empty();
    Init();
    for (const QString& table : TableNames())
        ASSERT_EQ(ImportFile(table, dir.filePath(u"before/"_s + table + u".csv"_s)).status, 0) << table.toStdString();
    const QMap<QString, QByteArray> after = ExportAll(dir.filePath(u"after"_s));
    for (const QString& table : TableNames())
        EXPECT_EQ(after[table].toStdString(), before[table].toStdString()) << table.toStdString();
    // Again: every line is now an update, and nothing changes.
    const TRun again = ImportFile(u"PRODUTO"_s, dir.filePath(u"before/PRODUTO.csv"_s));
    // Every row of the second import is an update: the count is the file's CRLF line ends minus
    // the header's, e.g. a header and 12 rows give 13 - 1 = 12; this holds only if export ends
    // every line, header included, with "\r\n".
    EXPECT_EQ(again.out.trimmed(), u"PRODUTO: 0 linha(s) incluída(s), %1 alterada(s)."_s.arg(before[u"PRODUTO"_s].count("\r\n") - 1));
}

// One bad line of each kind: nothing is imported, and each line is named with its column and reason.
TEST_P(Import, AFileWithBadLinesImportsNothingAndNamesEachOne)
{
    Init();
    // Only the tables the bad files refer to are loaded; the product and composition examples
    // supply B001, M001, M002 and C001 used below.
    for (const char* table : {"PAIS", "ESTADO", "MUNICIPIO", "BAIRRO", "FILIAL", "PRODUTO", "COMPOSICAO"})
        ASSERT_EQ(ImportFile(QString::fromLatin1(table), QStringLiteral(ORE_EXAMPLES_DIR "/%1.csv").arg(QString::fromLatin1(table))).status, 0);
    // A refused file must add no journal entry, so the count is taken here and compared at the
    // end.
    const qint64 journal = Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong();

    struct Case {
        const char* table;
        QByteArray file;
        QStringList faults;
    };
    const Case cases[] = {
        {"COMPOSICAO",
         "CDPRODUTO;CDPRODCOMP;QTCOMPOSICAO\n"
         "B001;M009;1\n"         // an unknown product
         "M001;M001;1\n"         // made of itself
         "M002;B001;1\n"         // made of itself through B001, which the store makes of M002
         "C001;M001;-1\n"        // a negative quantity
         "C001;M002;2\n"
         "C001;M002;3\n",        // a key twice
         {u"linha 2, coluna CDPRODCOMP: o produto M009 não existe"_s,
          u"linha 3, coluna CDPRODCOMP: o produto M001 conteria a si mesmo (M001 → M001)"_s,
          u"linha 4, coluna CDPRODCOMP: o produto M002 conteria a si mesmo (M002 → B001 → M002)"_s,
          u"linha 5, coluna QTCOMPOSICAO: deve ser maior que 0 (recebido \"-1\")"_s,
          u"linha 7, coluna CDPRODUTO,CDPRODCOMP: chave C001/M002 repetida no arquivo (já na linha 6)"_s}},
        {"SALAO",
         "CDFILIAL;CDSALAOEVEN;NMSALAOEVEN;VRCOBAGENSALAO;CDPAIS;SGESTADO;CDMUNICIPIO\r\n"
         "0009;001;Sala;10;;;\r\n"                                                  // a hall of an unknown branch
         "0001;003;Sala;-5;;;\r\n"                                                  // a negative charge
         "0001;004;" + QByteArray(51, 'x') + ";1;;;\r\n"                            // a text too long
         "0001;005;Sal\xe3o;1;;;\r\n"                                               // Latin-1, not UTF-8
         "0001;006;Sala\r\n"                                                        // fields missing
         "0001;007;;1;;;\r\n"                                                       // a required name empty
         "0001;008;\"Sala \"\"A\"\"; térreo\";1;1058;XX;9999\r\n",                  // an unknown state (not also its town)
         {u"linha 2, coluna CDFILIAL: a filial 0009 não existe"_s,
          u"linha 3, coluna VRCOBAGENSALAO: não pode ser menor que 0 (recebido \"-5\")"_s,
          u"linha 4, coluna NMSALAOEVEN: texto de 51 caracteres; a coluna aceita 50"_s,
          u"linha 5, coluna NMSALAOEVEN: sequência UTF-8 inválida: o arquivo deve estar em UTF-8"_s,
          u"linha 6: a linha tem 3 campo(s); o cabeçalho, 7"_s,
          u"linha 7, coluna NMSALAOEVEN: não pode ficar vazia"_s,
          u"linha 8, coluna SGESTADO: o estado 1058/XX não existe"_s}},
        {"PRODUTO",
         "CDPRODUTO,NMPRODUTO,VRPRECO,IDDEPTO,DESCONTO\n"
         "Z001,Novo,1.00,P,0\n",
         {u"linha 1, coluna DESCONTO: PRODUTO não tem esta coluna; as suas são CDPRODUTO, CDARVPROD, NMPRODUTO, SGUNIDADE, CDGRTOTAPROD, IDDEPTO, VRPRECO"_s}},
        {"PRODUTO",
         "CDPRODUTO,NMPRODUTO,VRPRECO\n"
         "B001,Bolo,\"1.234,5\"\n"                      // an existing product: its tree code stays
         "Z001,Novo,abc\n",                             // a new one without its tree code, and a price that is no number
         {u"linha 3, coluna VRPRECO: deve ser um número, com vírgula ou ponto decimal (recebido \"abc\")"_s}},
        {"PRODUTO",
         "CDPRODUTO,NMPRODUTO,VRPRECO\n"
         "Z001,Novo,1\n",
         {u"linha 2, coluna CDARVPROD: o produto Z001 não existe, e um novo precisa desta(s) coluna(s)"_s}},
    };
    for (const Case& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        // The table's row count before the attempt, which a refused file must leave unchanged.
        const qint64 rows = Sql(u"SELECT COUNT(*) FROM "_s + table).toLongLong();
        const TRun run = ImportFile(table, File(table + u"-bad.csv"_s, c.file));
        // Exit status 4 is what a refused file gives.
        EXPECT_EQ(run.status, 4) << c.table;
        // The first non-empty line of standard error is a summary ending with the fault count;
        // each later line, trimmed, is one fault.
        QStringList told = run.err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(told.isEmpty()) << c.table;
        EXPECT_TRUE(told.takeFirst().endsWith(u"tem %1 erro(s); nada foi importado."_s.arg(c.faults.size()))) << run.err.toStdString();
        for (QString& line : told)
            line = line.trimmed();
        EXPECT_EQ(told, c.faults) << c.table;
        EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM "_s + table).toLongLong(), rows) << c.table;
    }
    // The fourth case's B001 line was valid, yet its price was not written because the file as a
    // whole was refused.
    EXPECT_EQ(Sql(u"SELECT VRPRECO FROM PRODUTO WHERE CDPRODUTO = 'B001'"_s).toDouble(), 180.0) << "the good line of a refused file is not written either";
    // None of the refused files added a journal entry.
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong(), journal);
}

TEST_P(Import, ADryRunCountsAndWritesNothing)
{
    Init();
    // Only places and branches are loaded, which is all a hall needs.
    for (const char* table : {"PAIS", "ESTADO", "MUNICIPIO", "BAIRRO", "FILIAL"})
        ASSERT_EQ(ImportFile(QString::fromLatin1(table), QStringLiteral(ORE_EXAMPLES_DIR "/%1.csv").arg(QString::fromLatin1(table))).status, 0);
    const qint64 journal = Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong();
    // Three halls, two of branch 0001 and one of 0002, written by a normal import that adds one
    // journal entry.
    const QString file = File(u"salao.csv"_s, "CDFILIAL;CDSALAOEVEN;NMSALAOEVEN\n0001;001;Salão A\n0001;002;Salão B\n0002;001;Salão C\n");
    ASSERT_EQ(ImportFile(u"SALAO"_s, file).status, 0);
    const QString changed = File(u"salao2.csv"_s, "CDFILIAL;CDSALAOEVEN;NMSALAOEVEN\n0001;001;Salão Azul\n0001;003;Salão D\n");

    // The second file renames 0001/001 (one update) and adds 0001/003 (one insert); with --dry-run
    // both are counted but not stored.
    const TRun dry = ImportFile(u"SALAO"_s, changed, {u"--dry-run"_s});
    EXPECT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.out.trimmed(), u"SALAO: 1 linha(s) a incluir, 1 a alterar. Nada foi gravado (--dry-run)."_s);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM SALAO"_s).toInt(), 3);
    EXPECT_EQ(Sql(u"SELECT NMSALAOEVEN FROM SALAO WHERE CDFILIAL = '0001' AND CDSALAOEVEN = '001'"_s).toString(), u"Salão A"_s);
    // The dry run adds no entry, so only the first SALAO import is counted.
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL"_s).toLongLong(), journal + 1) << "the first import only";
}

// A number as an office types it, in a comma-separated file (quoted where it holds a comma).
TEST_P(Import, NumbersAreReadWithDecimalCommaOrPoint)
{
    Init();
    const struct {
        const char* field;
        double value;
    } cases[] = {{"\"4.360,00\"", 4360}, {"\"4,360.00\"", 4360}, {"4360.5", 4360.5}, {"\"12,5\"", 12.5}, {"1.234.567", 1234567}, {"0", 0}, {"\" 7 \"", 7}};
    QByteArray file = "CDPRODUTO,CDARVPROD,NMPRODUTO,VRPRECO\n";
    int n = 0;
    for (const auto& c : cases)
        file += "N" + QByteArray::number(++n) + ",01,Produto," + c.field + "\n";
    const TRun run = ImportFile(u"PRODUTO"_s, File(u"numeros.csv"_s, file));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // n starts again so that N1 is checked against the first case.
    n = 0;
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Sql(u"SELECT VRPRECO FROM PRODUTO WHERE CDPRODUTO = ?"_s, {u"N%1"_s.arg(++n)}).toDouble(), c.value) << c.field;

    // In this ';' file "1,2,3", "1.23.4" and "inf" are each refused as no number, giving three
    // such faults.
    const TRun bad = ImportFile(u"PRODUTO"_s, File(u"errados.csv"_s, "CDPRODUTO;CDARVPROD;NMPRODUTO;VRPRECO\nE1;01;P;1,2,3\nE2;01;P;1.23.4\nE3;01;P;inf\n"));
    EXPECT_EQ(bad.status, 4);
    EXPECT_EQ(bad.err.count(u"deve ser um número"_s), 3) << bad.err.toStdString();
}

// The tables as the import knows them are the store's own, column for column and width for width.
TEST(ImportTables, AgreeWithTheStoresSchema)
{
    QTemporaryDir dir;
    // The schema check uses only SQLite, building the store's tables with migrate().
    TStore store(u"sqlite:"_s + dir.filePath(u"schema.db"_s));
    store.migrate();
    QSqlDatabase db = store.connection();
    for (const TImportTable& table : ImportTables()) {
        QStringList columns;
        TRows info = ::Run(db, u"SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"_s, {table.name});
        while (info.next()) {
            const QString name = info.value(0).toString(), type = info.value(1).toString();
            columns << name;
            const TImportColumn* column = table.column(name);
            if (!column) {
                ADD_FAILURE() << table.name.toStdString() << "." << name.toStdString() << " is not imported";
                continue;
            }
            // VARCHAR columns must match the import's width; other columns map INTEGER to 'i' and
            // any other type to 'n'.
            if (type.startsWith(u"VARCHAR"_s))
                EXPECT_EQ(u"VARCHAR(%1)"_s.arg(column->width), type) << table.name.toStdString() << "." << name.toStdString();
            else
                EXPECT_EQ(column->type, type == u"INTEGER"_s ? 'i' : 'n') << table.name.toStdString() << "." << name.toStdString();
            // A column is in the primary key exactly when the import table lists it in its key.
            EXPECT_EQ(info.value(2).toInt() > 0, table.key.contains(name)) << table.name.toStdString() << "." << name.toStdString();
        }
        // With every store column found above, equal counts leave no imported column that the
        // store lacks.
        EXPECT_EQ(columns.size(), table.columns.size()) << table.name.toStdString();
        // Every table an import refers to must itself be importable.
        for (const TImportReference& reference : table.references)
            EXPECT_NE(ImportTable(reference.table), nullptr) << reference.table.toStdString();
    }
}

// The name generator turns each parameter into the test's suffix, e.g.
// Backends/Import.AnExportImportsBackUnchanged/sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, Import, ::testing::Values("sqlite", "postgresql"), [](const auto& i) { return std::string(i.param); });

} // namespace
