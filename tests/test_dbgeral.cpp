// The host's database module: read-only location queries with bound parameters.
#include "TestSupport.h"

#include "DBGeral.h"
#include "Errors.h"
#include "FakeServer.h"
#include "HostServices.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Each test gets a fresh SQLite file in its own temporary directory, with two tables and a few
// rows, and then opens the module on it. The state code BA appears under two countries, so a
// lookup has to filter on both parameters to find a single row.
class DBGeral : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString file = dir.filePath("locais.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "montagem");
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const char* sql : {"CREATE TABLE PAIS (CDPAIS VARCHAR(4), NMPAIS VARCHAR(30))",
                                    "CREATE TABLE ESTADO (CDPAIS VARCHAR(4), SGESTADO VARCHAR(2), NMESTADO VARCHAR(30))",
                                    "INSERT INTO PAIS VALUES ('1058', 'Brasil'), ('0639', 'Argentina')",
                                    "INSERT INTO ESTADO VALUES ('1058', 'PE', 'Pernambuco'), ('1058', 'BA', 'Bahia'), ('0639', 'BA', 'Buenos Aires')"})
                ASSERT_TRUE(q.exec(sql)) << sql;
            db.close();
        }
        QSqlDatabase::removeDatabase("montagem");
        // The "montagem" connection is only used to build the data. It is closed and removed
        // before the module opens the file through a source string with the "sqlite:" prefix.
        TdtmDBGeral::Open("sqlite:" + file);
    }
    // Closing here means the next test's Open starts with no module connection.
    void TearDown() override { TdtmDBGeral::Close(); }
    QTemporaryDir dir;
};

TEST_F(DBGeral, ChecksAndListsTakeTheirValuesAsParameters)
{
    TADOIBQuery qryVd_Estado(nullptr, "qryVd_Estado",
                             "SELECT SGESTADO, NMESTADO FROM ESTADO WHERE CDPAIS = :P_CDPAIS AND SGESTADO = :P_SGESTADO");
    struct Case {
        const char* country;
        const char* state;
        const char* name;   // "" when not found
    };
    // The last two cases put quoting and statement text into the values. Because the values are
    // bound and not pasted into the SQL, they are compared literally and match no row.
    for (const Case& c : {Case{"1058", "BA", "Bahia"}, Case{"0639", "BA", "Buenos Aires"}, Case{"1058", "SP", ""},
                          Case{"1058", "BA' OR '1'='1", ""}, Case{"1058'; DROP TABLE ESTADO; --", "PE", ""}}) {
        // Each case closes the query before setting new parameters, so the following Open runs the
        // statement again with the new values.
        qryVd_Estado.Close();
        qryVd_Estado.ParamByName("P_CDPAIS")->SetAsString(c.country);
        // The name is given in lower case while the SQL writes it in upper case, so the lookup
        // must ignore case to reach the same parameter.
        qryVd_Estado.ParamByName("p_sgestado")->SetAsString(c.state);
        qryVd_Estado.Open();
        // An empty expected name means no row should be found. The output streams the state so a
        // failing case can be identified.
        EXPECT_EQ(qryVd_Estado.IsEmpty(), *c.name == 0) << c.state;
        if (*c.name) {
            EXPECT_EQ(qryVd_Estado.FieldByName("NMESTADO")->AsString(), QString::fromUtf8(c.name));
        }
    }
    // An unknown parameter name raises EDataSetError rather than creating a new parameter.
    EXPECT_THROW(qryVd_Estado.ParamByName("P_NADA"), EDataSetError);

    // A list with the layout of its form: sizes and labels from the definition.
    TADOIBQuery qryEstado(nullptr, "qryEstado",
                          "SELECT E.SGESTADO, E.NMESTADO FROM ESTADO E JOIN PAIS P ON E.CDPAIS = P.CDPAIS WHERE E.CDPAIS = :P_CDPAIS ORDER BY E.SGESTADO");
    qryEstado.DefineFields(QJsonArray{Json(R"({"name":"SGESTADO","type":"string","size":2,"label":"Sigla"})"),
                                      Json(R"({"name":"NMESTADO","type":"string","size":30,"label":"Nome"})")});
    qryEstado.ParamByName("P_CDPAIS")->SetAsString("1058");
    qryEstado.Open();
    // Country 1058 has PE and BA, so the count is 2, and ORDER BY puts BA first.
    ASSERT_EQ(qryEstado.RecordCount(), 2);
    EXPECT_EQ(qryEstado.FieldByName("SGESTADO")->AsString(), "BA");
    // The label comes from DefineFields, not from the column name.
    EXPECT_EQ(qryEstado.FieldByName("SGESTADO")->DisplayLabel(), "Sigla");
}

