/*
 * Runs the query-by-example dialog and turns what the user enters into criteria text.
 * FboGn_LlamarQBE copies the caller's request into members, MostrarQBE fills the grids, shows the
 * dialog and, once accepted, appends the text from AsignarSQL to the caller's statement. Accepting
 * passes through done(), which first closes open cell editors and then lets cerrarPermitido
 * refuse. In StringGrid1 column 0 is the description, 1 the expression, 2 the type letter and 3
 * the SQL column, and the editing methods work on column 1 of the current row. FStFormatoSesion is
 * the mask that marks an empty date row throughout a run.
 */
#include "query/TQQBE.h"

#include "controls/Colors.h"
#include "controls/TQsCmbCodigo.h"
#include "controls/TQsFecha.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "query/AsignarSQL.h"
#include "query/ConsultasGuardadas.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>

#include "query/detail/TQQBEParts.h"

#include <algorithm>

namespace orv::query {

using platform::MessageService;
using namespace detail;

// Empty while there is no saved-query store; FboGn_LlamarQBE creates one for the owner's class.
QString TQQBE::carpetaConsultas() const
{
    return m_consultas ? m_consultas->carpeta() : QString();
}

// A row without an item reads as empty text, so callers need no null test of their own.
QString TQQBE::expresion(int row) const
{
    const QTableWidgetItem* it = StringGrid1->item(row, 1);
    return it ? it->text() : QString();
}

void TQQBE::setExpresion(int row, const QString& texto)
{
    if (QTableWidgetItem* it = StringGrid1->item(row, 1))
        it->setText(texto);
}

QStringList TQQBE::expresiones() const
{
    QStringList out;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        out << expresion(r);
    return out;
}

// Entry point of a run. The request is copied into members before the dialog shows, and the filter
// values go back to the caller only on acceptance; after a cancel the caller's structure is as it
// was.
bool TQQBE::FboGn_LlamarQBE(TQbeDialogo& d)
{
    FBoBiEmple = d.boBiEmple;
    FBoNmContr = d.boNmContr;
    // The parent's class decides the folder of the saved queries, so each form sees its own;
    // without a parent the dialog's own name serves.
    FNameOwner = parentWidget() ? QString::fromLatin1(parentWidget()->metaObject()->className())
                                : QStringLiteral("TQQBE");
    // A class name may carry its namespace ("orv::screens::TFrmBeNives"); the folder is named
    // after the class alone.
    FNameOwner = FNameOwner.section(QStringLiteral("::"), -1);
    gRestringir = d.restingir;
    // Set again for each run, because aceptarConBoton may have turned it off in the previous one.
    gPreguntarTodo = true;

    FStFormatoFecha = d.formatoFecha;
    // A format given by the caller becomes the platform's short date format; a blank one is
    // replaced by the current format. Either way FStFormatoFecha holds a mask to show from here
    // on.
    if (!FStFormatoFecha.trimmed().isEmpty() && FStFormatoFecha != platform::shortDateFormat())
        platform::setShortDateFormat(FStFormatoFecha);
    if (FStFormatoFecha.trimmed().isEmpty())
        FStFormatoFecha = platform::shortDateFormat();

    m_consultas = std::make_unique<ConsultasGuardadas>(FNameOwner);
    SetupConsultas();

    gBoPermiteFiltros = d.permiteFiltro;
    gBoFiltroAdicionalContr = d.filtroAdicionalContr;
    gBoFiltroAdicionalEmple = d.filtroAdicionalEmple;
    gFiltros = d.filtros;
    gStValorIndicador = d.stValorIndicador.left(255);

    // Same rule as the column prefix in AsignarSQL: one table and a COD_EMPL field. The dot is
    // added here, "A" giving "A.", and MostrarQBE takes it off again when extra filters are
    // allowed.
    gStTabla.clear();
    if (!d.stTabla.contains(QLatin1Char(','))) {
        for (const TArCampos& c : d.campos)
            if (c.lStNombCampo.contains(QLatin1String("COD_EMPL"), Qt::CaseInsensitive)) {
                gStTabla = d.stTabla + QLatin1Char('.');
                break;
            }
    }

    const bool aceptado = MostrarQBE(d);
    if (aceptado) {
        d.stValorIndicador = gStValorIndicador.left(255);
        d.filtroAdicionalContr = gBoFiltroAdicionalContr;
        d.filtroAdicionalEmple = gBoFiltroAdicionalEmple;
        d.filtros = gFiltros;
    }
    return aceptado;
}

// Fills the dialog, runs it and collects the result. Rows are created in the order of d.campos and
// read back in that order, which AsignarSQL needs to pair each row with its field.
bool TQQBE::MostrarQBE(TQbeDialogo& d)
{
    FStFormatoSesion = FStFormatoFecha;
    StringGrid1->setRowCount(int(d.campos.size()));
    // Blank labels replace the row numbers that the table would show by default.
    StringGrid1->setVerticalHeaderLabels(QStringList(StringGrid1->rowCount(), QString()));
    for (int i = 0; i < d.campos.size(); ++i) {
        const TArCampos& c = d.campos[i];
        auto* desc = celdaFija(c.lStDescCampo);
        desc->setToolTip(c.lStDescCampo);
        StringGrid1->setItem(i, 0, desc);
        // An empty date row shows the mask, such as dd/mm/yyyy, as a pattern to type over. Left
        // untouched, it counts as empty in cerrarPermitido and gives no condition in AsignarSQL.
        QString valor = c.lStValoCampo;
        if (c.lStTipoCampo == QLatin1String("D") && valor.isEmpty())
            valor = FStFormatoSesion;
        StringGrid1->setItem(i, 1, new QTableWidgetItem(valor));
        StringGrid1->setItem(i, 2, celdaFija(c.lStTipoCampo));
        StringGrid1->setItem(i, 3, celdaFija(c.lStNombCampo));
    }

    if (gBoPermiteFiltros) {
        const std::pair<QCheckBox*, QChar> estados[] = {{CBIndActiA, 'A'},
                                                        {CBIndActiI, 'I'},
                                                        {CBIndActiP, 'P'},
                                                        {CBIndActiJ, 'J'},
                                                        {CBIndActiB, 'B'}};
        // Each status letter ticks its own box: "AP" ticks A and P and clears the other three.
        for (const auto& [box, letra] : estados)
            box->setChecked(!gStValorIndicador.trimmed().isEmpty() &&
                            gStValorIndicador.contains(letra));
        CargarFiltrosAdicionales();
        const int punto = int(gStTabla.indexOf(QLatin1Char('.')));
        if (punto >= 0)
            gStTabla.remove(punto, 1);
        const int iContr = PCFiltros->indexOf(TSContratos);
        const int iEmple = PCFiltros->indexOf(TbsEmpleado);
        // When FBoNmContr is set, the contract tab and the status box are hidden and the biodata
        // grid takes their room. Both branches set sizes and visibility anew, so a run does not
        // depend on the layout left by an earlier one with another flag.
        if (FBoNmContr) {
            PageControl1->setTabVisible(1, true);
            PCFiltros->setTabVisible(iContr, false);
            GBIndi->hide();
            PCFiltros->setGeometry(7, PCFiltros->y(), 578, PCFiltros->height());
            SGAdicEmple->setFixedWidth(558);
            SGAdicEmple->setColumnWidth(1, 400);
        } else {
            PCFiltros->setGeometry(167, PCFiltros->y(), 416, PCFiltros->height());
            SGAdicEmple->setFixedWidth(400);
            SGAdicEmple->setColumnWidth(1, 188);
            // The page of extra filters is offered only when some field names COD_EMPL.
            bool conEmpleado = false;
            for (const TArCampos& c : d.campos)
                conEmpleado = conEmpleado || c.lStNombCampo.contains(QLatin1String("COD_EMPL"),
                                                                     Qt::CaseInsensitive);
            PageControl1->setTabVisible(1, conEmpleado);
            PCFiltros->setTabVisible(iContr, true);
            GBIndi->show();
            PCFiltros->setTabVisible(iEmple, !FBoBiEmple);
        }
    } else {
        PageControl1->setTabVisible(1, false);
    }

    // Every run starts with no ordering; the list is filled while the dialog is open.
    ListBoxO->clear();
    if (MessageService::execModal(*this) != QDialog::Accepted)
        return false;

    // Rebuilt from the boxes in the fixed order A, I, P, J, B, whatever the order in which they
    // were ticked or the letters first came.
    gStValorIndicador.clear();
    const std::pair<QCheckBox*, QChar> estados[] = {{CBIndActiA, 'A'},
                                                    {CBIndActiI, 'I'},
                                                    {CBIndActiP, 'P'},
                                                    {CBIndActiJ, 'J'},
                                                    {CBIndActiB, 'B'}};
    for (const auto& [box, letra] : estados)
        if (box->isChecked())
            gStValorIndicador += letra;
    // The flags take the state of the boxes first, since leerFiltrosAdicionales then narrows them
    // to grids that hold some value.
    gBoFiltroAdicionalContr = CBAdicContr->isChecked();
    gBoFiltroAdicionalEmple = CBAdicEmple->isChecked();
    leerFiltrosAdicionales();

    QList<TQbeCriterio> filas;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        filas << TQbeCriterio{StringGrid1->item(r, 0)->text(), expresion(r),
                              StringGrid1->item(r, 2)->text(), StringGrid1->item(r, 3)->text()};
    // Appended, not assigned: the caller's text stays in front of the criteria and the ordering.
    d.consulta +=
        AsignarSQL(d.campos, filas, d.abrirConWhere, d.stTabla, itemsOrden(), FStFormatoSesion);
    return true;
}

// The boxes are set before the texts, so that emptying a grid whose box is off, as marcarFiltro
// does, cannot wipe values written here. A grid whose flag is off is not filled.
void TQQBE::CargarFiltrosAdicionales()
{
    CBAdicContr->setChecked(gBoFiltroAdicionalContr);
    CBAdicEmple->setChecked(gBoFiltroAdicionalEmple);
    if (gBoFiltroAdicionalContr)
        for (int r = 0; r < 20; ++r)
            SGAdicContr->item(r, 1)->setText(gFiltros.*valoresContrato()[r]);
    if (gBoFiltroAdicionalEmple)
        for (int r = 0; r < 8; ++r)
            SGAdicEmple->item(r, 1)->setText(gFiltros.*valoresBiodata()[r]);
}

// Copies both grids into gFiltros, empty cells included, so an erased value does not survive from
// an earlier run. A flag stays on only if it was on and its grid holds some text: a ticked box
// over 20 empty cells ends as no filter.
void TQQBE::leerFiltrosAdicionales()
{
    bool algunContr = false;
    for (int r = 0; r < 20; ++r) {
        gFiltros.*valoresContrato()[r] = SGAdicContr->item(r, 1)->text();
        algunContr = algunContr || !SGAdicContr->item(r, 1)->text().isEmpty();
    }
    bool algunEmple = false;
    for (int r = 0; r < 8; ++r) {
        gFiltros.*valoresBiodata()[r] = SGAdicEmple->item(r, 1)->text();
        algunEmple = algunEmple || !SGAdicEmple->item(r, 1)->text().isEmpty();
    }
    gBoFiltroAdicionalContr = gBoFiltroAdicionalContr && algunContr;
    gBoFiltroAdicionalEmple = gBoFiltroAdicionalEmple && algunEmple;
}

// From top to bottom, which becomes the order of the columns in the ordering clause; moverOrden
// changes it.
QStringList TQQBE::itemsOrden() const
{
    QStringList out;
    for (int i = 0; i < ListBoxO->count(); ++i)
        out << ListBoxO->item(i)->text();
    return out;
}

void TQQBE::ajustarColumnas()
{
    // The titles show whole: "TIPO" is wider than 29 pixels in most fonts, and with the first
    // two columns at their full widths it started beyond the grid's right edge ("TIPC"). The
    // expression column gives up what the type column needs to be seen whole.
    QHeaderView* titulos = StringGrid1->horizontalHeader();
    const int tipo = std::max(29, titulos->sectionSizeHint(2));
    StringGrid1->setColumnWidth(2, tipo);
    StringGrid1->setColumnWidth(3, std::max(97, titulos->sectionSizeHint(3)));
    const int marco = 2 * StringGrid1->frameWidth();
    // Room left for the columns inside the frame and beside the row header. If the rows are taller
    // than the grid, the vertical scroll bar takes its width from it too.
    int vista = StringGrid1->width() - marco - StringGrid1->verticalHeader()->width();
    const int alto = StringGrid1->height() - marco - titulos->sizeHint().height();
    if (StringGrid1->verticalHeader()->length() > alto)
        vista -=
            StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1);
    // The expression column gets the rest, between its minimum and 200: with 430 of room, a first
    // column of 200 and a type column of 40 it gets 190. std::clamp needs the lower bound, 80 or
    // the title's width, to be no greater than 200.
    StringGrid1->setColumnWidth(1, std::clamp(vista - StringGrid1->columnWidth(0) - tipo,
                                              std::max(80, titulos->sectionSizeHint(1)), 200));
}

