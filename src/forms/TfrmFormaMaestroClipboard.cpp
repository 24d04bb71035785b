// The master form's record clipboard (copy the current record, paste it as a new one) and the
// column sum of the tools menu.
#include "forms/TfrmFormaMaestro.h"

#include "controls/DBEdit.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "data/ClientDataSet.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/MessageService.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>

#include <cmath>

namespace orv::forms {

// Copies the current record by position: the list holds bare values, and SpeedButton4Click() finds
// each one again through the field's index(). With no open main dataset the method returns before
// clear(), so an earlier copy stays available.
void TfrmFormaMaestro::SpeedButton2Click()
{
    data::Dataset* ds = mainDataset();
    if (!ds || !ds->active())
        return;
    QVariantList& portapapeles = portapapelesRegistro();
    portapapeles.clear();
    for (data::Field* f : ds->fields())
        portapapeles << f->value();
}

void TfrmFormaMaestro::spCopiarClick()
{
    SpeedButton2Click();
}

// Inserts a record and fills it field by field from what SpeedButton2Click() stored. It does not
// post: the new record stays in insert state for the user to complete, post or cancel.
void TfrmFormaMaestro::SpeedButton4Click()
{
    data::Dataset* ds = mainDataset();
    if (!ds || !ds->active())
        return;
    // Pasting inserts: not where the navigator may not insert (no right, no company).
    if (!QNvgdrFrm->visibleButtons().contains(controls::NavigateBtn::Insert))
        return;
    // An edit or insert under way is cancelled, not posted, so its pending changes are dropped
    // before the new record begins.
    if (ds->state() == data::DataSetState::Edit || ds->state() == data::DataSetState::Insert)
        ds->cancel();
    ds->insert();
    // The paste below reads with QList::value(), which returns an invalid QVariant for an index
    // past the end. An empty or shorter clipboard therefore gives an empty value and no
    // out-of-range access.
    const QVariantList& portapapeles = portapapelesRegistro();
    const auto& s = session::session();
    for (data::Field* f : ds->fields()) {
        const QString nombre = f->fieldName().toUpper();
        // One field that cannot take its value (read-only, another type, a clipboard of an
        // earlier layout) must not lose the others.
        try {
            // These three columns do not take the copied value, since they describe the new
            // record: the session's user code, the server's date and a fixed "A". Names are
            // compared in capitals, so the case of the field name does not matter.
            if (nombre == QLatin1String("ACT_USUA"))
                f->setAsString(s.gStCodUsua);
            else if (nombre == QLatin1String("ACT_HORA"))
                f->setAsDateTime(DCOMCnction->BuscarFechaServidor());
            else if (nombre == QLatin1String("ACT_ESTA"))
                f->setAsString(QStringLiteral("A"));
            else
                f->setValue(portapapeles.value(f->index()));
        } catch (const EAbort&) {
            // An abort ends the whole paste, while other errors skip just one field. The record is
            // left inserted with the fields set so far.
            throw;
        } catch (const std::exception&) {
        }
    }
}

void TfrmFormaMaestro::SpbPegarClick()
{
    SpeedButton4Click();
}

// Keeps the paste button and its menu item in the same state, judged by gSmCodEmpr.
// cmbEmpresaChange() calls it after storing the new company; called earlier, it would judge the
// previous one.
void TfrmFormaMaestro::actualizarPegar()
{
    if (derechos().insercion == QLatin1String("N"))
        return; // the rights took it away for the whole session
    const bool sinEmpresa = session::session().gSmCodEmpr == 0;
    const QString hint = sinEmpresa ? QStringLiteral("Pegar Registro (no disponible sin empresa)")
                                    : QStringLiteral("Pegar Registro");
    SpeedButton4->setEnabled(!sinEmpresa);
    SpeedButton4->setToolTip(hint);
    MnuIPegar->setEnabled(!sinEmpresa);
    MnuIPegar->setToolTip(hint);
}

// Runs on leaving the scope, also when open() throws, so the shared CdsTemporal does not carry
// this statement or its parameters into the next use, such as reconstruirVexaflags().
TfrmFormaMaestro::LimpiezaTemporal::~LimpiezaTemporal()
{
    cds->close();
    cds->setCommandText(QString());
    cds->params().clear();
}

namespace maestro {

// Keeps the main statement's FROM and WHERE and replaces its column list with the sum. With alias
// "c" and field "val", "select c.val from t c where c.emp = :p order by c.val" becomes " SELECT
// SUM(C.VAL)", a line break, and "FROM T C WHERE C.EMP = :P ".
QString sentenciaSumatoria(const QString& commandText, const QString& alias, const QString& campo)
{
    QString prefijo = alias.trimmed();
    // "c" becomes "C."; an alias that already holds a dot is used as given, and an empty one
    // leaves the column without prefix.
    if (!prefijo.isEmpty() && !prefijo.contains(QLatin1Char('.')))
        prefijo = prefijo.toUpper() + QLatin1Char('.');
    QString t = commandText.trimmed().toUpper();
    // The sum yields a single row, and many SQL servers reject sorting an aggregate by a plain
    // column, so the order clause goes.
    const qsizetype orden = t.indexOf(QStringLiteral("ORDER BY"));
    if (orden >= 0)
        t = t.left(orden);
    const qsizetype desde = t.indexOf(QStringLiteral("FROM"));
    if (desde >= 0)
        t = t.mid(desde);
    return QStringLiteral(" SELECT SUM(") + prefijo + campo.toUpper() + QStringLiteral(")\r\n") + t;
}

// With a decimal comma, 1234567.5 is written "1234567.50", loses its last zero, is grouped from
// the right and returns as "1.234.567,5".
QString formatoSumatoria(double valor)
{
    // "#,###.##": thousands grouped, at most two decimals, no trailing zeros.
    const QChar decimal = platform::decimalSeparator();
    const QChar miles = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    // Rounding comes before the sign test, so -0.004 rounds to zero and prints "0", not "-0".
    const double redondo = std::round(valor * 100.0) / 100.0;
    // QString::number() writes a point whatever the locale, which is why the split below looks for
    // '.' and not for the configured separator.
    QString texto = QString::number(std::fabs(redondo), 'f', 2);
    QString entera = texto.section(QLatin1Char('.'), 0, 0);
    QString decimales = texto.section(QLatin1Char('.'), 1, 1);
    while (decimales.endsWith(QLatin1Char('0')))
        decimales.chop(1);
    for (qsizetype i = entera.size() - 3; i > 0; i -= 3)
        entera.insert(i, miles);
    // The sign is added after grouping. Had it been counted as a digit, -123456 would come out as
    // "-,123,456".
    QString r = redondo < 0 ? QStringLiteral("-") + entera : entera;
    if (!decimales.isEmpty())
        r += decimal + decimales;
    return r;
}

} // namespace maestro

// Focus may sit in an inner widget, such as a grid's cell editor, so the search climbs through the
// parents until an edit or grid appears. It stops at the form and returns null when nothing
// matches.
data::Field* TfrmFormaMaestro::campoEnfocado() const
{
    QWidget* foco = QApplication::focusWidget();
    for (QWidget* w = foco; w && w != this; w = w->parentWidget()) {
        if (auto* edit = qobject_cast<controls::DBEdit*>(w))
            return edit->field();
        if (auto* grilla = qobject_cast<controls::TOrvaneDBgrid*>(w))
            return grilla->selectedField();
    }
    return nullptr;
}

void TfrmFormaMaestro::SumatoriaColumna1Click()
{
    auto* ds = qobject_cast<data::ClientDataSet*>(mainDataset());
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    data::Field* f = campoEnfocado();
    // The sum runs on the main statement: a field of another dataset (a detail grid of the
    // record panel) has no column there.
    if (!f || f->dataset() != ds)
        return;
    using transport::FieldType;
    const FieldType tipo = f->dataType();
    if (tipo != FieldType::SmallInt && tipo != FieldType::Integer && tipo != FieldType::Float)
        throw Exception(QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));
    // A calculated or lookup field has no column in the statement to sum. The type test comes
    // first, so a calculated text field still raises the message while a calculated number ends
    // silently.
    if (f->fieldKind() != data::FieldKind::Data)
        return;

