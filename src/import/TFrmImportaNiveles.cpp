/*
 * Dialog that imports school levels and grades from a file in three steps: load the file, preview
 * it against the server, apply the accepted rows. cargarArchivo reads the table and proposes a
 * column for each value, BtnVistaPreviaClick has the rows judged with the columns chosen by then,
 * and BtnAplicarClick sends the accepted ones. m_import holds the table and its last verdicts,
 * while m_previewed says whether those verdicts still fit the choices on screen. Changing a column
 * or the check box clears that flag, and actualizarBotones then disables the apply button until
 * the next preview.
 */
#include "import/TFrmImportaNiveles.h"

#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/FileDialogs.h"
#include "platform/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orv::importing {

namespace {

using platform::MessageService;

const QString kCaption = QStringLiteral("Importar Niveles y Grados");

// Row background by verdict: light green for new, light yellow for changed, white for unchanged,
// light red for refused.
QColor colorOf(const LevelVerdict& v)
{
    switch (v.kind) {
    case LevelVerdict::New:
        return QColor(0xDF, 0xF5, 0xDF);
    case LevelVerdict::Changed:
        return QColor(0xFF, 0xF4, 0xCC);
    case LevelVerdict::Unchanged:
        return QColor(Qt::white);
    case LevelVerdict::Refused:
        break;
    }
    return QColor(0xF9, 0xD9, 0xD9);
}

// A level of 0 means the verdict carries no usable number, so the cell stays blank instead of
// showing "0".
QString levelText(const LevelVerdict& v)
{
    return v.level > 0 ? QString::number(v.level) : QString();
}

} // namespace

// construir has to come first, because actualizarBotones dereferences the buttons it creates. With
// no file loaded yet, that first update disables both preview and apply. A null connection is not
// noticed here; LevelImport::call raises for it at the first preview.
TFrmImportaNiveles::TFrmImportaNiveles(data::PDCOMConnection* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("FrmImportaNiveles"));
    setWindowTitle(kCaption);
    construir();
    actualizarBotones();
}

TFrmImportaNiveles::~TFrmImportaNiveles() = default;

