/*
 * Shows what a group update or delete would do and asks for confirmation. pedirVistaPrevia sends
 * the statement's array to the server, and desde turns the positional answer into a
 * VistaPreviaGrupo. confirmarVistaPrevia then shows a plain notice when no row would change, or
 * else the dialog, whose constructor fills the summary and the table once. Running the statement
 * for real is left to the caller, after an answer of true.
 */
#include "forms/TFrmVistaPrevia.h"

#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/MessageService.h"
#include "transport/Unassigned.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::forms {

namespace {

// The audit columns change with every update: the table shows what the user changes.
bool esAuditoria(const QString& columna)
{
    return columna.compare(QLatin1String("ACT_USUA"), Qt::CaseInsensitive) == 0 ||
           columna.compare(QLatin1String("ACT_HORA"), Qt::CaseInsensitive) == 0 ||
           columna.compare(QLatin1String("ACT_ESTA"), Qt::CaseInsensitive) == 0;
}

// The text the table shows for a value: nothing for null, dates in the application's format, the
// rest by Qt's own conversion. The constructor also uses it to find columns that are blank
// throughout.
QString texto(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (v.typeId() == QMetaType::QDateTime)
        return platform::formatDate(v.toDateTime().date()) + u' ' +
               v.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    if (v.typeId() == QMetaType::QDate)
        return platform::formatDate(v.toDate());
    return v.toString();
}

// Spanish digit grouping whatever the desktop's locale is: 12345 becomes "12.345".
QString numero(qint64 n)
{
    return QLocale(QLocale::Spanish).toString(n);
}

} // namespace

VistaPreviaGrupo VistaPreviaGrupo::desde(const QVariant& salida)
{
    // The answer is read by position. value() gives an invalid QVariant past the end, so a shorter
    // list leaves zeros, false and empty lists instead of failing.
    const QVariantList v = salida.toList();
    VistaPreviaGrupo p;
    // Anything other than "D" is taken as an update.
    p.borrado = v.value(0).toString() == u"D";
    p.total = v.value(1).toLongLong();
    p.omitidos = v.value(2).toLongLong();
    for (const QVariant& c : v.value(3).toList())
        p.columnas << c.toString();
    for (const QVariant& fila : v.value(4).toList()) {
        // Each row is a pair of value lists, before and after, in the order of the columns.
        // Without the second list the "after" side is simply empty.
        const QVariantList par = fila.toList();
        p.filas.append({par.value(0).toList(), par.value(1).toList()});
    }
    p.motivoObligatorio = v.value(5).toBool();
    return p;
}

VistaPreviaGrupo pedirVistaPrevia(data::PDCOMConnection* servidor, const QVariantList& entrada,
                                  const QString& prefijoError)
{
    if (!servidor)
        throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    platform::CursorGuard espera;
    // The second and third arguments are filled by the server and read back from r.args: position
    // 1 holds the preview, position 2 the error text. A result other than 0 means refused.
    const transport::MethodResult r = servidor->call(
        QStringLiteral("VistaPreviaSQL"), {QVariant(entrada), transport::unassigned(), QString()});
    if (r.result.toInt() != 0)
        throw Exception(prefijoError + r.args.value(2).toString());
    return VistaPreviaGrupo::desde(r.args.value(1));
}

QString TFrmVistaPrevia::resumen(const VistaPreviaGrupo& vista)
{
    const QString verbo = vista.borrado ? QStringLiteral("borrará") : QStringLiteral("actualizará");
    const QString verbos =
        vista.borrado ? QStringLiteral("borrarán") : QStringLiteral("actualizarán");
    // Only a total of exactly 1 takes the singular; 0 is plural too, "Se borrarán 0 registros.".
    QString s = vista.total == 1
                    ? QStringLiteral("Se %1 1 registro.").arg(verbo)
                    : QStringLiteral("Se %1 %2 registros.").arg(verbos, numero(vista.total));
    if (vista.omitidos > 0)
        s += vista.omitidos == 1
                 ? QStringLiteral(" 1 registro de otra empresa cumple la condición y no se %1: "
                                  "no tiene permiso sobre esa empresa.")
                       .arg(verbo)
                 : QStringLiteral(" %1 registros de otras empresas cumplen la condición y no se "
                                  "%2: no tiene permiso sobre esas empresas.")
                       .arg(numero(vista.omitidos), verbos);
    // With 200 rows received of a total of 1500 this adds "Se muestran los primeros 200.".
    if (vista.recortada())
        s += QStringLiteral(" Se muestran los primeros %1.").arg(numero(vista.filas.size()));
    return s;
}

