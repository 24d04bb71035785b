// The field chooser driven as a user does: which fields it offers to each user type, moving
// them with the buttons and by double click, and what "&Aceptar" hands to the export.

#include "ExportFixture.h"

#include "controls/TQsListCodigo.h"
#include "export/TFrmExcelex.h"
#include "export/TQAccessExport.h"
#include "export/TvxExcelExport.h"
#include "platform/Exceptions.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using namespace orv::exporting;
using namespace orv::exporting::test;
using orv::controls::TQsListCodigo;
using orv::testsupport::MessageAnswerer;

// Returns the texts shown in the list, in row order. The codes behind them come separately from
// Codigos(), so comparing both shows that a moved row keeps its own code. An empty list gives an
// empty result.
QStringList items(const TQsListCodigo* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

class Chooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orv::testsupport::reportFailuresToGTest(answers);
        makeEmployees(ds, 3);
        // makeEmployees adds twelve fields. Hiding NOM_LARG here and leaving out the blob FOT_EMPL
        // makes ten on offer to an auditor. Without the three audit columns the other user types
        // get seven, the total the button test counts with.
        ds.fieldByName("NOM_LARG")->setVisible(false);
    }
    QTemporaryDir dir;
    MessageAnswerer answers;
    DesktopRecorder desktop;
    orv::data::ClientDataSet ds;
};

struct UserCase
{
    const char* type;
    // Covers ACT_HORA, ACT_USUA and ACT_ESTA only. ACT_IVO shares their prefix but is an ordinary
    // field that each of these user types is offered.
    bool seesAudit;
};

// GoogleTest finds this overload by its name and prints the user type in failure messages instead
// of the bytes of the struct.
void PrintTo(const UserCase& c, std::ostream* os)
{
    *os << c.type;
}

class ChooserByUser : public Chooser, public ::testing::WithParamInterface<UserCase>
{};

TEST_P(ChooserByUser, OffersVisibleNonBinaryFieldsAndTheAuditColumnsToAuditorsOnly)
{
    TFrmExcelex chooser;
    chooser.FUsuario = QString::fromLatin1(GetParam().type);
    chooser.llenarDisponibles(ds, false);
    // The comparison is sensitive to order, so the list is built in the order the dataset declares
    // its fields, with the audit columns in the middle and not at the end.
    QStringList expected = {"COD_EMPL", "NOM_EMPL", "SAL_EMPL", "NUM_IDEN", "FEC_INGR"};
    if (GetParam().seesAudit)
        expected << "ACT_HORA"
                 << "ACT_USUA"
                 << "ACT_ESTA";
    expected << "BON_EMPL"
             << "ACT_IVO";
    EXPECT_EQ(chooser.LstCdgDatos->Codigos(), expected);
    // The rows show the display label, while the code stays the field name: "Código" for COD_EMPL.
    EXPECT_EQ(items(chooser.LstCdgDatos).first(), QStringLiteral("Código"));
}

INSTANTIATE_TEST_SUITE_P(Users, ChooserByUser,
                         ::testing::Values(UserCase{"C", false}, UserCase{"D", false},
                                           UserCase{"A", true}),
                         [](const auto& info) { return std::string("Tipo") + info.param.type; });

TEST_F(Chooser, ButtonsAndDoubleClicksMoveItemsWithTheirCodes)
{
    TFrmExcelex chooser;
    chooser.FUsuario = "C";
    chooser.llenarDisponibles(ds, false);
    auto* disp = chooser.LstCdgDatos;
    auto* sel = chooser.LstCdgSeleccion;
    // Two non-adjacent selections move in list order.
    disp->item(1)->setSelected(true);
    // Rows 1 and 3 are NOM_EMPL and NUM_IDEN in the seven fields a type "C" user gets.
    disp->item(3)->setSelected(true);
    QTest::mouseClick(chooser.SpdBttnAsociaUno, Qt::LeftButton);
    EXPECT_EQ(sel->Codigos(), (QStringList{"NOM_EMPL", "NUM_IDEN"}));
    EXPECT_EQ(items(sel), (QStringList{"Nombre", QStringLiteral("Número de Identificación")}));
    EXPECT_EQ(disp->count(), 5);
    // Checked besides count() so that a row removed without its code, or the reverse, is noticed:
    // 7 - 2 = 5 in both.
    EXPECT_EQ(disp->Codigos().size(), 5);

    // Back with a double click: it goes to the end of the available list.
    sel->clearSelection();
    sel->item(0)->setSelected(true);
    // Emitting the signal runs the handler without a real mouse event. It does not select anything
    // by itself, so the row is selected first, as a real click would have done.
    emit sel->itemDoubleClicked(sel->item(0));
    EXPECT_EQ(sel->Codigos(), QStringList{"NUM_IDEN"});
    EXPECT_EQ(disp->Codigos().last(), QStringLiteral("NOM_EMPL"));

    // NUM_IDEN is already on the right and stays first; the six available fields are added after
    // it, making seven.
    QTest::mouseClick(chooser.SpdBttnAsociaTodo, Qt::LeftButton);
    EXPECT_EQ(disp->count(), 0);
    EXPECT_EQ(sel->Codigos().size(), 7);
    EXPECT_EQ(sel->Codigos().first(), QStringLiteral("NUM_IDEN"));
    QTest::mouseClick(chooser.SpdBttnDisponerTodo, Qt::LeftButton);
    EXPECT_EQ(sel->count(), 0);
    EXPECT_EQ(disp->Codigos().size(), 7);
}

