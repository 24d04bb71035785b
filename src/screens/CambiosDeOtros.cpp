/*
 * Shows the user which rows other users changed since the previous visit to the screen in the
 * current company. empresaActual() is the entry on a change of company: it registers the visit,
 * keeps the previous visit's time in m_visitas and calls actualizar(). That reads the server's
 * list into m_cambios, indexes it by level in m_porNivel and refreshes the counter button and both
 * grids. Painting and tooltips look their rows up in those two members through marcaNivel() and
 * marcaGrado(). The menu actions and the button lead to verCambios(), which lists the changes, and
 * mostrarSoloCambiados(), which filters the screen by the changed levels; both read the list again
 * first.
 */
#include "screens/CambiosDeOtros.h"

#include "controls/TOrvaneDBgrid.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/FormatSettings.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace orv::screens {

namespace {

const QString kNivel = QStringLiteral("-1"); // COD_GRAE of a level's own row

// The letters of a marked row: a colour that reads on both row colours of the grids, in bold
// so that the mark shows on the current row too (which keeps its highlight text).
const QColor kColorMarca(150, 60, 0);

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

bool mismoUsuario(const QString& a, const QString& b)
{
    // User codes are compared without outer blanks or case, so "ana " and "ANA" are the same user.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString nombreNivel(int nivel)
{
    const QStringList& niveles = TDtmBeNives::nivelesEscolaridad();
    // Levels count from 1 and the list from 0, so level 1 takes niveles[0]. A number outside the
    // list, such as 0, is shown as the number itself instead of reading past the ends.
    return nivel >= 1 && nivel <= niveles.size() ? niveles[nivel - 1] : QString::number(nivel);
}

QString descripcionFila(const CambiosDeOtros::Cambio& c)
{
    if (c.grado == kNivel)
        return u("Nivel");
    // Both values go into one arg() call, which replaces them in a single pass; a name that itself
    // contained "%1" would not be filled in again.
    return c.nombre.isEmpty() ? u("Grado %1").arg(c.grado)
                              : u("Grado %1 «%2»").arg(c.grado, c.nombre.trimmed());
}

// The layout of `parent` (or one nested in it) that holds `widget`.
QBoxLayout* layoutDe(QLayout* layout, QWidget* widget)
{
    // The recursion passes the layout() of each item, which is null for widgets and spacers, so
    // null is an ordinary input here and means not found.
    if (!layout)
        return nullptr;
    // indexOf() sees only direct entries, hence the descent into nested layouts below. When the
    // widget sits in a layout that is not a box, such as a grid, the cast gives null and the
    // caller inserts nothing.
    if (layout->indexOf(widget) >= 0)
        return qobject_cast<QBoxLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout* inner = layoutDe(layout->itemAt(i)->layout(), widget))
            return inner;
    return nullptr;
}

// Shows the mark of the row under the pointer as the grid's tooltip.
class TooltipMarca final : public QObject
{
public:
    // The filter is a child of the grid, so it is deleted with it and nobody has to keep the
    // pointer.
    TooltipMarca(controls::TOrvaneDBgrid* grid, std::function<QString(int)> marca)
        : QObject(grid), m_grid(grid), m_marca(std::move(marca))
    {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Item views receive their tooltip events on the viewport, which is why the filter is
        // installed there. Other events return false and go on to the grid untouched.
        if (event->type() != QEvent::ToolTip || watched != m_grid->viewport())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_grid->indexAt(help->pos());
        const QString texto = index.isValid() ? m_marca(index.row()) : QString();
        // An unmarked row, or the empty area below the rows, must also hide a tip left over from a
        // marked row. Returning true ends the event here, so the grid's own tooltip handling does
        // not run.
        if (texto.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // Giving the cell's rectangle makes Qt hide the tip once the pointer leaves that cell, so
        // the text of one row does not linger over another.
        QToolTip::showText(help->globalPos(), texto, m_grid->viewport(), m_grid->visualRect(index));
        return true;
    }

private:
    controls::TOrvaneDBgrid* m_grid;
    std::function<QString(int)> m_marca;
};

} // namespace

CambiosDeOtros::CambiosDeOtros(TFrmBeNives* form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("CambiosDeOtros"));
    // The button and actions have to exist before empresaActual() or actualizar() can run, since
    // both use them without checking for null.
    construirControles();
    marcarGrilla(m_form->DBGFrm, true);
    marcarGrilla(m_form->OrvaneDBgrid1, false);
}

CambiosDeOtros::~CambiosDeOtros() = default;

