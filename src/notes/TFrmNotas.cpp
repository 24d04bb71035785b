// The notes form: data sets, the four public operations and the rules of notes, mail details
// and files. The layout is in TFrmNotasLayout.cpp, the mail of a note in TFrmNotasCorreo.cpp.
#include "notes/TFrmNotas.h"

#include "controls/DBCheckBox.h"
#include "controls/DBEdit.h"
#include "controls/TDBCmbCodigoBox.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsFecha.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "notes/NotasSql.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileDialogs.h"
#include "platform/FormatSettings.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

namespace orv::notes {

using data::Dataset;
using data::DataSetState;
using data::Field;
using data::FieldType;
using platform::MessageService;

/// The notes data set: after a post that the server accepted (the automatic apply left no
/// change pending), the form sends the mail of the note. A refused save sends nothing.
class NotasDataSet final : public data::PClientDataSet
{
public:
    NotasDataSet(TFrmNotas* form) : data::PClientDataSet(form), m_form(form) {}
    // The base post runs the BeforePost and AfterPost handlers of the form, antesDeGuardar and
    // trasGuardar; the second one raises m_correoPendiente. What follows the save happens here,
    // once the outcome is known.
    void post() override
    {
        // A check that fails before trasGuardar runs must not find a mail request left by an
        // earlier save.
        m_form->m_correoPendiente = false;
        try {
            data::PClientDataSet::post();
        } catch (...) {
            m_form->m_correoPendiente = false;
            throw;
        }
        // A change still counted means the server has not taken the row: then no mail goes out and
        // gBoModificado stays as it was.
        if (state() == DataSetState::Browse && changeCount() == 0)
            m_form->trasAplicar();
        m_form->m_correoPendiente = false;
    }

private:
    TFrmNotas* m_form;
};

namespace {

const QString kCaptionArchivos = QStringLiteral("Notas Orvane HCM");

// One row of the field tables below, read by declarar.
struct Def
{
    const char* name;
    FieldType type;
    // Length of the text fields; 0 for the types that have none.
    int size;
    // Read as UTF-8, because some labels carry accents; the name is read as Latin-1.
    const char* label;
};

// Same names and order as sql::columnasNotas(). The handlers reach these fields by name, so a
// renamed column must be changed there too.
const Def kNotas[] = {
    {"FOR_NOTA", FieldType::String, 20, ""},
    {"RMT_NOTA", FieldType::Integer, 0, ""},
    {"CAM_NOTA", FieldType::String, 8, ""},
    {"CON_CAMP", FieldType::String, 255, ""},
    {"ALE_NOTA", FieldType::String, 1, "Alerta"},
    {"TIP_ALER", FieldType::String, 1, ""},
    {"FEC_ALER", FieldType::DateTime, 0, "Fecha Alerta"},
    {"CUM_ALER", FieldType::String, 1, "Cumplio Alerta"},
    {"TEM_NOTA", FieldType::String, 50, "Tema Nota"},
    {"PRI_ALER", FieldType::String, 1, "Prioridad Alerta"},
    {"COR_ALER", FieldType::String, 1, "Correo Alerta"},
    {"USU_NOTA", FieldType::String, 8, ""},
    {"USU_ALTE", FieldType::String, 8, ""},
    {"FEC_NOTA", FieldType::DateTime, 0, "Fecha Nota"},
    {"DES_NOT1", FieldType::String, 50, "Nota Uno"},
    {"DES_NOT2", FieldType::String, 50, "Nota Dos"},
    {"DES_NOT3", FieldType::String, 50, "Nota Tres"},
    {"DES_NOT4", FieldType::String, 50, "Nota Cuatro"},
    {"DES_NOT5", FieldType::String, 50, "Nota Cinco"},
    {"MOS_NOTA", FieldType::String, 1, ""},
    {"LIT_NOTA", FieldType::Memo, 0, ""},
    {"ACT_USUA", FieldType::String, 8, ""},
    {"ACT_HORA", FieldType::DateTime, 0, ""},
    {"ACT_ESTA", FieldType::String, 1, ""},
};
const Def kConot[] = {
    {"ACT_USUA", FieldType::String, 8, ""},
    {"ACT_HORA", FieldType::DateTime, 0, ""},
    {"ACT_ESTA", FieldType::String, 1, ""},
    {"FOR_NOTA", FieldType::String, 20, ""},
    {"RMT_NOTA", FieldType::Integer, 0, ""},
    {"COD_EMPR", FieldType::SmallInt, 0, ""},
    {"COD_EMPL", FieldType::Float, 0, "Identificación"},
};
// RUT_FILE is part of the key given in construirDatos, so one note can have several files but not
// the same path twice.
const Def kNfile[] = {
    {"ACT_USUA", FieldType::String, 8, ""},
    {"ACT_HORA", FieldType::DateTime, 0, ""},
    {"ACT_ESTA", FieldType::String, 1, ""},
    {"FOR_NOTA", FieldType::String, 20, ""},
    {"RMT_NOTA", FieldType::Integer, 0, ""},
    {"RUT_FILE", FieldType::String, 250, "Archivos"},
    {"DES_FILE", FieldType::String, 255, "Descripción"},
};

// N is deduced from the table, so a new row needs no count to be updated. A name in keys that
// matches no row is passed over without an error.
template <size_t N>
void declarar(Dataset& ds, const Def (&defs)[N], std::initializer_list<const char*> keys)
{
    for (const Def& d : defs) {
        Field* f = ds.addField(QString::fromLatin1(d.name), d.type, d.size);
        f->setDisplayLabel(QString::fromUtf8(d.label));
        // qstrcmp compares the characters; comparing the pointers would depend on how the literals
        // are stored.
        for (const char* k : keys)
            if (qstrcmp(k, d.name) == 0)
                f->setKey(true);
    }
}

// Returns the data set it was given, so that creation and naming fit in one expression.
data::PClientDataSet* crear(data::PClientDataSet* ds, const char* name, const char* provider)
{
    ds->setObjectName(QString::fromLatin1(name));
    ds->setProviderName(QString::fromLatin1(provider));
    // The handlers of this form write the ACT_ fields themselves.
    ds->setPAuditFields(false);
    return ds;
}

// A parameter name with its value, for the lists given to fijar and abrir.
struct P
{
    const char* name;
    QVariant value;
};

// Replaces the whole parameter list, so a data set that is used again keeps nothing of its
// previous statement.
void fijar(data::PClientDataSet* ds, std::initializer_list<P> params)
{
    ds->params().clear();
    for (const P& p : params) {
        // Only a variant holding an int is declared Integer; anything else, an invalid variant
        // included, goes as String. Callers with a number from a field therefore convert it with
        // toInt() first.
        const FieldType t =
            p.value.typeId() == QMetaType::Int ? FieldType::Integer : FieldType::String;
        ds->params().add(QString::fromLatin1(p.name), t).setValue(p.value);
    }
}

// Closed first, since the same data set is opened again and again with other values, as QryValidar
// is for each employee.
void abrir(data::PClientDataSet* ds, const QString& sql, std::initializer_list<P> params)
{
    ds->close();
    ds->setCommandText(sql);
    fijar(ds, params);
    ds->open();
}

// In prepararMostrar and existenNotas a parameter of the same name hides this function.
Field* campo(Dataset* ds, const char* name)
{
    return ds->fieldByName(QString::fromLatin1(name));
}

bool editando(const Dataset* ds)
{
    return ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert;
}

} // namespace

TFrmNotas::TFrmNotas(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNotas"));
    // The data sets and their sources exist before the layout is built.
    construirDatos();
    construirLayout();
}

TFrmNotas::~TFrmNotas()
{
    // Everything is closed while the form is still whole: closing a data set tells its data
    // source, whose handlers reach back into the form, and closing the notes must not reopen
    // their details on the way out.
    DtsGnNfile->setOnStateChange({});
    DtsGnNfile->setOnDataChange({});
    QryGnNotas->setAfterScroll({});
    // The same eight data sets as in conectar; one added to construirDatos belongs in both lists.
    for (data::PClientDataSet* ds : {QryGnNotas, QryExiste, QryTemporal, QryUsuarios, QryGnConot,
                                     QryValidar, QryGnNfile, QryBiEmple})
        ds->close();
}

// Creates the data sets and sources and hangs the rules of the form on their events. Fields are
// declared before a handler is set on one of them, as with ALE_NOTA and COD_EMPL, because the
// field must exist by then.
void TFrmNotas::construirDatos()
{
    QryGnNotas = crear(new NotasDataSet(this), "QryGnNotas", "DtsPGnNotas");
    QryGnNotas->setPMainTable(QStringLiteral("GN_NOTAS"));
    declarar(*QryGnNotas, kNotas, {"FOR_NOTA", "RMT_NOTA"});
    QryExiste = crear(new data::PClientDataSet(this), "QryExiste", "DtsPExiste");
    QryTemporal = crear(new data::PClientDataSet(this), "QryTemporal", "DtsPTemporal");
    QryUsuarios = crear(new data::PClientDataSet(this), "QryUsuarios", "DtsPGnUsuar");
    QryUsuarios->setCommandText(sql::usuarios());
    QryGnConot = crear(new data::PClientDataSet(this), "QryGnConot", "DtsPGnConot");
    QryGnConot->setPMainTable(QStringLiteral("GN_CONOT"));
    QryGnConot->setCommandText(sql::detallesCorreo());
    declarar(*QryGnConot, kConot, {"FOR_NOTA", "RMT_NOTA", "COD_EMPR", "COD_EMPL"});
    // Has no column on the server: the OnCalcFields handler below fills it from the employee's
    // code.
    QryGnConot
        ->addField(QStringLiteral("DtfNmbEmpleado"), FieldType::String, 50,
                   data::FieldKind::Calculated)
        ->setDisplayLabel(QStringLiteral("Nombre Empleado"));
    QryValidar = crear(new data::PClientDataSet(this), "QryValidar", "DtsPTemporal");
    QryValidar->setCommandText(sql::validarEmpleado());
    QryGnNfile = crear(new data::PClientDataSet(this), "QryGnNfile", "DtsPGnNfile");
    QryGnNfile->setPMainTable(QStringLiteral("GN_NFILE"));
    // File changes wait for an explicit applyUpdates, so antesDeBorrar can remove all the files of
    // a note and send them together.
    QryGnNfile->setAutoApply(false);
    declarar(*QryGnNfile, kNfile, {"FOR_NOTA", "RMT_NOTA", "RUT_FILE"});
    QryBiEmple = crear(new data::PClientDataSet(this), "QryBiEmple", "DtsPTemporal");

    DtsGnNotas = new data::DataSource(this);
    DtsGnNotas->setObjectName(QStringLiteral("DtsGnNotas"));
    DtsGnNotas->setDataSet(QryGnNotas);
    DtsUsuarios = new data::DataSource(this);
    DtsUsuarios->setObjectName(QStringLiteral("DtsUsuarios"));
    DtsUsuarios->setDataSet(QryUsuarios);
    DtsGnConot = new data::DataSource(this);
    DtsGnConot->setObjectName(QStringLiteral("DtsGnConot"));
    DtsGnConot->setDataSet(QryGnConot);
    DtsGnNfile = new data::DataSource(this);
    DtsGnNfile->setObjectName(QStringLiteral("DtsGnNfile"));
    DtsGnNfile->setDataSet(QryGnNfile);

    // Notes.
    QryGnNotas->setAfterOpen([this](Dataset& ds) {
        // An empty list has no number, and FRMT_NOTA then keeps its last value.
        if (!campo(&ds, "RMT_NOTA")->isNull())
            FRMT_NOTA = campo(&ds, "RMT_NOTA")->value();
        abrirDetalles(false);
        habilitarAlerta(campo(&ds, "ALE_NOTA")->asString() == QLatin1String("S"));
    });
    QryGnNotas->setAfterScroll([this](Dataset& ds) {
        if (!campo(&ds, "RMT_NOTA")->isNull())
            FRMT_NOTA = campo(&ds, "RMT_NOTA")->value();
        // During an insert nuevaNota opens the details itself; the row being typed must not
        // trigger it again from here.
        if (ds.state() == DataSetState::Browse) {
            abrirDetalles(true);
            habilitarAlerta(campo(&ds, "ALE_NOTA")->asString() == QLatin1String("S"));
        }
    });
    QryGnNotas->setOnNewRecord([this](Dataset& ds) { nuevaNota(ds); });
    QryGnNotas->setAfterEdit([this](Dataset& ds) { editarNota(ds); });
    QryGnNotas->setBeforePost([this](Dataset& ds) { antesDeGuardar(ds); });
    QryGnNotas->setAfterPost([this](Dataset& ds) { trasGuardar(ds); });
    QryGnNotas->setBeforeDelete([this](Dataset& ds) { antesDeBorrar(ds); });
    // Deletions are marked here, saves in trasAplicar; PVerNota returns the mark to its caller.
    QryGnNotas->setAfterDelete([this](Dataset&) { gBoModificado = true; });
    // The row is back to its stored ALE_NOTA, so the alert controls must follow it again instead
    // of what the user had ticked.
    QryGnNotas->setAfterCancel([this](Dataset& ds) {
        habilitarAlerta(campo(&ds, "ALE_NOTA")->asString() == QLatin1String("S"));
    });
    // Also runs when code sets the field, as nuevaNota does, and not just on a click.
    campo(QryGnNotas, "ALE_NOTA")->setOnChange([this](Field& f) { alCambiarAlerta(f); });

    // Mail details: never changed while the note itself is being changed.
    auto bloquear = [this](Dataset&) {
        // While a new note has no number, FRMT_NOTA still holds that of an earlier note, and a
        // detail added now would be filed under it. Abort() stops the change before it starts.
        if (editando(QryGnNotas))
            Abort();
    };
    QryGnConot->setBeforeInsert(bloquear);
    QryGnConot->setBeforeEdit(bloquear);
    QryGnConot->setOnNewRecord([this](Dataset& ds) {
        campo(&ds, "FOR_NOTA")->setAsString(FNombreForma);
        campo(&ds, "ACT_USUA")->setAsString(FUsuario);
        campo(&ds, "ACT_ESTA")->setAsString(QStringLiteral("A"));
        campo(&ds, "ACT_HORA")->setAsDateTime(horaServidor());
        // The number kept by the open, scroll and save handlers of the notes.
        campo(&ds, "RMT_NOTA")->setValue(FRMT_NOTA);
    });
    campo(QryGnConot, "COD_EMPL")->setOnChange([this](Field& f) {
        if (f.isNull())
            return;
        abrir(QryValidar, sql::validarEmpleado(), {{"P_COD_EMPL", f.asFloat()}});
        // The company comes from a row with ind_acti "A". Without one, COD_EMPR keeps what it had.
        if (QryValidar->locate(QStringLiteral("cod_empl;ind_acti"),
                               QVariantList{f.asFloat(), QStringLiteral("A")})) {
            campo(QryGnConot, "COD_EMPR")->setValue(QryValidar->fieldByName("cod_empr")->value());
            // The name is a calculated field: the calculation below fills it for the row.
        }
    });
    // Reopens QryValidar for the row being calculated, so no other code can count on the rows it
    // held before.
    QryGnConot->setOnCalcFields([this](Dataset& ds) {
        Field* empl = campo(&ds, "COD_EMPL");
        if (empl->isNull())
            return;
        abrir(QryValidar, sql::validarEmpleado(), {{"P_COD_EMPL", empl->asFloat()}});
        // Takes the first row whatever its ind_acti, so the name also shows for an employee who is
        // not active. Surname "Ruiz" and name "Luis" give "Ruiz Luis"; an unknown code leaves the
        // name unset.
        if (!QryValidar->isEmpty())
            campo(&ds, "DtfNmbEmpleado")
                ->setAsString(QryValidar->fieldByName("ape_empl")->asString().trimmed() +
                              QLatin1Char(' ') +
                              QryValidar->fieldByName("nom_empl")->asString().trimmed());
    });
    QryGnConot->setAfterPost([this](Dataset&) {
        QryGnConot->applyUpdates(0);
        abrirDetalles(false);
    });

    // Files. A file belongs to a saved note: its row names the note's form and number.
    QryGnNfile->setBeforeInsert([this](Dataset&) {
        // A note being edited passes, for it already has its number. active() is asked before
        // isEmpty() and the field, so a closed data set is not read.
        if (QryGnNotas->state() == DataSetState::Insert || !QryGnNotas->active() ||
            QryGnNotas->isEmpty() || campo(QryGnNotas, "RMT_NOTA")->isNull())
            throw Exception(QStringLiteral("Guarde la nota antes de adicionarle archivos."));
    });
    QryGnNfile->setOnNewRecord([this](Dataset& ds) {
        campo(&ds, "ACT_USUA")->setAsString(FUsuario);
        campo(&ds, "ACT_HORA")->setAsDateTime(horaServidor());
        campo(&ds, "ACT_ESTA")->setAsString(QStringLiteral("A"));
        // Form and number come from the current note row and not from FNombreForma, so the file
        // follows the note on screen.
        campo(&ds, "FOR_NOTA")->setValue(campo(QryGnNotas, "FOR_NOTA")->value());
        campo(&ds, "RMT_NOTA")->setValue(campo(QryGnNotas, "RMT_NOTA")->value());
    });
    QryGnNfile->setAfterEdit([this](Dataset& ds) {
        campo(&ds, "ACT_USUA")->setAsString(FUsuario);
        campo(&ds, "ACT_HORA")->setAsDateTime(horaServidor());
        campo(&ds, "ACT_ESTA")->setAsString(QStringLiteral("A"));
    });
    QryGnNfile->setAfterPost([this](Dataset&) {
        // -1 sets no limit on errors: the remaining rows are still tried after a refusal. The
        // result is the number refused.
        const int rechazos = QryGnNfile->applyUpdates(-1);
        // Reopening after a refusal would throw away the row the user has just typed, so the list
        // is read again only when all went through.
        if (rechazos == 0)
            abrirArchivos();
    });
}

// Every public operation passes through here, directly or by prepararMostrar, so one form can
// serve different connections. A null connection is accepted; horaServidor and antesDeGuardar test
// for it.
void TFrmNotas::conectar(data::PDCOMConnection* servidor)
{
    for (data::PClientDataSet* ds : {QryGnNotas, QryExiste, QryTemporal, QryUsuarios, QryGnConot,
                                     QryValidar, QryGnNfile, QryBiEmple})
        ds->setRemoteServer(servidor);
}

QDateTime TFrmNotas::horaServidor()
{
    // Any of the data sets would do, since conectar gives them all the same connection. Without
    // one the local clock is used.
    data::PDCOMConnection* c = QryBiEmple->remoteServer();
    return c ? c->BuscarFechaServidor() : QDateTime::currentDateTime();
}

void TFrmNotas::abrirLista()
{
    // A field name means the notes of one record, an empty one those of the form as a whole. The
    // same flag picks the statement and the parameter list, which must name the same parameters.
    const bool registro = !FNombreCampo.isEmpty();
    if (registro)
        abrir(QryGnNotas, sql::lista(true),
              {{"PST_FOR_NOTA", FNombreForma.toUpper()},
               {"PST_USU_NOTA", FUsuario.toUpper()},
               {"PST_CAM_NOTA", FNombreCampo.toUpper()},
               {"PST_CON_CAMP", FTemaCampo.toUpper()},
               {"PST_TIP_ALER", QStringLiteral("G")}});
    else
        abrir(QryGnNotas, sql::lista(false),
              {{"PST_FOR_NOTA", FNombreForma.toUpper()},
               {"PST_USU_NOTA", FUsuario.toUpper()},
               {"PST_TIP_ALER", QStringLiteral("G")}});
}

// Reads the mail details and files of the current note again. The handlers of the notes call it
// after opening and moving, so the note's own data set must be open.
void TFrmNotas::abrirDetalles(bool trasMover)
{
    const QString forma = campo(QryGnNotas, "FOR_NOTA")->asString();
    const QVariant numero = campo(QryGnNotas, "RMT_NOTA")->value();
    QryGnConot->close();
    // The statement was set in construirDatos, so only the values change here. toInt() makes fijar
    // declare the number as Integer; a note without a number passes an invalid variant.
    fijar(QryGnConot, {{"FOR_NOTA", trasMover ? forma.toUpper() : forma},
                       {"RMT_NOTA", numero.isNull() ? QVariant() : QVariant(numero.toInt())}});
    QryGnConot->open();
    abrirArchivos();
}

void TFrmNotas::abrirArchivos()
{
    const QString sentencia = sql::archivos().trimmed().toUpper();
    // The statement never varies, so the text is set on the first call and left alone afterwards.
    if (QryGnNfile->commandText().trimmed().toUpper() != sentencia)
        QryGnNfile->setCommandText(sentencia);
    const QVariant numero = campo(QryGnNotas, "RMT_NOTA")->value();
    QryGnNfile->close();
    // Trimmed and upper-cased, because the statement compares with UPPER(RTRIM(FOR_NOTA)).
    fijar(QryGnNfile,
          {{"PST_FOR_NOTA", campo(QryGnNotas, "FOR_NOTA")->asString().trimmed().toUpper()},
           {"PIN_RMT_NOTA", numero.isNull() ? QVariant() : QVariant(numero.toInt())}});
    QryGnNfile->open();
}

// Fills a new note with its defaults and place. RMT_NOTA stays null on purpose: antesDeGuardar
// takes that as the sign that a number is needed.
void TFrmNotas::nuevaNota(Dataset& ds)
{
    // Read once, so FEC_NOTA and ACT_HORA hold the same moment.
    const QDateTime ahora = QDateTime::currentDateTime();
    campo(&ds, "ALE_NOTA")->setAsString(QStringLiteral("N"));
    campo(&ds, "ALE_NOTA")->setAsString(QStringLiteral("N"));
    // Must come after ALE_NOTA: setting that to "N" runs alCambiarAlerta, which writes "N" here.
    campo(&ds, "MOS_NOTA")->setAsString(QStringLiteral("S"));
    campo(&ds, "USU_NOTA")->setAsString(FUsuario);
    campo(&ds, "USU_ALTE")->setAsString(FUsuario);
    campo(&ds, "FOR_NOTA")->setAsString(FNombreForma);
    campo(&ds, "FEC_NOTA")->setAsDateTime(ahora);
    // The lists show notes of other users only for type "G", so a "U" note is found through its
    // USU_NOTA.
    campo(&ds, "TIP_ALER")->setAsString(QStringLiteral("U"));
    campo(&ds, "ACT_USUA")->setAsString(FUsuario);
    campo(&ds, "ACT_ESTA")->setAsString(QStringLiteral("A"));
    campo(&ds, "ACT_HORA")->setAsDateTime(ahora);
    // Left null for a form-level note, since the form-level list looks for CAM_NOTA IS NULL.
    if (!FNombreCampo.isEmpty())
        campo(&ds, "CAM_NOTA")->setAsString(FNombreCampo);
    // The record's key serves twice: as the proposed topic, which the user may change, and in
    // CON_CAMP, by which the record's list finds the note.
    if (!FTemaCampo.isEmpty()) {
        campo(&ds, "TEM_NOTA")->setAsString(FTemaCampo);
        campo(&ds, "CON_CAMP")->setAsString(FTemaCampo);
    }
    habilitarAlerta(false);
    // A new note has no files nor mail details yet.
    abrirDetalles(false);
}

void TFrmNotas::editarNota(Dataset& ds)
{
    // "M" marks a changed note, where nuevaNota writes "A".
    campo(&ds, "ACT_ESTA")->setAsString(QStringLiteral("M"));
    campo(&ds, "ACT_HORA")->setAsDateTime(horaServidor());
}

// Keeps the alert fields in step with ALE_NOTA, whether a control or code changed it. Any text
// other than "N" counts as an alert switched on.
void TFrmNotas::alCambiarAlerta(Field& f)
{
    if (f.isNull())
        return;
    Dataset* ds = f.dataset();
    if (f.asString() == QLatin1String("N")) {
        // Date and priority are emptied, so a note without an alert carries no leftovers.
        // Switching the alert on again does not bring the old date back.
        campo(ds, "CUM_ALER")->setAsString(QStringLiteral("N"));
        campo(ds, "FEC_ALER")->clear();
        campo(ds, "PRI_ALER")->clear();
        campo(ds, "COR_ALER")->setAsString(QStringLiteral("N"));
        campo(ds, "MOS_NOTA")->setAsString(QStringLiteral("N"));
    } else {
        // The priority gets a default but the date does not: antesDeGuardar refuses the note until
        // the user gives one.
        campo(ds, "CUM_ALER")->setAsString(QStringLiteral("N"));
        campo(ds, "COR_ALER")->setAsString(QStringLiteral("N"));
        campo(ds, "MOS_NOTA")->setAsString(QStringLiteral("S"));
        campo(ds, "PRI_ALER")->setAsString(QStringLiteral("1"));
    }
}

// An exception here stops the post before anything is sent. The checks come before the numbering,
// so a note that fails them takes no number from the server.
void TFrmNotas::antesDeGuardar(Dataset& ds)
{
    if (campo(&ds, "ALE_NOTA")->asString() == QLatin1String("S")) {
        if (campo(&ds, "FEC_ALER")->isNull())
            throw Exception(
                QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!"));
        if (campo(&ds, "PRI_ALER")->isNull())
            throw Exception(QStringLiteral("No Existe Prioridad de Alerta!!"));
    }
    if (campo(&ds, "TEM_NOTA")->isNull())
        throw Exception(QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!"));
    // A note that has its number keeps it, however often it is saved.
    if (campo(&ds, "RMT_NOTA")->isNull()) {
        // Numbers are shared by every user of the form, also by notes this user may not read:
        // the server counts them all.
        data::PDCOMConnection* servidor = QryTemporal->remoteServer();
        if (!servidor)
            throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
        QVariant salida;
        // A result of 0 means success. The list then has the number at position 1; on failure
        // position 0 holds the message. So 14 at position 1 becomes RMT_NOTA 14.
        const int fallo = servidor->Generic(
            {QStringLiteral("SiguienteNota"), campo(&ds, "FOR_NOTA")->asString()}, salida);
        // value() gives an empty variant past the end, so a short or missing list cannot be read
        // out of range.
        const QVariantList v = salida.toList();
        if (fallo != 0)
            throw Exception(v.value(0).toString());
        campo(&ds, "RMT_NOTA")->setAsInteger(v.value(1).toLongLong());
    }
    // From here on new mail details are filed under this note.
    FRMT_NOTA = campo(&ds, "RMT_NOTA")->value();
}

// Only remembers that a mail is wanted. NotasDataSet::post() calls trasAplicar to send it once the
// server has the note.
void TFrmNotas::trasGuardar(Dataset& ds)
{
    m_correoPendiente = campo(&ds, "COR_ALER")->asString() == QLatin1String("S");
}

void TFrmNotas::trasAplicar()
{
    // Set before the early return, so a save without mail counts as a change too.
    gBoModificado = true;
    if (!m_correoPendiente)
        return;
    // Cleared before sending, so a mail that fails leaves no request behind for a later save.
    m_correoPendiente = false;
    QryGnNotas->disableControls();
    try {
        EnviarCorreo();
    } catch (...) {
        QryGnNotas->enableControls();
        // The note is already saved at this point; the error reports the mail and does not undo
        // the note. The controls are enabled on both paths, or they would stay frozen.
        throw;
    }
    QryGnNotas->enableControls();
    // The files of a new note can be added now that it has its number on the server.
    abrirDetalles(false);
}

// Asks, removes the files of the note and then lets its deletion go on. Abort() or an exception
// here keeps the note.
void TFrmNotas::antesDeBorrar(Dataset&)
{
    const int flags = platform::MB_YESNO | platform::MB_ICONQUESTION;
    // Anything but Yes, closing the box included, counts as No.
    if (MessageService::messageBox(QStringLiteral("Desea Eliminar el Registro?"), FTituloForma,
                                   flags) != platform::IDYES)
        Abort();
    if (QryGnNfile->active() && !QryGnNfile->isEmpty()) {
        if (MessageService::messageBox(
                QString::fromUtf8("La nota seleccionada contiene archivos asociados que serán "
                                  "eliminados.\r\nDesea continuar?"),
                FTituloForma, flags) != platform::IDYES)
            Abort();
        // Each deletion shortens the list, so the loop ends when no file is left. Nothing reaches
        // the server until applyUpdates.
        QryGnNfile->last();
        while (!QryGnNfile->isEmpty())
            QryGnNfile->deleteRecord();
        // The files go before the note, so that none is left pointing at a note that is gone. One
        // refusal is enough: the pending deletions are dropped and the exception keeps the note.
        if (QryGnNfile->applyUpdates(-1) > 0) {
            QryGnNfile->cancelUpdates();
            throw Exception(
                QStringLiteral("No se pudieron eliminar los archivos asociados a la nota."));
        }
    }
}

void TFrmNotas::habilitarAlerta(bool activa)
{
    // The pointers are tested because the data handlers, set before the layout is built, call this
    // too.
    for (QWidget* w : std::initializer_list<QWidget*>{ChkCumAler, ChkCorAler, ChkMosNota,
                                                      EdtFecAler, SpbFecAler, CmbPriAler})
        if (w)
            w->setEnabled(activa);
    if (EdtFecAler) {
        QPalette p = EdtFecAler->palette();
        // Both colours come from the form's palette and not from the editor's, so the normal one
        // can be restored after the grey.
        p.setColor(QPalette::Base,
                   activa ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
        EdtFecAler->setPalette(p);
    }
}

void TFrmNotas::ChkAleNotaClick()
{
    const bool activa = ChkAleNota->isChecked();
    habilitarAlerta(activa);
    // Moves the combo along with the check box; -1 leaves nothing selected. The fields themselves
    // are changed by alCambiarAlerta.
    if (activa)
        CmbPriAler->setCurrentIndex(1);
    else
        CmbPriAler->setCurrentIndex(-1);
}

// ---- Public operations ----

void TFrmNotas::prepararMostrar(data::PDCOMConnection* servidor, const QString& usuario,
                                const QString& forma, const QString& campo, const QString& clave,
                                const QString& titulo)
{
    // Connection and place are stored before the caller opens any notes, because the handlers that
    // run on opening and inserting read them. FAliasName is not touched here.
    conectar(servidor);
    StbUsuario->setText(usuario);
    // In the session's date format, as every other date of the screen.
    StbFecha->setText(platform::formatDateTime(QDateTime::currentDateTime()));
    FUsuario = usuario;
    FNombreForma = forma;
    FNombreCampo = campo;
    FTemaCampo = clave;
    FTituloForma = titulo;
}

void TFrmNotas::PGenerarNotas(QObject* pOwner, data::PDCOMConnection* pDCServidor,
                              const QString& pCodigoUsuario, const QString& pNombreForma,
                              const QString& pTituloForma, const QString& pNombreCampo,
                              const QString& pTituloCampo, const QString& pTemaCampo)
{
    (void)pOwner;
    prepararMostrar(pDCServidor, pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo,
                    pTituloForma);
    // Opened before the dialog is shown, so a failing query raises its error without leaving a
    // window up.
    abrirLista();
    // Form "Niveles", field "Nombre" and key "12" give "Niveles-Nombre-12"; without a field name
    // the title is the form's alone.
    setWindowTitle(pNombreCampo.isEmpty() ? pTituloForma
                                          : pTituloForma + QLatin1Char('-') + pTituloCampo +
                                                QLatin1Char('-') + pTemaCampo);
    abrirDialogo();
    // execModal has returned, so the dialog is over. Closing here covers whatever way it ended.
    QryGnNotas->close();
}

void TFrmNotas::PGenerarNotaUnica(QObject* pOwner, data::PDCOMConnection* pDCServidor,
                                  const QString& pCodigoUsuario, const QString& pNombreForma,
                                  const QString& pTituloForma, const QString& pNombreCampo,
                                  const QString& pTituloCampo, const QString& pTemaCampo,
                                  int pRmtNota)
{
    (void)pOwner;
    prepararMostrar(pDCServidor, pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo,
                    pTituloForma);
    using controls::NavigateBtn;
    // The view holds a single note, so there are no buttons for inserting or moving.
    QNavegador1->setVisibleButtons(
        {NavigateBtn::Delete, NavigateBtn::Edit, NavigateBtn::Post, NavigateBtn::Cancel});
    // The number is passed as an int, so fijar declares it Integer. A number that does not exist
    // under this form and user opens an empty view.
    abrir(QryGnNotas, sql::notaUnica(),
          {{"P_FOR_NOTA", pNombreForma.toUpper()},
           {"P_USU_NOTA", pCodigoUsuario.toUpper()},
           {"P_RMT_NOTA", pRmtNota}});
    setWindowTitle(pNombreCampo.isEmpty() ? pNombreForma
                                          : pNombreForma + QLatin1Char('-') + pTituloCampo +
                                                QLatin1Char('-') + pTemaCampo);
    abrirDialogo();
    QryGnNotas->close();
}

// Shows no dialog: it stores the place and asks the server whether notes exist there.
bool TFrmNotas::PExistenNotas(QObject* pOwner, data::PDCOMConnection* pDCServidor,
                              const QString& pCodigoUsuario, const QString& pNombreForma,
                              const QString& pNombreCampo, const QString& pTemaCampo,
                              const QString& pAliasName)
{
    (void)pOwner;
    conectar(pDCServidor);
    FUsuario = pCodigoUsuario;
    FNombreForma = pNombreForma;
    FNombreCampo = pNombreCampo;
    FTemaCampo = pTemaCampo;
    // prepararMostrar leaves this alone, so the value is still there when SpbImprimirClick hands
    // it on.
    FAliasName = pAliasName;
    const bool existen =
        existenNotas(pDCServidor, pCodigoUsuario, pNombreForma, pNombreCampo, pTemaCampo);
    QryGnNotas->close();
    return existen;
}

// Works from its arguments alone and neither reads nor changes the state of the form.
bool TFrmNotas::existenNotas(data::PDCOMConnection* servidor, const QString& usuario,
                             const QString& forma, const QString& campo, const QString& clave)
{
    // The server answers it from the index of the notes' place: a record's check costs a
    // lookup, not a pass over every note.
    if (!servidor)
        throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    QVariant salida;
    const int fallo =
        servidor->Generic({QStringLiteral("ExistenNotas"), usuario, forma, campo, clave}, salida);
    // Same reply as in antesDeGuardar: the message at position 0 on failure, the answer at
    // position 1 on success.
    const QVariantList v = salida.toList();
    if (fallo != 0)
        throw Exception(v.value(0).toString());
    return v.value(1).toBool();
}

QString TFrmNotas::PVerNota(QObject* pOwner, data::PDCOMConnection* pDCServidor,
                            const QString& pCodUsua, const QString& pStForNota, int pInRmtNota)
{
    (void)pOwner;
    // Field and key are empty, so a note added from this dialog belongs to the form and not to a
    // record.
    prepararMostrar(pDCServidor, pCodUsua, pStForNota, QString(), QString(),
                    QStringLiteral("Nota"));
    abrir(QryGnNotas, sql::notaPorNumero(), {{"FOR_NOTA", pStForNota}, {"RMT_NOTA", pInRmtNota}});
    setWindowTitle(QStringLiteral("Nota"));
    abrirDialogo();
    QryGnNotas->close();
    // alMostrar clears the mark before the dialog runs, so "S" speaks of changes made in this
    // dialog and not in an earlier one.
    return gBoModificado ? QStringLiteral("S") : QStringLiteral("N");
}

void TFrmNotas::abrirDialogo()
{
    // Must come first, since execModal returns only when the dialog is finished.
    alMostrar();
    MessageService::execModal(*this);
}

void TFrmNotas::alMostrar()
{
    PnlVistas->setCurrentWidget(PgcNotas);
    QryUsuarios->close();
    // Closed and opened again so that each showing reads the users afresh from the connection now
    // in use.
    QryUsuarios->open();
    gBoModificado = false;
    PgcNotas->setCurrentIndex(0);
}

void TFrmNotas::closeEvent(QCloseEvent* event)
{
    QryGnNotas->close();
    QDialog::closeEvent(event);
}

// ---- Files ----

void TFrmNotas::SpbRutFileClick()
{
    // Errors are caught in the click handler, because an exception must not travel through Qt's
    // event loop. EAbort is a silent stop and shows no box.
    try {
        if (!QryGnNfile->active())
            return;
        QFileDialog dlg(this, QStringLiteral("Archivo a Adicionar"));
        dlg.setObjectName(QStringLiteral("DlgArchivo"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::ExistingFile);
        platform::prepararDialogoArchivos(dlg, QStringLiteral("adjunto"));
        const QString actual = campo(QryGnNfile, "RUT_FILE")->asString().trimmed();
        if (!actual.isEmpty())
            dlg.selectFile(actual);
        if (MessageService::execModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return;
        // Stored under the same key that prepararDialogoArchivos was given, and only after a file
        // has been accepted.
        platform::recordarCarpeta(QStringLiteral("adjunto"), dlg.selectedFiles().first());
        asignarArchivo(dlg.selectedFiles().first());
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        MessageService::messageBox(
            QString::fromUtf8("Error al Eliminar la Especificación del Archivo: ") +
                QString::fromUtf8(e.what()),
            kCaptionArchivos, platform::MB_OK | platform::MB_ICONERROR);
    }
}

// Stores the path, not the contents, and does not post: the row goes to the server when the user
// saves it. An insert in progress is kept as it is.
void TFrmNotas::asignarArchivo(const QString& ruta)
{
    if (!editando(QryGnNfile))
        QryGnNfile->edit();
    campo(QryGnNfile, "RUT_FILE")->setAsString(ruta.trimmed());
}

void TFrmNotas::BitBtnAbrirClick()
{
    if (!QryGnNfile->active() || campo(QryGnNfile, "RUT_FILE")->isNull())
        return;
    QString error;
    // The path is whatever the row holds: only a plain local file is handed to the desktop,
    // never an address, a program or a desktop entry that it would run.
    if (!platform::openLocalFile(campo(QryGnNfile, "RUT_FILE")->asString().trimmed(), &error))
        MessageService::messageBox(QStringLiteral("Error al Abrir el Archivo: ") + error,
                                   kCaptionArchivos, platform::MB_OK | platform::MB_ICONERROR);
}

// ---- Views and printing ----

void TFrmNotas::SpbVistaClick()
{
    // Switches to the view that is not showing. The casts give both branches the common type that
    // the conditional operator needs.
    PnlVistas->setCurrentWidget(vistaGrilla() ? static_cast<QWidget*>(PgcNotas)
                                              : static_cast<QWidget*>(DBGrdNotas));
}

bool TFrmNotas::vistaGrilla() const
{
    return PnlVistas->currentWidget() == DBGrdNotas;
}

void TFrmNotas::SpbImprimirClick()
{
    platform::Library lib = platform::LibraryLoader::load(QString::fromLatin1(kLibreriaImpresion));
    // A missing library and a library without the entry point both end in a null pointer, and so
    // in the same message.
    auto imprimir = lib ? lib.resolveAs<PImprimirNotaFn>(kEntradaImpresion) : nullptr;
    if (!imprimir) {
        MessageService::messageBox(
            QString::fromUtf8("La impresión de notas no está disponible: no se encontró la "
                              "librería %1.")
                .arg(QString::fromLatin1(kLibreriaImpresion)),
            FTituloForma, platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Borrows the string's own buffer, which lasts only while that string lives unchanged. That is
    // why the command text is kept in a local variable and not passed as a temporary.
    auto w = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
    const QString comando = QryGnNotas->commandText();
    QWidget* ventana = platform::Application::instance().ownerWindow();
    // The window of the host program is the parent when there is one, else the top window of this
    // dialog. The statement goes with its parameter names in place, not their values.
    imprimir(ventana ? ventana->winId() : window()->winId(), QryGnNotas->remoteServer(),
             w(FUsuario), w(FNombreForma), w(FNombreCampo), w(FTemaCampo), w(FAliasName),
             w(comando));
}

} // namespace orv::notes
