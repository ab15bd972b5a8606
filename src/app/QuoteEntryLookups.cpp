// The quote-entry screen's lookups: the client, the salesperson, the products and the halls on
// the server (F4 searches, and a code typed checked when its box is left), and the delivery
// address's locations in the host's database of location tables, as the information dialog
// looks them up.
#include "QuoteEntryForm.h"

#include "Components.h"
#include "Crv_msg.h"
#include "DBGeral.h"
#include "Dialogs.h"
#include "Errors.h"
#include "QuoteEntryBoxes.h"
#include "TextRoutines.h"
#include "Variants.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Writes `values` (field, value) into the current record of `ds` and posts it.
void SetFields(TClientDataSet* ds, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    // An empty dataset has no current record, so nothing is written; this covers a search or check
    // that runs before any line exists. The record is left in edit and not posted here, so callers
    // that need it posted follow with PostIfEditing.
    if (ds->IsEmpty())
        return;
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    for (const auto& [field, value] : values)
        ds->FieldByName(QString::fromLatin1(field))->SetValue(value);
}

// Posts only when the dataset is in edit or insert, whether SetFields or the user's typing put it
// there; otherwise it does nothing.
void PostIfEditing(TClientDataSet* ds)
{
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
}

} // namespace

// Wires each search button in three parts. BeforePesq fills the button's list from the server or
// the location tables. AfterPesq copies the chosen row into the quote or line, posts it, shows the
// name and calls Touch. Each box's Check validates a code typed by hand and may rewrite it through
// its reference argument.
void TfrmORE00100::ConnectLookups()
{
    // Shared set-up for every search button: the dataset it lists, plus its title and empty-list
    // text taken from message keys.
    auto search = [this](TBtnPesquisa* button, TDataSource* source, const char* title, const char* empty) {
        button->DataSource = source;
        button->Title = msgPadrao->Msg(QString::fromLatin1(title));
        button->EmptyText = msgPadrao->Msg(QString::fromLatin1(empty));
    };

    // The client: a registered one, by its code, name, trade name or document.
    search(btpCliente, dtsClientes, "CLIENTE", "CLIENTE_VAZIO");
    // The server search is narrowed by whatever is in the client box at that moment, trimmed; an
    // empty box sends an empty filter.
    btpCliente->BeforePesq = [this](QObject*, bool&) { cdsClientes->SetData(Call(u"PesquisaClientes"_s, {Box(u"dbeCDCLIENTE"_s)->text().trimmed()})); };
    btpCliente->AfterPesq = [this](QObject*) {
        SetFields(cdsOrcamento, {{"CDCLIENTE", cdsClientes->Text(u"CDCLIENTE"_s)}, {"NMFANTCLIE", cdsClientes->Text(u"NMFANTCLIE"_s)}});
        PostIfEditing(cdsOrcamento);
        edtNomeCliente->setText(cdsClientes->Text(u"NMFANTCLIE"_s));
        Touch();
    };
    Box(u"dbeCDCLIENTE"_s)->Check = [this](QString& code) { CheckClient(code); };

    // The salesperson, with his discount ceiling.
    search(btpVendedor, dtsVendedores, "VENDEDOR", "VENDEDOR_VAZIO");
    // The salesperson list is read from the server only while cdsVendedores is empty, so later
    // searches and checks reuse the first answer.
    btpVendedor->BeforePesq = [this](QObject*, bool&) { ReadSalespeople(); };
    btpVendedor->AfterPesq = [this](QObject*) {
        SetFields(cdsOrcamento, {{"CDVENDEDOR", cdsVendedores->Text(u"CDVENDEDOR"_s)},
                                 {"NMFANVEN", cdsVendedores->Text(u"NMFANVEN"_s)},
                                 {"VRPEMAXDESVE", cdsVendedores->FieldByName(u"VRPEMAXDESVE"_s)->Value()}});
        PostIfEditing(cdsOrcamento);
        edtNomeVendedor->setText(cdsVendedores->Text(u"NMFANVEN"_s));
        Touch();
    };
    Box(u"dbeCDVENDEDOR"_s)->Check = [this](QString& code) { CheckSalesperson(code); };

    // The products of the items and of the labour: the product's price is the line's, changeable.
    for (const auto& [button, lines, box, priceField] :
         {std::tuple{btpProduto, cdsItens, "dbeItemCDPRODUTO", "VRITEMORCEVE"}, std::tuple{btpProdutoMao, cdsMaoObra, "dbeMaoCDPRODUTO", "VRCOBRMOBRA"}}) {
        search(button, dtsProdutos, "PRODUTO", "PRODUTO_VAZIO");
        button->BeforePesq = [this, box](QObject*, bool&) { cdsProdutos->SetData(Call(u"PesquisaProdutos"_s, {Box(QString::fromLatin1(box))->text().trimmed()})); };
        button->AfterPesq = [this, lines, priceField](QObject*) {
            SetFields(lines, {{"CDPRODUTO", cdsProdutos->Text(u"CDPRODUTO"_s)}, {"NMPRODUTO", cdsProdutos->Text(u"NMPRODUTO"_s)},
                              {priceField, cdsProdutos->FieldByName(u"VRPRECO"_s)->Value()}});
            // Only item lines carry a unit; labour lines take just the name and price.
            if (lines == cdsItens)
                lines->FieldByName(u"SGUNIDADE"_s)->SetAsString(cdsProdutos->Text(u"SGUNIDADE"_s));
            PostIfEditing(lines);
            Touch();
        };
        Box(QString::fromLatin1(box))->Check = [this, lines, priceField](QString& code) { CheckProduct(code, lines, priceField); };
    }

    // The halls, with their bookings of the event's day and their daily limit.
    search(btpSalao, dtsSaloesDia, "SALAO", "SALAO_VAZIO");
    // The halls are read again on every search because their bookings depend on the event date. If
    // ReadHallsOfTheDay stops for a missing date, the title is not updated.
    btpSalao->BeforePesq = [this](QObject*, bool&) {
        ReadHallsOfTheDay();
        btpSalao->Title = msgPadrao->Msg(u"SALAO"_s).arg(cdsOrcamento->FieldByName(u"DTEVENTO"_s)->AsDateTime().toString(u"dd/MM/yyyy"_s));
    };
    btpSalao->AfterPesq = [this](QObject*) {
        SetFields(cdsSaloes, {{"CDSALAOEVEN", cdsSaloesDia->Text(u"CDSALAOEVEN"_s)}, {"NMSALAOEVEN", cdsSaloesDia->Text(u"NMSALAOEVEN"_s)}});
        // The hall's price fills the line only when the line has none, so a price already on the
        // line is kept.
        if (cdsSaloes->FieldByName(u"VRCOBAGENSALAO"_s)->IsNull())
            cdsSaloes->FieldByName(u"VRCOBAGENSALAO"_s)->SetValue(cdsSaloesDia->FieldByName(u"VRCOBAGENSALAO"_s)->Value());
        PostIfEditing(cdsSaloes);
        ShowHallBookings();
        Touch();
    };
    Box(u"dbeSalaoCDSALAOEVEN"_s)->Check = [this](QString& code) { CheckHall(code); };
    // Moving between hall lines refreshes the booking label, except while a quote is being loaded.
    connect(dtsSaloes, &TDataSource::recordChanged, this, [this] {
        if (!m_loading)
            ShowHallBookings();
    });

    // The delivery address's locations, level by level; a level changed empties those below it.
    search(btpPais, dtsPais, "PAIS", "PAIS_VAZIO");
    search(btpEstado, dtsEstado, "ESTADO", "ESTADO_VAZIO");
    search(btpMunicipio, dtsMunicipio, "MUNICIPIO", "MUNICIPIO_VAZIO");
    search(btpBairro, dtsBairro, "BAIRRO", "BAIRRO_VAZIO");
    // Closes the query and binds each P_<field> parameter from the quote's current value before
    // reopening. For example, the state list is bound to P_CDPAIS, so it shows only that country's
    // states.
    auto open = [this](TADOIBQuery* query, std::initializer_list<const char*> params) {
        query->Close();
        for (const char* p : params)
            query->ParamByName(u"P_"_s + QString::fromLatin1(p))->SetAsString(cdsOrcamento->Text(QString::fromLatin1(p)));
        query->Open();
    };
    btpPais->BeforePesq = [this, open](QObject*, bool&) { open(qryPais, {}); };
    btpEstado->BeforePesq = [this, open](QObject*, bool&) { open(qryEstado, {"CDPAIS"}); };
    btpMunicipio->BeforePesq = [this, open](QObject*, bool&) { open(qryMunicipio, {"CDPAIS", "SGESTADO"}); };
    btpBairro->BeforePesq = [this, open](QObject*, bool&) { open(qryBairro, {"CDPAIS", "SGESTADO", "CDMUNICIPIO"}); };
    struct Level {
        TBtnPesquisa* button;
        TADOIBQuery* query;
        const char* field;
        const char* nameColumn;
        QLineEdit* nameBox;
        int level;
    };
    // The state level has no name column or name box, so its AfterPesq writes only the code.
    for (const Level& l : {Level{btpPais, qryPais, "CDPAIS", "NMPAIS", edtNomePais, 0}, Level{btpEstado, qryEstado, "SGESTADO", nullptr, nullptr, 1},
                           Level{btpMunicipio, qryMunicipio, "CDMUNICIPIO", "NMMUNICIPIO", edtNomeMunicipio, 2},
                           Level{btpBairro, qryBairro, "CDBAIRRO", "NMBAIRRO", edtNomeBairro, 3}}) {
        l.button->AfterPesq = [this, l](QObject*) {
            const QString code = l.query->Text(QString::fromLatin1(l.field));
            // Lower levels are emptied only when the chosen code differs from the stored one;
            // picking the same country again keeps its state, municipality and neighbourhood.
            if (cdsOrcamento->Text(QString::fromLatin1(l.field)) != code)
                ClearLocationBelow(l.level);
            SetFields(cdsOrcamento, {{l.field, code}});
            PostIfEditing(cdsOrcamento);
            if (l.nameBox)
                l.nameBox->setText(l.query->Text(QString::fromLatin1(l.nameColumn)));
            Touch();
        };
    }
    // A typed code always clears the levels below, even when it matches the stored one. It is then
    // padded to width 4 and checked.
    Box(u"dbeCDPAIS"_s)->Check = [this](QString& code) {
        ClearLocationBelow(0);
        CheckLocation(nullptr, u"SELECT CDPAIS, NMPAIS FROM PAIS WHERE CDPAIS = :P_CDPAIS"_s, code, 4, "CDPAIS", "PAIS_NAO_CAD", edtNomePais, "NMPAIS");
    };
    Box(u"dbeSGESTADO"_s)->Check = [this](QString& code) {
        ClearLocationBelow(1);
        // Width 0 leaves the state code unpadded, and passing no name box means no name is shown.
        CheckLocation(nullptr, u"SELECT SGESTADO FROM ESTADO WHERE CDPAIS = :P_CDPAIS AND SGESTADO = :P_SGESTADO"_s, code, 0, "SGESTADO", "ESTADO_NAO_CAD",
                      nullptr, nullptr);
    };
    Box(u"dbeCDMUNICIPIO"_s)->Check = [this](QString& code) {
        ClearLocationBelow(2);
        CheckLocation(nullptr,
                      u"SELECT CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO WHERE CDPAIS = :P_CDPAIS AND SGESTADO = :P_SGESTADO AND CDMUNICIPIO = :P_CDMUNICIPIO"_s,
                      code, 4, "CDMUNICIPIO", "MUNICIPIO_NAO_CAD", edtNomeMunicipio, "NMMUNICIPIO");
    };
    Box(u"dbeCDBAIRRO"_s)->Check = [this](QString& code) {
        ClearLocationBelow(3);
        CheckLocation(nullptr,
                      u"SELECT CDBAIRRO, NMBAIRRO FROM BAIRRO WHERE CDPAIS = :P_CDPAIS AND SGESTADO = :P_SGESTADO AND CDMUNICIPIO = :P_CDMUNICIPIO "
                       "AND CDBAIRRO = :P_CDBAIRRO"_s,
                      code, 10, "CDBAIRRO", "BAIRRO_NAO_CAD", edtNomeBairro, "NMBAIRRO");
    };
}