void TFrmImportaNiveles::construir()
{
    auto* raiz = new QVBoxLayout(this);

    auto* archivo = new QHBoxLayout;
    auto* lblArchivo = new QLabel(QStringLiteral("Arc&hivo:"), this);
    EdtArchivo = new QLineEdit(this);
    EdtArchivo->setObjectName(QStringLiteral("EdtArchivo"));
    EdtArchivo->setReadOnly(true);
    EdtArchivo->setPlaceholderText(
        QStringLiteral("Un libro de Excel (.xlsx) o un texto separado por comas o tabuladores"));
    lblArchivo->setBuddy(EdtArchivo);
    BtnExaminar = new QPushButton(QStringLiteral("&Examinar ..."), this);
    BtnExaminar->setObjectName(QStringLiteral("BtnExaminar"));
    archivo->addWidget(lblArchivo);
    archivo->addWidget(EdtArchivo, 1);
    archivo->addWidget(BtnExaminar);
    raiz->addLayout(archivo);
    LblFormato = new QLabel(this);
    LblFormato->setObjectName(QStringLiteral("LblFormato"));
    raiz->addWidget(LblFormato);

    auto* grupo = new QGroupBox(QStringLiteral(" Columnas del archivo "), this);
    grupo->setObjectName(QStringLiteral("GrbColumnas"));
    auto* form = new QFormLayout(grupo);
    // The combo is passed as a reference to the member pointer, so each call below creates the
    // widget and fills in its member. The buddy label gives the combo its keyboard shortcut.
    const auto combo = [&](QComboBox*& c, const char* name, const QString& label) {
        c = new QComboBox(grupo);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(260);
        auto* l = new QLabel(label, grupo);
        l->setBuddy(c);
        form->addRow(l, c);
        // The verdicts were made with the former columns, so another choice invalidates them. The
        // handler uses buttons that are created further down; it works because the empty combos
        // emit nothing during construction, so do not fill them before construir has ended.
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            m_previewed = false;
            actualizarBotones();
        });
    };
    combo(CmbNivel, "CmbNivel", QStringLiteral("Código del &nivel:"));
    combo(CmbNombreNivel, "CmbNombreNivel", QStringLiteral("Nombre del nive&l (opcional):"));
    combo(CmbGrado, "CmbGrado", QStringLiteral("Código del &grado:"));
    combo(CmbNombreGrado, "CmbNombreGrado", QStringLiteral("Nombre del gra&do:"));
    ChkCrearNiveles = new QCheckBox(QStringLiteral("Crear los niveles que &falten"), grupo);
    ChkCrearNiveles->setObjectName(QStringLiteral("ChkCrearNiveles"));
    ChkCrearNiveles->setToolTip(
        QStringLiteral("Un grado cuyo nivel no existe en la empresa agrega también el nivel"));
    // This setting goes to the server with the preview and again with the apply. Dropping the
    // preview on a change ensures that the apply runs with the same setting the verdicts were made
    // with.
    connect(ChkCrearNiveles, &QCheckBox::toggled, this, [this] {
        m_previewed = false;
        actualizarBotones();
    });
    form->addRow(QString(), ChkCrearNiveles);
    raiz->addWidget(grupo);

    auto* vista = new QHBoxLayout;
    BtnVistaPrevia = new QPushButton(QStringLiteral("&Vista previa"), this);
    BtnVistaPrevia->setObjectName(QStringLiteral("BtnVistaPrevia"));
    vista->addWidget(BtnVistaPrevia);
    LblResumen = new QLabel(this);
    LblResumen->setObjectName(QStringLiteral("LblResumen"));
    vista->addWidget(LblResumen, 1);
    raiz->addLayout(vista);

    // The order of these seven columns must match the list of texts in mostrar, which also treats
    // column 6, the remark, specially.
    TblVistaPrevia = new QTableWidget(0, 7, this);
    TblVistaPrevia->setObjectName(QStringLiteral("TblVistaPrevia"));
    TblVistaPrevia->setHorizontalHeaderLabels(
        {QStringLiteral("Fila"), QStringLiteral("Nivel"), QStringLiteral("Grado"),
         QStringLiteral("Nombre anterior"), QStringLiteral("Nombre nuevo"),
         QStringLiteral("Resultado"), QStringLiteral("Observación")});
    TblVistaPrevia->verticalHeader()->setVisible(false);
    TblVistaPrevia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TblVistaPrevia->setSelectionBehavior(QAbstractItemView::SelectRows);
    TblVistaPrevia->horizontalHeader()->setStretchLastSection(true);
    TblVistaPrevia->setColumnWidth(0, 50);
    TblVistaPrevia->setColumnWidth(1, 50);
    TblVistaPrevia->setColumnWidth(2, 80);
    TblVistaPrevia->setColumnWidth(3, 150);
    TblVistaPrevia->setColumnWidth(4, 150);
    TblVistaPrevia->setColumnWidth(5, 90);
    TblVistaPrevia->setWordWrap(true);
    raiz->addWidget(TblVistaPrevia, 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    BtnAplicar = new QPushButton(QStringLiteral("&Aplicar"), this);
    BtnAplicar->setObjectName(QStringLiteral("BtnAplicar"));
    BtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
    botones->addWidget(BtnAplicar);
    botones->addWidget(BtnCerrar);
    raiz->addLayout(botones);

    connect(BtnExaminar, &QPushButton::clicked, this, [this] { BtnExaminarClick(); });
    connect(BtnVistaPrevia, &QPushButton::clicked, this, [this] { BtnVistaPreviaClick(); });
    connect(BtnAplicar, &QPushButton::clicked, this, [this] { BtnAplicarClick(); });
    // Closing always ends the dialog as rejected, even after a successful import, so the result
    // code does not tell the caller that something was written. The m_onApplied callback does.
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::reject);
    resize(980, 580);
}