    // Declared outside the block so the result survives it: the cursor guard and the cleanup both
    // finish before the message box waits for the user.
    QVariant suma;
    {
        platform::CursorGuard espera;
        CdsTemporal->close();
        CdsTemporal->setCommandText(QString());
        const QString texto =
            maestro::sentenciaSumatoria(ds->commandText(), AliasTablaPrincipal(), f->fieldName());
        CdsTemporal->setCommandText(texto);
        // The parameters the sum statement names take the main dataset's values.
        CdsTemporal->params().clear();
        const QString mayusculas = texto.toUpper();
        // A parameter that stood only in the removed column list or ORDER BY is not passed on,
        // because its name no longer occurs in the text.
        for (int i = 0; i < ds->params().count(); ++i) {
            const data::Param& p = ds->params().at(i);
            if (mayusculas.contains(QLatin1Char(':') + p.name().toUpper()))
                CdsTemporal->params().add(p.name(), p.dataType()).setValue(p.value());
        }
        // Must exist before open(), so that a failing query is cleaned up too.
        LimpiezaTemporal limpieza{CdsTemporal};
        CdsTemporal->open();
        if (!CdsTemporal->isEmpty())
            suma = CdsTemporal->field(0)->value();
    }
    // SQL returns NULL for a sum over no rows or only null values; there is then no figure to
    // show.
    if (suma.isNull())
        return;
    platform::MessageService::messageBox(
        f->displayLabel() + QStringLiteral(" : ") + maestro::formatoSumatoria(suma.toDouble()),
        platform::Application::instance().title(), platform::MB_OK | platform::MB_ICONINFORMATION);
}

} // namespace orv::forms