// The columns are fitted again at each showing, when the grid has its size and font. The search
// box takes the focus only if the first page is the open one.
void TQQBE::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ajustarColumnas();
    if (PageControl1->currentIndex() == 0)
        Edit1->setFocus();
}

void TQQBE::cerrarEditor(QTableWidget* grid)
{
    // A cell editor that is still open hands its text to the cell before the dialog reads it
    // (the view's commitData and closeEditor are slots, reachable by name).
    if (!grid)
        return;
    // Cell editors are children of the grid's viewport, not of the grid's items; hidden ones are
    // not being edited and are passed over.
    const auto editores = grid->viewport()->findChildren<QLineEdit*>();
    for (QLineEdit* editor : editores) {
        if (!editor->isVisible())
            continue;
        // The commit must come first: closing the editor releases it, and text not yet committed
        // would be lost.
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(
            grid, "closeEditor", Q_ARG(QWidget*, editor),
            Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

// Decides whether the dialog may close as accepted. Number rows are checked first; then a grid
// with no criterion at all is refused, put to the user as a question, or let through, according to
// gRestringir and gPreguntarTodo.
bool TQQBE::cerrarPermitido()
{
    // A word in a number row would reach the database as broken SQL: refused here, with the
    // row selected for the correction.
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem* tipo = StringGrid1->item(r, 2);
        if (!tipo || tipo->text().trimmed().compare(QLatin1String("I"), Qt::CaseInsensitive) != 0)
            continue;
        const QString e = expresion(r);
        if (criterioNumericoValido(e))
            continue;
        const QTableWidgetItem* desc = StringGrid1->item(r, 0);
        StringGrid1->setCurrentCell(r, 1);
        // Both texts go in one arg() call, so a "%1" typed by the user is shown as typed and not
        // taken for a placeholder.
        MessageService::messageBox(
            QStringLiteral("El campo \"%1\" es numérico y '%2' no es un número ni una condición "
                           "válida. Escriba un número (por ejemplo 2) o una condición como > 2, "
                           "IN (1,2) o IS NULL.")
                .arg(desc ? desc->text().trimmed() : QString(), e.trimmed()),
            QString(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    bool vacio = true;
    // A date row that still equals the mask counts as empty, so a grid of untouched rows is seen
    // as having no criterion.
    for (const QString& e : expresiones())
        if (!e.isEmpty() && e != FStFormatoSesion)
            vacio = false;
    if (!vacio)
        return true;
    // Tested before the question: a restricted query without criteria is refused outright, even
    // when the question has been turned off.
    if (gRestringir) {
        MessageService::messageBox(QStringLiteral("Query Restringido a Filtrar Siempre"), QString(),
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (gPreguntarTodo && MessageService::messageBox(
                              QStringLiteral("Consulta Todos los Registros ?"), QString(),
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    return true;
}

// accept() ends here whether it comes from the button or from the Enter key, so the checks stand
// in one place. Returning without the base call keeps the dialog open; a cancel skips the checks.
void TQQBE::done(int r)
{
    if (r == QDialog::Accepted) {
        // Needed before cerrarPermitido, which reads the cells: text still in an open editor would
        // be missed.
        for (QTableWidget* g : {StringGrid1, SGAdicContr, SGAdicEmple})
            cerrarEditor(g);
        if (!cerrarPermitido())
            return;
    }
    QDialog::done(r);
}

// With a status box or an extra filter ticked, an empty main grid no longer asks for every record,
// so the question is dropped. A restricted query is still refused by cerrarPermitido.
void TQQBE::aceptarConBoton()
{
    if (CBAdicContr->isChecked() || CBAdicEmple->isChecked() || CBIndActiA->isChecked() ||
        CBIndActiI->isChecked() || CBIndActiP->isChecked() || CBIndActiJ->isChecked() ||
        CBIndActiB->isChecked())
        gPreguntarTodo = false;
    accept();
}

bool TQQBE::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Limited to widgets of this very window, so Enter in another window, such as a message
        // box, is left alone. Returning true below consumes the key, and the focused widget does
        // not act on it as well.
        if (w && w->window() == this &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter in the saved-query list's rename box ends the rename; anywhere else it
            // accepts the dialog.
            if (LstVwConsulta->viewport()->isAncestorOf(w) || LstVwConsulta->isAncestorOf(w))
                return false;
            platform::Application::instance().guard([this] { accept(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog's own focusWidget() is asked, and an open cell editor counts for its grid because it
// is a descendant. With the focus elsewhere, such as on a button, the main grid is the answer.
QTableWidget* TQQBE::GrillaActiva() const
{
    QWidget* foco = focusWidget();
    for (QTableWidget* g : {StringGrid1, SGAdicContr, SGAdicEmple})
        if (foco && (foco == g || g->isAncestorOf(foco)))
            return g;
    return StringGrid1;
}

void TQQBE::insertarOperador(const QString& codigo)
{
    QTableWidget* g = GrillaActiva();
    QWidget* foco = QApplication::focusWidget();
    // While a cell is being edited the operator goes to the editor, since the editor's text would
    // overwrite the item when committed. Otherwise it is appended to column 1 of the current row.
    if (auto* editor = qobject_cast<QLineEdit*>(foco);
        editor && g->viewport()->isAncestorOf(editor)) {
        editor->setText(editor->text() + codigo);
        editor->setCursorPosition(int(editor->text().size()));
        return;
    }
    const int r = g->currentRow();
    if (r < 0)
        return;
    if (QTableWidgetItem* it = g->item(r, 1))
        it->setText(it->text() + codigo);
}

// Replaces the whole expression of the current row, where insertarOperador appends. An index
// outside the list gives an empty code and changes nothing.
void TQQBE::elegirOperadorCombo(int index)
{
    const QString codigo = QsCmbCodigo1->Codigos().value(index);
    const int r = StringGrid1->currentRow();
    if (r >= 0 && !codigo.isEmpty())
        setExpresion(r, codigo);
}

// A double click on the expression appends the row's column name, "> " becoming "> COD_NIVE"; on
// the type cell of a date row it opens the date chooser. The two extra filter grids do not react.
void TQQBE::dobleClic(QTableWidget* grid, int row, int column)
{
    if (grid != StringGrid1)
        return;
    if (column == 1)
        setExpresion(row, expresion(row) + StringGrid1->item(row, 3)->text());
    else if (column == 2 && StringGrid1->item(row, 2)->text() == QLatin1String("D"))
        platform::Application::instance().guard([this] { QsFchQBE->click(); });
}

// Puts the chosen date in the current row. In place of the mask or an empty text it stands bare,
// and AsignarSQL adds the equals sign and the apostrophes. After an operator AsignarSQL copies the
// text unchanged, so the apostrophes are added here: ">" becomes "> '01/02/2024'".
void TQQBE::fechaElegida(const QDate& fecha)
{
    const int r = StringGrid1->currentRow();
    if (r < 0 || !fecha.isValid())
        return;
    const QString texto =
        QLocale(QLocale::Spanish).toString(fecha, platform::toQtFormat(FormatoFechaQBE()));
    QString e = expresion(r);
    if (e == FStFormatoSesion)
        e.clear();
    setExpresion(r, e.isEmpty() ? texto
                                : e.trimmed() + QLatin1Char(' ') + QLatin1Char('\'') + texto +
                                      QLatin1Char('\''));
}

// Goes to the first row from the top whose description contains the text, ignoring case. Without a
// match the current cell stays where it was.
void TQQBE::BuscarCampo(const QString& texto)
{
    if (texto.isEmpty())
        return;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        if (StringGrid1->item(r, 0)->text().contains(texto, Qt::CaseInsensitive)) {
            StringGrid1->scrollToItem(StringGrid1->item(r, 1), QAbstractItemView::PositionAtTop);
            StringGrid1->setCurrentCell(r, 1);
            return;
        }
    }
}

// Date rows return to the mask instead of an empty text, the same state MostrarQBE gives a new
// row.
void TQQBE::LimpiarCriterios()
{
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        setExpresion(r, StringGrid1->item(r, 2)->text() == QLatin1String("D") ? FStFormatoSesion
                                                                              : QString());
}

void TQQBE::LimpiarFiltrosAdicionales()
{
    for (QCheckBox* b :
         {CBIndActiA, CBIndActiI, CBIndActiP, CBIndActiJ, CBIndActiB, CBAdicContr, CBAdicEmple})
        b->setChecked(false);
    // The cells are emptied directly, so the result does not depend on what a change of the boxes
    // does to the grids.
    for (QTableWidget* g : {SGAdicContr, SGAdicEmple})
        for (int r = 0; r < g->rowCount(); ++r)
            g->item(r, 1)->setText(QString());
}

// Keeps a filter grid in step with its box. Unticking disables the grid and erases its values, so
// leerFiltrosAdicionales then finds nothing in it.
void TQQBE::marcarFiltro(QCheckBox* box, QTableWidget* grid)
{
    if (box->isChecked()) {
        detail::fondoGrilla(grid, controls::colors::InfoBk);
        grid->setEnabled(true);
        // Only for a visible dialog: when the boxes are set before it shows, no editor is opened
        // and the focus does not move.
        if (isVisible()) {
            grid->setCurrentCell(0, 1);
            grid->setFocus();
            grid->editItem(grid->item(0, 1));
        }
    } else {
        detail::fondoGrilla(grid, controls::colors::BtnFace);
        grid->setEnabled(false);
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->item(r, 1)->setText(QString());
    }
}

void TQQBE::Ordenar()
{
    const int r = StringGrid1->currentRow();
    if (r < 0)
        return;
    const QString columna = StringGrid1->item(r, 3)->text();
    for (int i = 0; i < ListBoxO->count(); ++i)
        if (ListBoxO->item(i)->text().left(8) == columna)
            return;
    // AsignarSQL recognises exactly these endings, blanks included, and ignores an item with any
    // other.
    ListBoxO->addItem(columna + (RdGrpOrdenDesc->isChecked() ? QStringLiteral(" - DESC")
                                                             : QStringLiteral(" - ASC")));
}

// Gives the selected item the direction now chosen. The old ending is cut first, 6 or 7 characters
// with its leading blank: "NOM_NIVE - ASC" becomes "NOM_NIVE" and then "NOM_NIVE - DESC".
void TQQBE::RdGrpOrdenClick()
{
    QListWidgetItem* it = ListBoxO->currentItem();
    if (!it || !it->isSelected())
        return;
    QString t = it->text();
    if (t.endsWith(QLatin1String("- ASC")))
        t.chop(6);
    else if (t.endsWith(QLatin1String("- DESC")))
        t.chop(7);
    it->setText(
        t + (RdGrpOrdenDesc->isChecked() ? QStringLiteral(" - DESC") : QStringLiteral(" - ASC")));
}

void TQQBE::moverOrden(int delta)
{
    const int i = ListBoxO->currentRow();
    QListWidgetItem* it = ListBoxO->currentItem();
    if (i < 0 || !it || !it->isSelected())
        return;
    // The target is checked before the item is taken out, so a move past either end leaves the
    // list untouched.
    const int j = i + delta;
    if (j < 0 || j >= ListBoxO->count())
        return;
    // takeItem hands the item over to this code and insertItem gives it back to the list, so
    // nothing may return in between. Position j holds in the shortened list too: moving A down in
    // A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    ListBoxO->takeItem(i);
    ListBoxO->insertItem(j, it);
    // The selection follows the item, so repeated moves carry the same one along.
    ListBoxO->setCurrentRow(j);
    ListBoxO->setFocus();
}

} // namespace orv::query