QString CambiosDeOtros::tituloPreset()
{
    return u("Cambiados por otros desde mi última visita");
}

void CambiosDeOtros::construirControles()
{
    BtnCambiosOtros = new QToolButton(m_form->TBtnFiltro->parentWidget());
    BtnCambiosOtros->setObjectName(QStringLiteral("BtnCambiosOtros"));
    BtnCambiosOtros->setAutoRaise(true);
    BtnCambiosOtros->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BtnCambiosOtros->setFocusPolicy(Qt::NoFocus); // a tool button, like the filter bar's
    {
        QFont f = BtnCambiosOtros->font();
        f.setBold(true);
        BtnCambiosOtros->setFont(f);
        QPalette p = BtnCambiosOtros->palette();
        p.setColor(QPalette::ButtonText, kColorMarca);
        BtnCambiosOtros->setPalette(p);
    }
    // The button starts hidden; mostrarCuenta() shows it only while there are changes to count.
    BtnCambiosOtros->hide();
    // The button goes right after the date filter panel. When no box layout holds that panel, the
    // button stays a child of the same parent without a managed position.
    if (QBoxLayout* fila =
            layoutDe(m_form->TBtnFiltro->parentWidget()->layout(), m_form->PnlFecFilt))
        fila->insertWidget(fila->indexOf(m_form->PnlFecFilt) + 1, BtnCambiosOtros);
    connect(BtnCambiosOtros, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { verCambios(); }); });

    m_form->MnuEdicion->addSeparator();
    MnuICambiadosOtros =
        m_form->MnuEdicion->addAction(u("Cambiados por &otros desde mi última visita"));
    MnuICambiadosOtros->setObjectName(QStringLiteral("MnuICambiadosOtros"));
    MnuIVerCambiosOtros = m_form->MnuEdicion->addAction(u("&Ver cambios de otros usuarios..."));
    MnuIVerCambiosOtros->setObjectName(QStringLiteral("MnuIVerCambiosOtros"));
    // This action belongs to this object and not to the filter menu, because the menu is rebuilt
    // at each press and the same action is inserted again each time.
    PpFiltroCambiadosOtros = new QAction(tituloPreset(), this);
    PpFiltroCambiadosOtros->setObjectName(QStringLiteral("PpFiltroCambiadosOtros"));
    for (QAction* a : {MnuICambiadosOtros, PpFiltroCambiadosOtros})
        connect(a, &QAction::triggered, this, [this] {
            platform::Application::instance().guard([this] { mostrarSoloCambiados(); });
        });
    connect(MnuIVerCambiosOtros, &QAction::triggered, this,
            [this] { platform::Application::instance().guard([this] { verCambios(); }); });
    // The filter button's menu lists the saved queries, rebuilt at each press by the master
    // form (connected before this): the preset goes first, above them.
    connect(m_form->PpFiltro, &QMenu::aboutToShow, this, [this] {
        QMenu* menu = m_form->PpFiltro;
        // An empty menu gives a null first action, and inserting before null appends, so the
        // preset also appears when there are no saved queries. Action and separator both go before
        // the same entry, which leaves the order preset, separator, saved queries.
        QAction* primera = menu->actions().value(0);
        menu->insertAction(primera, PpFiltroCambiadosOtros);
        menu->insertSeparator(primera);
        // Rights and company are checked at each opening, as the company can change while the
        // screen stays open.
        PpFiltroCambiadosOtros->setEnabled(puedeConsultar() && m_empresa != 0);
    });
}

void CambiosDeOtros::marcarGrilla(controls::TOrvaneDBgrid* grid, bool niveles)
{
    // Painting and tooltip share this one lookup, so a row is coloured exactly when it has a text
    // to show. It runs for every painted cell and must stay cheap: it reads only data already
    // loaded and does not call the server.
    auto marca = [this, niveles](int row) { return niveles ? marcaNivel(row) : marcaGrado(row); };
    grid->setOnDrawColumnCell([marca](controls::TOrvaneDBgrid&, const QRect&, int row,
                                      controls::GridColumn&,
                                      controls::TOrvaneDBgrid::CellStyle& s) {
        if (marca(row).isEmpty())
            return;
        s.text = kColorMarca;
        s.font.setBold(true);
    });
    new TooltipMarca(grid, marca);
}

bool CambiosDeOtros::puedeConsultar() const
{
    // Empty when no rights were applied, which counts as granted.
    return forms::TfrmFormaMaestro::derechos().consulta != QLatin1String("N");
}

