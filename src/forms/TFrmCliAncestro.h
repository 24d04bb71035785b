#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QTabWidget;

namespace orv::data {
class PDCOMConnection;
}
namespace orv::transport {
class AppServerApi;
}

namespace orv::forms {

/// Root of every client form of the suite: a plain form that adds no controls, only the
/// operations screens call — the generic remote function on the application server
/// (`Generic`), safe reading of variant arrays, centring, recursive enabling with colours and
/// tab-widget set-up. The master maintenance form derives from it.
///
///     QVariant out; QString error;
///     if (TFrmCliAncestro::ExecRemoteFunctionTS(conn, "FSmCalcular", QVariantList{1, 2},
///                                               out, error) == 1)
///         throw orv::Exception(error);
class TFrmCliAncestro : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmCliAncestro(QWidget* parent = nullptr);
    ~TFrmCliAncestro() override;

    /// The toolkit's clDefault: an invalid colour. Passed to PropagateEnable it leaves the
    /// control's colour alone.
    static QColor clDefault() { return QColor(); }

    /// Calls the remote function `FunctionName` through the server method `Generic`.
    /// pDataIn: unassigned (QVariant()) or a QVariantList of input values. On return pDataOut
    /// is a QVariantList of the function's results (empty when none) and pStError the
    /// server's error text. Answers the server's integer (1 = failure); a local failure of the
    /// ordinary error class answers 1 with "Error al llamar la función remota '...'" in
    /// pStError. Never raises for server-side or envelope failures.
    int ExecRemoteFunction(data::PDCOMConnection* DCOMConn, const QString& FunctionName,
                           const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);
    static int ExecRemoteFunctionTS(data::PDCOMConnection* DCOMConn, const QString& FunctionName,
                                    const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);
    /// The same over any connection to the application server.
    static int ExecRemoteFunctionTS(transport::AppServerApi* AppServer, const QString& FunctionName,
                                    const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);

    /// Element ValIndex of a QVariantList, or DefaultValue when the value is no list, the index
    /// is past its end or the element is null; Null when there is no usable default either.
    static QVariant ValOfVarArray(const QVariant& Value, int ValIndex,
                                  const QVariant& DefaultValue = QVariant());

    static void CenterControl(QWidget* aControl, QWidget* aParent, bool doVertical);

    /// Enables or disables pControl and everything inside it, at every depth, colouring each
    /// container and input control with aClEnabled / aClDisabled unless that colour is
    /// clDefault(). Labels and flat tool buttons only follow the enabled state.
    static void PropagateEnable(QWidget* pControl, bool Value, const QColor& aClEnabled,
                                const QColor& aClDisabled);
    static void PropagateEnable(const QList<QWidget*>& pControls, bool Value,
                                const QColor& aClEnabled, const QColor& aClDisabled);

    /// Tab-widget set-up: optionally hide every tab, make page aPageIndex current (when in
    /// range) and set the visibility of the current page's tab.
    static void SetPageControlTab(QTabWidget* aPageControl, int aPageIndex,
                                  bool ActivePageTabVisible, bool HideTabs);

    /// Shows the linked-libraries dialog ("Librerías Vinculadas") modally.
    void DependencyInfo();
};

} // namespace orv::forms
