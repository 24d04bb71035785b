// The toolkit's stock texts in Spanish: the button that opens an error's details and the labels
// of the file dialogs the exports and the notes open.

#include "platform/ToolkitTranslations.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(ToolkitTranslations, StockDialogsSpeakSpanish)
{
    ASSERT_TRUE(orv::platform::installToolkitTranslations(*qApp))
        << "faltan las traducciones del toolkit (qt6-translations-l10n)";

    QMessageBox box(QMessageBox::Critical, "Niveles Educativos", "Error");
    box.setDetailedText("Detalles");
    box.show();
    QStringList botones;
    for (QAbstractButton* b : box.buttons())
        botones << b->text();
    box.hide();
    EXPECT_FALSE(botones.join('|').contains("Details")) << botones.join('|').toStdString();

    QFileDialog dialog(nullptr, "Orvane - Exportar ");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList textos;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        textos << l->text();
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        textos << b->text();
    const QString todo = textos.join('|');
    for (const char* ingles : {"Look in", "File name", "Files of type", "&Open"})
        EXPECT_FALSE(todo.contains(QLatin1String(ingles))) << ingles << ": " << todo.toStdString();
    EXPECT_FALSE(textos.contains("Cancel")) << todo.toStdString();
}

} // namespace