QDateTime CambiosDeOtros::visitaAnterior() const
{
    // value() answers a default entry for a company not registered yet without adding it to the
    // map. The time is then invalid, which the rest of the class treats as no previous visit.
    return m_visitas.value(m_empresa).anterior;
}

void CambiosDeOtros::empresaActual()
{
    // The company is stored first because visitaAnterior() and actualizar() work from m_empresa
    // and not from the session.
    m_empresa = session::session().gSmCodEmpr;
    // Without a company, or the query right, there are no rows to tell about.
    for (QAction* a : {MnuICambiadosOtros, MnuIVerCambiosOtros})
        a->setEnabled(m_empresa != 0 && puedeConsultar());
    if (m_empresa != 0 && puedeConsultar() && !m_visitas.value(m_empresa).registrada) {
        // Once per company while the screen is open: going back to a company shown before
        // keeps what was new at its first showing.
        QVariant salida;
        QString error;
        // Zero means the call succeeded. After a failure registrada stays false, so the next call
        // for this company tries again.
        if (m_form->ExecRemoteFunction(QStringLiteral("RegistraVisita"), QVariantList(), salida,
                                       error) == 0) {
            Visita& v = m_visitas[m_empresa];
            // On a first visit an answer without a time becomes an invalid date. The visit still
            // counts as registered, and actualizar() then asks the server for nothing.
            v.anterior = salida.toList().value(0).toDateTime();
            v.registrada = true;
        }
    }
    actualizar();
}

void CambiosDeOtros::actualizar()
{
    // Both containers are emptied together, since m_porNivel holds positions in m_cambios.
    // Clearing before the call also means that a failed call leaves no old marks on screen.
    m_cambios.clear();
    m_porNivel.clear();
    const QDateTime desde = visitaAnterior();
    if (m_empresa != 0 && desde.isValid()) {
        QVariant salida;
        QString error;
        // Without an answer the screen simply marks nothing: the rows themselves are read (and
        // a server that is away told) by the screen's own queries.
        if (m_form->ExecRemoteFunction(QStringLiteral("CambiosDeOtros"), QVariantList{desde},
                                       salida, error) == 0)
            for (const QVariant& v : salida.toList()) {
                const QVariantList c = v.toList();
                // The columns are taken by position and must match the order of Cambio's fields,
                // with the level second and the time last. value() turns a missing column into an
                // empty value instead of failing.
                m_cambios.push_back({c.value(0).toString(), c.value(1).toInt(),
                                     c.value(2).toString(), c.value(3).toString(),
                                     c.value(4).toString(), c.value(5).toDateTime()});
                // The position is stored and not a pointer, because m_cambios may move its
                // elements while it grows. The first change gets 0, the second 1, and so on.
                m_porNivel.insert(m_cambios.back().nivel, int(m_cambios.size() - 1));
            }
    }
    mostrarCuenta();
    // The marks are worked out while painting, so a changed list shows only after both grids are
    // repainted.
    m_form->DBGFrm->viewport()->update();
    m_form->OrvaneDBgrid1->viewport()->update();
}

QString CambiosDeOtros::textoCambio(const Cambio& c)
{
    const QString quien = c.usuario.trimmed();
    const QString cuando = platform::formatDateTime(c.momento);
    if (c.tipo == u"D")
        return u("Eliminado por %1 el %2").arg(quien, cuando);
    if (c.tipo == u"A")
        return u("Agregado por %1 el %2").arg(quien, cuando);
    // Any type other than "D" or "A" is worded as a modification; verCambios() decides the same
    // way for its table.
    return u("Modificado por %1 el %2").arg(quien, cuando);
}

QList<const CambiosDeOtros::Cambio*> CambiosDeOtros::cambiosDelNivel(int nivel) const
{
    // The pointers lead into m_cambios and are good only until actualizar() refills it, so callers
    // use them at once and do not store them. If a level has positions 0, 2 and 5, values() gives
    // 5, 2, 0 and prepending restores 0, 2, 5, the server's order.
    QList<const Cambio*> out;
    for (int i : m_porNivel.values(nivel))
        out.prepend(&m_cambios[i]); // values() answers the latest first
    return out;
}

