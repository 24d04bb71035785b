/*
 * Builds and runs the SQL behind a query-by-example button. A click parses the dataset's base
 * statement, turns its usable fields into a criteria list, hands that list to a replaceable dialog
 * entry and reopens the dataset with the text the dialog returns. Both reopening paths, Qquery and
 * QqueryJoin, start again from the statement kept in FSQLOrig, so the criteria of one run are not
 * carried into the next. With Refrescar set, parsing waits until the reopening, after the base
 * text has been put back. The dataset, the tag and FCodEmpr must be set before a query runs,
 * because they decide how the clauses are joined.
 */
#include "query/TQsDBQbe.h"

#include "query/QqueryJoin.h"
#include "query/TQQBE.h"

#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QIcon>
#include <QSet>

namespace orv::query {

namespace {

// A function-local static is built on first use, so the entry can be set from other static
// initialisers. An empty function stands for the default dialog.
TFboGnLlamarQBE& entradaQbe()
{
    static TFboGnLlamarQBE entry;
    return entry;
}

bool esSeparador(QChar c)
{
    return c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char(' ');
}

// Types other than strings and dates, numbers among them, fall through to "I".
QString tipoCampo(transport::FieldType type)
{
    using transport::FieldType;
    switch (type) {
    case FieldType::String:
        return QStringLiteral("S");
    case FieldType::Date:
    case FieldType::DateTime:
        return QStringLiteral("D");
    default:
        return QStringLiteral("I");
    }
}

} // namespace

TFboGnLlamarQBE FboGn_LlamarQBE()
{
    // The caller gets a copy, so replacing the entry while a dialog is running does not destroy
    // the function being executed.
    return entradaQbe() ? entradaQbe() : TFboGnLlamarQBE(&FboGn_LlamarQBEDialogo);
}

void setFboGn_LlamarQBE(TFboGnLlamarQBE entry)
{
    entradaQbe() = std::move(entry);
}

TQsDBQbe::TQsDBQbe(QWidget* parent) : QToolButton(parent)
{
    setFixedSize(28, 28);
    setAutoRaise(true);
    setToolTip(QStringLiteral("Query By Example"));
    setIcon(QIcon(QStringLiteral(":/query/QBE")));
    setIconSize(QSize(24, 24));
    // Click can throw from enviarPendientes and from abrir, so it goes through the application's
    // guard instead of running straight in the slot.
    connect(this, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { Click(); }); });
}

TQsDBQbe::~TQsDBQbe() = default;

void TQsDBQbe::SetDataset(data::Dataset* dataset)
{
    m_dataset = dataset;
    // The remembered index belongs to the previous dataset; emptying it makes abrir read the new
    // dataset's own index at the next query.
    m_indice.reset();
}

QString TQsDBQbe::commandText() const
{
    // qobject_cast gives null both for no dataset and for a dataset of another class, so the two
    // cases answer with an empty text.
    if (auto* cds = qobject_cast<data::ClientDataSet*>(m_dataset))
        return cds->commandText();
    return {};
}

void TQsDBQbe::setCommandText(const QString& text)
{
    if (auto* cds = qobject_cast<data::ClientDataSet*>(m_dataset))
        cds->setCommandText(text);
}

// The dialog belongs to the form that holds the button (the button's owner), so that it stays
// usable while the form disables its contents for the modal run.
QWidget* TQsDBQbe::propietario() const
{
    // The search starts at the parent and stops at the nearest match, so a form embedded in a
    // larger window wins over that window. The form class is tested by its name, which needs no
    // include of its header. A button without a parent yields null.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->isWindow() || w->inherits("orv::forms::TFrmCliAncestro"))
            return w;
    return nullptr;
}

void TQsDBQbe::capturarBase()
{
    FSQLOrig.clear();
    // The whole statement goes in as one element, so joining the list with line feeds gives it
    // back unchanged.
    FSQLOrig << commandText();
    FInicializo = true;
}

void TQsDBQbe::Inicializar(bool Auditor)
{
    FAuditor = Auditor;
    // AnalizarSQLBase raises these two flags but does not lower them, so they are cleared before
    // the parse.
    FExJoin = false;
    FExAlias = false;
    if (!Refrescar)
        AnalizarSQLBase();
    capturarBase();
}