TEST_F(DBGeral, TheConnectionIsReadOnly)
{
    QSqlQuery q(TdtmDBGeral::Connection());
    // A raw DELETE through the module's connection fails. The count that follows still sees all 3
    // rows.
    EXPECT_FALSE(q.exec("DELETE FROM ESTADO"));
    TADOIBQuery count(nullptr, "qryConta", "SELECT COUNT(*) AS N FROM ESTADO");
    count.Open();
    EXPECT_EQ(count.FieldByName("N")->AsString(), "3");

    TdtmDBGeral::Close();
    // After Close, opening any query raises EHostError, and so does a source string without the
    // sqlite prefix.
    EXPECT_THROW(count.Open(), EHostError);
    EXPECT_THROW(TdtmDBGeral::Open("mysql://x"), EHostError);
}

} // namespace

// ---- without a database of its own: the server's rows, held in memory

namespace {

// Every column becomes a string field of size 50, and the cells of each row keep the order of the
// columns.
TDataPacket Rows(const QStringList& columns, const std::vector<QStringList>& values)
{
    QList<TPacketField> fields;
    for (const QString& c : columns)
        fields.append({c, TFieldType::String, 50});
    std::vector<CellRow> rows;
    for (const QStringList& v : values) {
        CellRow row;
        for (const QString& cell : v)
            row.emplace_back(cell);
        rows.push_back(std::move(row));
    }
    return TDataPacket(fields, std::move(rows));
}

// The server's answer is a list holding a stamp and four packets. Two match the PAIS and ESTADO
// layouts, and the last packet has no rows.
QVariant Places(const QString& stamp)
{
    return QVariantList{stamp, QVariant::fromValue(Rows({"CDPAIS", "NMPAIS"}, {{"1058", "Brasil"}})),
                        QVariant::fromValue(Rows({"CDPAIS", "SGESTADO", "NMESTADO"}, {{"1058", "PE", "Pernambuco"}, {"1058", "BA", "Bahia"}})),
                        QVariant::fromValue(Rows({"CDPAIS", "SGESTADO", "CDMUNICIPIO", "NMMUNICIPIO"}, {{"1058", "PE", "2611", "Recife"}})),
                        QVariant::fromValue(Rows({"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDBAIRRO", "NMBAIRRO"}, {}))};
}

class DBGeralFromServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closing first makes sure no database opened by an earlier test is still around, so
        // queries can only be served from the server's rows.
        TdtmDBGeral::Close();
        server.UseInSession();
        Session().token = "sessao";
    }
    void TearDown() override
    {
        TdtmDBGeral::Close();
        Session().token.clear();
    }
    // With the rows from Places, country 1058 has two states, so this returns 2.
    int States()
    {
        TADOIBQuery q(nullptr, "qryEstados", "SELECT NMESTADO FROM ESTADO WHERE CDPAIS = :PAIS ORDER BY SGESTADO");
        q.ParamByName("PAIS")->SetAsString("1058");
        q.Open();
        return q.RecordCount();
    }
    FakeServer server;
};

// An operator's PC without --db: the first query after the login fetches the rows in one call,
// the next ones are served from memory.
TEST_F(DBGeralFromServer, QueriesAreServedFromTheServersRowsFetchedOnce)
{
    server.Answer("CRV.rdmHost.Localidades", Places("abc"));
    // The module counts as open before any fetch has been made.
    EXPECT_TRUE(TdtmDBGeral::IsOpen());
    EXPECT_EQ(States(), 2);
    EXPECT_EQ(States(), 2);
    const QList<FakeCall> calls = server.CallsTo("CRV.rdmHost.Localidades");
    ASSERT_EQ(calls.size(), 1);
    // The single fetch carries one argument and the session's token.
    EXPECT_EQ(calls[0].args, QVariantList{QString()});
    EXPECT_EQ(calls[0].token, "sessao");
}

// A server that cannot give them: said once, then the lookups stop silently (no cascade of
// messages on every focus change).
TEST_F(DBGeralFromServer, AFetchThatFailsIsToldOnceThenTheLookupsStopSilently)
{
    server.AnswerError("CRV.rdmHost.Localidades", "Erro interno do servidor (registro 7)");
    try {
        States();
        ADD_FAILURE() << "no error";
    } catch (const EHostError& e) {
        EXPECT_TRUE(e.message().startsWith("As localidades não puderam ser lidas do servidor (")) << e.message().toStdString();
    }
    // After the first failure, later lookups raise EAbort instead of showing the error again, and
    // the server is not called a second time.
    EXPECT_THROW(States(), EAbort);
    EXPECT_EQ(server.CallsTo("CRV.rdmHost.Localidades").size(), 1);
}

} // namespace