void TFrmImportaNiveles::BtnExaminarClick()
{
    platform::Application::instance().guard([&] {
        QFileDialog d(this, QStringLiteral("Importar niveles y grados"));
        d.setObjectName(QStringLiteral("OpenDialog"));
        platform::prepararDialogoArchivos(d, QStringLiteral("importacion"));
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        d.setNameFilters({QStringLiteral("Libros de Excel y textos (*.xlsx *.csv *.txt *.tsv)"),
                          QStringLiteral("Todos los archivos (*)")});
        // Cancelling keeps the file loaded before, with its columns and preview.
        if (MessageService::execModal(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
            return;
        const QString path = d.selectedFiles().constFirst();
        platform::recordarCarpeta(QStringLiteral("importacion"), path);
        cargarArchivo(path);
    });
}

// Loads the file and resets everything that depended on the former one. The reading comes before
// any change to the dialog, so if readTableFile throws, the earlier file, its columns and its
// preview remain usable.
void TFrmImportaNiveles::cargarArchivo(const QString& path)
{
    platform::Application::instance().guard([&] {
        TableFile table;
        {
            // The inner block ends the wait cursor's scope as soon as the file is read.
            platform::CursorGuard wait;
            table = readTableFile(path);
        }
        // Only the bare name is kept for the server calls; the full path is just shown.
        m_fileName = QFileInfo(path).fileName();
        EdtArchivo->setText(path);
        LblFormato->setText(QStringLiteral("%1: %2 filas después del encabezado")
                                .arg(table.format)
                                .arg(table.rows.size()));
        const LevelColumns guess = guessLevelColumns(table.header);
        const auto fill = [&](QComboBox* c, int chosen) {
            // clear, addItem and setCurrentIndex would each emit currentIndexChanged and run the
            // handler while m_import still holds the former file. The flag and the buttons are
            // updated once, at the end.
            const QSignalBlocker block(c);
            c->clear();
            c->addItem(QStringLiteral("(ninguna)"), -1);
            for (int i = 0; i < table.header.size(); ++i) {
                // A column without a caption can still be chosen, by its position counted from 1:
                // index 2 appears as "(columna 3)".
                const QString title = table.header[i].isEmpty()
                                          ? QStringLiteral("(columna %1)").arg(i + 1)
                                          : table.header[i];
                c->addItem(title, i);
            }
            // The entry "(ninguna)" comes first, so entries lie one place after their columns: a
            // guess of 2 selects entry 3, and a guess of -1 selects entry 0.
            c->setCurrentIndex(chosen + 1);
        };
        fill(CmbNivel, guess.level);
        fill(CmbNombreNivel, guess.levelName);
        fill(CmbGrado, guess.grade);
        fill(CmbNombreGrado, guess.name);
        // The table is moved away here, so whatever reads its header, format or rows has to stay
        // above this line. emplace also discards the former import together with its verdicts.
        m_import.emplace(std::move(table), guess);
        m_previewed = false;
        TblVistaPrevia->setRowCount(0);
        LblResumen->clear();
        actualizarBotones();
    });
}

// Reads the chosen columns back from the item data. A combo without entries has invalid data, and
// toInt would turn that into 0, the first column, hence the explicit -1.
LevelColumns TFrmImportaNiveles::columnas() const
{
    LevelColumns c;
    c.level = CmbNivel->currentData().isValid() ? CmbNivel->currentData().toInt() : -1;
    c.levelName =
        CmbNombreNivel->currentData().isValid() ? CmbNombreNivel->currentData().toInt() : -1;
    c.grade = CmbGrado->currentData().isValid() ? CmbGrado->currentData().toInt() : -1;
    c.name = CmbNombreGrado->currentData().isValid() ? CmbNombreGrado->currentData().toInt() : -1;
    return c;
}

void TFrmImportaNiveles::BtnVistaPreviaClick()
{
    platform::Application::instance().guard([&] {
        if (!m_import)
            throw Exception(QStringLiteral("Escoja primero el archivo que desea importar"));
        const LevelColumns c = columnas();
        // Either column is enough to identify the level: its code or its name.
        if (c.level < 0 && c.levelName < 0)
            throw Exception(QStringLiteral("Indique la columna del código o del nombre del nivel"));
        // The comparison is true when exactly one of the two is missing: grade 2 with name -1
        // gives false != true and raises. With both missing, the rows describe levels alone.
        if ((c.grade < 0) != (c.name < 0))
            throw Exception(QStringLiteral(
                "Indique las dos columnas del grado, su código y su nombre, o ninguna de ellas"));
        // The rows are read again with the columns chosen now.
        LevelImport import(m_import->table(), c);
        LevelImportAnswer a;
        {
            platform::CursorGuard wait;
            a = import.preview(m_connection, ChkCrearNiveles->isChecked(), m_fileName);
        }
        // The new import replaces the old one only after the server has answered. If the preview
        // throws, m_import, m_previewed and the list stay as they were.
        m_import = std::move(import);
        m_previewed = true;
        mostrar(a.rows, false);
        // Has to follow the two assignments above, since the apply button depends on the flag and
        // on the new verdicts.
        actualizarBotones();
    });
}

void TFrmImportaNiveles::BtnAplicarClick()
{
    platform::Application::instance().guard([&] {
        // The apply button is disabled in these cases and when no row is accepted; the checks here
        // repeat that condition for the handler itself.
        if (!m_import || !m_previewed)
            return;
        int accepted = 0;
        for (const LevelVerdict& v : m_import->lastPreview())
            accepted += v.accepted() ? 1 : 0;
        if (accepted == 0)
            return;
        if (MessageService::messageBox(
                QStringLiteral("¿Desea aplicar en la empresa las filas aceptadas (%1)? Las filas "
                               "rechazadas no se importan.")
                    .arg(accepted),
                kCaption, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return;
        LevelImportAnswer a;
        {
            platform::CursorGuard wait;
            // If this throws, m_previewed stays set and the same preview can be applied again.
            a = m_import->apply(m_connection, ChkCrearNiveles->isChecked(), m_fileName);
        }
        // The apply's verdicts take the place of the preview's for the rows it judged again.
        QList<LevelVerdict> shown = m_import->lastPreview();
        int lost = 0;
        for (LevelVerdict& v : shown)
            for (const LevelVerdict& done : a.rows)
                if (done.line == v.line) {
                    v = done;
                    lost += done.kind == LevelVerdict::Refused ? 1 : 0;
                }
        mostrar(shown, true);
        // The verdicts describe the server before the import, so applying again takes a new
        // preview.
        m_previewed = false;
        actualizarBotones();
        // The callback runs only if at least one row was written, and before the closing message
        // is shown.
        if (a.inserted + a.updated > 0 && m_onApplied)
            m_onApplied();
        QString text =
            QStringLiteral("Importación aplicada.\nFilas nuevas: %1\nFilas cambiadas: %2")
                .arg(a.inserted)
                .arg(a.updated);
        if (lost > 0)
            text +=
                QStringLiteral("\nFilas que cambiaron en el servidor después de la vista previa "
                               "y no se importaron: %1 (vea la lista)")
                    .arg(lost);
        MessageService::messageBox(text, kCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
    });
}

// Fills the list with one row per verdict and writes the summary below the columns. applied
// changes only the wording: the result column uses appliedText and the summary begins with
// "Aplicado. ".
void TFrmImportaNiveles::mostrar(const QList<LevelVerdict>& rows, bool applied)
{
    TblVistaPrevia->setRowCount(0);
    TblVistaPrevia->setRowCount(int(rows.size()));
    // Indexed by LevelVerdict::Kind, whose four values run from 0 to 3; a new kind needs a larger
    // array.
    int counts[4] = {0, 0, 0, 0};
    int warnings = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const LevelVerdict& v = rows[i];
        ++counts[v.kind];
        // A refused row shows why it was refused; the others show their warning, which may be
        // empty.
        QString note = v.kind == LevelVerdict::Refused ? v.reason : v.warning;
        // The note about the new level goes in front of an existing one: level 4 with the warning
        // "X" gives "Agrega también el nivel 4; X".
        if (v.createsLevel)
            note = QStringLiteral("Agrega también el nivel %1").arg(v.level) +
                   (note.isEmpty() ? QString() : QStringLiteral("; ") + note);
        // Only accepted rows count here. An unchanged row with a warning shows its text, but is
        // neither counted nor written in the warning colour.
        warnings += v.accepted() && !v.warning.isEmpty() ? 1 : 0;
        // A row that was not refused and has no grade is about the level itself.
        const QString grade = v.grade.isEmpty() && v.kind != LevelVerdict::Refused
                                  ? QStringLiteral("(nivel)")
                                  : v.grade;
        const QStringList texts{QString::number(v.line),
                                levelText(v),
                                grade,
                                v.oldName,
                                v.newName,
                                applied ? v.appliedText() : v.kindText(),
                                note};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setBackground(colorOf(v));
            if (c == 6 && v.accepted() && !v.warning.isEmpty())
                item->setForeground(QColor(0xA0, 0x50, 0x00));
            if (c == 6)
                item->setToolTip(note);
            // The table takes ownership of the item.
            TblVistaPrevia->setItem(i, c, item);
        }
    }
    // Comes after the loop, because the row heights are measured from the cells' texts.
    ajustarFilas();
    QString resumen = QStringLiteral("%1%2 filas. Nuevas: %3; cambiadas: %4; sin cambios: %5; "
                                     "rechazadas: %6")
                          .arg(applied ? QStringLiteral("Aplicado. ") : QString())
                          .arg(rows.size())
                          .arg(counts[LevelVerdict::New])
                          .arg(counts[LevelVerdict::Changed])
                          .arg(counts[LevelVerdict::Unchanged])
                          .arg(counts[LevelVerdict::Refused]);
    if (warnings > 0)
        resumen += QStringLiteral("; con advertencias: %1").arg(warnings);
    LblResumen->setText(resumen);
}

// Long reasons wrap in their cell. Measuring every row costs time on a long file, so only a list
// of moderate length gets rows of its texts' height (the rest keep one line and a tooltip), and
// only once the window has its width.
void TFrmImportaNiveles::ajustarFilas()
{
    // A list of exactly 2000 rows is still measured. While the dialog is hidden nothing happens
    // here, and showEvent calls this again.
    if (isVisible() && TblVistaPrevia->rowCount() <= 2000)
        TblVistaPrevia->resizeRowsToContents();
}

// Covers a list filled before the dialog was visible, whose rows ajustarFilas had skipped.
void TFrmImportaNiveles::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    ajustarFilas();
}

// Sets both buttons from the current state, so it has to be called after each change to m_import
// or m_previewed. Preview needs only a loaded file, since missing columns are reported on the
// click. Apply needs a preview that still holds and at least one accepted row in it.
void TFrmImportaNiveles::actualizarBotones()
{
    BtnVistaPrevia->setEnabled(m_import.has_value());
    bool accepted = false;
    if (m_import && m_previewed)
        for (const LevelVerdict& v : m_import->lastPreview())
            accepted = accepted || v.accepted();
    BtnAplicar->setEnabled(accepted);
}

} // namespace orv::importing