TEST_F(Chooser, AcceptWithNothingSelectedSaysSo)
{
    TFrmExcelex chooser;
    // The answer must be registered before PStGn_CamposExp, which shows the dialog and does not
    // return to the test until it is closed. The cast relies on the name "FrmExcelex" belonging to
    // a TFrmExcelex.
    answers.answerDialog("FrmExcelex", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Orvane HCM - Exportar Excel"));
        QTest::mouseClick(static_cast<TFrmExcelex&>(d).BitBtnAceptar, Qt::LeftButton);
        return d.result();
    });
    try {
        chooser.PStGn_CamposExp(&ds, "A");
        FAIL() << "no error";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Los campos a Exportar no han sido asignados."));
    }
}

TEST_F(Chooser, AcceptHandsTheChosenFieldsInOrderToTheSpreadsheet)
{
    if (!haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl no instalado";
    const QString file = dir.filePath("elegidos.xlsx");
    answers.answerDialog("FrmExcelex", [](QDialog& d) {
        auto& c = static_cast<TFrmExcelex&>(d);
        c.LstCdgDatos->item(2)->setSelected(true); // SAL_EMPL
        QTest::mouseClick(c.SpdBttnAsociaUno, Qt::LeftButton);
        // Without this, a selection left over from the first move could go along with the second.
        c.LstCdgDatos->clearSelection();
        // Taking SAL_EMPL out does not shift COD_EMPL, which stood before it, so row 0 is still
        // the code.
        c.LstCdgDatos->item(0)->setSelected(true); // COD_EMPL
        QTest::mouseClick(c.SpdBttnAsociaUno, Qt::LeftButton);
        QTest::mouseClick(c.BitBtnAceptar, Qt::LeftButton);
        return d.result();
    });
    // The save dialog and the final message appear during the same call, after the chooser is
    // accepted, so their answers are also set up beforehand.
    answerSaveDialog(answers, file);
    answers.answer(
        QStringLiteral("Se ha generado el archivo Excel correctamente.\nValide por favor."),
        orv::platform::IDOK);
    TFrmExcelex chooser;
    chooser.PStGn_CamposExp(&ds, "C");
    const QJsonObject wb = readWorkbook(file);
    const QJsonObject cells = wb.value("cells").toObject();
    // Salary was chosen first and lands in column A, although COD_EMPL comes first in the dataset:
    // the order of choice decides the columns.
    EXPECT_EQ(cells.value("A1").toObject().value("v").toString(), QStringLiteral("Salario"));
    EXPECT_EQ(cells.value("B1").toObject().value("v").toString(), QStringLiteral("Código"));
    EXPECT_EQ(wb.value("max_column").toInt(), 2);
    EXPECT_EQ(desktop.opened, QStringList{file});
}

TEST_F(Chooser, TheDatabaseExportOffersDataFieldsOnly)
{
    orv::data::ClientDataSet calc;
    calc.setObjectName("QryCalc");
    calc.addField("COD_NIVE", orv::transport::FieldType::Integer);
    // The calculated field is the one that must not be offered, so the record below gives a value
    // for COD_NIVE alone.
    calc.addField("DtfNombre", orv::transport::FieldType::String, 20,
                  orv::data::FieldKind::Calculated);
    calc.createDataSet();
    calc.appendRecord({1});
    TFrmExcelex chooser;
    answers.answerDialog("FrmExcelex", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Orvane HCM - Exportar MS Access"));
        EXPECT_EQ(static_cast<TFrmExcelex&>(d).LstCdgDatos->Codigos(), QStringList{"COD_NIVE"});
        QTest::mouseClick(static_cast<TFrmExcelex&>(d).BitBtnCerrar, Qt::LeftButton);
        return d.result();
    });
    chooser.AccessExport(&calc, "A");
    // The checks inside the callback run only if the dialog appears. An unused rule would mean
    // that they were skipped, so this keeps the test from passing without them.
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

} // namespace
