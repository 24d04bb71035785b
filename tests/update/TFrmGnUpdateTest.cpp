// The bulk update dialog worked as a user works it: typing values in the grid, searching a
// field, confirming and cancelling, in both of its modes.
#include "update/TFrmGnUpdate.h"

#include "data/ClientDataSet.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString lives. It makes failures show the text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace orv;
using namespace orv::update;
using orv::testsupport::MessageAnswerer;

namespace {

// The order fixes the grid rows that the tests use: COD_NIVE is row 0 and FEC_GRAD is row 3.
// FEC_GRAD has no type letter, so a value typed for it does not reach the statement.
TListaCampos campos()
{
    return {{"COD_NIVE", "Nivel", "N", ""},
            {"COD_GRAE", "Código del grado", "S", ""},
            {"NOM_GRAE", "Nombre del grado", "S", ""},
            {"FEC_GRAD", "Fecha de grado", "", ""}};
}

class GnUpdateDialog : public ::testing::Test
{
protected:
    void SetUp() override { orv::testsupport::reportFailuresToGTest(answers); }

    /// Answers the dialog once: types the values into the "VALOR" cells of the named fields
    /// through the cell editor, then clicks the button.
    void responder(QList<QPair<QString, QString>> valores, const char* boton = "SpeedButton1")
    {
        // This just registers the answer; the callback runs later, when a FboGn_ call opens the
        // dialog. The arguments are therefore captured by value, and responder has to be called
        // before the dialog method.
        answers.answerDialog(
            "FrmGnUpdate",
            [this, valores, boton](QDialog& d) {
                auto& f = static_cast<TFrmGnUpdate&>(d);
                titulo = f.windowTitle();
                for (const auto& [campo, valor] : valores) {
                    const auto items = f.StrngGrdUpdate->findItems(campo, Qt::MatchExactly);
                    EXPECT_EQ(items.size(), 1) << campo.toStdString();
                    if (items.isEmpty())
                        continue;
                    const int fila = items.first()->row();
                    f.StrngGrdUpdate->setCurrentCell(fila, 3);
                    // The editor of the previous cell goes first.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    f.StrngGrdUpdate->editItem(f.StrngGrdUpdate->item(fila, 3));
                    // findChild returns the first line edit it finds under the grid, so an old
                    // editor still waiting for deletion could take the text meant for this cell.
                    // That is why the deferred deletes are sent before a new editor opens.
                    auto* editor = f.StrngGrdUpdate->findChild<QLineEdit*>();
                    EXPECT_NE(editor, nullptr);
                    if (editor)
                        editor->setText(valor);
                }
                // The last value's editor is still open when "Si" is clicked.
                QTest::mouseClick(f.findChild<QPushButton*>(boton), Qt::LeftButton);
                return d.result();
            },
            1);
    }

