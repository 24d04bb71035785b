/*
 * Builds the closing row for dialogs; being the default button, it also answers Enter.
 */
#include "dialogs/BotonCerrar.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace orv::dialogs::detail {

QPushButton* botonCerrar(QDialog* dialog, QBoxLayout* layout)
{
    auto* b = new QPushButton(QStringLiteral("&Cerrar"), dialog);
    b->setObjectName(QStringLiteral("BtnCerrar"));
    b->setDefault(true);
    QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* fila = new QHBoxLayout;
    // The stretch takes the spare width and so keeps the button at the right edge.
    fila->addStretch(1);
    fila->addWidget(b);
    layout->addLayout(fila);
    return b;
}

} // namespace orv::dialogs::detail
