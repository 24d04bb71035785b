/*
 * Gives client forms their remote calls, tolerant reading of result lists and a few widget
 * helpers. Both overloads of ExecRemoteFunctionTS go through ejecutarRemota, which packs the
 * function name and inputs into one list, leaves the transport to a small lambda and splits the
 * reply into error text and results. A failure raised as orv::Exception ends there as result 1
 * plus a message, so callers test the integer instead of catching.
 */
#include "forms/TFrmCliAncestro.h"

#include "data/PDCOMConnection.h"
#include "dialogs/TDlgDependInfo.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "transport/AppServerApi.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace orv::forms {

namespace {

// Only an exact QVariantList counts; a QStringList is refused although Qt could convert it.
bool esArreglo(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QVariantList;
}

QString textoFallo(const QString& funcion, const QString& mensaje)
{
    QString nombre = funcion;
    // Quotes inside the name are doubled so that the quoted name stays unambiguous: F'X appears as
    // 'F''X'.
    nombre.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("Error al llamar la función remota '") + nombre +
           QStringLiteral("'\r\nError: ") + mensaje;
}

// The envelope rules shared by both connection kinds; `generic` performs the server call.
int ejecutarRemota(const QString& FunctionName, const QVariant& pDataIn, QVariant& pDataOut,
                   QString& pStError,
                   const std::function<int(const QVariantList&, QVariant&)>& generic)
{
    // The outputs are cleared before pDataIn is read, so a caller must not pass one variable as
    // both input and output.
    pDataOut = QVariant();
    pStError.clear();
    int resultado = 1;
    try {
        QVariantList entrada{FunctionName};
        // The inputs follow the name one by one, not nested: "FSmCalcular" with {1, 2} sends
        // {"FSmCalcular", 1, 2}. A value that is no list is left out and the name travels alone.
        if (esArreglo(pDataIn))
            entrada += pDataIn.toList();
        QVariant salida;
        resultado = generic(entrada, salida);
        // Once the call has returned, pDataOut is a list even without results; after an exception
        // from generic it stays unassigned. Element 0 of the reply is the error text: {"", 10, 20}
        // gives an empty pStError and {10, 20}.
        pDataOut = QVariantList();
        if (esArreglo(salida)) {
            const QVariantList lista = salida.toList();
            if (!lista.isEmpty())
                pStError = lista.first().toString();
            if (lista.size() > 1)
                pDataOut = lista.mid(1);
        }
    } catch (const orv::Exception& e) {
        // A text already taken from the reply wins over the local one.
        if (pStError.trimmed().isEmpty())
            pStError = textoFallo(FunctionName, e.message());
        resultado = 1;
    }
    return resultado;
}

// Labels and flat tool buttons are the toolkit's graphic controls: they follow the enabled
// state but have no colour of their own to change.
bool esControlGrafico(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QToolButton*>(w);
}

void aplicarColor(QWidget* w, const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Button, color);
    w->setPalette(p);
    // Without this a plain child widget lets its parent show through and the Window colour would
    // not appear.
    w->setAutoFillBackground(true);
}

} // namespace

TFrmCliAncestro::TFrmCliAncestro(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmCliAncestro"));
    setWindowTitle(QStringLiteral("FrmCliAncestro"));
    resize(527, 242);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
}

TFrmCliAncestro::~TFrmCliAncestro() = default;