// A level is marked by its own change, unless the user saved the level's row after it (the
// row is his again), and by every change of its grades the server listed; a grade by its
// latest change, unless the user saved it since.
QString CambiosDeOtros::marcaNivel(int row) const
{
    const data::PClientDataSet* ds = m_form->DtmBeNives()->QryBeNives;
    // Painting can ask for a row while the dataset is closed or holds fewer rows than the grid, so
    // both are checked before valueAt().
    if (m_cambios.isEmpty() || !ds->active() || row < 0 || row >= ds->recordCount())
        return {};
    const data::Field* n = ds->findField(QStringLiteral("COD_NIVE"));
    const data::Field* quien = ds->findField(QStringLiteral("ACT_USUA"));
    if (!n || !quien)
        return {};
    // ACT_USUA on the loaded row tells who saved it last. When it is the user, the level's own
    // additions and modifications are left out below, but a deletion is still listed, and so are
    // the changes of its grades.
    const bool suyo =
        mismoUsuario(ds->valueAt(row, quien).toString(), session::session().gStCodUsua);
    QStringList lineas;
    for (const Cambio* c : cambiosDelNivel(ds->valueAt(row, n).toInt())) {
        if (c->grado != kNivel) {
            QString texto = textoCambio(*c);
            // The sentence continues after the row's description, as in "Grado 3: modificado por
            // ...", so its first letter is lowered. textoCambio() does not return an empty text,
            // so index 0 exists.
            texto[0] = texto[0].toLower();
            lineas << descripcionFila(*c) + QStringLiteral(": ") + texto;
        } else if (!suyo || c->tipo == u"D") {
            lineas << textoCambio(*c);
        }
    }
    return lineas.join(QLatin1Char('\n'));
}

QString CambiosDeOtros::marcaGrado(int row) const
{
    const data::PClientDataSet* ds = m_form->DtmBeNives()->QryBeDnive;
    if (m_cambios.isEmpty() || !ds->active() || row < 0 || row >= ds->recordCount())
        return {};
    // Unlike a level, a grade has no rows below it, so one check of the last user settles the
    // whole mark: a row the user saved last shows nothing.
    const data::Field* n = ds->findField(QStringLiteral("COD_NIVE"));
    const data::Field* g = ds->findField(QStringLiteral("COD_GRAE"));
    const data::Field* quien = ds->findField(QStringLiteral("ACT_USUA"));
    if (!n || !g || !quien ||
        mismoUsuario(ds->valueAt(row, quien).toString(), session::session().gStCodUsua))
        return {};
    const QString grado = ds->valueAt(row, g).toString().trimmed();
    // The list runs in the server's order and is walked from its end, so the first match is the
    // last one listed for this grade. Deletions are passed over because the row being painted
    // exists.
    const QList<const Cambio*> delNivel = cambiosDelNivel(ds->valueAt(row, n).toInt());
    // The latest change of the row: a grade deleted and added again shows as added.
    for (auto it = delNivel.crbegin(); it != delNivel.crend(); ++it)
        if ((*it)->grado == grado && (*it)->tipo != u"D")
            return textoCambio(**it);
    return {};
}

void CambiosDeOtros::mostrarCuenta()
{
    // The server's list leaves out every row the user saved after the others (it is his
    // again), as of the last reading.
    const int vigentes = int(m_cambios.size());
    int eliminados = 0;
    for (const Cambio& c : m_cambios)
        eliminados += c.tipo == u"D" ? 1 : 0;
    // Visibility is set before the early return, so a count that drops to zero hides the button;
    // its old text can stay, as nobody sees it.
    BtnCambiosOtros->setVisible(vigentes > 0);
    if (vigentes == 0)
        return;
    // Three changes of which one is a deletion read "3 cambios de otros (1 eliminado)". Deleted
    // rows are part of the total and are not added to it.
    QString texto = vigentes == 1 ? u("1 cambio de otros") : u("%1 cambios de otros").arg(vigentes);
    if (eliminados > 0)
        texto += eliminados == 1 ? u(" (1 eliminado)") : u(" (%1 eliminados)").arg(eliminados);
    BtnCambiosOtros->setText(texto);
    BtnCambiosOtros->setToolTip(
        u("Registros que otros usuarios cambiaron desde su última visita (%1): ver la lista")
            .arg(platform::formatDateTime(visitaAnterior())));
}

