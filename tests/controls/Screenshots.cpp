// Saves a picture of each data-aware control, filled with sample data, into the folder given as
// the first argument (default: the current folder). Runs offscreen.

#include "controls/DBCheckBox.h"
#include "controls/DBEdit.h"
#include "controls/DBLookupComboBox.h"
#include "controls/DBRadioGroup.h"
#include "controls/DBText.h"
#include "controls/ReconcileErrorDialog.h"
#include "controls/TDBCmbCodigoBox.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TOrvaneDate.h"
#include "controls/TQNavegador.h"
#include "controls/TQsFecha.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>

using namespace orv::controls;
using orv::data::ClientDataSet;
using orv::data::DataSource;
using orv::transport::FieldType;

namespace {

// Shows a widget, lets Qt handle the waiting layout and paint events, and writes what it looks
// like to name.png in the folder. The program never enters the Qt event loop, so this is where
// those events get handled. main() sets up each control completely before passing it here, mostly
// over one shared dataset and source, so the dataset's record and state at the moment of the call
// decide what the picture shows.
void save(QWidget& w, const QString& dir, const QString& name)
{
    w.show();
    QApplication::processEvents();
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Creates missing parent folders too, and does nothing if the folder is already there.
    QDir().mkpath(dir);

    // Declared before the source and the controls that use it, so it is destroyed after them.
    ClientDataSet levels;
    levels.addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
    levels.addField(QStringLiteral("NOM_NIVE"), FieldType::String, 128);
    levels.addField(QStringLiteral("ACT_ESTA"), FieldType::String, 1);
    levels.createDataSet();
    const char* names[] = {"1. Preescolar",
                           "2. Primaria",
                           "3. Primaria Internacional",
                           "4. Secundaria",
                           "5. Secundaria Internacional",
                           "6. Téncico / Tecnológico",
                           "7. Universitario",
                           "8. Postgrado",
                           "9. Pilotaje",
                           "10. Educación Inclusiva"};
    // Codes run from 1 to 10, matching the number at the start of each name. The names hold
    // accents, hence fromUtf8.
    for (int i = 0; i < 10; ++i)
        levels.appendRecord({i + 1, QString::fromUtf8(names[i]), QStringLiteral("M")});
    // The controls that show a single record take their value from this one, "3. Primaria
    // Internacional".
    levels.setRecNo(3);
    DataSource dts;
    dts.setDataSet(&levels);

    TOrvaneDBgrid grid;
    grid.setDataSource(&dts);
    grid.columns()
        .add(QStringLiteral("COD_NIVE"))
        .setTitle(QStringLiteral("Código"))
        .setWidth(70)
        .setColor(colors::LightGray)
        .setReadOnly(true);
    grid.columns().add(QStringLiteral("NOM_NIVE")).setTitle(QStringLiteral("Nombre")).setWidth(260);
    grid.setColorFilaA(0xFBFBFB);
    grid.setColorFoco(0xFF8000);
    grid.resize(370, 220);
    save(grid, dir, QStringLiteral("grid"));

    TQNavegador nav;
    nav.setDataSource(&dts);
    // Nine buttons, First to Cancel; the width of 252 set below gives each 28 pixels.
    nav.setVisibleButtons(NavigateButtons::range(NavigateBtn::First, NavigateBtn::Cancel));
    nav.resize(252, 28);
    save(nav, dir, QStringLiteral("navigator"));
    TQNavegador navAll;
    navAll.setDataSource(&dts);
    navAll.resize(24 * 12, 28);
    // Put into edit only for this picture, so that Post and Cancel appear enabled; cancel() then
    // returns the dataset to browsing for the controls that follow.
    levels.edit();
    save(navAll, dir, QStringLiteral("navigator_editing"));
    levels.cancel();

    TQsFecha fecha;
    save(fecha, dir, QStringLiteral("date_button"));
    TOrvaneDate calendar;
    // A fixed date keeps the same month and day selected on every run.
    calendar.setSelectedDate(QDate(2024, 3, 15));
    save(calendar, dir, QStringLiteral("calendar"));

    TDBCmbCodigoBox codes;
    codes.setItems(
        {QStringLiteral("Adición"), QStringLiteral("Modificación"), QStringLiteral("Temporal")});
    // Matched by position with the items above: the record holds "M", the second code, so the
    // combo shows "Modificación".
    codes.setCodigos({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T")});
    codes.setDataSource(&dts);
    codes.setDataField(QStringLiteral("ACT_ESTA"));
    codes.resize(200, 24);
    save(codes, dir, QStringLiteral("code_combo"));

    DBEdit edit;
    edit.setDataSource(&dts);
    edit.setDataField(QStringLiteral("NOM_NIVE"));
    edit.resize(220, 24);
    save(edit, dir, QStringLiteral("edit"));

    // Not bound to the dataset, unlike the edit box before it; only its text is set.
    DBCheckBox check;
    check.setText(QStringLiteral("Activo"));
    save(check, dir, QStringLiteral("check_box"));

    DBRadioGroup radio;
    radio.setTitle(QStringLiteral("Operación"));
    radio.setItems(
        {QStringLiteral("Adicionó"), QStringLiteral("Modificó"), QStringLiteral("Temporal")});
    radio.setValues({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T")});
    // As many columns as items, so the three options sit in one row.
    radio.setColumns(3);
    radio.setDataSource(&dts);
    radio.setDataField(QStringLiteral("ACT_ESTA"));
    radio.resize(300, 50);
    save(radio, dir, QStringLiteral("radio_group"));

    // A second dataset with one record, because a lookup needs two: the code to edit comes from
    // here and the list from the levels. Code 6 is found in COD_NIVE there, and the name of that
    // level is what gets shown.
    ClientDataSet main;
    main.addField(QStringLiteral("COD_NIVE"), FieldType::Integer);
    main.createDataSet();
    main.appendRecord({6});
    DataSource dtsMain;
    dtsMain.setDataSet(&main);
    DBLookupComboBox lookup;
    lookup.setDataSource(&dtsMain);
    lookup.setDataField(QStringLiteral("COD_NIVE"));
    lookup.setListSource(&dts);
    lookup.setKeyField(QStringLiteral("COD_NIVE"));
    lookup.setListFields(QStringLiteral("NOM_NIVE;COD_NIVE"));
    lookup.resize(260, 24);
    save(lookup, dir, QStringLiteral("lookup_combo"));

    DBText label;
    label.setDataSource(&dts);
    label.setDataField(QStringLiteral("NOM_NIVE"));
    label.resize(200, 20);
    save(label, dir, QStringLiteral("label"));

    orv::data::ReconcileRequest req;
    // The four lists run in parallel, one entry per field. The code is the same in all three
    // versions, while the name differs in each: "Primero A" now, "Primero" originally and "Primer
    // grado" on the server.
    req.fieldNames = {QStringLiteral("COD_GRAE"), QStringLiteral("NOM_GRAE")};
    req.currentValues = {QStringLiteral("01"), QStringLiteral("Primero A")};
    req.originalValues = {QStringLiteral("01"), QStringLiteral("Primero")};
    req.serverValues = {QStringLiteral("01"), QStringLiteral("Primer grado")};
    req.message = QStringLiteral("El registro fue modificado por otro usuario");
    ReconcileErrorDialog reconcile(req);
    // Shown through save() rather than exec(), which would wait for an answer that nobody gives in
    // an unattended run.
    save(reconcile, dir, QStringLiteral("reconcile_dialog"));
    return 0;
}