    MessageAnswerer answers;
    QString titulo;
};

// The spaces typed around X are trimmed, and the two fields left blank do not appear in the list.
TEST_F(GnUpdateDialog, ChangeListOfTheTypedValues)
{
    TFrmGnUpdate dlg;
    responder({{"COD_NIVE", "5"}, {"NOM_GRAE", " X "}});
    QString cambios;
    EXPECT_TRUE(dlg.FboGn_EstructurarCambios(campos(), cambios, false));
    EXPECT_EQ(cambios, "COD_NIVE=5,NOM_GRAE=X");
    EXPECT_TRUE(titulo.startsWith("Orvane ")) << titulo.toStdString();
    EXPECT_TRUE(titulo.endsWith(QString::fromUtf8(" - Actualización en Grupo.")));
    // Only the value column can be edited.
    EXPECT_FALSE(dlg.StrngGrdUpdate->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(dlg.StrngGrdUpdate->item(0, 2)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(dlg.StrngGrdUpdate->item(0, 3)->flags() & Qt::ItemIsEditable);
}

TEST_F(GnUpdateDialog, NoValueKeepsTheDialogOpenWithTheMessage)
{
    TFrmGnUpdate dlg;
    answers.answer("No Existen Modificaciones Para Actualizar!!!", platform::IDOK, 1);
    // Starts at -1, which the callback overwrites, so the 0 checked below proves that it ran and
    // that the first click did not accept the dialog. The second button then ends the call.
    int resultado = -1;
    answers.answerDialog(
        "FrmGnUpdate",
        [&](QDialog& d) {
            QTest::mouseClick(d.findChild<QPushButton*>("SpeedButton1"), Qt::LeftButton);
            resultado = d.result();
            QTest::mouseClick(d.findChild<QPushButton*>("SpeedButton2"), Qt::LeftButton);
            return d.result();
        },
        1);
    // The old content shows that a call without a result also clears the output argument.
    QString cambios = "previo";
    EXPECT_FALSE(dlg.FboGn_EstructurarCambios(campos(), cambios, false));
    EXPECT_EQ(resultado, 0) << "the dialog stayed open";
    EXPECT_EQ(cambios, "");
    EXPECT_EQ(answers.count("No Existen Modificaciones Para Actualizar!!!"), 1);
}

TEST_F(GnUpdateDialog, NumberFieldWithTextIsRefusedNamingIt)
{
    TFrmGnUpdate dlg;
    // The message names the field by its label, Nivel, and not by COD_NIVE. The empty list of
    // unused rules at the end proves that it was shown.
    answers.answer(QString::fromUtf8("El valor \"cinco\" del campo Nivel no es un número válido."),
                   platform::IDOK, 1);
    responder({{"COD_NIVE", "cinco"}});
    data::ClientDataSet base;
    base.setCommandText("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1");
    QString sql = "previo";
    EXPECT_FALSE(dlg.FboGn_EstructurarUpdate(campos(), {}, &base, sql, "ADMIN", false));
    EXPECT_EQ(sql, "");
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

TEST_F(GnUpdateDialog, StatementOverTheDatasetsRecords)
{
    TFrmGnUpdate dlg;
    responder({{"NOM_GRAE", "Primero A"}, {"FEC_GRAD", "01/02/2026"}});
    data::ClientDataSet base;
    base.setCommandText("SELECT * FROM BE_NIVES A\nWHERE A.COD_EMPR = 1 AND A.COD_NIVE = 2");
    QString sql;
    // FEC_GRAD was typed but has no type letter, so it is absent. The qualifier A goes while the A
    // in 'Primero A' stays, and the line break before WHERE becomes a space.
    EXPECT_TRUE(dlg.FboGn_EstructurarUpdate(campos(), {}, &base, sql, "ADMIN", false));
    EXPECT_EQ(sql, "Update BE_NIVES set  NOM_GRAE = 'Primero A', ACT_USUA = :PST_COD_USUA, "
                   "ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE COD_EMPR = 1 AND "
                   "COD_NIVE = 2");

    // "No" gives nothing.
    responder({{"NOM_GRAE", "Otro"}}, "SpeedButton2");
    // Before this call sql still holds the statement from above, so the empty string shows that it
    // was cleared.
    EXPECT_FALSE(dlg.FboGn_EstructurarUpdate(campos(), {}, &base, sql, "ADMIN", false));
    EXPECT_EQ(sql, "");
}

TEST_F(GnUpdateDialog, SearchSelectsTheValueOfTheFirstMatchingLabel)
{
    TFrmGnUpdate dlg;
    answers.answerDialog(
        "FrmGnUpdate",
        [](QDialog& d) {
            auto& f = static_cast<TFrmGnUpdate&>(d);
            // The search looks inside the labels without regard to case. The word grado occurs in
            // rows 1, 2 and 3, and the first wins; the value column is selected, ready for typing.
            QTest::keyClicks(f.EdtCampos, "GRADO");
            EXPECT_EQ(f.StrngGrdUpdate->currentRow(), 1);
            EXPECT_EQ(f.StrngGrdUpdate->currentColumn(), 3);
            f.EdtCampos->setText("nombre");
            EXPECT_EQ(f.StrngGrdUpdate->currentRow(), 2);
            f.EdtCampos->setText("inexistente");
            EXPECT_EQ(f.StrngGrdUpdate->currentRow(), 2) << "no match: nothing moves";
            f.SpeedButton2Click();
            return d.result();
        },
        1);
    QString cambios;
    EXPECT_FALSE(dlg.FboGn_EstructurarCambios(campos(), cambios, false));
}

} // namespace
