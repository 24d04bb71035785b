// The navigator: buttons, hints and pictures, visible sets, enabling by state, actions.

#include "ControlsFixture.h"

#include "controls/TQNavegador.h"
#include "platform/Application.h"
#include "support/ui/GTestAnswerer.h"

#include <QFile>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace orv::controls;
using namespace orv::controls::test;
using orv::data::DataSetState;

namespace {

// Drives a navigator widget wired to a small in-memory dataset and checks both directions of the
// link: what the dataset's state does to the buttons, and what the buttons do to the dataset.
// SetUp builds the chain of five records, data source and shown navigator afresh for each test.
// Tests then move or edit the dataset directly and read the buttons back, or press a button and
// read the record number, state or count. Presses go through a simulated mouse click or straight
// through btnClick. Message boxes raised on the way are met by answers registered beforehand.
class NavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds = makeLevels(5);
        dts.setDataSet(ds.get());
        nav.setObjectName(QStringLiteral("QNavegador1"));
        nav.setDataSource(&dts);
        // Qt reports a child as visible only when its parents are shown too, so the visibility
        // checks on single buttons depend on this call.
        nav.show();
        orv::testsupport::reportFailuresToGTest(answers);
    }

    // Searches the navigator's children by object name and gives nullptr when none matches, so
    // callers check the result before using it.
    QToolButton* find(const char* name)
    {
        return nav.findChild<QToolButton*>(QString::fromLatin1(name));
    }

    /// The enabled buttons, as the letters of their positions "0".."9", "A", "B".
    QString enabled()
    {
        // Each position becomes one hexadecimal digit, which keeps the string at one character per
        // button: 10 gives "A" and 11 gives "B". "469" therefore means that insert, edit and
        // refresh are enabled and the other nine are not.
        QString s;
        for (int i = 0; i < NavigateBtnCount; ++i)
            if (nav.button(NavigateBtn(i))->isEnabled())
                s += QString::number(i, 16).toUpper();
        return s;
    }

    // Members are destroyed in reverse order: the navigator goes first, then the data source, the
    // dataset and last the answerer. Keep this order, so that nothing is destroyed while a member
    // that refers to it is still alive.
    orv::testsupport::MessageAnswerer answers;
    std::unique_ptr<ClientDataSet> ds;
    DataSource dts;
    TQNavegador nav;
};

TEST_F(NavigatorTest, TwelveButtonsInOrderWithHintsAndPictures)
{
    const char* names[] = {"nbFirst",  "nbPrior",   "nbNext",         "nbLast",
                           "nbInsert", "nbDelete",  "nbEdit",         "nbPost",
                           "nbCancel", "nbRefresh", "nbApplyUpdates", "nbCancelUpdates"};
    const QStringList hints = {"Primer Registro", "Anterior",        "Siguiente",
                               "Último Registro", "Insertar",        "Borrar",
                               "Editar",          "Aplicar",         "Cancelar",
                               "Refrescar",       "Aplicar Cambios", "Cancelar Cambios"};
    EXPECT_EQ(nav.hints(), hints);
    // Starting at -1 lets the first button sit at x = 0 and still pass the strict comparison.
    int previousX = -1;
    for (int i = 0; i < NavigateBtnCount; ++i) {
        QToolButton* b = find(names[i]);
        ASSERT_NE(b, nullptr) << names[i];
        // Ties the object name to the enum position; the tests that use bare position numbers rely
        // on this match.
        EXPECT_EQ(b, nav.button(NavigateBtn(i)));
        EXPECT_EQ(b->toolTip(), hints.at(i));
        EXPECT_GT(b->x(), previousX) << "buttons out of order at " << names[i];
        previousX = b->x();
        const QString res = TQNavegador::resourceName(NavigateBtn(i));
        // Positions 0 to 9 have a picture resource; 10 and 11, the two update buttons, have none
        // and take the other branch.
        if (i < 10) {
            EXPECT_TRUE(res.startsWith(QStringLiteral("dbn_")));
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/controls/%1.png").arg(res)))
                << res.toStdString();
            EXPECT_FALSE(b->icon().isNull());
        } else {
            // No resource: the hint's first letter, drawn, which greys out when disabled.
            EXPECT_TRUE(res.isEmpty());
            ASSERT_FALSE(b->icon().isNull()) << names[i];
            EXPECT_EQ(b->text(), hints.at(i).left(1));
            const QImage on = b->icon().pixmap(16, 16, QIcon::Normal).toImage();
            const QImage off = b->icon().pixmap(16, 16, QIcon::Disabled).toImage();
            // A blank pixmap would hold a single colour, so a second one shows that the letter was
            // painted.
            EXPECT_GT(colorsIn(on, on.rect()).size(), 1) << "nothing drawn on " << names[i];
            EXPECT_NE(on, off) << names[i];
        }
    }
    EXPECT_EQ(TQNavegador::resourceName(NavigateBtn::Next), QStringLiteral("dbn_PROXIMO"));
    EXPECT_EQ(nav.height(), 28);
    EXPECT_TRUE(nav.flat());
}

