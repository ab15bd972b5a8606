// The stand-in screens, driven by the scripted operator against a real server, and what the
// server holds afterwards.
#include "ServerFixture.h"
#include "TestSupport.h"

#include "ClientDataSet.h"
#include "ScreenLoader.h"
#include "ScriptedServices.h"
#include "Variants.h"

namespace {

// Fixture that gives the scripted operator its steps and reads back the form lines the host
// recorded while a screen ran. A test calls Script before each LoadBPL, so the steps are in place
// when the screen opens.
class Screens : public ScriptedServerFixture {
protected:
    // Only the "steps" array of the parsed script reaches the host. A script without that key
    // would hand over an empty array.
    void Script(const char* json) { host->SetSteps(ScriptedHostServices::ParseScript(json).value("steps").toArray()); }
    // The first "form" line the host recorded. Most tests check the widgets through it after the
    // screen has closed.
    QJsonObject Shown() const { return host->Lines("form").value(0); }
    // A widget of a form line (the first, when not given).
    QJsonObject Widget(const char* name, const QJsonObject& line = {}) const
    {
        // An empty line falls back to Shown(). A widget name that is absent yields an empty
        // object, so a later value("text") compares as an empty string and the EXPECT fails
        // visibly rather than crashing.
        return (line.isEmpty() ? Shown() : line).value("widgets").toObject().value(QString::fromLatin1(name)).toObject();
    }
};
// The suite runs once, with the parameter "sqlite".
INSTANTIATE_TEST_SUITE_P(Sqlite, Screens, ::testing::Values("sqlite"));

// Each LoadBPL consumes the next scripted step in order. The first run clicks btnInterromper and
// must set the flag. The second run clicks btnContinuar and must not set it.
TEST_P(Screens, PreCheckShowsTheQuoteAndMayStopTheApproval)
{
    // Handed over through VarRef so the screen can write its decision back into this variable.
    bool stop = false;
    Script(R"({"steps":[{"form":"TfrmORE00402","actions":[{"click":"btnInterromper"}]},
                        {"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]}]})");
    // Branch, quote number and sequence, in the same order that Key builds in the server tests,
    // followed by the flag by reference.
    LoadBPL("ORE00402", VarArrayOf({"0001", "0000000101", "01", VarRef(&stop)}));
    EXPECT_TRUE(stop);
    // Brazilian formatting: a dot for thousands and a comma for decimals. The 4360 shown matches
    // the net total that GetGeral gives for 0000000101 (items 460 + labour 900 + hall 3000).
    EXPECT_EQ(Widget("edtTotal").value("text").toString(), "4.360,00");
    EXPECT_EQ(Widget("edtCliente").value("text").toString(), "Eventos Alfa");   // the client's name, not his code
    EXPECT_EQ(Widget("edtDataEvento").value("text").toString(), "10/03/2027 20:00");
    // Reset, so that only a write of true by the second run could fail the check below.
    stop = false;
    LoadBPL("ORE00402", VarArrayOf({"0001", "0000000101", "01", VarRef(&stop)}));
    EXPECT_FALSE(stop);
    // The host must have counted nothing as unscripted over both runs.
    EXPECT_EQ(host->UnscriptedCount(), 0);
}

TEST_P(Screens, ClientRegistrationRegistersAndLinksTheQuote)
{
    // Element 7 of GetGeral is the client block of the quote. For 0000000104 it carries a
    // registration number, so the screen can register the client from it.
    TClientDataSet cdsEndeNovoClie(nullptr, "cdsEndeNovoClie");
    cdsEndeNovoClie.SetData(VarElement(Call("ORE00400.rdmAprovaOrca", "GetGeral", {"0001", "0000000104", "01"}), 7, "GetGeral"));
    TDataSource dtsEndeNovoClie(nullptr, "dtsEndeNovoClie", &cdsEndeNovoClie);
    // A data source with no dataset, passed only so the argument list is complete.
    TDataSource dtsInteclieOrev(nullptr, "dtsInteclieOrev");
    Script(R"({"steps":[{"form":"TfrmORE00105","actions":[{"text":["dbeNMFANTCLIE","Gama Festas"]},{"click":"btnCadastrar"}]}]})");
    // The first argument is an empty string, then the quote key, a true flag, and both data
    // sources by reference. The screen writes the typed name back through the first data source.
    LoadBPL("ORE00105", VarArrayOf({"", "0001", "0000000104", "01", true, VarRef(&dtsEndeNovoClie), VarRef(&dtsInteclieOrev)}));

    EXPECT_EQ(host->Lines("message").value(0).value("text").toString(), "Cliente J99888777000166 cadastrado.");
    EXPECT_EQ(cdsEndeNovoClie.FieldByName("NMFANTCLIE")->AsString(), "Gama Festas");   // written back
    // The quote now points at the new client, both through the server call and directly in
    // ORCAEVENTO.
    EXPECT_EQ(Column(Call("ORE00400.rdmAprovaOrca", "GetInsOrca", {"0001", "0000000104", "01"}), "CDCLIENTE"), QStringList{"J99888777000166"});
    EXPECT_EQ(Sql("SELECT CDCLIENTE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000104'").toString(), "J99888777000166");
    EXPECT_EQ(Sql("SELECT IDSITCLIOREV FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000104'").toString(), "C") << "the client is registered now";
    EXPECT_EQ(Sql("SELECT NMFANTCLIE FROM CLIENTE WHERE CDCLIENTE = 'J99888777000166'").toString(), "Gama Festas");

    // From the information dialog: no quote key, the data sources alone.
    TClientDataSet other(nullptr, "cdsEndeNovoClie");
    // Element 7 of 0000000101 has an empty NRINSJURORCA, so the operator types the number and type
    // below.
    other.SetData(VarElement(Call("ORE00400.rdmAprovaOrca", "GetGeral", {"0001", "0000000101", "01"}), 7, "GetGeral"));
    TDataSource source(nullptr, "dtsEndeNovoClie", &other);
    Script(R"({"steps":[{"form":"TfrmORE00105","actions":[{"text":["dbeNRINSJURORCA","12312312312"]},{"text":["dbeIDTPINJUORCA","F"]},
        {"text":["dbeNMFANTCLIE","João"]},{"click":"btnCadastrar"}]}]})");
    // An empty quote key: the screen works from the data sources alone and links no quote.
    LoadBPL("ORE00105", VarArrayOf({"", "", "", "", true, VarRef(&source), VarRef(&dtsInteclieOrev)}));
    // The client code is the typed type letter followed by the typed number: "F" + "12312312312"
    // gives F12312312312.
    EXPECT_EQ(Sql("SELECT NMFANTCLIE FROM CLIENTE WHERE CDCLIENTE = 'F12312312312'").toString(), "João");
    EXPECT_EQ(host->UnscriptedCount(), 0);
}