// An empty code clears only the trade name. Otherwise the server is searched by the code and the
// row is located case-insensitively; an unknown code stops with CLIENTE_NAO_CAD.
void TfrmORE00100::CheckClient(QString& code)
{
    if (code.isEmpty()) {
        SetFields(cdsOrcamento, {{"NMFANTCLIE", QString()}});
        edtNomeCliente->clear();
        return;
    }
    cdsClientes->SetData(Call(u"PesquisaClientes"_s, {code}));
    if (!cdsClientes->Locate(u"CDCLIENTE"_s, code, loCaseInsensitive))
        StopWithError(msgPadrao->Msg(u"CLIENTE_NAO_CAD"_s).arg(code));
    // The box gets back the code as stored: typing "abc" that locates "ABC" leaves "ABC" in the
    // box.
    code = cdsClientes->Text(u"CDCLIENTE"_s);
    SetFields(cdsOrcamento, {{"NMFANTCLIE", cdsClientes->Text(u"NMFANTCLIE"_s)}});
    edtNomeCliente->setText(cdsClientes->Text(u"NMFANTCLIE"_s));
}

void TfrmORE00100::ReadSalespeople()
{
    if (cdsVendedores->IsEmpty())
        cdsVendedores->SetData(Call(u"Vendedores"_s, {}));
}

