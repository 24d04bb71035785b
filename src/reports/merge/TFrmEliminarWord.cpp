/*
 * Lets the user mark merge definitions for deletion and confirms the choice, but deletes nothing
 * itself. The caller fills QLC with a name and a number per entry, shows the dialog, and
 * afterwards reads gBoEliminoPlantilla and seleccionados() to learn what to remove.
 */
#include "reports/merge/TFrmEliminarWord.h"

#include "controls/TQsListCodigo.h"
#include "platform/Application.h"
#include "platform/MessageService.h"
#include "reports/merge/MergeCommon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::reports::merge {

TFrmEliminarWord::TFrmEliminarWord(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmEliminarWord"));
    setWindowTitle(tituloFormas());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(
        banner(this, QStringLiteral("Eliminar"), QStringLiteral("Combinación con Word")));
    Label1 = new QLabel(QStringLiteral("Seleccione los documentos a Eliminar :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QLC = new controls::TQsListCodigo(this);
    QLC->setObjectName(QStringLiteral("QLC"));
    // Several entries can be marked at once, with Ctrl or Shift as usual in Qt.
    QLC->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QLC->setMinimumSize(340, 200);
    Label1->setBuddy(QLC);
    raiz->addWidget(Label1);
    raiz->addWidget(QLC, 1);
    auto* pie = new QHBoxLayout;
    pie->addStretch(1);
    BitBtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BitBtnAceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
    BitBtnAceptar->setDefault(true);
    BitBtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BitBtnCancelar->setObjectName(QStringLiteral("BitBtnCancelar"));
    pie->addWidget(BitBtnAceptar);
    pie->addWidget(BitBtnCancelar);
    raiz->addLayout(pie);

    auto& app = platform::Application::instance();
    connect(BitBtnAceptar, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { BitBtnAceptarClick(); }); });
    // A double click goes through the same handler as Aceptar, so it asks for confirmation too and
    // covers the whole selection.
    connect(QLC, &QListWidget::itemDoubleClicked, this,
            [this, &app] { app.guard([this] { BitBtnAceptarClick(); }); });
    connect(BitBtnCancelar, &QPushButton::clicked, this, &TFrmEliminarWord::BitBtnCancelarClick);
}

TFrmEliminarWord::~TFrmEliminarWord() = default;

// Walks the rows in list order, so the order of clicking does not matter: with codes 3, 5 and 8
// and the last and first rows marked, the result is 3, 8. It depends on Codigos() matching the
// items row by row.
QList<int> TFrmEliminarWord::seleccionados() const
{
    QList<int> r;
    for (int i = 0; i < QLC->count(); ++i)
        if (QLC->item(i)->isSelected())
            r << QLC->Codigos().value(i).toInt();
    return r;
}

void TFrmEliminarWord::BitBtnAceptarClick()
{
    // With nothing marked the dialog warns and stays open, so the user can still choose.
    if (seleccionados().isEmpty()) {
        platform::MessageService::messageBox(
            QStringLiteral("No Ha Seleccionado ningun Documento a Eliminar."),
            platform::Application::instance().title(), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    gBoEliminoPlantilla =
        platform::MessageService::messageBox(
            QStringLiteral("Desea Eliminar las Combinaciones con Word Seleccionadas, con sus "
                           "Archivos de Datos y Plantillas?"),
            platform::Application::instance().title(),
            platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
    // Reached after Yes and after No, so an accepted result alone does not mean that the deletion
    // was confirmed.
    accept();
}

// Clears the flag before closing, so a Yes given earlier on the same form object cannot be taken
// as the answer this time.
void TFrmEliminarWord::BitBtnCancelarClick()
{
    gBoEliminoPlantilla = false;
    reject();
}

} // namespace orv::reports::merge
