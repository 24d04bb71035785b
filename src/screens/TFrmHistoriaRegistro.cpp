/*
 * Asks the server for one record's change log, decodes the reply and draws it as a two-level tree,
 * with an operation on each top row and its changed columns beneath. The constructor builds only
 * empty widgets; cargar() fills them, so it has to run before the dialog is shown. It makes the
 * remote call, has leerEntradas() turn the raw values into m_entradas, and ends in mostrar(),
 * which draws from that list alone.
 */
#include "screens/TFrmHistoriaRegistro.h"

#include "data/PDCOMConnection.h"
#include "dialogs/BotonCerrar.h"
#include "platform/Exceptions.h"
#include "session/TParamSesion.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::screens {

namespace {

// The order must match the header labels set in the constructor and, up to ColNuevo, the minimum
// widths in mostrar(). ColMotivo stays last because the sizing loop stops before it.
enum Columna
{
    ColHora,
    ColUsuario,
    ColOperacion,
    ColCampo,
    ColAnterior,
    ColNuevo,
    ColMotivo,
};

// The session's date format is the toolkit's ("dd/mm/yyyy"): months are "M" in Qt's.
QString textoHora(const QDateTime& t)
{
    QString formato = session::session().gStDateFormat;
    if (formato.isEmpty())
        formato = QStringLiteral("dd/mm/yyyy");
    for (QChar& c : formato)
        if (c == u'm')
            c = u'M';
    // The time part is joined after the loop, so its "mm" still means minutes: "dd/mm/yyyy" ends
    // as "dd/MM/yyyy HH:mm:ss". An invalid time gives an empty text.
    return t.toString(formato + QStringLiteral(" HH:mm:ss"));
}

} // namespace

TFrmHistoriaRegistro::TFrmHistoriaRegistro(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmHistoriaRegistro"));
    setWindowTitle(QStringLiteral("Historia del registro"));
    auto* raiz = new QVBoxLayout(this);
    LblRegistro = new QLabel(this);
    LblRegistro->setObjectName(QStringLiteral("LblRegistro"));
    LblRegistro->setWordWrap(true);
    raiz->addWidget(LblRegistro);

    TrvHistoria = new QTreeWidget(this);
    TrvHistoria->setObjectName(QStringLiteral("TrvHistoria"));
    TrvHistoria->setHeaderLabels({QStringLiteral("Fecha y hora"), QStringLiteral("Usuario"),
                                  QStringLiteral("Operación"), QStringLiteral("Campo"),
                                  QStringLiteral("Valor anterior"), QStringLiteral("Valor nuevo"),
                                  QStringLiteral("Motivo")});
    TrvHistoria->setRootIsDecorated(true);
    TrvHistoria->setAlternatingRowColors(true);
    TrvHistoria->setSelectionBehavior(QAbstractItemView::SelectRows);
    TrvHistoria->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TrvHistoria->header()->setStretchLastSection(true);
    raiz->addWidget(TrvHistoria, 1);
    BtnCerrar = dialogs::detail::botonCerrar(this, raiz);
    resize(980, 460);
}

// Fields are read by position, with the changes nested at index 6 as column, old value and new
// value. value() past the end yields an invalid QVariant, so a short entry gets zeros and empty
// texts instead of failing.
QList<TFrmHistoriaRegistro::Entrada> TFrmHistoriaRegistro::leerEntradas(const QVariantList& valores)
{
    QList<Entrada> out;
    for (const QVariant& v : valores) {
        const QVariantList e = v.toList();
        Entrada entrada;
        entrada.operacion = e.value(0).toLongLong();
        entrada.hora = e.value(1).toDateTime();
        entrada.usuario = e.value(2).toString();
        entrada.tipo = e.value(3).toString();
        entrada.motivo = e.value(4).toString();
        entrada.maquina = e.value(5).toString();
        for (const QVariant& c : e.value(6).toList()) {
            const QVariantList cambio = c.toList();
            entrada.cambios.push_back({cambio.value(0).toString(), cambio.value(1).toString(),
                                       cambio.value(2).toString()});
        }
        out.push_back(std::move(entrada));
    }
    return out;
}

void TFrmHistoriaRegistro::cargar(data::PDCOMConnection* conexion, const QString& tabla,
                                  const QVariantList& clave, const QString& proveedor,
                                  const QString& descripcion)
{
    if (!conexion)
        throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    QVariant salida;
    // The key travels as one nested list, so the call has four arguments however many columns the
    // key has.
    const int fallo = conexion->Generic(
        {QStringLiteral("HistoriaRegistro"), tabla, QVariant(clave), proveedor}, salida);
    const QVariantList valores = salida.toList();
    // Thrown before anything is stored, so a failed call leaves the previous entries and heading
    // as they were.
    if (fallo != 0)
        throw Exception(valores.value(0).toString());
    // Index 0 is the error text's place; a reply of three values therefore holds two entries.
    m_entradas = leerEntradas(valores.mid(1));
    LblRegistro->setText(descripcion);
    setWindowTitle(QStringLiteral("Historia del registro - ") + descripcion);
    mostrar();
}

void TFrmHistoriaRegistro::mostrar()
{
    // Deletes the old rows, so cargar() can be called again on the same dialog.
    TrvHistoria->clear();
    for (const Entrada& e : std::as_const(m_entradas)) {
        auto* item = new QTreeWidgetItem(TrvHistoria);
        item->setText(ColHora, textoHora(e.hora));
        item->setText(ColUsuario, e.usuario);
        item->setText(ColOperacion, e.tipo);
        item->setText(ColMotivo, e.motivo);
        if (!e.maquina.isEmpty())
            item->setToolTip(ColUsuario, QStringLiteral("Equipo: ") + e.maquina);
        if (e.cambios.isEmpty())
            item->setText(ColCampo, QStringLiteral("(sin cambios de datos)"));
        for (const Entrada::Cambio& c : e.cambios) {
            auto* hijo = new QTreeWidgetItem(item);
            hijo->setText(ColCampo, c.campo);
            hijo->setText(ColAnterior, c.anterior);
            hijo->setText(ColNuevo, c.nuevo);
        }
    }
    TrvHistoria->expandAll();
    if (m_entradas.isEmpty()) {
        auto* item = new QTreeWidgetItem(TrvHistoria);
        item->setText(ColHora, QStringLiteral("No hay cambios registrados de este registro."));
        // Spanning works only on an item already in the tree, which its constructor saw to.
        item->setFirstColumnSpanned(true);
    }
    // Wide enough for its contents, and for the usual values when there are few.
    static const int kMinimo[] = {140, 70, 140, 140, 150, 150};
    // Contents of 95 pixels leave ColUsuario at 95, above its minimum of 70, while ColHora would
    // grow to 140. ColMotivo is left out because it stretches over the remaining width.
    for (int c = ColHora; c < ColMotivo; ++c) {
        TrvHistoria->resizeColumnToContents(c);
        TrvHistoria->setColumnWidth(c, std::max(TrvHistoria->columnWidth(c), kMinimo[c]));
    }
}

} // namespace orv::screens
