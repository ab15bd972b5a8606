/*
 * Maps a readiness finding's code to one Portuguese sentence telling the operator what to do, by
 * scanning a fixed table in order. A table code ending in "*" matches any code that begins with
 * the text before the star, and any other table code must match exactly. The first entry that
 * matches wins, so an exact code must come before a prefix that would cover it, as
 * "N_PARAM_VRNOTA_ZERO" comes before "N_PARAM_*". A code that nothing matches gets an empty
 * string.
 */
#include "ReadinessGuidance.h"

namespace {

// Both members point to string literals, so the table owns nothing and lives for the whole
// program.
struct TGuidance {
    // Read with fromLatin1, so a code must stay within Latin-1. A trailing "*" marks a prefix
    // entry.
    const char* code;
    // Read with fromUtf8 because the sentences carry accented letters.
    const char* text;
};

// By the finding's code (the key of the workflow's message); a code that begins with one of
// the "prefix*" entries takes its sentence.
constexpr TGuidance kGuidance[] = {
    {"Item_N_Cad", "Inclua os itens do orçamento na tela de lançamento (botão Abrir)."},
    {"DESC_ACIMA", "A aprovação pergunta se o desconto acima do permitido fica: responda Sim para seguir, ou reduza o desconto na tela de lançamento."},
    {"PERMITE_DESCONTO", "Na aprovação, o gerente/supervisor do vendedor digita a senha dele para autorizar o desconto."},
    {"GRSUP_VAZIO", "Peça ao administrador que dê um gerente/supervisor ao vendedor, ou reduza o desconto na tela de lançamento."},
    {"GERSUP_N_APROV", "Peça ao administrador que cadastre um operador para o supervisor do vendedor (ore-server operator add), ou reduza o "
                       "desconto na tela de lançamento."},
    {"Orc_N_MObra", "A aprovação pergunta se segue sem mão de obra: responda Sim, ou inclua a mão de obra na tela de lançamento."},
    {"INS_N_INF", "Na aprovação abre-se o cadastro de clientes: informe ali a inscrição (CPF/CNPJ) e os dados do cliente."},
    {"End_Entrega_Inf", "Na aprovação abre-se a janela de informações do orçamento: complete ali o endereço de entrega."},
    {"BLOQ_ORCA_SEM_PROD_CAD", "Na aprovação abre-se a janela de informações do orçamento: cadastre ali os produtos (botão de cadastro de produto)."},
    {"Qt_Agen", "Escolha outro salão ou outra data na tela de lançamento, ou peça que o limite de agendamentos do salão seja revisto."},
    {"N_Limite_Param", "Peça ao administrador que parametrize o limite de agendamentos do salão, ou escolha outro salão na tela de lançamento."},
    {"DtHr_Marc", "O salão já está tomado nesse horário: escolha outro salão ou outro horário na tela de lançamento."},
    {"APROV_COMERC_REALI", "Na aprovação, o gerente/supervisor do vendedor digita a senha dele para a aprovação comercial."},
    {"OUTRA_SEQ", "Se esta versão não vale mais, cancele-a (botão Cancelar orçamento); se ela substitui a executada, combine com o "
                  "responsável pelo evento antes de aprová-la."},
    {"N_PARAM_VRNOTA_ZERO", "No fechamento abre-se a tela de contratantes: informe ali o valor de cada contratante."},
    {"VALORSEQ_DIFER_VRORCA", "No fechamento abre-se a tela de contratantes: acerte ali os valores, que devem somar o total do orçamento."},
    {"N_PARAM_*", "Peça ao administrador que complete os parâmetros da filial no servidor; depois processe de novo."},
    {"CONTRATANTE_N_INF", "No fechamento abre-se a tela de contratantes: informe ali quem contrata e quanto cabe a cada um."},
    {"QT_CONTR_DIF", "No fechamento abre-se a tela de contratantes: acerte ali os contratantes e seus valores."},
    {"CONV_*", "Confira a quantidade de convidados na tela de contratantes do fechamento; o fechamento não pára por isso."},
    {"SITU_INV_ORC", "O orçamento já foi executado totalmente: não há mais nada a executar."},
    {"Orca_N_Exec", "O orçamento está encerrado ou cancelado: não pode mais ser executado."},
    {"Inf_*", "Peça ao administrador que complete os parâmetros da filial no servidor; depois processe de novo."},
    {"Prod_Sem_Depto", "Dê um departamento (Produção ou Materiais) a esses produtos no cadastro de produtos; depois execute de novo."},
    {"PRODSEMPRECO", "Dê um preço a esses produtos no cadastro de produtos; depois execute de novo."},
    {"Orc_Ja_OP", "A execução pergunta se gera os pedidos mesmo assim: responda conforme o que a produção já começou."},
    {"Item_Ja_*", "A execução pergunta se gera o acréscimo: responda Sim para gerar um pedido só do que foi acrescentado."},
    {"ORCA_PENDENTE_*", "Nada a fazer: a execução deste departamento não gera pedido, porque o orçamento não tem produtos dele."},
    {"PED_SEM_ITEM_EXEC_*", "Nada a fazer: nada foi acrescentado desde os últimos pedidos deste departamento."},
};

} // namespace

QString GuidanceFor(const QString& code)
{
    // Linear scan in table order, with no index. Adding an entry therefore means choosing its
    // place among the prefixes.
    for (const TGuidance& g : kGuidance) {
        const QString key = QString::fromLatin1(g.code);
        // For example, "CONV_ADULTOS" against "CONV_*": chopped(1) gives "CONV_", which the code
        // starts with, so it matches. Against "DtHr_Marc", only that exact spelling matches,
        // because the comparison is case-sensitive. An empty code matches nothing, since no table
        // code is empty.
        if (key.endsWith(QLatin1Char('*')) ? code.startsWith(key.chopped(1)) : code == key)
            return QString::fromUtf8(g.text);
    }
    // A default-constructed QString is returned when no entry applies, including for an empty
    // code.
    return {};
}
