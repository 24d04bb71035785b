/*
 * Rewrites a base SELECT so that contract and employee values limit it too, purely by assembling
 * text. construirQqueryJoin cuts the statement at FROM and WHERE, adds tables to the first part
 * and conditions to the second, and returns both the join and the statement to open. The Extra
 * rows say which member feeds which column, and condicionAdicional turns a filled member into a
 * fragment. Such a fragment begins with AND, so it must follow a link condition already written.
 */
#include "query/QqueryJoin.h"

#include "query/AsignarSQL.h"

#include <QRegularExpression>

namespace orv::query {

namespace {

// Ties a filter member to its column and comparison rule, so that the builder can loop over rows
// instead of naming each filter.
struct Extra
{
    QString TQbeFiltrosAdicionales::*valor;
    const char* columna;
    ReglaFiltro regla;
};

using R = ReglaFiltro;
using F = TQbeFiltrosAdicionales;

// Columns of NM_CONTR. Member and column names can differ: FFecCont filters FEC_INGR, the one row
// here with the quoted comparison rule.
const Extra kContrato[] = {
    {&F::FCodCarg, "COD_CARG", R::Like},        {&F::FCodCcos, "COD_CCOS", R::Comparacion},
    {&F::FCodCenp, "COD_CENP", R::Comparacion}, {&F::FCodArea, "COD_AREA", R::Comparacion},
    {&F::FCodGpro, "COD_GPRO", R::Comparacion}, {&F::FCodTnom, "COD_TNOM", R::Comparacion},
    {&F::FTipCont, "TIP_CONT", R::Like},        {&F::FTipSala, "TIP_SALA", R::Like},
    {&F::FForPago, "FOR_PAGO", R::Like},        {&F::FCodArbo, "COD_ARBO", R::Comparacion},
    {&F::FIdeArbo, "IDE_ARBO", R::Like},        {&F::FCodNiv1, "COD_NIV1", R::Comparacion},
    {&F::FCodNiv2, "COD_NIV2", R::Comparacion}, {&F::FCodNiv3, "COD_NIV3", R::Comparacion},
    {&F::FCodNiv4, "COD_NIV4", R::Comparacion}, {&F::FCodNiv5, "COD_NIV5", R::Comparacion},
    {&F::FCodNiv6, "COD_NIV6", R::Comparacion}, {&F::FCodNiv7, "COD_NIV7", R::Comparacion},
    {&F::FRmtNive, "RMT_NIVE", R::Comparacion}, {&F::FFecCont, "FEC_INGR", R::ComparacionCitada},
};

const Extra kBiodata[] = {
    {&F::FNomEmpl, "NOM_EMPL", R::Like},        {&F::FApeEmpl, "APE_EMPL", R::Like},
    {&F::FTipDocu, "TIP_DOCU", R::Like},        {&F::FCodInte, "COD_INTE", R::Like},
    {&F::FSexEmpl, "SEX_EMPL", R::Like},        {&F::FNaciona, "NAC_IONA", R::Like},
    {&F::FFecNaci, "FEC_NACI", R::Comparacion}, {&F::FEstCivi, "EST_CIVI", R::Like},
};

// Values made of blanks count as no value, so they do not bring a table into the join. N is
// deduced, so both arrays share this test whatever their length.
template <std::size_t N> bool algunValor(const TQbeFiltrosAdicionales& f, const Extra (&t)[N])
{
    for (const Extra& x : t)
        if (!(f.*x.valor).trimmed().isEmpty())
            return true;
    return false;
}

} // namespace

QString condicionAdicional(const QString& tabla, const QString& columna, ReglaFiltro regla,
                           const QString& valor)
{
    if (valor.isEmpty())
        return {};
    const QString tc = tabla + QLatin1Char('.') + columna;
    if (regla == ReglaFiltro::Like)
        return QStringLiteral(" AND (UPPER (") + tc + QStringLiteral(") LIKE UPPER (") +
               QuotedStr(valor) + QStringLiteral("))");
    // A first character outside 0 to 9 means the value brings its own operator: ">5" for COD_AREA
    // gives AND (NM_CONTR.COD_AREA >5), while "12" gives AND (NM_CONTR.COD_AREA=12). The empty
    // test above is what makes at(0) valid.
    const QChar c0 = valor.at(0);
    const bool digito = c0.unicode() >= '0' && c0.unicode() <= '9';
    if (!digito)
        return QStringLiteral(" AND (") + tc + QLatin1Char(' ') + valor + QLatin1Char(')');
    if (regla == ReglaFiltro::ComparacionCitada)
        return QStringLiteral(" AND (") + tc + QStringLiteral("='") + valor + QStringLiteral("')");
    return QStringLiteral(" AND (") + tc + QLatin1Char('=') + valor + QLatin1Char(')');
}

SentenciasJoin construirQqueryJoin(const EntradaJoin& e)
{
    // The word boundaries keep a name such as X_WHERE from matching, since an underscore counts as
    // a word character.
    static const QRegularExpression kWhere(QStringLiteral("\\bWHERE\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString codigo = e.codEmpr.trimmed();
    const bool conEmpresa = !codigo.isEmpty() && codigo != QLatin1String("0");

    // FROM list and the base statement's own conditions, kept apart so that the joined tables
    // go into the list and the conditions into the clause.
    const int posFrom = int(e.sqlOrig.indexOf(QLatin1String("FROM"), 0, Qt::CaseInsensitive));
    QString desde = posFrom >= 0 ? e.sqlOrig.mid(posFrom).trimmed() : QString();
    QString condicionBase;
    const QRegularExpressionMatch mWhere = kWhere.match(desde);
    if (mWhere.hasMatch()) {
        condicionBase = desde.mid(mWhere.capturedEnd()).trimmed();
        desde = desde.left(mWhere.capturedStart()).trimmed();
    }
    // Collapsing the blanks makes FROM word 0 and the first table word 1. In "FROM
    // NM_CONTR,BI_EMPLE" word 1 is the whole list, cut below at the comma to NM_CONTR.
    const QStringList palabras = desde.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString primeraTabla = palabras.value(1);
    if (primeraTabla.contains(QLatin1Char(',')))
        primeraTabla = primeraTabla.left(primeraTabla.indexOf(QLatin1Char(',')));
    const QString b = e.tabEmpr.trimmed().isEmpty() ? primeraTabla : e.tabEmpr;

    // Company clause: the base conditions and the company condition, or nothing.
    QStringList clausulas;
    if (!condicionBase.isEmpty())
        clausulas << condicionBase;
    // The whole condition is upper-cased, prefix included: alias e and code 5 give E.COD_EMPR =5
    // with tag 0 and E.COD_EMPR = 5 otherwise.
    if (conEmpresa)
        clausulas << (e.tag == 0 ? b + QStringLiteral(".COD_EMPR =") + codigo
                                 : b + QStringLiteral(".COD_EMPR = ") + codigo)
                         .toUpper();
    const QString clausula =
        clausulas.isEmpty() ? QString() : QStringLiteral(" WHERE ") + clausulas.join(" AND ");

    QString uniones;
    // Starts true when the clause already holds a condition, so the first unir() writes AND. Call
    // unir() once before the link conditions of each table.
    bool hayCondicion = !clausulas.isEmpty();
    auto unir = [&] {
        if (hayCondicion)
            uniones += QStringLiteral(" AND ");
        hayCondicion = true;
    };
    // Status letters alone are enough to need NM_CONTR, even with filtroContr off.
    const bool contrato =
        (e.filtroContr && algunValor(e.filtros, kContrato)) || !e.valorIndicador.isEmpty();
    if (contrato) {
        if (!desde.contains(QLatin1String("NM_CONTR"), Qt::CaseInsensitive))
            desde += QStringLiteral(", NM_CONTR");
        unir();
        uniones += QLatin1Char(' ') + b + QStringLiteral(".COD_EMPR = NM_CONTR.COD_EMPR AND");
        // With the contract number a row meets its own contract. Without it an employee can match
        // several contracts, which is why the selection below then uses DISTINCT.
        if (e.conNroCont)
            uniones += QLatin1Char(' ') + b + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL AND") +
                       QLatin1Char(' ') + b + QStringLiteral(".NRO_CONT = NM_CONTR.NRO_CONT");
        else
            uniones += QLatin1Char(' ') + b + QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL");
        if (e.filtroContr)
            for (const Extra& x : kContrato)
                uniones +=
                    condicionAdicional(QStringLiteral("NM_CONTR"), QString::fromLatin1(x.columna),
                                       x.regla, e.filtros.*x.valor);
        // The letters come out in the order A, I, P, J, B whatever their order in the value: JA
        // gives in ('A','J').
        if (!e.valorIndicador.isEmpty()) {
            QStringList letras;
            for (QChar l : QStringLiteral("AIPJB"))
                if (e.valorIndicador.contains(l))
                    letras << QLatin1Char('\'') + l + QLatin1Char('\'');
            uniones +=
                QStringLiteral(" AND NM_CONTR.IND_ACTI in (") + letras.join(',') + QLatin1Char(')');
        }
    }
    if (e.filtroEmple && algunValor(e.filtros, kBiodata)) {
        if (!desde.contains(QLatin1String("BI_EMPLE"), Qt::CaseInsensitive))
            desde += QStringLiteral(", BI_EMPLE");
        unir();
        // Without a company code, or without that field in the dataset, the employee code alone
        // links the tables.
        if (conEmpresa && e.tieneCodEmpr)
            uniones += QLatin1Char(' ') + b + QStringLiteral(".COD_EMPR = BI_EMPLE.COD_EMPR AND");
        uniones += QLatin1Char(' ') + b + QStringLiteral(".COD_EMPL = BI_EMPLE.COD_EMPL");
        for (const Extra& x : kBiodata)
            uniones +=
                condicionAdicional(QStringLiteral("BI_EMPLE"), QString::fromLatin1(x.columna),
                                   x.regla, e.filtros.*x.valor);
    }

    // With no condition at all the clause still needs its keyword before the joins.
    const QString clausulaJoin =
        clausula.isEmpty() && !uniones.isEmpty() ? QStringLiteral(" WHERE ") : clausula;
    // Whole rows are needed when the join itself is opened; otherwise it only supplies employee
    // codes to the IN sub-query below.
    const QString seleccion =
        e.conNroCont ? QStringLiteral("SELECT ") + b + QStringLiteral(".*")
                     : QStringLiteral("SELECT DISTINCT ") + b + QStringLiteral(".COD_EMPL");
    SentenciasJoin s;
    s.join = seleccion + QLatin1Char(' ') + desde + QLatin1Char(' ') + clausulaJoin +
             QLatin1Char(' ') + uniones;

    // The statement always has a WHERE clause here, so criteria that would open one continue
    // it instead.
    QString criterios = e.criterios;
    static const QRegularExpression kAbreWhere(QStringLiteral("^\\s*where\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    criterios.replace(kAbreWhere, QStringLiteral(" and"));
    if (e.conNroCont) {
        s.final = s.join + QLatin1Char(' ') + criterios;
        return s;
    }
    const QString t = primeraTabla.left(8);
    // The base and company conditions are repeated outside the sub-query, because it returns bare
    // employee codes and says nothing of the company they came from.
    const QString enlace =
        clausula.isEmpty() ? QStringLiteral(" WHERE ") : clausula + QStringLiteral("  AND ");
    // With table BI_EMPLE, alias E and no clause this reads SELECT E.* FROM BI_EMPLE E WHERE
    // E.COD_EMPL IN ( join ) criteria. The criteria stay outside the parentheses and filter the
    // outer rows.
    s.final = QStringLiteral("SELECT ") + b + QStringLiteral(".* ") + QStringLiteral(" FROM ") + t +
              QLatin1Char(' ') + b + QLatin1Char(' ') + enlace + b +
              QStringLiteral(".COD_EMPL IN ") + QStringLiteral("( ") + s.join + QLatin1Char(')') +
              QLatin1Char(' ') + criterios;
    return s;
}

} // namespace orv::query