void TQsDBQbe::AnalizarSQLBase()
{
    GStTabEmpr.clear();
    const QString sql = commandText();
    // This is a plain text search for the first FROM. A statement without one leaves the list
    // empty, and GStTabEmpr stays empty too.
    const int posFrom = sql.indexOf(QLatin1String("FROM"), 0, Qt::CaseInsensitive);
    QString from = posFrom >= 0 ? sql.mid(posFrom) : QString();
    // The text is cut at WHERE so that commas and table names inside the conditions are not taken
    // for part of the FROM list.
    const int posWhere = from.indexOf(QLatin1String("WHERE"), 0, Qt::CaseInsensitive);
    if (posWhere >= 0)
        from.truncate(posWhere);

    const QString fromUpper = from.toUpper();
    FBoBiEmple = fromUpper.contains(QLatin1String("BI_EMPLE"));
    FBoNmContr = fromUpper.contains(QLatin1String("NM_CONTR"));
    if (from.contains(QLatin1Char(',')))
        FExJoin = true;

    // Words of the FROM list up to the first comma: "FROM", the first table, then its alias.
    int palabra = 0;
    QString actual;
    // Closes the word being collected. Word 0 is FROM itself, word 1 the table, and later words
    // overwrite it: "FROM BE_NIVES N" ends with GStTabEmpr "N" and FExAlias set, and "FROM
    // BE_NIVES AS N" gives the same. Empty words, from repeated blanks, are not counted.
    auto cerrarPalabra = [&] {
        if (actual.isEmpty())
            return;
        if (palabra == 1)
            GStTabEmpr = actual;
        else if (palabra > 1) {
            GStTabEmpr = actual;
            FExAlias = true;
        }
        ++palabra;
        actual.clear();
    };
    for (QChar c : from) {
        if (c == QLatin1Char(','))
            break;
        if (esSeparador(c))
            cerrarPalabra();
        else
            actual += c;
    }
    // The last word has no separator after it when the text ends or a comma stops the loop, so it
    // is closed here.
    cerrarPalabra();

    // In a join the column names must keep their table prefix, so they are taken from the select
    // list: "SELECT A.COD_NIVE, B.NOM_NIVE" gives "A.COD_NIVE" and "B.NOM_NIVE". ArmarCampos looks
    // them up by field index, so this order has to match the dataset's fields.
    if (FExJoin) {
        const QString select = posFrom >= 0 ? sql.left(posFrom) : sql;
        FCampos.clear();
        const QStringList piezas = select.split(QLatin1Char(','));
        for (const QString& pieza : piezas) {
            const QStringList palabras =
                pieza.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (palabras.isEmpty())
                continue;
            const QString ultima = palabras.last();
            if (ultima.contains(QLatin1String("DISTINCT"), Qt::CaseInsensitive))
                continue;
            FCampos << ultima;
        }
    }
}

void TQsDBQbe::ArmarCampos()
{
    if (!m_dataset)
        return;
    const QString kCasCont = QStringLiteral("CAS_CONT");
    data::Field* casCont = m_dataset->findField(kCasCont);
    auto esCasCont = [&](const QString& s) {
        return s.trimmed().compare(kCasCont, Qt::CaseInsensitive) == 0;
    };
    // CAS_CONT is offered only while the dataset has it as a visible field. The list is adjusted
    // on each call, and the none_of test stops repeated clicks from adding the name twice.
    if (casCont && casCont->visible())
        FCamposExcluir.removeIf(esCasCont);
    else if (std::none_of(FCamposExcluir.cbegin(), FCamposExcluir.cend(), esCasCont))
        FCamposExcluir << kCasCont;

    // Values typed earlier are saved under the bare field name, because the prefix can differ
    // after a new parse: "N.COD_NIVE" is stored as "COD_NIVE". This must be done before gArCampos
    // is cleared.
    QHash<QString, QString> recordados;
    for (const TArCampos& c : gArCampos) {
        const QString valor = c.lStValoCampo.trimmed();
        if (valor.isEmpty())
            continue;
        QString clave = c.lStNombCampo;
        const int punto = clave.indexOf(QLatin1Char('.'));
        if (punto >= 0)
            clave = clave.mid(punto + 1, 8);
        recordados.insert(clave.trimmed().toUpper(), valor);
    }
    gArCampos.clear();

    QSet<QString> excluidos;
    for (const QString& e : FCamposExcluir)
        excluidos.insert(e.trimmed().toUpper());

    for (data::Field* f : m_dataset->fields()) {
        const QString nombre = f->fieldName().toUpper();
        if (nombre == QLatin1String("COD_EMPR") && !Refrescar)
            continue;
        if (f->isCalculated() || f->isLookup() || !f->visible())
            continue;
        if (nombre == QLatin1String("ADJ_GUID"))
            continue;
        if (excluidos.contains(f->fieldName().trimmed().toUpper()))
            continue;
        // The audit columns can be searched only when Inicializar was called with Auditor true.
        if (!FAuditor &&
            (nombre == QLatin1String("ACT_USUA") || nombre == QLatin1String("ACT_HORA") ||
             nombre == QLatin1String("ACT_ESTA")))
            continue;
        TArCampos c;
        // The name must be valid inside the final statement: the select-list entry for a join,
        // "N.COD_NIVE" when the parse found the alias N, or the bare field name. A join field
        // whose index lies beyond FCampos gets an empty name.
        if (FExJoin)
            c.lStNombCampo = FCampos.value(f->index());
        else if (FExAlias)
            c.lStNombCampo = GStTabEmpr + QLatin1Char('.') + f->fieldName();
        else
            c.lStNombCampo = f->fieldName();
        c.lStDescCampo = f->displayLabel();
        c.lStTipoCampo = tipoCampo(f->dataType());
        c.lStValoCampo = recordados.value(nombre);
        gArCampos << c;
    }
    gSiCantCampos = qint16(gArCampos.size());
}