void TfrmORE00100::CheckSalesperson(QString& code)
{
    if (code.isEmpty()) {
        // Clearing the salesperson also nulls the discount ceiling copied from the previous one.
        SetFields(cdsOrcamento, {{"NMFANVEN", QString()}, {"VRPEMAXDESVE", Null()}});
        edtNomeVendedor->clear();
        return;
    }
    ReadSalespeople();
    if (!cdsVendedores->Locate(u"CDVENDEDOR"_s, code, loCaseInsensitive))
        StopWithError(msgPadrao->Msg(u"VENDEDOR_NAO_CAD"_s).arg(code));
    SetFields(cdsOrcamento, {{"NMFANVEN", cdsVendedores->Text(u"NMFANVEN"_s)}, {"VRPEMAXDESVE", cdsVendedores->FieldByName(u"VRPEMAXDESVE"_s)->Value()}});
    edtNomeVendedor->setText(cdsVendedores->Text(u"NMFANVEN"_s));
}

// A product typed by its code takes the product's name, unit and price; a line without a code
// names a product not registered yet, by the name typed.
void TfrmORE00100::CheckProduct(QString& code, TClientDataSet* lines, const char* priceField)
{
    // An empty code returns without touching the name, so a line can keep a name typed for an
    // unregistered product.
    if (code.isEmpty())
        return;
    cdsProdutos->SetData(Call(u"PesquisaProdutos"_s, {code}));
    if (!cdsProdutos->Locate(u"CDPRODUTO"_s, code, loCaseInsensitive))
        StopWithError(msgPadrao->Msg(u"PRODUTO_NAO_CAD"_s).arg(code));
    code = cdsProdutos->Text(u"CDPRODUTO"_s);
    SetFields(lines, {{"NMPRODUTO", cdsProdutos->Text(u"NMPRODUTO"_s)}, {priceField, cdsProdutos->FieldByName(u"VRPRECO"_s)->Value()}});
    if (lines == cdsItens)
        lines->FieldByName(u"SGUNIDADE"_s)->SetAsString(cdsProdutos->Text(u"SGUNIDADE"_s));
}