// The contrast ratio of two colours, as the accessibility guidelines reckon it.
double contraste(const QColor& a, const QColor& b)
{
    auto luz = [](const QColor& c) {
        auto canal = [](double v) {
            // Turns a gamma-encoded channel from 0 to 1 into linear light: near black the curve is
            // a straight line, above that a power. Full intensity gives (1.055 / 1.055)^2.4 = 1.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const double la = luz(a), lb = luz(b);
    // Taking the larger over the smaller makes the argument order irrelevant and the result at
    // least 1. The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every button's picture keeps a readable outline on a light and on a dark button face: laid on
// the face, enough of its pixels stand out from it (3:1) to show the shape. The navy arrows
// alone vanish on a dark face.
TEST_F(NavigatorTest, EveryPictureReadsOnALightAndOnADarkFace)
{
    const QList<std::pair<const char*, QColor>> caras = {{"clara", QColor(0xEF, 0xEF, 0xEF)},
                                                         {"blanca", Qt::white},
                                                         {"oscura", QColor(0x2D, 0x2D, 0x2D)},
                                                         {"negra", QColor(0x12, 0x12, 0x12)}};
    for (int i = 0; i < NavigateBtnCount; ++i) {
        const QIcon icono = nav.button(NavigateBtn(i))->icon();
        for (const auto& [nombre, cara] : caras) {
            QImage img(16, 16, QImage::Format_ARGB32);
            img.fill(cara);
            {
                QPainter p(&img);
                // Transparent parts of the picture leave the face colour in place, so those pixels
                // have a ratio of 1 and are not counted. The enclosing block ends the painter
                // before the image is read.
                p.drawPixmap(0, 0, icono.pixmap(16, 16));
            }
            int visibles = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    visibles += contraste(img.pixelColor(x, y), cara) >= 3.0;
            // At least 12 of the 256 pixels must stand out.
            EXPECT_GE(visibles, 12) << nav.button(NavigateBtn(i))->objectName().toStdString()
                                    << " on the " << nombre << " face";
        }
    }
}

TEST_F(NavigatorTest, VisibleButtonsAndHintList)
{
    // The range takes in both ends, positions 0 to 8, and Delete at 5 is then taken out, which
    // leaves eight buttons.
    nav.setVisibleButtons(NavigateButtons::range(NavigateBtn::First, NavigateBtn::Cancel)
                              .without(NavigateBtn::Delete));
    for (int i = 0; i < NavigateBtnCount; ++i)
        EXPECT_EQ(nav.button(NavigateBtn(i))->isVisible(), i <= 8 && i != 5) << i;
    EXPECT_TRUE(nav.visibleButtons().contains(NavigateBtn::Post));
    EXPECT_FALSE(nav.visibleButtons().contains(NavigateBtn::Delete));

    // A list shorter than the buttons is allowed: positions 0 and 1 take the new texts, and Next,
    // at 2, ends up with an empty tooltip instead of keeping its old one.
    nav.setHints({QStringLiteral("Uno"), QStringLiteral("Dos")});
    EXPECT_EQ(nav.button(NavigateBtn::Prior)->toolTip(), QStringLiteral("Dos"));
    EXPECT_TRUE(nav.button(NavigateBtn::Next)->toolTip().isEmpty());
}

TEST_F(NavigatorTest, ButtonsFollowTheDatasetState)
{
    // Positions: 0 first 1 prior 2 next 3 last 4 insert 5 delete 6 edit 7 post 8 cancel 9 refresh
    ds->first();
    // On the first record, first and prior are off. Post and cancel are off because nothing is
    // being edited, and "A" and "B" are missing because no change is pending.
    EXPECT_EQ(enabled(), QStringLiteral("234569"));
    ds->last();
    EXPECT_EQ(enabled(), QStringLiteral("014569"));
    ds->edit();
    // Editing: post and cancel; insert and delete stay available, as in the toolkit.
    EXPECT_EQ(enabled(), QStringLiteral("014578"));
    ds->cancel();
    ds->insert();
    EXPECT_EQ(enabled().contains(QLatin1Char('7')), true);
    EXPECT_EQ(enabled().contains(QLatin1Char('6')), false);
    ds->cancel();
    ds->setReadOnly(true);
    // The buttons are refreshed by hand here, so this test does not show whether setReadOnly alone
    // would update them.
    nav.updateButtons();
    EXPECT_FALSE(enabled().contains(QLatin1Char('4')));
    EXPECT_FALSE(enabled().contains(QLatin1Char('5')));
    EXPECT_FALSE(enabled().contains(QLatin1Char('6')));
    ds->close();
    EXPECT_EQ(enabled(), QString()) << "a closed dataset disables everything";
}

// On an empty dataset Edit does what the dataset does with it: it inserts a record.
TEST_F(NavigatorTest, EmptyDatasetOffersInsertEditAndRefreshAndEditInserts)
{
    auto empty = makeLevels(0);
    dts.setDataSet(empty.get());
    // With no records there is nothing to move to or delete, so positions 0 to 3 and 5 are off.
    EXPECT_EQ(enabled(), QStringLiteral("469"));
    QTest::mouseClick(nav.button(NavigateBtn::Edit), Qt::LeftButton);
    EXPECT_EQ(empty->state(), DataSetState::Insert);
    EXPECT_EQ(enabled().contains(QLatin1Char('7')), true);
}

TEST_F(NavigatorTest, EnablingItsParentAgainShowsTheStatesOfTheMeanwhile)
{
    QWidget group;
    // The parent widget owns this navigator and deletes it at the end of the test, while the
    // fixture's data source still exists.
    auto* inner = new TQNavegador(&group);
    inner->setDataSource(&dts);
    group.setEnabled(false);
    ds->last(); // moves while the group is disabled
    group.setEnabled(true);
    // While the group is disabled, every child reports itself disabled. The move to the last
    // record must still be remembered per button, so that afterwards Prior is on and Next is off.
    EXPECT_TRUE(inner->button(NavigateBtn::Prior)->isEnabled());
    EXPECT_FALSE(inner->button(NavigateBtn::Next)->isEnabled());
}

TEST_F(NavigatorTest, ForgetsADataSourceThatGoes)
{
    auto other = std::make_unique<DataSource>();
    other->setDataSet(ds.get());
    nav.setDataSource(other.get());
    // Destroys the data source while the navigator is still attached to it; the navigator must
    // drop its pointer rather than keep a dangling one.
    other.reset();
    EXPECT_EQ(nav.dataSource(), nullptr);
    EXPECT_EQ(enabled(), QString());
    nav.btnClick(NavigateBtn::Next); // nothing to act on, no crash
}

TEST_F(NavigatorTest, MovingButtonsMoveTheCursor)
{
    // A disabled button ignores mouse clicks, so each step also needs the previous move to have
    // enabled the next button: Prior works only once the cursor has left the first record.
    QTest::mouseClick(nav.button(NavigateBtn::Last), Qt::LeftButton);
    EXPECT_EQ(ds->recNo(), 5);
    QTest::mouseClick(nav.button(NavigateBtn::Prior), Qt::LeftButton);
    EXPECT_EQ(ds->recNo(), 4);
    QTest::mouseClick(nav.button(NavigateBtn::First), Qt::LeftButton);
    EXPECT_EQ(ds->recNo(), 1);
    QTest::mouseClick(nav.button(NavigateBtn::Next), Qt::LeftButton);
    EXPECT_EQ(ds->recNo(), 2);
}

TEST_F(NavigatorTest, DeleteAsksFirstUnlessConfirmationIsOff)
{
    const QString pregunta = QStringLiteral("Eliminar Registro ?");
    // The answer has to be registered before the press, because the question comes up inside
    // btnClick.
    answers.answer(pregunta, orv::platform::IDCANCEL, 1);
    nav.btnClick(NavigateBtn::Delete);
    EXPECT_EQ(ds->recordCount(), 5) << "cancelled: nothing deleted";

    answers.answer(pregunta, orv::platform::IDOK, 1);
    nav.btnClick(NavigateBtn::Delete);
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(answers.count(pregunta), 2);
    // The master form's own question, in the same box: OK and Cancel, the application's title.
    const auto& caja = answers.shown().last();
    EXPECT_EQ(caja.kind, orv::platform::MessageRequest::Kind::MessageBox);
    EXPECT_EQ(caja.flags, orv::platform::MB_OKCANCEL | orv::platform::MB_ICONQUESTION);
    EXPECT_EQ(caja.caption, orv::platform::Application::instance().title());

    nav.setConfirmDelete(false);
    nav.btnClick(NavigateBtn::Delete);
    EXPECT_EQ(ds->recordCount(), 3);
    // The count stays at the two earlier questions while the records drop from 4 to 3, so the
    // deletion went through without asking.
    EXPECT_EQ(answers.count(pregunta), 2) << "no box without confirmation";
}

TEST_F(NavigatorTest, InsertPostAndCancel)
{
    nav.btnClick(NavigateBtn::Insert);
    ASSERT_EQ(ds->state(), DataSetState::Insert);
    ds->fieldByName(QStringLiteral("COD_NIVE"))->setAsInteger(99);
    nav.btnClick(NavigateBtn::Post);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recordCount(), 6);

    nav.btnClick(NavigateBtn::Edit);
    ds->fieldByName(QStringLiteral("NOM_NIVE"))->setAsString(QStringLiteral("cambio"));
    nav.btnClick(NavigateBtn::Cancel);
    // The edited text must be gone after Cancel; the check does not depend on what the field held
    // before.
    EXPECT_NE(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("cambio"));
}

TEST_F(NavigatorTest, BeforeActionCanStopAButtonAndClickComesAfter)
{
    QList<NavigateBtn> clicked;
    nav.setBeforeAction([](TQNavegador&, NavigateBtn b) {
        // Aborting for Insert alone keeps the dataset in Browse, yet btnClick still returns
        // normally, and the later press on Last goes through.
        if (b == NavigateBtn::Insert)
            orv::Abort();
    });
    nav.setOnClick([&](TQNavegador&, NavigateBtn b) { clicked.append(b); });
    nav.btnClick(NavigateBtn::Insert);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    nav.btnClick(NavigateBtn::Last);
    // Exact equality proves two things: the stopped Insert never reached the click handler, and
    // Last reached it once.
    EXPECT_EQ(clicked, QList<NavigateBtn>{NavigateBtn::Last});
}

TEST_F(NavigatorTest, UpdateButtonsApplyAndCancelPendingChanges)
{
    ds->edit();
    ds->fieldByName(QStringLiteral("NOM_NIVE"))->setAsString(QStringLiteral("pendiente"));
    // Posting ends the edit but leaves the change pending in the dataset, which is what the two
    // update buttons act on.
    ds->post();
    ASSERT_GT(ds->changeCount(), 0);
    EXPECT_TRUE(nav.button(NavigateBtn::CancelUpdates)->isEnabled());
    nav.btnClick(NavigateBtn::CancelUpdates);
    EXPECT_EQ(ds->changeCount(), 0);
    // Cancelling the updates brings back the text from before the edit, even though that edit had
    // already been posted.
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NOM_NIVE"))->asString(), QStringLiteral("Nivel 1"));
    EXPECT_FALSE(nav.button(NavigateBtn::ApplyUpdates)->isEnabled());
}

} // namespace
