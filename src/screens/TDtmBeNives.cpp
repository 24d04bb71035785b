/*
 * Builds the datasets of the levels screen and ties the grades list to the selected level. The
 * constructor creates the datasets, declares their fields, sets up the report and finishes in
 * DataModuleCreate, which connects the handlers and fills the fixed list of levels. When the
 * levels open or scroll, seguirNivel reopens the grades with the new level as parameter, after
 * guardarGradoPendiente has dealt with a grade still in edit. Levels and grades share the table
 * BE_NIVES and differ by COD_GRAE, which is "-1" for a level. The remote datasets need bind before
 * they are opened.
 */
#include "screens/TDtmBeNives.h"

#include "data/ClientDataSet.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/PDataSource.h"
#include "platform/Exceptions.h"
#include "reports/LevelsReport.h"
#include "reports/TfrxReport.h"
#include "screens/NombresParecidos.h"
#include "session/TParamSesion.h"

#include <QDateTime>

namespace orv::screens {

using data::Dataset;
using data::DataSetState;
using data::Field;
using data::FieldType;

namespace {

// One column of BE_NIVES, with a label for each of the two datasets that show it.
struct FieldDef
{
    const char* name;
    FieldType type;
    int size;
    bool required;
    bool key;
    const char* labelNiveles;
    const char* labelGrados;
};

// BE_NIVES holds levels and grades; the two datasets label the same columns differently.
const FieldDef kBeNives[] = {
    {"ACT_USUA", FieldType::String, 8, true, false, "Usuario", "Usuario"},
    {"ACT_HORA", FieldType::DateTime, 0, true, false, "Hora", "Hora"},
    {"ACT_ESTA", FieldType::String, 1, true, false, "Operación", "Operación"},
    {"COD_EMPR", FieldType::SmallInt, 0, true, true, "Cód. Empresa", "Cód. Empresa"},
    {"CAS_CONT", FieldType::Integer, 0, false, false, "Secuencial WorkFlow", "Secuencial WorkFlow"},
    {"COD_NIVE", FieldType::Integer, 0, true, true, "Cód. Nivel Escolaridad", "Cód. Nivel"},
    {"COD_GRAE", FieldType::String, 16, true, true, "Cód. Grado Escolaridad", "Código"},
    {"NOM_GRAE", FieldType::String, 128, true, false, "Nombre Grado Escolaridad", "Nombre"},
};

// Both datasets are declared from the same table, so type, size, required and key flags cannot
// drift apart; the label is what changes.
void declareBeNives(Dataset& ds, bool niveles)
{
    for (const FieldDef& d : kBeNives) {
        Field* f = ds.addField(QString::fromLatin1(d.name), d.type, d.size);
        f->setRequired(d.required);
        f->setKey(d.key);
        f->setDisplayLabel(QString::fromUtf8(niveles ? d.labelNiveles : d.labelGrados));
    }
}

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// The position in this list is the level's code: DataModuleCreate stores entry i under code i + 1,
// and textoClaveRepetida goes back from the code to the entry. New levels belong at the end, since
// moving an entry would give saved codes another name.
const QStringList& TDtmBeNives::nivelesEscolaridad()
{
    static const QStringList list = {
        u("1. Preescolar"),
        u("2. Primaria"),
        u("3. Primaria Internacional"),
        u("4. Secundaria"),
        u("5. Secundaria Internacional"),
        u("6. Téncico / Tecnológico"),
        u("7. Universitario"),
        u("8. Postgrado"),
        u("9. Pilotaje"),
        u("10. Educación Inclusiva"),
        u("11. Apoyos Pedagógicos y Terapéuticos"),
        u("12. No Escolarizado"),
    };
    return list;
}

TDtmBeNives::TDtmBeNives(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DtmBeNives"));

    CdsNivEsco = new data::ClientDataSet(this);
    CdsNivEsco->setObjectName(QStringLiteral("CdsNivEsco"));
    DtsNivEsco = new data::PDataSource(this);
    DtsNivEsco->setObjectName(QStringLiteral("DtsNivEsco"));
    DtsNivEsco->setDataSet(CdsNivEsco);

    QryBeNives = new data::PClientDataSet(this);
    QryBeNives->setObjectName(QStringLiteral("QryBeNives"));
    QryBeNives->setProviderName(QStringLiteral("DtsPBeNives"));
    // Keeps the grades, which live in the same table, out of the levels list.
    QryBeNives->setCommandText(QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')"));
    QryBeNives->setPMainTable(QStringLiteral("BE_NIVES"));
    QryBeNives->setPAuditFields(true);

    QryBeDnive = new data::PClientDataSet(this);
    QryBeDnive->setObjectName(QStringLiteral("QryBeDnive"));
    QryBeDnive->setProviderName(QStringLiteral("DtsPBeDNive"));
    QryBeDnive->setPMainTable(QStringLiteral("BE_NIVES"));
    QryBeDnive->setPAuditFields(true);
    // seguirNivel gives both parameters their values before it opens the dataset.
    QryBeDnive->params().add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt);
    QryBeDnive->params().add(QStringLiteral("PIN_COD_NIVE"), FieldType::Integer);
    DtsBeDnive = new data::PDataSource(this);
    DtsBeDnive->setObjectName(QStringLiteral("DtsBeDnive"));
    DtsBeDnive->setDataSet(QryBeDnive);

    QryGnEmpre = new data::PClientDataSet(this);
    QryGnEmpre->setObjectName(QStringLiteral("QryGnEmpre"));
    QryGnEmpre->setProviderName(QStringLiteral("DtsPGnEmpre"));
    QryGnEmpre->setCommandText(
        QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO FROM GN_EMPRE "
                       "WHERE COD_EMPR = :PSM_COD_EMPR"));
    // The form sets this value and reopens the dataset when the company changes.
    QryGnEmpre->params().add(QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt);

