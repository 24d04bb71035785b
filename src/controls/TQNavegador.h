#pragma once

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QToolButton;

namespace orv::data {
class DataSource;
}

namespace orv::controls {

/// The twelve buttons of the navigator, in their order on screen.
enum class NavigateBtn : int
{
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh,
    ApplyUpdates,
    CancelUpdates,
};
inline constexpr int NavigateBtnCount = 12;

/// A set of navigator buttons (the navigator's visible buttons).
class NavigateButtons final
{
public:
    constexpr NavigateButtons() = default;
    constexpr NavigateButtons(std::initializer_list<NavigateBtn> buttons)
    {
        for (NavigateBtn b : buttons)
            m_bits |= bit(b);
    }
    static constexpr NavigateButtons all() { return fromBits((1u << NavigateBtnCount) - 1); }
    /// Every button from `from` to `to`, both included (First..Cancel: the screens' set).
    static constexpr NavigateButtons range(NavigateBtn from, NavigateBtn to)
    {
        NavigateButtons s;
        for (int i = int(from); i <= int(to); ++i)
            s.m_bits |= 1u << i;
        return s;
    }
    static constexpr NavigateButtons fromBits(unsigned bits)
    {
        NavigateButtons s;
        s.m_bits = bits & ((1u << NavigateBtnCount) - 1);
        return s;
    }
    constexpr unsigned bits() const { return m_bits; }
    constexpr bool contains(NavigateBtn b) const { return (m_bits & bit(b)) != 0; }
    constexpr NavigateButtons with(NavigateBtn b) const { return fromBits(m_bits | bit(b)); }
    constexpr NavigateButtons without(NavigateBtn b) const { return fromBits(m_bits & ~bit(b)); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    friend constexpr bool operator==(NavigateButtons, NavigateButtons) = default;

private:
    static constexpr unsigned bit(NavigateBtn b) { return 1u << int(b); }
    unsigned m_bits = 0;
};

/// The record navigator of the maintenance screens: a row of flat buttons (first, prior, next,
/// last, insert, delete, edit, post, cancel, refresh, apply and cancel cached updates) acting on
/// the dataset of its data source and enabled by the dataset's state. Each button has a Spanish
/// hint and the picture "dbn_" + its suffix; the visible set is chosen with setVisibleButtons.
/// Deleting asks "Eliminar Registro ?" (OK and Cancel, the application's title as caption) through
/// the message service unless confirmDelete is off.
/// The update buttons apply and cancel the pending changes of a client dataset.
///
/// Buttons are found by objectName: "nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert",
/// "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh", "nbApplyUpdates",
/// "nbCancelUpdates", or by button().
///
///     TQNavegador nav;
///     nav.setObjectName("QNvgdrFrm");
///     nav.setDataSource(&dtsFrm);
///     nav.setVisibleButtons(NavigateButtons::range(NavigateBtn::First, NavigateBtn::Cancel));
class TQNavegador : public QWidget
{
    Q_OBJECT
public:
    explicit TQNavegador(QWidget* parent = nullptr);
    ~TQNavegador() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);

    NavigateButtons visibleButtons() const { return m_visible; }
    void setVisibleButtons(NavigateButtons buttons);
    QToolButton* button(NavigateBtn b) const { return m_buttons[size_t(b)]; }
    static QString buttonObjectName(NavigateBtn b);
    /// The picture of a button without a resource: its letter, drawn.
    static QIcon letterPicture(const QString& letter);
    /// The picture resource of a button ("dbn_PRIMERO", ...); empty for the two update buttons.
    static QString resourceName(NavigateBtn b);
    /// The hints the navigator starts with ("Primer Registro", ...).
    static QStringList defaultHints();

    /// One hint per button, in button order; buttons beyond the list keep no hint.
    QStringList hints() const { return m_hints; }
    void setHints(const QStringList& hints);

    bool flat() const { return m_flat; }
    void setFlat(bool flat);
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool v) { m_confirmDelete = v; }

    /// Runs a button's action as a click does (before-action handler, action, click handler).
    void btnClick(NavigateBtn b);
    /// Re-reads the dataset's state and enables the buttons accordingly.
    void updateButtons();

    // Events. The before-action handler may stop the action by throwing orv::EAbort.
    using ButtonEvent = std::function<void(TQNavegador&, NavigateBtn)>;
    ButtonEvent beforeAction() const { return m_beforeAction; }
    void setBeforeAction(ButtonEvent e) { m_beforeAction = std::move(e); }
    ButtonEvent onClick() const { return m_onClick; }
    void setOnClick(ButtonEvent e) { m_onClick = std::move(e); }

private:
    class Link;
    void runAction(NavigateBtn b);
    std::unique_ptr<Link> m_link;
    std::array<QToolButton*, NavigateBtnCount> m_buttons{};
    NavigateButtons m_visible = NavigateButtons::all();
    QStringList m_hints;
    bool m_flat = true;
    bool m_confirmDelete = true;
    ButtonEvent m_beforeAction;
    ButtonEvent m_onClick;
};

} // namespace orv::controls
