/*
 * Shows the field rows in a grid, takes the new values and returns them as a change list or an
 * UPDATE statement. Both entry points set the mode, clear the last change list, fill the grid and
 * run the dialog modally. "Si" passes through a check that throws when a value is bad or nothing
 * changed, so the dialog closes with mrYes only after the check succeeds. The grid is the single
 * store of the typed values: the check reads it, and statement mode reads it again after the
 * dialog closes.
 */
#include "update/TFrmGnUpdate.h"

#include "data/ClientDataSet.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orv::update {

namespace {

// The order must match the header labels and the widths in the constructor; the acceptance test
// also addresses CAMPO and VALOR by the plain numbers 1 and 3.
enum Columna
{
    kDescripcion = 0,
    kCampo = 1,
    kTipo = 2,
    kValor = 3
};

// Enabled but neither selectable nor editable, so the user can type only in VALOR. The table takes
// ownership of the item in setItem.
QTableWidgetItem* celdaFija(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

// The widgets are children of the dialog, which deletes them, so the public pointers must not be
// deleted or used after it.
TFrmGnUpdate::TFrmGnUpdate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmGnUpdate"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(602, 220);
    setFont(QFont(QStringLiteral("Arial"), 8));

    // The grid takes the whole width, so that its four columns fit without scrolling.
    auto* cuerpo = new QVBoxLayout(this);
    cuerpo->setContentsMargins(4, 4, 4, 4);
    StrngGrdUpdate = new QTableWidget(0, 4, this);
    StrngGrdUpdate->setObjectName(QStringLiteral("StrngGrdUpdate"));
    StrngGrdUpdate->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"),
                                               QStringLiteral("CAMPO"), QStringLiteral("TIPO"),
                                               QStringLiteral("VALOR")});
    StrngGrdUpdate->verticalHeader()->setVisible(false);
    StrngGrdUpdate->verticalHeader()->setDefaultSectionSize(18);
    // The widths add up to 573. The dialog is 602 wide less 8 of margins, which leaves 21 for the
    // frame and a vertical scroll bar.
    const int anchos[] = {226, 127, 42, 178};
    for (int c = 0; c < 4; ++c)
        StrngGrdUpdate->setColumnWidth(c, anchos[c]);
    StrngGrdUpdate->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    StrngGrdUpdate->setSelectionMode(QAbstractItemView::SingleSelection);
    StrngGrdUpdate->setTabKeyNavigation(true);
    cuerpo->addWidget(StrngGrdUpdate, 1);

    EdtCampos = new QLineEdit(this);
    EdtCampos->setObjectName(QStringLiteral("EdtCampos"));
    EdtCampos->setPlaceholderText(QStringLiteral("Buscar campo"));
    cuerpo->addWidget(EdtCampos);

    auto* pie = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(24, 24));
    pie->addWidget(Image1);
    Label1 = new QLabel(QStringLiteral("Desea Continuar con La Actualización en  Grupo"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont negrita = Label1->font();
    negrita.setBold(true);
    Label1->setFont(negrita);
    pie->addWidget(Label1, 1);
    SpeedButton1 = new QPushButton(QStringLiteral("Si"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the search
    // box could then press "Si".
    SpeedButton1->setAutoDefault(false);
    SpeedButton2 = new QPushButton(QStringLiteral("No"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoDefault(false);
    pie->addWidget(SpeedButton1);
    pie->addWidget(SpeedButton2);
    cuerpo->addLayout(pie);

    // A refused confirmation is reported by throwing, and Qt does not support exceptions that
    // leave a slot, so each handler runs inside guard.
    auto& app = platform::Application::instance();
    connect(EdtCampos, &QLineEdit::textChanged, this,
            [this, &app] { app.guard([this] { EdtCamposChange(); }); });
    connect(SpeedButton1, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { SpeedButton2Click(); }); });
}

TFrmGnUpdate::~TFrmGnUpdate() = default;

// Appends to the list, so a second call on the same list repeats the fields unless it is cleared
// first. A null dataset adds nothing.
void TFrmGnUpdate::PLsGn_GenerarEstructura(const data::Dataset* pQuery, TListaCampos& pLstCampos,
                                           bool)
{
    if (pQuery)
        pLstCampos += camposActualizables(*pQuery);
}

void TFrmGnUpdate::PLsGn_LiberarEstructura(TListaCampos& pLstCampos)
{
    pLstCampos.clear();
}

// Can run again on the same dialog: setRowCount drops surplus rows and setItem replaces the old
// cells. A row that throws turns the result to false without stopping the others.
bool TFrmGnUpdate::llenarGrilla(const TListaCampos& campos)
{
    setWindowTitle(QStringLiteral("Orvane ") + QString::number(QDate::currentDate().year()) +
                   QStringLiteral(" - Actualización en Grupo."));
    bool todo = true;
    StrngGrdUpdate->setRowCount(int(campos.size()));
    for (int i = 0; i < campos.size(); ++i) {
        const TArregloCampos& c = campos.at(i);
        try {
            StrngGrdUpdate->setItem(i, kDescripcion, celdaFija(c.lStDescCampo));
            StrngGrdUpdate->setItem(i, kCampo, celdaFija(c.lStNombCampo));
            StrngGrdUpdate->setItem(i, kTipo, celdaFija(c.lStTipoCampo));
            auto* valor = new QTableWidgetItem(c.lStValoCampo);
            valor->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            StrngGrdUpdate->setItem(i, kValor, valor);
        } catch (...) {
            todo = false;
        }
    }
    // With VALOR current, typing opens its editor at once, because AnyKeyPressed is among the edit
    // triggers.
    if (!campos.isEmpty())
        StrngGrdUpdate->setCurrentCell(0, kValor);
    return todo;
}

// The record starts with the name and the grid with the description, so the first two columns are
// swapped here. A missing cell reads as empty text, and text in a cell editor still open is not
// seen, which is why confirmar closes it first.
TListaCampos TFrmGnUpdate::filas() const
{
    TListaCampos l;
    for (int r = 0; r < StrngGrdUpdate->rowCount(); ++r) {
        auto texto = [&](int c) {
            const QTableWidgetItem* it = StrngGrdUpdate->item(r, c);
            return it ? it->text() : QString();
        };
        l.append({texto(kCampo), texto(kDescripcion), texto(kTipo), texto(kValor)});
    }
    return l;
}

// Goes to the first row whose description contains the text. An emptied box returns to the first
// row, since the empty string is found in any description; without a match the current cell stays.
void TFrmGnUpdate::EdtCamposChange()
{
    const QString buscado = EdtCampos->text();
    for (int r = 0; r < StrngGrdUpdate->rowCount(); ++r) {
        const QTableWidgetItem* it = StrngGrdUpdate->item(r, kDescripcion);
        if (it && it->text().contains(buscado, Qt::CaseInsensitive)) {
            StrngGrdUpdate->scrollToItem(StrngGrdUpdate->item(r, kValor),
                                         QAbstractItemView::PositionAtTop);
            StrngGrdUpdate->setCurrentCell(r, kValor);
            return;
        }
    }
}

// FCAmposBloqueo is set last, so a refusal leaves it as it was. In statement mode a value typed in
// a row with an empty type letter fills the change list but not the SET list, so both are tested.
void TFrmGnUpdate::confirmar()
{
    // Moving the current cell away commits an open cell editor.
    StrngGrdUpdate->setCurrentIndex(QModelIndex());
    EdtCampos->setFocus();
    const TListaCampos rows = filas();
    validarNumeros(rows);
    const QString cambios = listaCambios(rows);
    // In statement mode only values the statement can carry count as modifications.
    if (cambios.isEmpty() || (m_modoSentencia && listaSet(rows).isEmpty()))
        throw Exception(QStringLiteral("No Existen Modificaciones Para Actualizar!!!"));
    FCAmposBloqueo = cambios;
}

// When confirmar throws, done is not reached and the dialog stays open for correction.
void TFrmGnUpdate::SpeedButton1Click()
{
    confirmar();
    done(platform::mrYes);
}

void TFrmGnUpdate::SpeedButton2Click()
{
    done(platform::mrCancel);
}

// The caller's string is overwritten on both paths, so a cancelled dialog cannot leave an older
// list in it.
bool TFrmGnUpdate::FboGn_EstructurarCambios(const TListaCampos& pArCamposUpdate,
                                            QString& pArCamposCambio, bool)
{
    m_modoSentencia = false;
    FCAmposBloqueo.clear();
    llenarGrilla(pArCamposUpdate);
    const bool si = platform::MessageService::execModal(*this) == platform::mrYes;
    pArCamposCambio = si ? FCAmposBloqueo : QString();
    return si;
}

// pSQL is cleared before the dialog opens, so cancelling, a null pQuery or an empty statement
// leaves it empty.
bool TFrmGnUpdate::FboGn_EstructurarUpdate(const TListaCampos& pArCamposUpdate, const QStringList&,
                                           const data::ClientDataSet* pQuery, QString& pSQL,
                                           const QString&, bool)
{
    m_modoSentencia = true;
    FCAmposBloqueo.clear();
    pSQL.clear();
    bool resultado = llenarGrilla(pArCamposUpdate);
    if (platform::MessageService::execModal(*this) != platform::mrYes || !pQuery)
        return false;
    // Closing the dialog only hides it, so the cells can still be read. sentenciaUpdate checks the
    // numbers once more.
    const QString sentencia = sentenciaUpdate(pQuery->commandText(), filas());
    if (sentencia.isEmpty())
        return false;
    pSQL = sentencia;
    return resultado;
}

} // namespace orv::update
