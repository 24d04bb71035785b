#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QTableWidget;

namespace orv::data {
class PDCOMConnection;
}

namespace orv::forms {

/// What a group update or delete would change, as the application server answers it
/// (VistaPreviaSQL): it runs the statement with every check of the real run and rolls it back.
struct VistaPreviaGrupo
{
    bool borrado = false; // a delete; otherwise an update
    qint64 total = 0;     // rows the statement changes
    qint64 omitidos = 0;  // rows of companies the user is not linked to, left alone
    QStringList columnas; // the table's columns, in their order
    QList<QPair<QVariantList, QVariantList>> filas; // before, after (empty for a delete)
    bool motivoObligatorio = false;

    /// Reads the answer's second argument.
    static VistaPreviaGrupo desde(const QVariant& salida);
    /// True when the server answered fewer rows than the statement changes.
    bool recortada() const { return filas.size() < total; }
};

/// Asks the server for the preview of a group statement; `entrada` is the same array that
/// EjecutarSQL takes. Raises orv::Exception with `prefijoError` before the server's text when
/// the server refuses the statement (rights, companies, a level left without its grades...).
VistaPreviaGrupo pedirVistaPrevia(data::PDCOMConnection* servidor, const QVariantList& entrada,
                                  const QString& prefijoError);

/// The preview window: how many rows change and how many are left out, and a table of the rows
/// (before → after for an update, the rows for a delete). "Ejecutar" confirms, "Cancelar"
/// leaves everything as it is.
///
///     TFrmVistaPrevia dlg(this, vista, [](const QString& c) { return c; });
///     if (MessageService::execModal(dlg) == QDialog::Accepted) ...
class TFrmVistaPrevia final : public QDialog
{
    Q_OBJECT
public:
    /// `etiqueta` names a column for the user (a field's display label).
    TFrmVistaPrevia(QWidget* parent, const VistaPreviaGrupo& vista,
                    const std::function<QString(const QString&)>& etiqueta);

    QLabel* LblResumen = nullptr;
    QTableWidget* GrdVistaPrevia = nullptr;
    QDialogButtonBox* BtnsVistaPrevia = nullptr;

    /// The summary line: "Se actualizarán 5 registros. 2 registros de empresas ...".
    static QString resumen(const VistaPreviaGrupo& vista);
};

/// Shows the preview; true when the user confirmed. A preview with no row to change only says
/// so and answers false.
bool confirmarVistaPrevia(QWidget* parent, const VistaPreviaGrupo& vista,
                          const std::function<QString(const QString&)>& etiqueta);

} // namespace orv::forms