TFrmVistaPrevia::TFrmVistaPrevia(QWidget* parent, const VistaPreviaGrupo& vista,
                                 const std::function<QString(const QString&)>& etiqueta)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmVistaPrevia"));
    setWindowTitle(vista.borrado ? QStringLiteral("Vista previa del borrado en grupo")
                                 : QStringLiteral("Vista previa de la actualización en grupo"));
    auto* lay = new QVBoxLayout(this);
    LblResumen = new QLabel(resumen(vista), this);
    LblResumen->setObjectName(QStringLiteral("LblResumen"));
    LblResumen->setWordWrap(true);
    lay->addWidget(LblResumen);

    // Every column but the audit columns; in an update, those that change are in bold and
    // show "before → after".
    QList<int> mostradas;
    // Indexed by the column's position in vista.columnas, not in the table. It stays false
    // throughout for a delete, whose empty "after" lists would otherwise make filled columns look
    // changed.
    QList<bool> cambia(vista.columnas.size(), false);
    for (const auto& [antes, despues] : vista.filas)
        for (int c = 0; c < vista.columnas.size(); ++c)
            if (!vista.borrado && antes.value(c) != despues.value(c))
                cambia[c] = true;
    // A column empty in every row (a column the screen does not use) says nothing.
    const auto vacia = [&](int c) {
        // Judged by the displayed text, so null and an empty string count alike. One filled value
        // on either side keeps the column; with no rows at all, every column counts as empty.
        for (const auto& [antes, despues] : vista.filas)
            if (!texto(antes.value(c)).isEmpty() || !texto(despues.value(c)).isEmpty())
                return false;
        return true;
    };
    // Holds positions in vista.columnas: for COD_NIVE, ACT_USUA, NOM_GRAE, all filled, it becomes
    // {0, 2}, and table column 1 shows source column 2.
    for (int c = 0; c < vista.columnas.size(); ++c)
        if (!esAuditoria(vista.columnas[c]) && !vacia(c))
            mostradas << c;

    GrdVistaPrevia = new QTableWidget(int(vista.filas.size()), int(mostradas.size()), this);
    GrdVistaPrevia->setObjectName(QStringLiteral("GrdVistaPrevia"));
    GrdVistaPrevia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdVistaPrevia->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdVistaPrevia->verticalHeader()->setVisible(false);
    // Without a naming function the raw column name serves as title.
    QStringList titulos;
    for (int c : mostradas)
        titulos << (etiqueta ? etiqueta(vista.columnas[c]) : vista.columnas[c]);
    GrdVistaPrevia->setHorizontalHeaderLabels(titulos);
    for (int f = 0; f < vista.filas.size(); ++f) {
        const auto& [antes, despues] = vista.filas[f];
        for (int i = 0; i < mostradas.size(); ++i) {
            const int c = mostradas[i];
            QString celda = texto(antes.value(c));
            // Bold marks a column that changes in some row; the arrow appears only in the rows
            // where it does. "A" turned into "B" reads "A → B", while a row that keeps "A" shows a
            // bold "A".
            if (cambia[c] && antes.value(c) != despues.value(c))
                celda += QStringLiteral(" → ") + texto(despues.value(c));
            auto* item = new QTableWidgetItem(celda);
            if (cambia[c]) {
                QFont negrita = item->font();
                negrita.setBold(true);
                item->setFont(negrita);
            }
            // The table takes ownership of the item.
            GrdVistaPrevia->setItem(f, i, item);
        }
    }
    // Must follow the filling of the cells, since the widths are measured from their contents.
    GrdVistaPrevia->resizeColumnsToContents();
    GrdVistaPrevia->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(GrdVistaPrevia, 1);
    // Wide enough for every column when the screen allows it.
    int ancho = 2 * GrdVistaPrevia->frameWidth() + 40;
    for (int i = 0; i < GrdVistaPrevia->columnCount(); ++i)
        ancho += GrdVistaPrevia->columnWidth(i);

    BtnsVistaPrevia = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BtnsVistaPrevia->setObjectName(QStringLiteral("BtnsVistaPrevia"));
    QPushButton* ejecutar = BtnsVistaPrevia->button(QDialogButtonBox::Ok);
    ejecutar->setText(vista.borrado ? QStringLiteral("&Borrar") : QStringLiteral("&Actualizar"));
    BtnsVistaPrevia->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    // Nothing happens by a stray Enter: the safe answer is the default.
    BtnsVistaPrevia->button(QDialogButtonBox::Cancel)->setDefault(true);
    lay->addWidget(BtnsVistaPrevia);
    connect(BtnsVistaPrevia, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(BtnsVistaPrevia, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The width stays between 560 and 1100: a sum of 300 opens at 560 and one of 1500 at 1100,
    // where the table scrolls sideways.
    resize(std::clamp(ancho, 560, 1100), 420);
}

bool confirmarVistaPrevia(QWidget* parent, const VistaPreviaGrupo& vista,
                          const std::function<QString(const QString&)>& etiqueta)
{
    // omitidos may still be above zero here, so the notice carries the full summary and tells the
    // user about rows left out for lack of permission.
    if (vista.total == 0) {
        platform::MessageService::messageBox(
            TFrmVistaPrevia::resumen(vista) +
                QStringLiteral("\r\rNingún registro de la selección cambiaría."),
            platform::Application::instance().title(),
            platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    TFrmVistaPrevia dlg(parent, vista, etiqueta);
    return platform::MessageService::execModal(dlg) == QDialog::Accepted;
}

} // namespace orv::forms
