/*
 * Lists, creates, runs, deletes and edits the saved merges of a program. Each call builds its own
 * form or dataset on the stack, so nothing is kept here between calls; the session and the
 * caller's context supply the inputs. Creating and running share TFrmCrearWord, filled by
 * prepararForma before its definitions are opened. Running checks the rows and both files before
 * it rewrites the data and opens the template, while deleting removes the database row before the
 * files. Both of these go through conPrefijo, which puts the operation's text before an error.
 */
#include "reports/merge/MergeOperations.h"

#include "controls/TQsListCodigo.h"
#include "data/Dataset.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/merge/MergeCommon.h"
#include "reports/merge/MergeDataFile.h"
#include "reports/merge/TFrmCrearWord.h"
#include "reports/merge/TFrmEditarWord.h"
#include "reports/merge/TFrmEliminarWord.h"
#include "session/TParamSesion.h"

#include <QFile>
#include <QFileInfo>

namespace orv::reports::merge {

namespace {

const QString kErrorApertura = QStringLiteral(
    "Se produjo un error durante la apertura de la combinación de correspondencia: ");
const QString kErrorEliminacion = QStringLiteral(
    "Se produjo un error durante la eliminación de la combinación de correspondencia: ");

/// Runs the action and reports what escapes it with the prefix (an abort passes unchanged).
template <typename F> auto conPrefijo(const QString& prefijo, F&& accion)
{
    // The action's own result type passes through, so the same wrapper serves the void run and the
    // bool deletion.
    try {
        return accion();
    } catch (const EAbort&) {
        // This handler must stay ahead of the general one, so that an abort is not turned into an
        // error message.
        throw;
    } catch (const std::exception& e) {
        // The original type is lost here: an EInOutError raised inside leaves as a plain
        // Exception, so callers cannot tell failures apart by type.
        throw Exception(prefijo + QString::fromUtf8(e.what()));
    }
}

// Must run before the form loads anything. The form receives the caller's dataset as a pointer, so
// that dataset has to outlive it.
void prepararForma(TFrmCrearWord& f, const ContextoCombinacion& ctx)
{
    const auto& s = session::session();
    f.gSmCodiEmpr = s.gSmCodEmpr;
    f.gStCodiUsua = s.gStCodUsua;
    f.gStNombProg = s.gStNomProg;
    f.gBoUsuaAudi = s.gBoAuditor;
    f.gStForma = ctx.forma;
    f.gQrPrinc = ctx.maestro;
    // Both result flags start false, so a form that is closed without saving reports no change.
    f.gBoCreoReporte = false;
    f.gBoGeneroReporte = false;
}

bool borrarArchivo(const QString& ruta)
{
    const QString r = ruta.trimmed();
    // A blank path or a file already gone counts as done, so a definition without files can still
    // be deleted.
    if (r.isEmpty() || !QFileInfo::exists(r))
        return true;
    QFile f(r);
    if (!f.remove())
        throw EInOutError(QStringLiteral("No fue posible eliminar %1: %2").arg(r, f.errorString()));
    return true;
}

} // namespace

QList<CombinacionGuardada> listarCombinaciones(data::PDCOMConnection* conexion,
                                               const QString& programa)
{
    data::PClientDataSet ds;
    ds.setObjectName(QStringLiteral("CdsCWord"));
    prepararDefiniciones(ds, conexion);
    abrirDefiniciones(ds, programa);
    QList<CombinacionGuardada> r;
    const data::Field* numero = ds.fieldByName(QStringLiteral("RMT_CWOR"));
    const data::Field* nombre = ds.fieldByName(QStringLiteral("NOM_CWOR"));
    // Reads by row number and leaves the current record alone. The order is that of the index set
    // in prepararDefiniciones; a program without definitions gives an empty list.
    for (int i = 0; i < ds.rowCount(); ++i)
        r.push_back({ds.valueAt(i, numero).toInt(), ds.valueAt(i, nombre).toString().trimmed()});
    return r;
}

bool crearCombinacion(const ContextoCombinacion& ctx)
{
    TFrmCrearWord forma(ctx.conexion, ctx.owner);
    prepararForma(forma, ctx);
    forma.AbrirDefiniciones();
    forma.CargarCampos();
    forma.setWindowTitle(tituloFormas());
    forma.FormShow();
    platform::MessageService::execModal(forma);
    // The flag answers, not the dialog's result code, so how the user closed the form does not
    // matter.
    return forma.gBoCreoReporte;
}

void ejecutarCombinacion(const ContextoCombinacion& ctx, int numero)
{
    conPrefijo(kErrorApertura, [&] {
        TFrmCrearWord forma(ctx.conexion, ctx.owner);
        prepararForma(forma, ctx);
        forma.AbrirDefiniciones();
        if (!ubicarDefinicion(*forma.CdsCWord, numero))
            return;
        // A missing, a closed and an empty master dataset are all refused here, before the data
        // file is touched.
        if (!ctx.maestro || !ctx.maestro->active() || ctx.maestro->isEmpty())
            throw Exception(QStringLiteral("El Query QBE no Tiene Registros. Sin Registros Word "
                                           "no Permite Crear un Combinación."));
        const QString plantilla =
            forma.CdsCWord->fieldByName(QStringLiteral("RUT_PLAN"))->asString().trimmed();
        const QString datos =
            forma.CdsCWord->fieldByName(QStringLiteral("RUT_DATA"))->asString().trimmed();
        // isFile() also rejects a folder. The blank case is tested separately, and the message
        // then shows no path.
        if (plantilla.isEmpty() || !QFileInfo(plantilla).isFile())
            throw Exception(QStringLiteral("Archivo de Plantilla de Word ") + plantilla +
                            QStringLiteral(" no Encontrato."));
        // The data file must already exist, although it is about to be regenerated.
        if (datos.isEmpty() || !QFileInfo(datos).isFile())
            throw Exception(QStringLiteral("Archivo de Datos para Combinación ") + datos +
                            QStringLiteral(" no Encontrato."));
        QStringList codigos, titulos;
        // Resolves the stored field list into parallel codes and titles for the data file.
        forma.GenerarListas(codigos, titulos,
                            forma.CdsCWord->fieldByName(QStringLiteral("CAM_GENE"))->asString());
        {
            // The inner block ends the guard's life once the data is written, before the template
            // is opened.
            platform::CursorGuard espera;
            forma.GenerarArchivoPlano(datos, codigos, titulos);
        }
        // Comes last, so the template is opened on data that has just been regenerated.
        forma.AbrirAplicacionWord(plantilla);
    });
}

bool eliminarCombinaciones(const ContextoCombinacion& ctx)
{
    return conPrefijo(kErrorEliminacion, [&] {
        const QString programa = session::session().gStNomProg;
        data::PClientDataSet ds;
        ds.setObjectName(QStringLiteral("CdsCWord"));
        prepararDefiniciones(ds, ctx.conexion);
        abrirDefiniciones(ds, programa);

        TFrmEliminarWord forma(ctx.owner);
        const data::Field* numero = ds.fieldByName(QStringLiteral("RMT_CWOR"));
        const data::Field* nombre = ds.fieldByName(QStringLiteral("NOM_CWOR"));
        // Text and code are appended in the same pass, so item i of the list always pairs with
        // code i: definition 7 adds its name as the text and "7" as the code.
        for (int i = 0; i < ds.rowCount(); ++i) {
            forma.QLC->addItem(ds.valueAt(i, nombre).toString().trimmed());
            forma.QLC->Codigos().append(QString::number(ds.valueAt(i, numero).toInt()));
        }
        // Both conditions are needed: the dialog must be accepted and the form must have flagged
        // the deletion.
        if (platform::MessageService::execModal(forma) != QDialog::Accepted ||
            !forma.gBoEliminoPlantilla)
            return false;
        platform::CursorGuard espera;
        bool alguno = false;
        // An error ends the loop but does not undo earlier rounds: with 2, 5 and 9 chosen and 5
        // refused by the server, 2 is gone while 5 and 9 remain.
        for (int n : forma.seleccionados()) {
            // A number that can no longer be found is skipped without an error.
            if (!ubicarDefinicion(ds, n))
                continue;
            // Both paths are copied now, because after the deletion the fields no longer stand on
            // this row.
            const QString plantilla = ds.fieldByName(QStringLiteral("RUT_PLAN"))->asString();
            const QString datos = ds.fieldByName(QStringLiteral("RUT_DATA"))->asString();
            // The row goes first: a definition the server kept must not lose its files.
            ds.deleteRecord();
            // A change still pending means the server did not accept the deletion. Cancelling it
            // puts the row back in the local copy before the error is raised.
            if (ds.changeCount() > 0) {
                ds.cancelUpdates();
                throw EDatabaseError(
                    QStringLiteral("El servidor no eliminó la combinación %1.").arg(n));
            }
            alguno = true;
            borrarArchivo(plantilla);
            borrarArchivo(datos);
        }
        // False when none of the chosen numbers could be found, so the caller has no list to
        // rebuild.
        return alguno;
    });
}

// The form needs only the program's name and not the master dataset, so prepararForma plays no
// part. Errors leave without a prefix, as they do in crearCombinacion.
bool editarCombinaciones(const ContextoCombinacion& ctx)
{
    TFrmEditarWord forma(ctx.conexion, ctx.owner);
    forma.CargarDefiniciones(session::session().gStNomProg);
    platform::MessageService::execModal(forma);
    return forma.gBoActualizo;
}

} // namespace orv::reports::merge
