// The saved queries of the query dialog: the list, new, load, previous/next, delete, rename.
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
#include <QTabWidget>
#include <QTableWidget>

#include "query/detail/TQQBEParts.h"

namespace orv::query {

using platform::MessageService;
using namespace detail;

void TQQBE::SetupConsultas()
{
    // Changing the flags of an item already in the list emits itemChanged, which is wired to
    // renombrar. Blocking the signals keeps the filling from being taken for a rename.
    const QSignalBlocker bloqueo(LstVwConsulta);
    LstVwConsulta->clear();
    const QStringList nombres = m_consultas->nombres();
    for (const QString& n : nombres) {
        auto* it = new QListWidgetItem(iconoConsulta(false), n, LstVwConsulta);
        it->setFlags(it->flags() | Qt::ItemIsEditable);
    }
    // Kept in step with the list from here on: it is passed to nombreNuevo for the next name and
    // caps the row in SiguienteConsulta.
    FConsultas = qint16(nombres.size());
}

void TQQBE::NuevaConsulta()
{
    const QString nombre = m_consultas->nombreNuevo(FConsultas);
    QList<ConsultasGuardadas::Fila> filas;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        filas << ConsultasGuardadas::Fila{StringGrid1->item(r, 3)->text(), expresion(r)};
    // Both writes come before the count and the list entry, so an exception in either leaves the
    // list as it was.
    m_consultas->GuardarExpresion(nombre, filas);
    m_consultas->GuardarOrdenamiento(nombre, itemsOrden());
    ++FConsultas;
    const QSignalBlocker bloqueo(LstVwConsulta);
    auto* it = new QListWidgetItem(iconoConsulta(false), nombre, LstVwConsulta);
    it->setFlags(it->flags() | Qt::ItemIsEditable);
}

void TQQBE::cargarSeleccion(QListWidgetItem* item)
{
    if (!item)
        return;
    // Swapping icons also emits itemChanged, so the signals stay blocked while the mark moves to
    // the chosen entry.
    const QSignalBlocker bloqueo(LstVwConsulta);
    for (int i = 0; i < LstVwConsulta->count(); ++i)
        LstVwConsulta->item(i)->setIcon(iconoConsulta(false));
    item->setIcon(iconoConsulta(true));
    // The name before an edit: by the time renombrar runs, the item's text is already the new one.
    m_nombreEnEdicion = item->text();
    VisualizaConsulta(item->text());
}

void TQQBE::VisualizaConsulta(const QString& pStFileName)
{
    ListBoxO->clear();
    const QList<ConsultasGuardadas::Fila> lineas = m_consultas->leerExpresiones(pStFileName);
    platform::IniFile ini(m_consultas->archivo(pStFileName));
    const QChar sep = platform::dateSeparator();
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QString columna = StringGrid1->item(r, 3)->text();
        QString texto;
        // The first line whose column matches, ignoring case, wins. A row without a match gets an
        // empty text, which clears what the previous query left there.
        for (const auto& l : lineas)
            if (l.columna.compare(columna, Qt::CaseInsensitive) == 0) {
                texto = l.expresion;
                break;
            }
        const QString upper = texto.toUpper();
        bool mascara = false;
        // Looks for a date mask, not a date. With '/' as separator, "dd/mm/yyyy" contains "/M" and
        // counts, while "31/12/2020" has no such letter beside a separator and is left alone.
        for (QChar c : {QChar('Y'), QChar('M'), QChar('D')})
            mascara =
                mascara || upper.contains(QString(sep) + c) || upper.contains(QString(c) + sep);
        // A mask in a date row that differs from the chosen format is replaced, and the new one is
        // written back to the saved query.
        if (StringGrid1->item(r, 2)->text() == QLatin1String("D") && mascara &&
            texto != FStFormatoFecha.trimmed()) {
            texto = FStFormatoFecha.trimmed();
            ini.writeString(QStringLiteral("SQL"), columna, texto);
        }
        if (texto.contains(QLatin1Char('\r')) || texto.contains(QLatin1Char('\n'))) {
            texto = unirLineas(texto);
            ini.writeString(QStringLiteral("SQL"), columna, texto);
        }
        setExpresion(r, texto);
    }
    for (const QString& item : m_consultas->leerOrdenamiento(pStFileName))
        ListBoxO->addItem(item);
}

bool TQQBE::BorraConsulta(const QString& pStFileName)
{
    return m_consultas->BorraConsulta(pStFileName);
}

void TQQBE::BorrarConsultaSeleccionada()
{
    QListWidgetItem* it = LstVwConsulta->currentItem();
    if (!it)
        return;
    // The entry goes only when the deletion reports success. Deleting the item also takes it out
    // of the list widget.
    if (BorraConsulta(it->text())) {
        --FConsultas;
        delete it;
    }
}

void TQQBE::AnteriorConsulta()
{
    LstVwConsulta->setFocus();
    const int i = LstVwConsulta->currentRow();
    int destino = -1;
    // Row 0 has no predecessor, so nothing is loaded; without a current row the first query is
    // taken.
    if (i >= 0)
        destino = i > 0 ? i - 1 : -1;
    else if (LstVwConsulta->count() > 0)
        destino = 0;
    if (destino < 0)
        return;
    LstVwConsulta->setCurrentRow(destino);
    // Moving the current row does not emit itemClicked, so the query has to be loaded explicitly.
    cargarSeleccion(LstVwConsulta->item(destino));
}

void TQQBE::SiguienteConsulta()
{
    LstVwConsulta->setFocus();
    const int i = LstVwConsulta->currentRow();
    int destino = -1;
    // With three queries, row 1 leads to row 2, and row 2 stops because 3 < 3 fails.
    if (i >= 0)
        destino = i + 1 < qMin<int>(FConsultas, LstVwConsulta->count()) ? i + 1 : -1;
    else if (LstVwConsulta->count() > 0)
        destino = 0;
    if (destino < 0)
        return;
    LstVwConsulta->setCurrentRow(destino);
    cargarSeleccion(LstVwConsulta->item(destino));
}

void TQQBE::renombrar(QListWidgetItem* item)
{
    if (!item || m_nombreEnEdicion.isEmpty())
        return;
    const QString anterior = m_nombreEnEdicion;
    const QString nuevo = item->text().trimmed();
    if (nuevo == anterior)
        return;
    try {
        m_consultas->renombrar(anterior, nuevo);
    } catch (...) {
        // The caption keeps naming the file that is still there.
        const QSignalBlocker bloqueo(LstVwConsulta);
        item->setText(anterior);
        throw;
    }
    const QSignalBlocker bloqueo(LstVwConsulta);
    // Puts the trimmed name in the caption; the blocker keeps this from calling renombrar again.
    item->setText(nuevo);
    m_nombreEnEdicion = nuevo;
}

bool FboGn_LlamarQBEDialogo(QWidget* owner, TQbeDialogo& dialogo)
{
    TQQBE dlg(owner);
    return dlg.FboGn_LlamarQBE(dialogo);
}

} // namespace orv::query
