/*
 * Exercises the static helpers of the client forms' base class and the component list that goes
 * with them, on widgets built in memory without a server. The helpers act directly on the widgets
 * passed in, so each test builds a small tree, calls one helper and reads the enabled state,
 * palette, position or current tab back. The list tests cover lookup by name and by index, and
 * ownership: the list destroys its items, yet must cope with one that was destroyed elsewhere
 * first.
 */
#include "forms/TFrmCliAncestro.h"
#include "forms/TQListComponents.h"

#include "platform/Exceptions.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::forms;

namespace {

TEST(ValOfVarArrayTest, ReadsElementsSafely)
{
    // Valid indexes are 0 to 2. Element 1 is a null value, so it must be treated like a missing
    // one.
    const QVariantList arreglo{1, QVariant(), "x"};
    struct Caso
    {
        const char* nombre;
        QVariant valor;
        int indice;
        QVariant porDefecto;
        QVariant esperado;
    };
    const Caso casos[] = {
        {"element", arreglo, 2, 5, "x"},
        {"null element takes the default", arreglo, 1, 5, 5},
        {"missing index takes the default", arreglo, 3, 5, 5},
        {"negative index takes the default", arreglo, -1, 5, 5},
        {"no array takes the default", QVariant(7), 0, 5, 5},
        {"no default gives null", arreglo, 1, QVariant(), QVariant()},
        {"null default gives null", arreglo, 9, QVariant(QMetaType(QMetaType::Int)), QVariant()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QVariant r = TFrmCliAncestro::ValOfVarArray(c.valor, c.indice, c.porDefecto);
        // Validity is compared apart from the value because a typed null, such as the default in
        // the last row, is still a valid QVariant. The function has to return an invalid one
        // there.
        EXPECT_EQ(r.isValid(), c.esperado.isValid());
        EXPECT_EQ(r, c.esperado);
    }
}

TEST(PropagateEnableTest, ReachesEveryDepth)
{
    // The tree is raiz > grupo > (edit, interior > (profundo, etiqueta)). raiz lives on the stack
    // and, as the parent, destroys the rest.
    QWidget raiz;
    auto* grupo = new QGroupBox(&raiz);
    auto* edit = new QLineEdit(grupo);
    auto* interior = new QGroupBox(grupo);
    auto* profundo = new QLineEdit(interior);
    auto* etiqueta = new QLabel("x", interior);
    // The Active group is named explicitly because the later comparison reads a disabled widget,
    // whose palette would otherwise answer with its Disabled colours.
    const QColor antes = edit->palette().color(QPalette::Active, QPalette::Base);

    TFrmCliAncestro::PropagateEnable(grupo, false, Qt::white, Qt::lightGray);
    for (QWidget* w : {static_cast<QWidget*>(grupo), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(interior), static_cast<QWidget*>(profundo),
                       static_cast<QWidget*>(etiqueta)})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // Qt reports every child of a disabled widget as disabled, so it is this colour, set two
    // levels down, that shows the walk got there.
    EXPECT_EQ(profundo->palette().color(QPalette::Base), QColor(Qt::lightGray));
    EXPECT_TRUE(raiz.isEnabled());

    // The overload for a list of widgets also descends into each one, and swaps the colour back
    // along with the enabled state.
    TFrmCliAncestro::PropagateEnable(QList<QWidget*>{grupo}, true, Qt::white, Qt::lightGray);
    EXPECT_TRUE(profundo->isEnabled());
    EXPECT_EQ(profundo->palette().color(QPalette::Base), QColor(Qt::white));

    // The default colour leaves every colour as it was.
    auto* otro = new QLineEdit(&raiz);
    TFrmCliAncestro::PropagateEnable(otro, false, TFrmCliAncestro::clDefault(),
                                     TFrmCliAncestro::clDefault());
    EXPECT_FALSE(otro->isEnabled());
    EXPECT_EQ(otro->palette().color(QPalette::Active, QPalette::Base), antes);
}

TEST(CenterControlTest, CentresInsideTheParent)
{
    QWidget padre;
    // Odd sizes fix the rounding: each half is truncated before subtracting. Vertically 200/2 -
    // 51/2 is 100 - 25 = 75, while (200 - 51)/2 would give 74.
    padre.resize(301, 200);
    QWidget hijo(&padre);
    hijo.setGeometry(5, 7, 100, 51);
    TFrmCliAncestro::CenterControl(&hijo, &padre, false);
    // With false the child is centred horizontally and keeps its y of 7; true centres it both
    // ways.
    EXPECT_EQ(hijo.pos(), QPoint(150 - 50, 7));
    TFrmCliAncestro::CenterControl(&hijo, &padre, true);
    EXPECT_EQ(hijo.pos(), QPoint(100, 100 - 25));
}

TEST(SetPageControlTabTest, HidesTabsAndKeepsThePage)
{
    QTabWidget tabs;
    for (int i = 0; i < 3; ++i)
        tabs.addTab(new QWidget, QString::number(i));
    // The third argument is the tab's visibility and the fourth extends it to all tabs. Here all
    // three are hidden, yet page 2 becomes current.
    TFrmCliAncestro::SetPageControlTab(&tabs, 2, false, true);
    EXPECT_EQ(tabs.currentIndex(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tabs.isTabVisible(i));

    TFrmCliAncestro::SetPageControlTab(&tabs, 1, true, false);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_TRUE(tabs.isTabVisible(1));
    // With the last argument false just tab 1 changes, so tab 0 stays hidden from the call before.
    EXPECT_FALSE(tabs.isTabVisible(0));

    // Out of range: the page stays, only its tab changes.
    TFrmCliAncestro::SetPageControlTab(&tabs, 7, false, false);
    // Index 7 does not exist among three tabs, so the hiding falls on the current tab, 1.
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_FALSE(tabs.isTabVisible(1));
}

TEST(TQListComponentsTest, FindsByNameAndClass)
{
    TQListComponents lista;
    auto* menu = new QMenu;
    menu->setObjectName("MnuParametros");
    lista.Add(menu);
    // Add() without an argument creates a plain QObject and returns its index: the menu took 0, so
    // this one is 1.
    const int plano = lista.Add();
    EXPECT_EQ(plano, 1);

    // Names are matched with outer blanks trimmed and case ignored; an unknown name gives null
    // rather than an error.
    EXPECT_EQ(lista.ItemByName("  mnuparametros "), menu);
    EXPECT_EQ(lista.ItemByName("MnuOtro"), nullptr);
    EXPECT_TRUE(lista.ItemIs<QMenu>("MNUPARAMETROS"));
    // The class test follows inheritance: a QMenu also counts as a QWidget, but not as a QLabel.
    EXPECT_TRUE(lista.ItemIs<QWidget>("MnuParametros"));
    EXPECT_FALSE(lista.ItemIs<QLabel>("MnuParametros"));
    EXPECT_TRUE(lista.ItemIs<QObject>(1));
    EXPECT_FALSE(lista.ItemIs<QMenu>(1));
    try {
        // Two items make 2 the first invalid index. Unlike a name that is not found, a bad index
        // throws.
        lista.ItemIs<QObject>(2);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (2)"));
    }
    EXPECT_THROW(lista.ItemIs<QObject>(-1), EListError);

    // An item destroyed elsewhere leaves an empty slot, which is never found.
    delete menu;
    EXPECT_EQ(lista.ItemByName("MnuParametros"), nullptr);
    // Slot 0 stays in place: had the list closed the gap, the plain object would now be at 0 and
    // this would be true. An empty slot gives false instead of throwing.
    EXPECT_FALSE(lista.ItemIs<QObject>(0));
}

TEST(TQListComponentsTest, DestroysWhatItOwns)
{
    // QPointer turns null when its object is destroyed, so it can be read after the list is gone.
    // One object is made by the list and the other handed to it; both must die with it.
    QPointer<QObject> a, b;
    {
        TQListComponents lista;
        a = lista.item(lista.Add());
        b = new QMenu;
        lista.Add(b);
    }
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

} // namespace