void CambiosDeOtros::mostrarSoloCambiados()
{
    if (m_empresa == 0)
        return;
    platform::CursorGuard espera;
    // The list is read again so that the filter reflects the changes as they are now and not as of
    // the last refresh.
    actualizar();
    QList<int> niveles;
    // A level appears once however many of its rows changed, which keeps the filter short. Changes
    // in levels 5, 2 and 5 give 5, 2 here and 2, 5 after sorting.
    for (const Cambio& c : m_cambios)
        if (!niveles.contains(c.nivel))
            niveles << c.nivel;
    // Stopping here matters: without any level the condition would become "IN ()", which is not
    // valid SQL. The message depends on whether there is a previous visit to measure from.
    if (niveles.isEmpty()) {
        platform::MessageService::showMessage(
            visitaAnterior().isValid()
                ? u("Ningún registro fue cambiado por otros usuarios desde su última visita (%1).")
                      .arg(platform::formatDateTime(visitaAnterior()))
                : u("Es su primera visita a esta pantalla en esta empresa: no hay cambios de "
                    "otros usuarios que mostrar."));
        return;
    }
    std::sort(niveles.begin(), niveles.end());
    QStringList codigos;
    for (int n : niveles)
        codigos << QString::number(n);
    // For levels 2 and 5 the text is " AND COD_NIVE IN (2,5)". The leading AND means it continues
    // an existing condition. The values were converted from integers, so they need no quoting.
    m_form->DBQbe1->Qquery(QStringLiteral(" AND COD_NIVE IN (%1)").arg(codigos.join(u',')));
    m_form->DBQbe1Click();
    mostrarCuenta();
}

void CambiosDeOtros::verCambios()
{
    // The list is refreshed before the dialog is built, because the rows below are filled once and
    // do not follow later changes.
    actualizar();
    QDialog d(m_form);
    d.setObjectName(QStringLiteral("FrmCambiosOtros"));
    d.setWindowTitle(u("Cambios de otros usuarios"));
    auto* lay = new QVBoxLayout(&d);
    auto* titulo = new QLabel(&d);
    titulo->setObjectName(QStringLiteral("LblCambiosOtros"));
    titulo->setWordWrap(true);
    titulo->setText(visitaAnterior().isValid()
                        ? u("Registros que otros usuarios agregaron, modificaron o eliminaron "
                            "desde su última visita (%1):")
                              .arg(platform::formatDateTime(visitaAnterior()))
                        : u("Es su primera visita a esta pantalla en esta empresa: aún no hay "
                            "cambios de otros usuarios que mostrar."));
    lay->addWidget(titulo);
    auto* tabla = new QTableWidget(&d);
    tabla->setObjectName(QStringLiteral("TblCambiosOtros"));
    tabla->setColumnCount(5);
    tabla->setHorizontalHeaderLabels(
        {u("Nivel de Escolaridad"), u("Registro"), u("Cambio"), u("Usuario"), u("Fecha")});
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->verticalHeader()->hide();
    // These pointers are used only until the table is filled. The cells hold their own copies of
    // the texts, so a refresh of m_cambios while the dialog is open does not affect them.
    QList<const Cambio*> filas;
    for (const Cambio& c : m_cambios)
        filas << &c;
    tabla->setRowCount(int(filas.size()));
    for (int r = 0; r < filas.size(); ++r) {
        const Cambio& c = *filas[r];
        const QString cambio = c.tipo == u"D"   ? u("Eliminado")
                               : c.tipo == u"A" ? u("Agregado")
                                                : u("Modificado");
        const QStringList celdas{nombreNivel(c.nivel), descripcionFila(c), cambio,
                                 c.usuario.trimmed(), platform::formatDateTime(c.momento)};
        // The table takes ownership of each item and deletes it with itself, and the table goes
        // with the dialog when this function ends.
        for (int k = 0; k < celdas.size(); ++k)
            tabla->setItem(r, k, new QTableWidgetItem(celdas[k]));
    }
    tabla->resizeColumnsToContents();
    tabla->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(tabla, 1);
    auto* botones = new QDialogButtonBox(&d);
    QPushButton* solo =
        botones->addButton(u("&Mostrar solo los niveles cambiados"), QDialogButtonBox::AcceptRole);
    solo->setObjectName(QStringLiteral("BtnMostrarCambiados"));
    // Without changes there is no level to filter by, so the button is disabled and closing is
    // what remains.
    solo->setEnabled(!filas.isEmpty());
    QPushButton* cerrar = botones->addButton(u("&Cerrar"), QDialogButtonBox::RejectRole);
    cerrar->setObjectName(QStringLiteral("BtnCerrarCambios"));
    // Enter closes the dialog by default, so the screen's query is replaced only when the user
    // chooses the other button.
    cerrar->setDefault(true);
    connect(botones, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(botones);
    d.resize(760, 360);
    // Accepting filters the screen after the dialog has closed. mostrarSoloCambiados() reads the
    // list once more, so the levels shown can differ from the table if someone saved in the
    // meantime.
    if (platform::MessageService::execModal(d) == QDialog::Accepted)
        mostrarSoloCambiados();
}

} // namespace orv::screens