// Quote 0000000110 already holds proposals 0000000001 and 0000000002, so the one saved here is
// numbered 0000000003 and becomes the newest.
TEST_P(Screens, PaymentProposalBecomesTheNewest)
{
    Script(R"({"steps":[{"form":"TfrmORE00406","actions":[{"text":["edtParcelas","4"]},{"text":["edtValorParcela","350,50"]},{"click":"btnGravar"}]}]})");
    // The fourth argument appears as the first due date in edtPrimVenc.
    LoadBPL("ORE00406", VarArrayOf({"0001", "0000000110", "01", "20/05/2027"}));
    EXPECT_EQ(Widget("edtPrimVenc").value("text").toString(), "20/05/2027");
    EXPECT_EQ(host->Lines("message").value(0).value("text").toString(), "Proposta 0000000003 gravada.");
    EXPECT_EQ(Call("ORE00400.rdmAprovaOrca", "NrPropostaPgto", {"0001", "0000000110", "01"}).toString(), "0000000003");
    // The typed "350,50" is read with a decimal comma and stored as 350.5.
    EXPECT_DOUBLE_EQ(Sql("SELECT VRPARCELAORCA FROM PROPOSTAPGTO WHERE NRPROPOSTAPGTO = '0000000003'").toDouble(), 350.5);
}

// The script adds two clients, deletes one, tries the unknown X000 and closes. The end state keeps
// only F12345678909, so the deletion removed J44555666000199.
TEST_P(Screens, ContractingClientsAreAddedAndRemoved)
{
    Script(R"({"steps":[{"form":"TfrmORE09000","actions":[
        {"text":["edtCliente","F12345678909"]},{"text":["edtConvidados","150"]},{"text":["edtValor","4.360,50"]},{"click":"btnGravar"},
        {"text":["edtCliente","J44555666000199"]},{"click":"btnGravar"},
        {"click":"btnExcluir"},
        {"text":["edtCliente","X000"]},{"click":"btnGravar"},
        {"click":"btnFechar"}]}]})");
    // The fourth argument is the screen code passed as text.
    LoadBPL("ORE09000", VarArrayOf({"0001", "0000000101", "01", "ORE06400"}));
    const auto forms = host->Lines("form");
    // The host records a form line at steps along the way. The fifth line shows one contracting
    // client after the first save, and its fourth grid column is titled "Valor".
    EXPECT_EQ(Widget("grdContratantes", forms[4]).value("rows").toArray().size(), 1);
    EXPECT_EQ(Widget("grdContratantes", forms[4]).value("columns").toArray().at(3).toString(), "Valor");
    EXPECT_EQ(Widget("grdContratantes", forms[6]).value("rows").toArray().size(), 2);
    // X000 is refused with a message rather than saved, which is why the last save adds no row.
    EXPECT_EQ(host->Lines("message").value(0).value("text").toString(), "Cliente X000 não cadastrado.");
    EXPECT_EQ(Column(Call("ORE09000.rdmContratante", "GetExisteContratante", {"0001", "0000000101", "01"}), "CDCLIENCONTORCA"),
              QStringList{"F12345678909"});
    EXPECT_TRUE(Call("ORE09000.rdmContratante", "GetQtContratantes", {"0001", "0000000101", "01"}).toBool());
    // "4.360,50" is parsed as 4360.5, with a dot for thousands and a comma for decimals.
    EXPECT_DOUBLE_EQ(Sql("SELECT VRRECECONTOREV FROM CONTRATANTE WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01' AND CDCLIENCONTORCA = 'F12345678909'").toDouble(), 4360.5) << "typed the Brazilian way";
}

