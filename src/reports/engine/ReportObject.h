#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orv::reports::engine {

/// One object of a report design: the report itself, a page, a band or a view (memo, picture,
/// line...). An object is its class name (the element name of the stored design, such as
/// "TfrxMemoView"), an ordered list of properties as the stored design spells them ("Left",
/// "Font.Name", "Highlight.Condition") and the objects it owns, in creation order.
///
/// Properties at their default value are absent: the typed accessors return the default for an
/// absent property, and the typed setters remove a property that is set to its default. The text
/// form of a property is kept as read, so a design that is read and written again keeps the
/// properties this engine does not use.
///
///     ReportObject memo("TfrxMemoView", "Memo1");
///     memo.setNumber("Left", 18.89765);
///     memo.setText("Text", "Página: [PAGE#]");
///     memo.setFontStyle(QFont::Bold) ...
///
/// Coordinates are in the engine's units of 1/96 inch (kUnitsPerMm per millimetre); page sizes
/// and margins are in millimetres.
class ReportObject final
{
public:
    explicit ReportObject(QString className, QString name = QString());
    ~ReportObject();
    ReportObject(const ReportObject&) = delete;
    ReportObject& operator=(const ReportObject&) = delete;

    const QString& className() const { return m_className; }
    QString name() const { return text(QStringLiteral("Name")); }

    // ---- Properties as text ----
    const QList<QPair<QString, QString>>& properties() const { return m_props; }
    bool has(const QString& property) const;
    QString text(const QString& property, const QString& fallback = QString()) const;
    /// Sets the text of a property; an empty `value` equal to `defaultValue` removes it.
    void setText(const QString& property, const QString& value,
                 const QString& defaultValue = QString());
    void remove(const QString& property);
    /// Adds a property the object does not have yet, without looking for it (for readers of
    /// stored designs, whose format holds each property once); "Name" goes first.
    void appendText(const QString& property, const QString& value);

    // ---- Typed views (default when absent or unreadable) ----
    /// Numbers are read with either a comma or a dot as the decimal separator.
    double number(const QString& property, double fallback = 0) const;
    void setNumber(const QString& property, double value, double defaultValue = 0);
    bool boolean(const QString& property, bool fallback = false) const;
    void setBoolean(const QString& property, bool value, bool defaultValue = false);
    int integer(const QString& property, int fallback = 0) const;
    void setInteger(const QString& property, int value, int defaultValue = 0);

    // ---- Owned objects ----
    const std::vector<std::unique_ptr<ReportObject>>& children() const { return m_children; }
    ReportObject* parent() const { return m_parent; }
    ReportObject* add(std::unique_ptr<ReportObject> child);
    ReportObject* add(const QString& className, const QString& name = QString());
    /// Places `child` before the owned object at `index` (at the end when past it).
    ReportObject* insert(size_t index, std::unique_ptr<ReportObject> child);
    /// Gives up an owned object (null when `child` is not one) and tells its former place.
    std::unique_ptr<ReportObject> take(const ReportObject* child, size_t* index = nullptr);
    /// The first owned object (at any depth) with this name, or null.
    ReportObject* find(const QString& name) const;
    /// The first direct child of this class, or null.
    ReportObject* child(const QString& className) const;

private:
    QString m_className;
    QList<QPair<QString, QString>> m_props;
    std::vector<std::unique_ptr<ReportObject>> m_children;
    ReportObject* m_parent = nullptr;
};

/// Engine units (1/96 inch) per millimetre.
inline constexpr double kUnitsPerMm = 3.77953;

/// Reads a number written with either decimal separator ("18,89765", "18.89765"); blanks are
/// ignored. `ok` tells whether the text was a number.
double parseNumber(const QString& text, bool* ok = nullptr);
/// The shortest text that reads back as `value`, with a dot.
QString formatNumber(double value);

/// A stored colour (a decimal 0x00BBGGRR value; negative values are system colours) as a Qt
/// colour; "none" (0x1FFFFFFF) gives an invalid colour.
QColor colorFromStored(qint64 stored);
/// The stored form of a colour; an invalid colour is "none".
qint64 colorToStored(const QColor& color);
/// Stored value of "no colour".
inline constexpr qint64 kColorNone = 0x1FFFFFFF;

/// The font of a view: the view's own Font.* properties when it has them (ParentFont False),
/// otherwise its page's, otherwise Arial 10 pt. Sizes are pixel sizes at 96 per inch.
QFont storedFont(const ReportObject& object, const QString& prefix = QStringLiteral("Font."));
/// Stores `font` under `prefix` (Font.Name, Font.Height, Font.Style, Font.Color, Font.Charset).
void storeFont(ReportObject& object, const QFont& font, const QColor& color,
               const QString& prefix = QStringLiteral("Font."));

} // namespace orv::reports::engine