// Reopening the dataset would drop the changes it still holds for the server (a post the
// server could not take while it was away): they are sent first, and a dataset left with
// changes the server refused is not reopened.
void TQsDBQbe::enviarPendientes()
{
    auto* cds = qobject_cast<data::ClientDataSet*>(m_dataset);
    // A pending apply key counts as unsent work even when the change count is zero.
    if (!cds || !cds->active() || (cds->changeCount() == 0 && cds->pendingApplyKey().isEmpty()))
        return;
    cds->applyUpdates(-1);
    // The callers close the dataset only after this method returns, so when it throws, the refused
    // changes are still there to be corrected or cancelled.
    if (cds->changeCount() > 0)
        throw Exception(QStringLiteral(
            "Hay cambios que el servidor no aceptó; corríjalos o cancélelos antes de consultar."));
}

void TQsDBQbe::Qquery(const QString& pStConsulta)
{
    if (!m_dataset)
        return;
    enviarPendientes();
    m_dataset->close();
    setCommandText(QString());
    setCommandText(FSQLOrig.join(QLatin1Char('\n')));
    // The parse reads the command text, so it has to follow the restoring of the base statement;
    // earlier it would read the criteria of the previous run as well.
    if (Refrescar)
        AnalizarSQLBase();
    // An empty or "0" company code adds no clause. Otherwise the tag picks the joining word: with
    // tag 1, code "1" and alias N the text gains " AND N.COD_EMPR = 1", and with tag 0 it starts
    // with " WHERE ".
    if (!FCodEmpr.isEmpty() && FCodEmpr != QLatin1String("0")) {
        QString clausula = m_tag != 0 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
        clausula += (FExJoin || FExAlias) ? GStTabEmpr + QStringLiteral(".COD_EMPR = ")
                                          : QStringLiteral("COD_EMPR = ");
        clausula += FCodEmpr;
        setCommandText(commandText().trimmed() + clausula.toUpper());
    }
    if (OnSetupParametros)
        OnSetupParametros();
    // The command text is read again, so what the callback changed in it is kept. Trimming removes
    // the trailing blank, so pStConsulta has to bring its own leading one, as in " and
    // (COD_NIVE=3)".
    setCommandText(commandText().trimmed() + pStConsulta);
    abrir(pStConsulta);
}

// The dataset's index is read only while m_indice is empty. Reading it again after an ordered
// query would pick up the blank index set here, and the original would be lost.
void TQsDBQbe::abrir(const QString& criterios)
{
    // The dataset's index sorts the rows again on this side: an order the user chose in the
    // query would come from the server only to be undone ("Desc" showing ascending). While
    // the criteria carry an ORDER BY the index is set aside; a query without one gets it back.
    if (!m_indice)
        m_indice = m_dataset->indexFieldNames();
    // Only the criteria are searched, so an ORDER BY in the base statement leaves the index in
    // force.
    const bool conOrden = criterios.contains(QLatin1String("order by"), Qt::CaseInsensitive);
    m_dataset->setIndexFieldNames(conOrden ? QString() : *m_indice);
    try {
        m_dataset->open();
    } catch (const EDatabaseError& e) {
        FMensajeError = e.message() + QStringLiteral("\rCriterio de Busqueda :\r") + commandText();
        // The clerk reads the server's words; the statement is for support, in the details.
        QString detalle = QStringLiteral("Criterio de Busqueda :\n") + commandText();
        if (!e.details().isEmpty())
            detalle = e.details() + QStringLiteral("\n\n") + detalle;
        throw Exception(e.message(), detalle);
    }
}