int TFrmCliAncestro::ExecRemoteFunction(data::PDCOMConnection* DCOMConn,
                                        const QString& FunctionName, const QVariant& pDataIn,
                                        QVariant& pDataOut, QString& pStError)
{
    return ExecRemoteFunctionTS(DCOMConn, FunctionName, pDataIn, pDataOut, pStError);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(data::PDCOMConnection* DCOMConn,
                                          const QString& FunctionName, const QVariant& pDataIn,
                                          QVariant& pDataOut, QString& pStError)
{
    return ejecutarRemota(FunctionName, pDataIn, pDataOut, pStError,
                          [DCOMConn](const QVariantList& entrada, QVariant& salida) {
                              // The test sits inside the lambda so that a missing connection ends
                              // like a failed call: result 1 and a text in pStError.
                              if (!DCOMConn)
                                  throw Exception(QStringLiteral("Conexión no asignada"));
                              return DCOMConn->Generic(entrada, salida);
                          });
}

int TFrmCliAncestro::ExecRemoteFunctionTS(transport::AppServerApi* AppServer,
                                          const QString& FunctionName, const QVariant& pDataIn,
                                          QVariant& pDataOut, QString& pStError)
{
    return ejecutarRemota(FunctionName, pDataIn, pDataOut, pStError,
                          [AppServer](const QVariantList& entrada, QVariant& salida) {
                              if (!AppServer)
                                  throw Exception(QStringLiteral("Conexión no asignada"));
                              // The empty second argument is the output slot; the results are read
                              // back from position 1 of the returned arguments.
                              const transport::MethodResult r = AppServer->call(
                                  QStringLiteral("Generic"), {QVariant(entrada), QVariant()});
                              salida = r.args.value(1);
                              return r.result.toInt();
                          });
}

QVariant TFrmCliAncestro::ValOfVarArray(const QVariant& Value, int ValIndex,
                                        const QVariant& DefaultValue)
{
    QVariant resultado;
    // The default goes in first and only a usable element replaces it: {10, null} with default 5
    // gives 10 at index 0, and 5 at index 1, 2 or -1.
    if (DefaultValue.isValid() && !DefaultValue.isNull())
        resultado = DefaultValue;
    if (esArreglo(Value)) {
        const QVariantList lista = Value.toList();
        if (ValIndex >= 0 && ValIndex < lista.size()) {
            const QVariant& e = lista.at(ValIndex);
            if (e.isValid() && !e.isNull())
                resultado = e;
        }
    }
    return resultado;
}

void TFrmCliAncestro::CenterControl(QWidget* aControl, QWidget* aParent, bool doVertical)
{
    if (!aControl || !aParent)
        return;
    int top = aControl->y();
    if (doVertical)
        top = aParent->height() / 2 - aControl->height() / 2;
    // Halves are integers: a parent 527 wide and a control 100 wide give 263 - 50 = 213. move()
    // counts from the control's own parent, so aParent must be that parent or share its origin.
    const int left = aParent->width() / 2 - aControl->width() / 2;
    aControl->move(left, top);
}

void TFrmCliAncestro::PropagateEnable(QWidget* pControl, bool Value, const QColor& aClEnabled,
                                      const QColor& aClDisabled)
{
    if (!pControl)
        return;
    // Enabling a parent does not re-enable a child that was disabled explicitly, so each child is
    // set itself. Enabling therefore also turns on children that had been disabled for a reason of
    // their own.
    const QList<QWidget*> hijos =
        pControl->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* hijo : hijos) {
        // Dialogs and other windows owned by the control keep their state.
        if (hijo->isWindow())
            continue;
        if (esControlGrafico(hijo))
            hijo->setEnabled(Value);
        else
            PropagateEnable(hijo, Value, aClEnabled, aClDisabled);
    }
    pControl->setEnabled(Value);
    if (!esControlGrafico(pControl))
        aplicarColor(pControl, Value ? aClEnabled : aClDisabled);
}

void TFrmCliAncestro::PropagateEnable(const QList<QWidget*>& pControls, bool Value,
                                      const QColor& aClEnabled, const QColor& aClDisabled)
{
    for (QWidget* w : pControls)
        PropagateEnable(w, Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::SetPageControlTab(QTabWidget* aPageControl, int aPageIndex,
                                        bool ActivePageTabVisible, bool HideTabs)
{
    // Whole-window double buffering is what Qt widgets do already; nothing to set for it.
    if (!aPageControl)
        return;
    // Tabs are hidden before the page is chosen because Qt may move to another page when the
    // current tab is hidden. An aPageIndex out of range, such as -1, then keeps whatever page is
    // current.
    if (HideTabs) {
        for (int i = 0; i < aPageControl->count(); ++i)
            if (aPageControl->isTabVisible(i))
                aPageControl->setTabVisible(i, false);
    }
    if (aPageIndex >= 0 && aPageIndex < aPageControl->count())
        aPageControl->setCurrentIndex(aPageIndex);
    const int activa = aPageControl->currentIndex();
    if (activa >= 0)
        aPageControl->setTabVisible(activa, ActivePageTabVisible);
    // A tab row with no visible tab takes no room, as the toolkit's page control shows it.
    bool algunaVisible = false;
    for (int i = 0; i < aPageControl->count(); ++i)
        algunaVisible = algunaVisible || aPageControl->isTabVisible(i);
    aPageControl->tabBar()->setVisible(algunaVisible);
}

void TFrmCliAncestro::DependencyInfo()
{
    dialogs::TDlgDependInfo info(this);
    platform::MessageService::execModal(info);
}

} // namespace orv::forms