void TfrmORE00100::ReadHallsOfTheDay()
{
    // The hall lookup depends on the event date in the header; an invalid date stops with
    // SALAO_SEM_DATA before any server call.
    const QDateTime day = cdsOrcamento->FieldByName(u"DTEVENTO"_s)->AsDateTime();
    if (!day.isValid())
        StopWithError(msgPadrao->Msg(u"SALAO_SEM_DATA"_s));
    // The halls and their bookings come from the server for this branch and the event's date
    // alone.
    cdsSaloesDia->SetData(Call(u"SaloesDoDia"_s, {m_branch, day.date()}));
}

void TfrmORE00100::CheckHall(QString& code)
{
    if (code.isEmpty()) {
        SetFields(cdsSaloes, {{"NMSALAOEVEN", QString()}});
        return;
    }
    // The halls of the day are read again first, so the check sees the current date's bookings.
    ReadHallsOfTheDay();
    // The code is padded to 3 before locating. This locate has no case-insensitive option, unlike
    // those for clients and salespeople.
    code = Ajusta(code, 3);
    if (!cdsSaloesDia->Locate(u"CDSALAOEVEN"_s, code))
        StopWithError(msgPadrao->Msg(u"SALAO_NAO_CAD"_s).arg(code));
    SetFields(cdsSaloes, {{"NMSALAOEVEN", cdsSaloesDia->Text(u"NMSALAOEVEN"_s)}});
    if (cdsSaloes->FieldByName(u"VRCOBAGENSALAO"_s)->IsNull())
        cdsSaloes->FieldByName(u"VRCOBAGENSALAO"_s)->SetValue(cdsSaloesDia->FieldByName(u"VRCOBAGENSALAO"_s)->Value());
}