void TQsDBQbe::QqueryJoin(const QString& pStConsulta)
{
    if (!m_dataset)
        return;
    enviarPendientes();
    m_dataset->close();
    setCommandText(QString());
    if (Refrescar) {
        // The analysis reads the dataset's command text: give it the base statement first.
        setCommandText(FSQLOrig.join(QLatin1Char('\n')));
        AnalizarSQLBase();
    }
    // The builder gets the state as plain values and adds the company condition itself from
    // codEmpr and tag, which is why no clause is appended here as in Qquery.
    EntradaJoin e;
    e.sqlOrig = FSQLOrig.join(QLatin1Char('\n'));
    e.tabEmpr = GStTabEmpr;
    e.codEmpr = FCodEmpr;
    e.tag = m_tag;
    e.filtroContr = FBoFiltroAdicionalContr;
    e.filtroEmple = FBoFiltroAdicionalEmple;
    e.valorIndicador = FStValorIndicador;
    e.filtros = FFiltros;
    e.conNroCont = std::any_of(gArCampos.cbegin(), gArCampos.cend(), [](const TArCampos& c) {
        return c.lStNombCampo.contains(QLatin1String("NRO_CONT"), Qt::CaseInsensitive);
    });
    // COD_EMPR may be known as a field object or only as a field description; either one is
    // enough.
    const QList<transport::FieldDesc> descs = m_dataset->fieldDescs();
    e.tieneCodEmpr = m_dataset->findField(QStringLiteral("COD_EMPR")) != nullptr ||
                     std::any_of(descs.cbegin(), descs.cend(), [](const transport::FieldDesc& d) {
                         return d.name.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) == 0;
                     });
    e.criterios = pStConsulta;
    const SentenciasJoin s = construirQqueryJoin(e);
    // The callback sees the join statement as the command text. The statement that is opened,
    // s.final, goes in after it returns.
    setCommandText(s.join);
    if (OnSetupParametros)
        OnSetupParametros();
    setCommandText(QString());
    setCommandText(s.final);
    abrir(pStConsulta);
}

void TQsDBQbe::Click()
{
    if (OnClick)
        OnClick();
    // Covers a button clicked before Inicializar was called. Later clicks skip this, so the text
    // left by a query is not captured as the base.
    if (!FInicializo) {
        if (!Refrescar)
            AnalizarSQLBase();
        capturarBase();
    }
    const QString codigo = FCodEmpr.trimmed();
    // The criteria open the WHERE clause only if nothing before them does. With tag 0 and company
    // "1", Qquery has already written " WHERE COD_EMPR = 1", so this is false; with tag 0 and
    // company "0" it is true.
    const bool abrirConWhere = (codigo.isEmpty() || codigo == QLatin1String("0")) && m_tag == 0;
    FStTabla = GStTabEmpr.left(255);

    // This must precede the dialog structure, which copies gSiCantCampos by value.
    ArmarCampos();
    QString consulta;
    // The filter flags, filters, status letters and field list are bound by reference, so what the
    // dialog writes reaches the members directly and is there again at the next click. The
    // criteria text is local to this run.
    TQbeDialogo dialogo{.boBiEmple = FBoBiEmple,
                        .boNmContr = FBoNmContr,
                        .permiteFiltro = PermiteFiltro,
                        .stTabla = FStTabla,
                        .filtroAdicionalContr = FBoFiltroAdicionalContr,
                        .filtroAdicionalEmple = FBoFiltroAdicionalEmple,
                        .filtros = FFiltros,
                        .stValorIndicador = FStValorIndicador,
                        .campos = gArCampos,
                        .cantCampos = gSiCantCampos,
                        .abrirConWhere = abrirConWhere,
                        .consulta = consulta,
                        .restingir = Restingir,
                        .pregTodo = PregTodo,
                        .formatoFecha = FormatoFecha};
    const bool aceptado = FboGn_LlamarQBE()(propietario(), dialogo);
    FStValorIndicador.truncate(255);
    if (!aceptado)
        return;
    // The extra filters and the status letters need tables the base statement may lack, so one of
    // them is enough to take the join path.
    if (FBoFiltroAdicionalContr || FBoFiltroAdicionalEmple || !FStValorIndicador.isEmpty())
        QqueryJoin(consulta);
    else
        Qquery(consulta);
}

} // namespace orv::query