    // Comes after the datasets exist, because the level lookup points at CdsNivEsco, and before
    // DataModuleCreate, which needs the fields of that list to fill it.
    declararCampos();

    frxRptBeNives = new reports::TfrxReport(this);
    frxRptBeNives->setObjectName(QStringLiteral("frxRptBeNives"));
    reports::disenarReporteNiveles(frxRptBeNives->report);
    frxRptBeNives->report.registerDataset(QStringLiteral("QryBeNives"), QryBeNives);
    frxRptBeNives->report.registerDataset(QStringLiteral("QryBeDnive"), QryBeDnive);
    frxRptBeNives->report.registerDataset(QStringLiteral("QryGnEmpre"), QryGnEmpre);
    frxRptBeNives->report.setOnGetValue(
        [this](const QString& name) { return frxRptBeNivesGetValue(name); });
    frxRptBeNives->pdf.title = reports::OpcionesPdf::titulo();
    frxRptBeNives->pdf.subject = reports::OpcionesPdf::asunto();

    DataModuleCreate();
}

// Session values are copied into the report here rather than in the constructor, so that each
// preview or print uses the ones in force at that moment. The form calls this before showing or
// printing.
void TDtmBeNives::prepararReporte()
{
    frxRptBeNives->report.setDateFormat(session::session().gStDateFormat);
    frxRptBeNives->pdf.author = session::session().gStCodUsua;
    frxRptBeNives->report.setNow(QDateTime());
}

TDtmBeNives::~TDtmBeNives() = default;

// Code 2 with grade "-1" gives "Ya existe el nivel 2. Primaria en esta empresa"; code 4 with grade
// "7A" gives "Ya existe el grado 7A en el nivel 4. Secundaria". Without a level code the text is
// empty.
QString TDtmBeNives::textoClaveRepetida(const data::ClientDataSet& ds)
{
    const data::Field* nive = ds.findField(QStringLiteral("COD_NIVE"));
    const data::Field* grae = ds.findField(QStringLiteral("COD_GRAE"));
    if (!nive || nive->isNull())
        return {};
    const qint64 codigo = nive->asInteger();
    const QStringList& niveles = nivelesEscolaridad();
    // Code 12 reads entry 11, the last one. A code outside the list, such as 0 or 13, is shown as
    // its number instead of indexing past the ends.
    const QString nivel = codigo >= 1 && codigo <= niveles.size() ? niveles[int(codigo - 1)]
                                                                  : QString::number(codigo);
    const QString grado = grae ? grae->asString().trimmed() : QString();
    if (grado.isEmpty() || grado == QLatin1String("-1"))
        return QStringLiteral("Ya existe el nivel %1 en esta empresa").arg(nivel);
    return QStringLiteral("Ya existe el grado %1 en el nivel %2").arg(grado, nivel);
}

void TDtmBeNives::declararCamposBeNives(Dataset& ds, bool niveles)
{
    declareBeNives(ds, niveles);
}

void TDtmBeNives::declararCampos()
{
    declareBeNives(*QryBeNives, true);
    // The lookup has no dataset yet: the companies belong to the form, and bind supplies them.
    Field* empresa = QryBeNives->addLookupField(
        QStringLiteral("DtfNmbEmpresa"), QStringLiteral("COD_EMPR"), nullptr,
        QStringLiteral("COD_EMPR"), QStringLiteral("INI_EMPR"), FieldType::String, 10);
    empresa->setDisplayLabel(QStringLiteral("Empresa"));
    Field* nivel = QryBeNives->addLookupField(
        QStringLiteral("DtfNmbNive"), QStringLiteral("COD_NIVE"), CdsNivEsco,
        QStringLiteral("COD_NIVE"), QStringLiteral("NOM_NIVE"), FieldType::String, 128);
    nivel->setDisplayLabel(QStringLiteral("Nivel de Escolaridad"));
    // Sorting by the numeric code puts level 10 after level 9; sorted as text, "10. ..." would
    // come before "2. ...".
    QryBeNives->setIndexFieldNames(QStringLiteral("COD_NIVE"));

    declareBeNives(*QryBeDnive, false);
    // The table's key, which names the record in every audit entry of an edit; a duplicate is
    // told with the level's code and name (and the grade's code), as the clerk knows them.
    for (data::PClientDataSet* q : {QryBeNives, QryBeDnive}) {
        q->addIndex(QStringLiteral("PK_BE_NIVES"), QStringLiteral("COD_EMPR;COD_NIVE;COD_GRAE"),
                    int(data::IndexOption::Primary));
        // One function serves both datasets because it tells a level from a grade by the record's
        // own COD_GRAE.
        q->setKeyViolationText(&textoClaveRepetida);
    }

    QryGnEmpre->addField(QStringLiteral("COD_EMPR"), FieldType::SmallInt);
    QryGnEmpre->addField(QStringLiteral("NOM_EMPR"), FieldType::String, 80);
    QryGnEmpre->addField(QStringLiteral("NIT_EMPR"), FieldType::Float);
    QryGnEmpre->addField(QStringLiteral("PAI_EMPR"), FieldType::SmallInt);
    QryGnEmpre->addField(QStringLiteral("BMP_REPO"), FieldType::Blob);

    // The order of these two fields matters: DataModuleCreate fills them by position, 0 for the
    // code and 1 for the name.
    CdsNivEsco->addField(QStringLiteral("COD_NIVE"), FieldType::Integer)->setDisplayWidth(5);
    CdsNivEsco->addField(QStringLiteral("NOM_NIVE"), FieldType::String, 128)->setDisplayWidth(50);
}

// CdsNivEsco is left out because it is filled locally and needs no server.
void TDtmBeNives::bind(data::PDCOMConnection* connection, data::Dataset* companies)
{
    QryBeNives->setRemoteServer(connection);
    QryBeDnive->setRemoteServer(connection);
    QryGnEmpre->setRemoteServer(connection);
    QryBeNives->fieldByName(QStringLiteral("DtfNmbEmpresa"))->setLookupDataSet(companies);
}

// The pending grade is saved before the levels scroll or close, while its level is still the
// current one. The after-scroll handler can then close and reopen the grades without losing it.
void TDtmBeNives::DataModuleCreate()
{
    QryBeNives->setAfterScroll([this](Dataset& d) { QryBeNivesAfterScroll(d); });
    QryBeNives->setBeforeScroll([this](Dataset&) { guardarGradoPendiente(); });
    QryBeNives->setBeforeClose([this](Dataset&) { guardarGradoPendiente(); });
    QryBeNives->setAfterOpen([this](Dataset& d) { QryBeNivesAfterOpen(d); });
    QryBeNives->setAfterPost([this](Dataset& d) { QryBeNivesAfterPost(d); });
    QryBeNives->setBeforePost([this](Dataset& d) { QryBeNivesBeforePost(d); });
    QryBeNives->setBeforeDelete([this](Dataset& d) { QryBeNivesBeforeDelete(d); });
    QryBeDnive->setBeforeInsert([this](Dataset& d) { QryBeDniveBeforeInsert(d); });
    QryBeDnive->setBeforePost([this](Dataset& d) { QryBeDniveBeforePost(d); });

    CdsNivEsco->createDataSet();
    const QStringList& niveles = nivelesEscolaridad();
    for (int i = 0; i < niveles.size(); ++i) {
        CdsNivEsco->append();
        // Codes start at 1, which leaves 0 free for seguirNivel to mean that there is no level.
        CdsNivEsco->field(0)->setValue(i + 1);
        CdsNivEsco->field(1)->setValue(niveles[i]);
        CdsNivEsco->post();
    }
    CdsNivEsco->first();
}

// The grades list is reopened for every level: a grade being edited when the level changes (or
// the levels are read again) is saved first, as leaving a record saves it, instead of being
// dropped with the list. A refused save raises and the level stays where it was, with the grade
// still in edit for the user to correct.
void TDtmBeNives::guardarGradoPendiente()
{
    if (!QryBeDnive->active() ||
        (QryBeDnive->state() != DataSetState::Edit && QryBeDnive->state() != DataSetState::Insert))
        return;
    // Has the bound controls hand over what was typed, so that modified() also sees a cell the
    // user has not left yet.
    QryBeDnive->dataEvent(data::DataEvent::UpdateData);
    // Posting goes through QryBeDniveBeforePost, with its stamps and name check. A grade that was
    // opened but not changed is cancelled instead, so no empty row is saved and no audit stamp is
    // renewed.
    if (QryBeDnive->modified())
        QryBeDnive->post();
    else
        QryBeDnive->cancel();
}

// Closes the grades, sets company and level and opens them again, so the list is read anew for the
// current level. With level 4 selected PIN_COD_NIVE is 4; with no levels it is 0, which is not a
// code of the fixed list.
void TDtmBeNives::seguirNivel()
{
    QryBeDnive->close();
    QryBeDnive->paramByName(QStringLiteral("PSM_COD_EMPR"))
        ->setValue(int(session::session().gSmCodEmpr));
    const qint64 nivel = QryBeNives->isEmpty()
                             ? 0
                             : QryBeNives->fieldByName(QStringLiteral("COD_NIVE"))->asInteger();
    QryBeDnive->paramByName(QStringLiteral("PIN_COD_NIVE"))->setValue(int(nivel));
    QryBeDnive->open();
}

void TDtmBeNives::QryBeNivesAfterOpen(Dataset&)
{
    // Also runs when the levels come back empty, so the grades are open on level 0 instead of
    // keeping those of an earlier read.
    seguirNivel();
}

void TDtmBeNives::QryBeNivesAfterScroll(Dataset&)
{
    seguirNivel();
}

// A new level was being inserted while the grades list followed "no level" (level 0); once it
// is saved the list must follow the level it became, or a refresh of the grades would show
// those of level 0 and the grades just added would seem lost.
void TDtmBeNives::QryBeNivesAfterPost(Dataset&)
{
    const qint64 nivel = QryBeNives->isEmpty()
                             ? 0
                             : QryBeNives->fieldByName(QStringLiteral("COD_NIVE"))->asInteger();
    // Reopens the list when its level is out of date. After inserting level 5 the parameter is
    // still 0, so the grades are read again; after editing level 5 it already matches, and the
    // list keeps its place.
    if (!QryBeDnive->active() ||
        QryBeDnive->paramByName(QStringLiteral("PIN_COD_NIVE"))->value().toLongLong() != nivel)
        seguirNivel();
}

namespace {

// Who and when, common to levels and grades. ACT_ESTA is left to the callers, since it depends on
// whether the record is new.
void sellarAuditoria(Dataset& ds)
{
    ds.fieldByName(QStringLiteral("ACT_USUA"))->setAsString(session::session().gStCodUsua);
    ds.fieldByName(QStringLiteral("ACT_HORA"))->setAsDateTime(QDateTime::currentDateTime());
}

} // namespace

// Fills the columns the user does not enter. An insert gets "A" and its key columns; an edit gets
// "M" and keeps the company and grade code it had.
void TDtmBeNives::QryBeNivesBeforePost(Dataset& ds)
{
    const DataSetState state = ds.state();
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    sellarAuditoria(ds);
    if (state == DataSetState::Insert) {
        ds.fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("A"));
        ds.fieldByName(QStringLiteral("COD_EMPR"))->setAsInteger(session::session().gSmCodEmpr);
        // This value makes the row a level: with another one the filter of QryBeNives would leave
        // it out at the next read. NOM_GRAE is a required column, so it gets a value too.
        ds.fieldByName(QStringLiteral("COD_GRAE"))->setAsString(QStringLiteral("-1"));
        ds.fieldByName(QStringLiteral("NOM_GRAE"))->setAsString(QStringLiteral("-1"));
    } else {
        ds.fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("M"));
    }
}