// Beside the hall chosen: its bookings on the event's day and its daily limit.
void TfrmORE00100::ShowHallBookings()
{
    // An empty hall dataset, an empty code, unread halls of the day or a hall missing from that
    // day's list all leave the label empty.
    const QString hall = cdsSaloes->IsEmpty() ? QString() : cdsSaloes->Text(u"CDSALAOEVEN"_s);
    if (hall.isEmpty() || !cdsSaloesDia->Active() || !cdsSaloesDia->Locate(u"CDSALAOEVEN"_s, hall)) {
        lblAgendaSalao->clear();
        return;
    }
    const int booked = cdsSaloesDia->FieldByName(u"QTAGENDADIA"_s)->AsInteger(), limit = cdsSaloesDia->FieldByName(u"QTLIMAGENDIA"_s)->AsInteger();
    // A limit of 0 means no ceiling. Booked 5 with limit 0 is not full; booked 3 with limit 3 is
    // full and shown in red.
    const bool full = limit > 0 && booked >= limit;
    // The message takes four arguments in order: booked count, event date, limit and the day's
    // booking description.
    lblAgendaSalao->setText(msgPadrao->Msg(full ? u"SALAO_LOTADO"_s : u"SALAO_AGENDA"_s)
                                .arg(QString::number(booked), cdsOrcamento->FieldByName(u"DTEVENTO"_s)->AsDateTime().toString(u"dd/MM/yyyy"_s),
                                     QString::number(limit), cdsSaloesDia->Text(u"DSAGENDADIA"_s)));
    lblAgendaSalao->setStyleSheet(full ? u"color: #c00000;"_s : QString());
}

// A location code typed: padded to its width, then, when the location tables are at hand,
// looked up with the levels above it; its name shown beside it.
void TfrmORE00100::CheckLocation(TADOIBQuery*, const QString& sql, QString& code, int width, const char* field, const char* unknownKey,
                                 QLineEdit* nameBox, const char* nameColumn)
{
    // The name is cleared first, so an empty or rejected code leaves no stale name beside the box.
    if (nameBox)
        nameBox->clear();
    if (code.isEmpty())
        return;
    if (width > 0)
        code = Ajusta(code, width);
    // Without the location database open, the padded code is accepted unchecked.
    if (!TdtmDBGeral::IsOpen())
        return;
    // A fresh query is built for each check from the SQL given; the first parameter is not used.
    TADOIBQuery check(nullptr, {}, sql);
    // Only parameters present in the SQL are bound. The level being checked takes the typed code,
    // and the levels above take the quote's values. For a neighbourhood, P_CDPAIS, P_SGESTADO and
    // P_CDMUNICIPIO come from the quote and P_CDBAIRRO from the code.
    for (const char* level : {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDBAIRRO"}) {
        const QString name = QString::fromLatin1(level);
        if (!sql.contains(u":P_"_s + name))
            continue;
        check.ParamByName(u"P_"_s + name)->SetAsString(name == QLatin1String(field) ? code : cdsOrcamento->Text(name));
    }
    check.Open();
    // No row means the combination is unknown for the levels above, even when the code exists
    // under another parent.
    if (check.IsEmpty())
        StopWithError(msgPadrao->Msg(QString::fromLatin1(unknownKey)).arg(code));
    if (nameBox && nameColumn)
        nameBox->setText(check.Text(QString::fromLatin1(nameColumn)));
}

// Level 0 clears state, municipality and neighbourhood, and level 3 clears nothing. Only non-empty
// fields are written, so a quote with nothing below is not put into edit, while the name boxes are
// cleared in every case.
void TfrmORE00100::ClearLocationBelow(int level)
{
    const char* fields[] = {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDBAIRRO"};
    QLineEdit* names[] = {edtNomePais, nullptr, edtNomeMunicipio, edtNomeBairro};
    // Left in edit: the level's own change posts them with it.
    for (int i = level + 1; i < 4; ++i) {
        if (!cdsOrcamento->Text(QString::fromLatin1(fields[i])).isEmpty())
            SetFields(cdsOrcamento, {{fields[i], Null()}});
        if (names[i])
            names[i]->clear();
    }
}