TEST_P(Screens, ListingShowsTheDatasetThroughItsTextMapping)
{
    TClientDataSet cdsErro(nullptr, "cdsErro");
    // OCULTO has an empty title and a final false. It is absent from the grid columns checked
    // below, so only the two titled fields are listed.
    cdsErro.DefineFields({{"CDTABELA", TFieldType::String, 20, fkData, "Tabela"}, {"CDERRO", TFieldType::String, 500, fkData, "Erro"},
                          {"OCULTO", TFieldType::String, 5, fkData, "", false}});
    // Only the value VRPREUNITPED gets replacement text. Any other value keeps its own text, as
    // "texto livre" shows in the rows check.
    cdsErro.FieldByName("CDERRO")->OnGetText = [](TField& f, QString& text, bool) {
        if (f.AsString() == "VRPREUNITPED")
            text = "Não há preço cadastrado para os produtos informados.";
    };
    // The packet carries only the two listed columns. OCULTO is defined but receives no data.
    cdsErro.SetData(PacketVar({{"CDTABELA", TFieldType::String, 20}, {"CDERRO", TFieldType::String, 500}},
                              {{"PRODUTO", "VRPREUNITPED"}, {"FILIAL", "texto livre"}}));
    Script(R"({"steps":[{"form":"TfrmORE00610","actions":[{"click":"btnFechar"}]}]})");
    // The dataset is passed by reference together with the header text, which ends up in
    // lblCabecalho.
    LoadBPL("ORE00610", VarArrayOf({VarRef(&cdsErro), "Execução não pode ser realizada. Existem os seguintes erros:"}));
    const QJsonObject grid = Widget("grdListagem");
    EXPECT_EQ(Widget("lblCabecalho").value("text").toString(), "Execução não pode ser realizada. Existem os seguintes erros:");
    // Grid columns carry the field titles, not the field names.
    EXPECT_EQ(grid.value("columns").toArray(), Json(R"({"a":["Tabela","Erro"]})")["a"].toArray());
    EXPECT_EQ(grid.value("rows").toArray(), Json(R"({"a":[["PRODUTO","Não há preço cadastrado para os produtos informados."],["FILIAL","texto livre"]]})")["a"].toArray());
}

TEST_P(Screens, ProductRegistrationLinksItemsWithoutProduct)
{
    // Item 0000000003 of quote 0000000109 has no product. The script creates one in department P
    // at 900 for it.
    Script(R"({"steps":[{"form":"TfrmORE06700","actions":[
        {"text":["edtItem","0000000003"]},{"text":["edtNome","Escultura de gelo"]},{"text":["edtDepto","P"]},{"text":["edtPreco","900"]},
        {"click":"btnCriar"},{"click":"btnFechar"}]}]})");
    LoadBPL("ORE06700", VarArrayOf({"0001", "0000000109", "01"}));
    EXPECT_EQ(Widget("grdItens").value("rows").toArray().size(), 1);
    EXPECT_EQ(Widget("grdItens").value("columns").toArray(), Json(R"({"a":["Item","Produto","Quantidade","Valor"]})")["a"].toArray());   // titles, not column names
    // After the creation no item of the quote is left without a product.
    EXPECT_TRUE(Column(Call("ORE06700.rdmProduto", "ItensSemProduto", {"0001", "0000000109", "01"}), "NRITEMORCEVE").isEmpty());
    const QString product = Sql("SELECT CDPRODUTO FROM ITEMORCA WHERE NRORCAEVENTO = '0000000109' AND NRITEMORCEVE = '0000000003'").toString();
    // Created product codes begin with "N". The code itself is printed when the check fails.
    EXPECT_TRUE(product.startsWith("N")) << product.toStdString();
    EXPECT_EQ(Sql("SELECT IDDEPTO FROM PRODUTO WHERE CDPRODUTO = ?", {product}).toString(), "P");
    EXPECT_EQ(host->UnscriptedCount(), 0);
}

} // namespace