void TDtmBeNives::QryBeNivesBeforeDelete(Dataset&)
{
    // The grades list follows the current level, so a row in it means that this level has grades.
    // The exception stops the delete.
    if (QryBeDnive->active() && !QryBeDnive->isEmpty())
        throw Exception(u("El Nivel de Escolaridad tiene Grados Asociados..."));
}

void TDtmBeNives::QryBeDniveBeforeInsert(Dataset&)
{
    // A grade takes its level from the current row of QryBeNives when it is saved, so that row
    // must exist and have a code. The null test covers a new level whose code has not been chosen.
    if (!QryBeNives->active() || QryBeNives->isEmpty() ||
        QryBeNives->fieldByName(QStringLiteral("COD_NIVE"))->isNull())
        throw Exception(u("No ha seleccionado un Nivel de Escolaridad válido..."));
}

void TDtmBeNives::QryBeDniveBeforePost(Dataset& ds)
{
    const DataSetState state = ds.state();
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    sellarAuditoria(ds);
    if (state == DataSetState::Insert) {
        ds.fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("A"));
        ds.fieldByName(QStringLiteral("COD_EMPR"))->setAsInteger(session::session().gSmCodEmpr);
        // Taken from the level's own row rather than from the PIN_COD_NIVE parameter, which stays
        // at 0 until a newly inserted level has been saved.
        ds.fieldByName(QStringLiteral("COD_NIVE"))
            ->setValue(QryBeNives->fieldByName(QStringLiteral("COD_NIVE"))->value());
    } else {
        ds.fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("M"));
    }
    // Last, once the grade knows its level: a name that nearly repeats another grade's is
    // saved only when the user says so.
    comprobarNombreGrado(*QryBeDnive);
}

// Names are compared with their exact case, and values are read from the session at the moment the
// report asks. The company is answered under "gStCodEmpr" but comes from the numeric gSmCodEmpr.
QVariant TDtmBeNives::frxRptBeNivesGetValue(const QString& VarName) const
{
    const session::TParamSesion& s = session::session();
    if (VarName == QLatin1String("gStCodUsua"))
        return s.gStCodUsua;
    if (VarName == QLatin1String("gStNomProg"))
        return s.gStNomProg;
    if (VarName == QLatin1String("gStDateFormat"))
        return s.gStDateFormat;
    if (VarName == QLatin1String("gStCodEmpr"))
        return int(s.gSmCodEmpr);
    return QVariant();
}

} // namespace orv::screens
