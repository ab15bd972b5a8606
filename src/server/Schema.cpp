// The store's schema, one migration a version. Names follow the module's columns so that
// queries read like the packets they fill. Date-times are kept as text "YYYY-MM-DDThh:mm:ss",
// which orders correctly and means the same on both databases.
#include "Errors.h"
#include "Journal.h"
#include "Store.h"

#include <QSqlQuery>

namespace {

const char* const version1[] = {
    "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30) NOT NULL)",

    "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12) PRIMARY KEY, NMOPERADOR VARCHAR(40) NOT NULL,"
    " DSSENHAHASH VARCHAR(128) NOT NULL, DSSENHASAL VARCHAR(64) NOT NULL, CDVENDEDOR VARCHAR(4),"
    " IDCADPRPROCEORE VARCHAR(1) NOT NULL DEFAULT 'N')",
    "CREATE TABLE OPERCONTROLE (CDOPERADOR VARCHAR(12) PRIMARY KEY REFERENCES OPERADOR,"
    " CDPROCHABLANOPE VARCHAR(30), CDPROCHABAPROPE VARCHAR(30), CDPROCHABFECOPE VARCHAR(30))",
    "CREATE TABLE VENDEDOR (CDVENDEDOR VARCHAR(4) PRIMARY KEY, NMFANVEN VARCHAR(50) NOT NULL, NMRAZSOCVEN VARCHAR(50),"
    " IDCARGOVEND VARCHAR(1), CDVENDEDORSUP VARCHAR(4), VRPEMAXDESVE DOUBLE PRECISION NOT NULL DEFAULT 0)",

    // Per-branch parameters: rights, quotes, execution, orders and closing.
    "CREATE TABLE PARAMORCA (CDFILIAL VARCHAR(4) PRIMARY KEY REFERENCES FILIAL,"
    " CDPROCHABLANORE VARCHAR(30), CDPROCHABAPRORE VARCHAR(30), CDPROCHABFECORE VARCHAR(30),"
    " IDAPROVORCFILANTPAI VARCHAR(1), IDUTLPROPOSTAPGTO VARCHAR(1), IDETAPENDENTINF VARCHAR(1), IDORIGPRUNITORE VARCHAR(1),"
    " IDAGENDASALAO VARCHAR(10), IDLOCAVALESTORE VARCHAR(5), IDTPTRATDESCORE VARCHAR(1), IDUTAPROVCOMORE VARCHAR(1),"
    " IDGERREQEXECORE VARCHAR(1), CDPBASEITEM VARCHAR(2), IDTPPRODPEDOREV VARCHAR(1),"
    " IDOBRTPOPPED VARCHAR(1), CDTIPOOPER VARCHAR(2), CDSERIE VARCHAR(3), CDTPCTREC VARCHAR(3), CDAJUSTEREC VARCHAR(3),"
    " CDTPCUSTEXP VARCHAR(3), VRCUSTOFIXOPERC DOUBLE PRECISION NOT NULL DEFAULT 0)",

    "CREATE TABLE PAIS (CDPAIS VARCHAR(4) PRIMARY KEY, NMPAIS VARCHAR(30) NOT NULL)",
    "CREATE TABLE ESTADO (CDPAIS VARCHAR(4) NOT NULL REFERENCES PAIS, SGESTADO VARCHAR(2) NOT NULL, NMESTADO VARCHAR(30) NOT NULL,"
    " PRIMARY KEY (CDPAIS, SGESTADO))",
    "CREATE TABLE MUNICIPIO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT NULL,"
    " NMMUNICIPIO VARCHAR(30) NOT NULL, PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO),"
    " FOREIGN KEY (CDPAIS, SGESTADO) REFERENCES ESTADO (CDPAIS, SGESTADO))",
    "CREATE TABLE BAIRRO (CDPAIS VARCHAR(4) NOT NULL, SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT NULL,"
    " CDBAIRRO VARCHAR(10) NOT NULL, NMBAIRRO VARCHAR(50) NOT NULL, PRIMARY KEY (CDPAIS, SGESTADO, CDMUNICIPIO, CDBAIRRO),"
    " FOREIGN KEY (CDPAIS, SGESTADO, CDMUNICIPIO) REFERENCES MUNICIPIO (CDPAIS, SGESTADO, CDMUNICIPIO))",

    "CREATE TABLE CLIENTE (CDCLIENTE VARCHAR(21) PRIMARY KEY, NMFANTCLIE VARCHAR(50) NOT NULL, NMRAZSOCCLIE VARCHAR(50),"
    " NRINSJURCLIE VARCHAR(20), IDTPIJURCLIE VARCHAR(1))",
    "CREATE TABLE ENDECLIE (CDCLIENTE VARCHAR(21) NOT NULL REFERENCES CLIENTE, NRENDCLIE INTEGER NOT NULL,"
    " IDTPENDECLIE VARCHAR(1) NOT NULL, DSENDECLIE VARCHAR(50), DSCOMPENDCLI VARCHAR(200), DSPTOREFECLI VARCHAR(30),"
    " NMCONTCLIE VARCHAR(30), CDPAIS VARCHAR(4), SGESTADO VARCHAR(2), CDMUNICIPIO VARCHAR(4), CDBAIRRO VARCHAR(10),"
    " PRIMARY KEY (CDCLIENTE, NRENDCLIE))",

    "CREATE TABLE SALAO (CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL, CDSALAOEVEN VARCHAR(3) NOT NULL,"
    " NMSALAOEVEN VARCHAR(50) NOT NULL, QTLIMAGENDIA INTEGER, VRCOBAGENSALAO DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " DSENDSALAOEV VARCHAR(50), DSCOMPENDSAL VARCHAR(200), NRCEPSALAOEV VARCHAR(15), DSPTOREFESAL VARCHAR(30),"
    " NMCONTSALAEV VARCHAR(30), NRTELESALEV1 VARCHAR(25), CDPAIS VARCHAR(4), SGESTADO VARCHAR(2), CDMUNICIPIO VARCHAR(4),"
    " CDBAIRRO VARCHAR(10), PRIMARY KEY (CDFILIAL, CDSALAOEVEN))",
    // Bookings of a hall: a time span, held by a quote.
    "CREATE TABLE AGENDASALAO (CDFILIAL VARCHAR(4) NOT NULL, CDSALAOEVEN VARCHAR(3) NOT NULL, DTINICIO VARCHAR(19) NOT NULL,"
    " DTFIM VARCHAR(19) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE VARCHAR(2) NOT NULL,"
    " PRIMARY KEY (CDFILIAL, CDSALAOEVEN, DTINICIO, NRORCAEVENTO, NRSEQORCAEVE))",

    "CREATE TABLE PRODUTO (CDPRODUTO VARCHAR(10) PRIMARY KEY, CDARVPROD VARCHAR(20) NOT NULL, NMPRODUTO VARCHAR(50) NOT NULL,"
    " SGUNIDADE VARCHAR(10), CDGRTOTAPROD VARCHAR(3), IDDEPTO VARCHAR(1), VRPRECO DOUBLE PRECISION)",
    "CREATE TABLE COMPOSICAO (CDPRODUTO VARCHAR(10) NOT NULL REFERENCES PRODUTO, CDPRODCOMP VARCHAR(10) NOT NULL REFERENCES PRODUTO,"
    " QTCOMPOSICAO DOUBLE PRECISION NOT NULL, PRIMARY KEY (CDPRODUTO, CDPRODCOMP))",

    "CREATE TABLE ORCAEVENTO (CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL, NRORCAEVENTO VARCHAR(10) NOT NULL,"
    " NRSEQORCAEVE VARCHAR(2) NOT NULL, IDSITUORCEVE VARCHAR(1) NOT NULL, DSTITUORCEVE VARCHAR(100), DTEVENTO VARCHAR(19),"
    " QTHREVENTO DOUBLE PRECISION, DTVALIORCEVE VARCHAR(19), DTINCLORCEVE VARCHAR(19), CDOPEINCOREV VARCHAR(12),"
    " CDVENDEDOR VARCHAR(4), CDCLIENTE VARCHAR(21), IDSITCLIOREV VARCHAR(1), NMCLIEORCEVE VARCHAR(50), CDCLICONTORC VARCHAR(21),"
    " CDMODPGTO VARCHAR(5), VRDESCORCEVE DOUBLE PRECISION, VRPEACREOREV DOUBLE PRECISION, QTCONVORCEVE DOUBLE PRECISION,"
    " IDENDENTOREV VARCHAR(1), DSENDENTOREV VARCHAR(50), DSCOMPENDORCEVE VARCHAR(200), CDPAIS VARCHAR(4), SGESTADO VARCHAR(2),"
    " CDMUNICIPIO VARCHAR(4), CDBAIRRO VARCHAR(10), DSREFENDOREV VARCHAR(50), NRORCAPAI VARCHAR(10), NRSEQPAI VARCHAR(2),"
    " TXOBSEXTOREV VARCHAR(2000), QTCONTRATORC INTEGER NOT NULL DEFAULT 1, CDTIPOEVENTO VARCHAR(3), NMTIPOEVENTO VARCHAR(30), NMTPSERVEVEN VARCHAR(30),"
    " CDOPERAPROV VARCHAR(12), DTAPROV VARCHAR(19), NRPROPOSTAPGTO VARCHAR(10), CDVENDAPROVCOM VARCHAR(4), DTAPROVCOM VARCHAR(19),"
    " VRCUSTOFIXO DOUBLE PRECISION, CDOPERFECH VARCHAR(12), DTFECH VARCHAR(19),"
    " PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE))",
    // The registration data of a client that is not registered yet, one row a quote.
    "CREATE TABLE ENDENOVOCLIE (CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE VARCHAR(2) NOT NULL,"
    " NRINSJURORCA VARCHAR(20), IDTPINJUORCA VARCHAR(1), NMRAZSOCCLIE VARCHAR(50), NMFANTCLIE VARCHAR(50), DSENDECLIORE VARCHAR(50),"
    " DSCOENDCLORE VARCHAR(200), NMBAIRCLIORE VARCHAR(30), NRCEPCLIEORE VARCHAR(15), NRTELECLIORE VARCHAR(25),"
    " DSEMAILCLOR1 VARCHAR(50), NMCONTCLIORE VARCHAR(30), DSPTOREFEORE VARCHAR(30), CDPAIS VARCHAR(4), SGESTADO VARCHAR(2),"
    " CDMUNICIPIO VARCHAR(4), CDBAIRRO VARCHAR(10), PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE))",
    "CREATE TABLE ITEMORCA (CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE VARCHAR(2) NOT NULL,"
    " NRITEMORCEVE VARCHAR(10) NOT NULL, NROPCAITOREV VARCHAR(2) NOT NULL, CDPRODUTO VARCHAR(10), NMPRODUTO VARCHAR(50),"
    " QTITEMORCEVE DOUBLE PRECISION NOT NULL, VRITEMORCEVE DOUBLE PRECISION NOT NULL, VRDESCITOREV DOUBLE PRECISION,"
    " VRACREITOREV DOUBLE PRECISION, PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRITEMORCEVE))",
    "CREATE TABLE MAOOBRA (CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE VARCHAR(2) NOT NULL,"
    " NRTURNO VARCHAR(2) NOT NULL, DSTURNO VARCHAR(20), CDPRODUTO VARCHAR(10) NOT NULL, QTPRODMOBRA DOUBLE PRECISION NOT NULL,"
    " VRCOBRMOBRA DOUBLE PRECISION NOT NULL, VRPAGOMOBRA DOUBLE PRECISION, PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO))",
    "CREATE TABLE SALAOORCA (CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE VARCHAR(2) NOT NULL,"
    " CDSALAOEVEN VARCHAR(3) NOT NULL, IDSITAGENSAL VARCHAR(1) NOT NULL, NRRESERSALAO VARCHAR(2), VRCOBAGENSALAO DOUBLE PRECISION,"
    " VRPEACRSALEV DOUBLE PRECISION, HRINIUTILSALAO VARCHAR(4), QTHRDURASALEVEN DOUBLE PRECISION, DTAGENDSALAO VARCHAR(19),"
    " DTVALRESESAL VARCHAR(19), CDOPERADOR VARCHAR(12), PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDSALAOEVEN))",
    "CREATE TABLE PROPOSTAPGTO (CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE VARCHAR(2) NOT NULL,"
    " NRPROPOSTAPGTO VARCHAR(10) NOT NULL, VRPERCJUROSORCA DOUBLE PRECISION, QTPARCELASORCA DOUBLE PRECISION,"
    " VRPARCELAORCA DOUBLE PRECISION, VRPARCELAENTR DOUBLE PRECISION, DTPRIMVENCPARC VARCHAR(19), IDTPFORMPGTOREV VARCHAR(1),"
    " DTINCALTPROPOSTA VARCHAR(19), PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRPROPOSTAPGTO))",
    "CREATE TABLE CONTRATANTE (CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE VARCHAR(2) NOT NULL,"
    " CDCLIENCONTORCA VARCHAR(21) NOT NULL REFERENCES CLIENTE, QTCONVCONTOREV DOUBLE PRECISION, VRRECECONTOREV DOUBLE PRECISION,"
    " IDFORMAPGCONT VARCHAR(1), IDSITUCONTOREV VARCHAR(10), PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDCLIENCONTORCA))",

    // Orders generated by the execution, their items, production orders and requisitions.
    "CREATE TABLE PEDIDO (NRPEDIDO VARCHAR(10) PRIMARY KEY, CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL,"
    " NRSEQORCAEVE VARCHAR(2) NOT NULL, IDDEPTO VARCHAR(1) NOT NULL, IDSITUPED VARCHAR(1) NOT NULL, NRPEDIDOORIG VARCHAR(10),"
    " IDTIPOGER VARCHAR(1) NOT NULL, CDOPERADOR VARCHAR(12), DTPEDIDO VARCHAR(19))",
    "CREATE TABLE ITEMPEDIDO (NRPEDIDO VARCHAR(10) NOT NULL REFERENCES PEDIDO, CDPRODUTO VARCHAR(10) NOT NULL,"
    " QTITEM DOUBLE PRECISION NOT NULL, VRITEM DOUBLE PRECISION, PRIMARY KEY (NRPEDIDO, CDPRODUTO))",
    "CREATE TABLE ORDEMPROD (NRORDPROD VARCHAR(10) PRIMARY KEY, NRPEDIDO VARCHAR(10) NOT NULL REFERENCES PEDIDO,"
    " CDPRODUTO VARCHAR(10) NOT NULL)",
    "CREATE TABLE NUMERADOR (NMCHAVE VARCHAR(30) PRIMARY KEY, NRULTIMO INTEGER NOT NULL)",
};

// Sessions, the count of failed password checks, and the journal of who did what. A session
// is known by a hash of its token only; the journal is only ever appended to.
const char* const version2[] = {
    "CREATE TABLE SESSAO (DSTOKENHASH VARCHAR(64) PRIMARY KEY, CDOPERADOR VARCHAR(12) NOT NULL, CDFILIAL VARCHAR(4) NOT NULL,"
    " DTINICIO VARCHAR(23) NOT NULL, DTULTUSO VARCHAR(23) NOT NULL, CDOPERCONF VARCHAR(12), DTCONF VARCHAR(23))",
    "CREATE TABLE TENTATIVASENHA (CDOPERADOR VARCHAR(40) PRIMARY KEY, QTFALHAS INTEGER NOT NULL, DTBLOQUEIO VARCHAR(23))",
    "CREATE TABLE JORNAL (NRJORNAL $SERIAL, DTREGISTRO VARCHAR(23) NOT NULL, CDOPERADOR VARCHAR(40), CDFILIAL VARCHAR(10),"
    " NMOBJETO TEXT NOT NULL, NMMETODO TEXT NOT NULL, CDFILIALORCA VARCHAR(4), NRORCAEVENTO VARCHAR(10), NRSEQORCAEVE VARCHAR(2),"
    " IDRESULTADO VARCHAR(20) NOT NULL, DSMENSAGEM TEXT, DSARGUMENTOS TEXT)",
    "CREATE INDEX JORNAL_ORCAMENTO ON JORNAL (NRORCAEVENTO)",
    "CREATE INDEX JORNAL_DATA ON JORNAL (DTREGISTRO)",
};
const char* const version2SQLite[] = {
    "CREATE TRIGGER JORNAL_SEM_ALTERACAO BEFORE UPDATE ON JORNAL BEGIN SELECT RAISE(ABORT, 'O jornal não pode ser alterado.'); END",
    "CREATE TRIGGER JORNAL_SEM_EXCLUSAO BEFORE DELETE ON JORNAL BEGIN SELECT RAISE(ABORT, 'O jornal não pode ser apagado.'); END",
};
const char* const version2PostgreSQL[] = {
    "CREATE FUNCTION JORNAL_SOMENTE_INCLUSAO() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN RAISE EXCEPTION 'O jornal não pode ser alterado nem apagado.'; END $$",
    "CREATE TRIGGER JORNAL_SEM_ALTERACAO BEFORE UPDATE OR DELETE ON JORNAL FOR EACH ROW EXECUTE FUNCTION JORNAL_SOMENTE_INCLUSAO()",
};

// Each generation of orders is a run; the quote keeps its last, so that the announcement of a
// replacing order speaks of that run only.
const char* const version3[] = {
    "ALTER TABLE PEDIDO ADD COLUMN NRGERACAO INTEGER",
    "ALTER TABLE ORCAEVENTO ADD COLUMN NRGERACAO INTEGER",
};

// Every server on the store hears of a session changed or ended, by its token's hash: its
// reads may then stop trusting what it kept of the session (the channel of SessionChannel).
const char* const version4PostgreSQL[] = {
    "CREATE FUNCTION SESSAO_AVISA() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN PERFORM pg_notify('ore_sessao', CASE WHEN TG_OP = 'TRUNCATE' THEN '*' ELSE OLD.DSTOKENHASH END); RETURN NULL; END $$",
    "CREATE TRIGGER SESSAO_ALTERADA AFTER UPDATE OR DELETE ON SESSAO FOR EACH ROW EXECUTE FUNCTION SESSAO_AVISA()",
    "CREATE TRIGGER SESSAO_ESVAZIADA AFTER TRUNCATE ON SESSAO FOR EACH STATEMENT EXECUTE FUNCTION SESSAO_AVISA()",
};

// Every numbering has its row from the start, so that its first use is an update like any other
// (NextNumber) and two first uses cannot both insert.
const char* const version5[] = {
    "INSERT INTO NUMERADOR (NMCHAVE, NRULTIMO) SELECT 'GERACAO', 0 WHERE NOT EXISTS (SELECT 1 FROM NUMERADOR WHERE NMCHAVE = 'GERACAO')",
    "INSERT INTO NUMERADOR (NMCHAVE, NRULTIMO) SELECT 'PEDIDO', 0 WHERE NOT EXISTS (SELECT 1 FROM NUMERADOR WHERE NMCHAVE = 'PEDIDO')",
    "INSERT INTO NUMERADOR (NMCHAVE, NRULTIMO) SELECT 'PROPOSTAPGTO', 0 WHERE NOT EXISTS (SELECT 1 FROM NUMERADOR WHERE NMCHAVE = 'PROPOSTAPGTO')",
    "INSERT INTO NUMERADOR (NMCHAVE, NRULTIMO) SELECT 'PRODUTO', 0 WHERE NOT EXISTS (SELECT 1 FROM NUMERADOR WHERE NMCHAVE = 'PRODUTO')",
};

// A supervisor's word serves the approval of one quote, for the branch's set time, and the
// discount an approval measured before its options were dropped is what its recording is held to.
const char* const version6[] = {
    "ALTER TABLE SESSAO ADD COLUMN DSORCACONF VARCHAR(20)",    // the quote the word went to, once used
    "ALTER TABLE SESSAO ADD COLUMN DSORCAAPROV VARCHAR(20)",   // the quote whose approval measured its discount
    "ALTER TABLE SESSAO ADD COLUMN IDDESCACIMA VARCHAR(1)",    // that measure: S above the ceiling, N within
    "ALTER TABLE PARAMORCA ADD COLUMN QTMINAUTSUPORE INTEGER", // minutes a supervisor's word holds (none: 60)
};

// An operator works on the branches he is given; the operators already in a store keep every
// branch they could use until the office narrows them. Failed password checks are also counted
// per network address, and an operator's run of failures remembers the addresses it came from.
// Moments of sessions, locks and the journal are written in UTC from now on ("…Z"); the
// sessions open when the store is upgraded end, since their times were the writer's local time.
const char* const version7[] = {
    "CREATE TABLE OPERADORFILIAL (CDOPERADOR VARCHAR(12) NOT NULL REFERENCES OPERADOR, CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL,"
    " PRIMARY KEY (CDOPERADOR, CDFILIAL))",
    "INSERT INTO OPERADORFILIAL (CDOPERADOR, CDFILIAL) SELECT O.CDOPERADOR, F.CDFILIAL FROM OPERADOR O CROSS JOIN FILIAL F",
    "CREATE TABLE TENTATIVAORIGEM (DSORIGEM VARCHAR(64) PRIMARY KEY, QTFALHAS INTEGER NOT NULL, DTULTFALHA VARCHAR(24), DTBLOQUEIO VARCHAR(24))",
    "ALTER TABLE TENTATIVASENHA ADD COLUMN DSORIGENS VARCHAR(400)",
    "DELETE FROM SESSAO",
};
// A moment in UTC takes one more character, its "Z" (SQLite does not hold text to a width).
const char* const version7PostgreSQL[] = {
    "ALTER TABLE SESSAO ALTER COLUMN DTINICIO TYPE VARCHAR(24), ALTER COLUMN DTULTUSO TYPE VARCHAR(24), ALTER COLUMN DTCONF TYPE VARCHAR(24)",
    "ALTER TABLE TENTATIVASENHA ALTER COLUMN DTBLOQUEIO TYPE VARCHAR(24)",
    "ALTER TABLE JORNAL ALTER COLUMN DTREGISTRO TYPE VARCHAR(24)",
};

// The journal becomes a chain (Journal.h): each entry holds a hash over its content and the
// hash of the entry before it, and JORNALELO holds, in one row, the count of entries, the last
// one's number and its hash, moved on only by an append. Each entry also keeps the caller's
// network address. The entries already written are chained by the migration (ChainExisting).
// The store refuses to empty the journal (PostgreSQL's TRUNCATE) and, on SQLite, an insert over
// an entry (INSERT OR REPLACE deletes the entry without the delete trigger).
const char* const version8[] = {
    "ALTER TABLE JORNAL ADD COLUMN DSORIGEM VARCHAR(64)",
    "ALTER TABLE JORNAL ADD COLUMN DSHASH VARCHAR(64)",
    "CREATE TABLE JORNALELO (IDELO INTEGER PRIMARY KEY CHECK (IDELO = 1), NRJORNAL BIGINT NOT NULL, QTREGISTROS BIGINT NOT NULL,"
    " DSHASH VARCHAR(64) NOT NULL)",
};
const char* const version8SQLite[] = {
    "CREATE TRIGGER JORNAL_SEM_SUBSTITUICAO BEFORE INSERT ON JORNAL WHEN EXISTS (SELECT 1 FROM JORNAL WHERE NRJORNAL = NEW.NRJORNAL)"
    " BEGIN SELECT RAISE(ABORT, 'O jornal não pode ser reescrito.'); END",
    "CREATE TRIGGER JORNALELO_UNICO BEFORE INSERT ON JORNALELO WHEN EXISTS (SELECT 1 FROM JORNALELO)"
    " BEGIN SELECT RAISE(ABORT, 'O elo do jornal não pode ser substituído.'); END",
    "CREATE TRIGGER JORNALELO_AVANCA BEFORE UPDATE ON JORNALELO WHEN NOT (NEW.IDELO = OLD.IDELO AND NEW.QTREGISTROS = OLD.QTREGISTROS + 1"
    " AND NEW.NRJORNAL > OLD.NRJORNAL AND EXISTS (SELECT 1 FROM JORNAL WHERE NRJORNAL = NEW.NRJORNAL AND DSHASH = NEW.DSHASH))"
    " BEGIN SELECT RAISE(ABORT, 'O elo do jornal só avança com um registro novo.'); END",
    "CREATE TRIGGER JORNALELO_SEM_EXCLUSAO BEFORE DELETE ON JORNALELO BEGIN SELECT RAISE(ABORT, 'O elo do jornal não pode ser apagado.'); END",
};
const char* const version8PostgreSQL[] = {
    "CREATE TRIGGER JORNAL_SEM_ESVAZIAR BEFORE TRUNCATE ON JORNAL FOR EACH STATEMENT EXECUTE FUNCTION JORNAL_SOMENTE_INCLUSAO()",
    "CREATE FUNCTION JORNALELO_AVANCA() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF TG_OP = 'UPDATE' AND NEW.IDELO = OLD.IDELO AND NEW.QTREGISTROS = OLD.QTREGISTROS + 1 AND NEW.NRJORNAL > OLD.NRJORNAL"
    " AND EXISTS (SELECT 1 FROM JORNAL WHERE NRJORNAL = NEW.NRJORNAL AND DSHASH = NEW.DSHASH) THEN RETURN NEW; END IF;"
    " RAISE EXCEPTION 'O elo do jornal só avança com um registro novo.'; END $$",
    "CREATE TRIGGER JORNALELO_AVANCA BEFORE UPDATE OR DELETE ON JORNALELO FOR EACH ROW EXECUTE FUNCTION JORNALELO_AVANCA()",
    "CREATE TRIGGER JORNALELO_SEM_ESVAZIAR BEFORE TRUNCATE ON JORNALELO FOR EACH STATEMENT EXECUTE FUNCTION JORNAL_SOMENTE_INCLUSAO()",
};

// An operator may be disabled: he cannot log in, and his sessions end.
const char* const version9[] = {
    "ALTER TABLE OPERADOR ADD COLUMN IDATIVO VARCHAR(1) NOT NULL DEFAULT 'S'",
};

// A hall's capacity: the guests it seats.
const char* const version10[] = {
    "ALTER TABLE SALAO ADD COLUMN QTCAPACSALAO INTEGER",
};

// What the quote-entry screen keeps of a quote: its guests as adults and children, its service
// type, why it was cancelled, and its version stamp (a number moved on by every change, with
// who made the change and when), which a save names so that it never overwrites a change it
// did not see.
const char* const version11[] = {
    "ALTER TABLE ORCAEVENTO ADD COLUMN QTADULORCEVE DOUBLE PRECISION",
    "ALTER TABLE ORCAEVENTO ADD COLUMN QTCRIAORCEVE DOUBLE PRECISION",
    "ALTER TABLE ORCAEVENTO ADD COLUMN CDTPSERVEVEN VARCHAR(3)",
    "ALTER TABLE ORCAEVENTO ADD COLUMN DSMOTCANCORC VARCHAR(200)",
    "ALTER TABLE ORCAEVENTO ADD COLUMN NRVERSAOORC INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE ORCAEVENTO ADD COLUMN CDOPERALTORC VARCHAR(12)",
    "ALTER TABLE ORCAEVENTO ADD COLUMN DTALTORC VARCHAR(19)",
};

// A hall booked on a pending quote is held for the branch's days (none set: 7), to the date kept
// in its row of the quote's halls; the calendar reads a branch's bookings, and its quotes, by
// date, and the release finds the holds past their date.
const char* const version12[] = {
    "ALTER TABLE PARAMORCA ADD COLUMN QTDIAVALRESSAL INTEGER",
    "CREATE INDEX AGENDASALAO_DIA ON AGENDASALAO (CDFILIAL, DTINICIO)",
    "CREATE INDEX ORCAEVENTO_DIA ON ORCAEVENTO (CDFILIAL, DTEVENTO)",
    "CREATE INDEX SALAOORCA_VALIDADE ON SALAOORCA (IDSITAGENSAL, DTVALRESESAL)",
};

// The proposals handed to clients: each one's quote, the version of the quote it was made from,
// the SHA-256 of what the client reads in it, the store's own fingerprint of the quote's rows
// it was made from, who issued it and when.
const char* const version13[] = {
    "CREATE TABLE PROPOSTAENTREGUE (NRPROPENTREGUE $SERIAL, CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL,"
    " NRSEQORCAEVE VARCHAR(2) NOT NULL, NRVERSAOORC INTEGER NOT NULL, DSHASHPROPOSTA VARCHAR(64) NOT NULL,"
    " DSMARCAORCA VARCHAR(64) NOT NULL, CDOPERADOR VARCHAR(12) NOT NULL, DTEMISSAO VARCHAR(19) NOT NULL)",
    "CREATE INDEX PROPOSTAENTREGUE_ORCA ON PROPOSTAENTREGUE (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE)",
};

// A quote's orders, and an order's production orders, are read at every step of the quote's
// execution and by its panels: found by index, not by reading every order the store holds.
const char* const version14[] = {
    "CREATE INDEX PEDIDO_ORCA ON PEDIDO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE)",
    "CREATE INDEX ORDEMPROD_PEDIDO ON ORDEMPROD (NRPEDIDO)",
};

struct Statements {
    const char* const* statements = nullptr;
    size_t count = 0;
};

// A version's statements: those of both databases, then those of one of them, then what
// the version needs done in C++ (with the dialect's word: SQLite or not), in the same
// transaction.
struct Migration {
    int version;
    Statements common, sqlite, postgresql;
    void (*after)(QSqlDatabase& db, bool sqlite) = nullptr;
};

const Migration migrations[] = {
    {1, {version1, std::size(version1)}, {}, {}},
    {2, {version2, std::size(version2)}, {version2SQLite, std::size(version2SQLite)}, {version2PostgreSQL, std::size(version2PostgreSQL)}},
    {3, {version3, std::size(version3)}, {}, {}},
    {4, {}, {}, {version4PostgreSQL, std::size(version4PostgreSQL)}},
    {5, {version5, std::size(version5)}, {}, {}},
    {6, {version6, std::size(version6)}, {}, {}},
    {7, {version7, std::size(version7)}, {}, {version7PostgreSQL, std::size(version7PostgreSQL)}},
    {8, {version8, std::size(version8)}, {version8SQLite, std::size(version8SQLite)}, {version8PostgreSQL, std::size(version8PostgreSQL)},
     Journal::ChainExisting},
    {9, {version9, std::size(version9)}, {}, {}},
    {10, {version10, std::size(version10)}, {}, {}},
    {11, {version11, std::size(version11)}, {}, {}},
    {12, {version12, std::size(version12)}, {}, {}},
    {13, {version13, std::size(version13)}, {}, {}},
    {14, {version14, std::size(version14)}, {}, {}},
};

// A column that numbers its rows by itself.
QString Dialected(const char* statement, TStore::Dialect dialect)
{
    return QString::fromUtf8(statement).replace(QStringLiteral("$SERIAL"), dialect == TStore::SQLite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                                                                       : QStringLiteral("BIGSERIAL PRIMARY KEY"));
}

// Whether the store holds the table of its schema's version.
bool HasSchemaTable(QSqlDatabase& db)
{
    return Scalar(db, db.driverName() == QLatin1String("QPSQL")
                          ? QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() AND tablename = 'ore_schema'")
                          : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ORE_SCHEMA'"))
               .toInt() > 0;
}

} // namespace

int SchemaVersion() { return std::end(migrations)[-1].version; }

int StoredSchemaVersion(QSqlDatabase& db)
{
    if (!HasSchemaTable(db))
        return 0;
    const QVariant current = Scalar(db, QStringLiteral("SELECT MAX(NRVERSAO) FROM ORE_SCHEMA"));
    return current.isNull() ? 0 : current.toInt();
}

void TStore::migrate()
{
    transaction([&](QSqlDatabase& db) {
        if (dialect() == PostgreSQL)
            Run(db, QStringLiteral("SET LOCAL statement_timeout = 0"));   // a migration of a large store takes its time
        // Created only when absent: a server whose role may not create tables (docs/server.md)
        // starts on a store its owner has migrated.
        if (!HasSchemaTable(db))
            Run(db, QStringLiteral("CREATE TABLE ORE_SCHEMA (NRVERSAO INTEGER NOT NULL)"));
        const int version = StoredSchemaVersion(db);
        if (version > SchemaVersion())
            throw ESchemaTooNew(QStringLiteral("O banco %1 está na versão %2 do esquema, mais nova que a %3 deste ore-server: ele não é usado. "
                                               "Use o ore-server que o atualizou, ou um mais novo.")
                                    .arg(displayUrl())
                                    .arg(version)
                                    .arg(SchemaVersion()));
        for (const Migration& m : migrations) {
            if (m.version <= version)
                continue;
            for (const Statements& part : {m.common, dialect() == SQLite ? m.sqlite : m.postgresql})
                for (size_t i = 0; i < part.count; ++i)
                    Run(db, Dialected(part.statements[i], dialect()));
            if (m.after)
                m.after(db, dialect() == SQLite);
            Run(db, QStringLiteral("INSERT INTO ORE_SCHEMA (NRVERSAO) VALUES (?)"), {m.version});
        }
    });
}

bool TStore::isEmpty()
{
    QSqlDatabase db = connection();
    return Scalar(db, QStringLiteral("SELECT COUNT(*) FROM ORCAEVENTO")).toInt() == 0;
}
