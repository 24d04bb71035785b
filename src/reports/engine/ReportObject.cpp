#include "reports/engine/ReportObject.h"

#include <algorithm>
#include <cmath>

namespace orv::reports::engine {

ReportObject::ReportObject(QString className, QString name) : m_className(std::move(className))
{
    if (!name.isEmpty())
        setText(QStringLiteral("Name"), name);
}

ReportObject::~ReportObject()
{
    // The owned objects are released from a list of their own, each one emptied before it goes,
    // so that a deep design is freed without one stack frame per level.
    std::vector<std::unique_ptr<ReportObject>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<ReportObject> o = std::move(pending.back());
        pending.pop_back();
        for (auto& c : o->m_children)
            pending.push_back(std::move(c));
        o->m_children.clear();
    }
}

// Names are compared exactly, case included. A property whose text is empty still counts as
// present.
bool ReportObject::has(const QString& property) const
{
    for (const auto& p : m_props)
        if (p.first == property)
            return true;
    return false;
}

QString ReportObject::text(const QString& property, const QString& fallback) const
{
    for (const auto& p : m_props)
        if (p.first == property)
            return p.second;
    return fallback;
}

void ReportObject::setText(const QString& property, const QString& value,
                           const QString& defaultValue)
{
    // With the usual empty default, setting "Text" to "" removes it. The name is exempt, so an
    // empty name stays in the list as a property.
    if (value == defaultValue && property != QLatin1String("Name")) {
        remove(property);
        return;
    }
    for (auto& p : m_props)
        if (p.first == property) {
            // Replaced in place, so a changed property keeps its position in the stored order.
            p.second = value;
            return;
        }
    // The name always comes first, as the stored designs write it.
    if (property == QLatin1String("Name"))
        m_props.prepend({property, value});
    else
        m_props.append({property, value});
}

void ReportObject::appendText(const QString& property, const QString& value)
{
    if (property == QLatin1String("Name"))
        m_props.prepend({property, value});
    else
        m_props.append({property, value});
}

void ReportObject::remove(const QString& property)
{
    for (qsizetype i = 0; i < m_props.size(); ++i)
        if (m_props[i].first == property) {
            m_props.removeAt(i);
            // Stops at the first match: setText() keeps one entry per name, and the removal has
            // shifted the indexes.
            return;
        }
}

double ReportObject::number(const QString& property, double fallback) const
{
    if (!has(property))
        return fallback;
    bool ok = false;
    const double v = parseNumber(text(property), &ok);
    // A failed parse gives 0 from parseNumber(), so `ok` decides and the caller's fallback is
    // returned instead.
    return ok ? v : fallback;
}

void ReportObject::setNumber(const QString& property, double value, double defaultValue)
{
    if (value == defaultValue)
        remove(property);
    else
        setText(property, formatNumber(value));
}

bool ReportObject::boolean(const QString& property, bool fallback) const
{
    if (!has(property))
        return fallback;
    const QString t = text(property);
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Texts other than True and False, such as "1", count as unreadable.
    return fallback;
}

// The default passed here must match the fallback used when reading: true stored with default true
// leaves no property, and boolean() with its own fallback would then answer false.
void ReportObject::setBoolean(const QString& property, bool value, bool defaultValue)
{
    if (value == defaultValue)
        remove(property);
    else
        setText(property, value ? QStringLiteral("True") : QStringLiteral("False"));
}

int ReportObject::integer(const QString& property, int fallback) const
{
    if (!has(property))
        return fallback;
    bool ok = false;
    // Whole numbers only: "12.5" does not convert and gives the fallback.
    const int v = text(property).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

void ReportObject::setInteger(const QString& property, int value, int defaultValue)
{
    if (value == defaultValue)
        remove(property);
    else
        setText(property, QString::number(value));
}

// Takes ownership of `child`, which must not be null. The returned pointer stays good when more
// children are added, because the vector moves only the owning pointers and not the objects.
ReportObject* ReportObject::add(std::unique_ptr<ReportObject> child)
{
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

ReportObject* ReportObject::add(const QString& className, const QString& name)
{
    return add(std::make_unique<ReportObject>(className, name));
}

ReportObject* ReportObject::insert(size_t index, std::unique_ptr<ReportObject> child)
{
    child->m_parent = this;
    // Clamped before the iterator is formed, since stepping past the end would be undefined: index
    // 9 among 3 children appends.
    index = std::min(index, m_children.size());
    auto it = m_children.insert(m_children.begin() + std::ptrdiff_t(index), std::move(child));
    return it->get();
}

// The caller owns the result, and the object would be destroyed if it were ignored. `index` is
// written only on success, and passing it to insert() puts the object back where it was.
std::unique_ptr<ReportObject> ReportObject::take(const ReportObject* child, size_t* index)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() != child)
            continue;
        std::unique_ptr<ReportObject> out = std::move(m_children[i]);
        m_children.erase(m_children.begin() + std::ptrdiff_t(i));
        out->m_parent = nullptr;
        if (index)
            *index = i;
        return out;
    }
    return nullptr;
}

// Searches depth first: a child, then everything below it, then the next sibling. The object
// itself is not tested, and of two objects with the same name the earlier in this order wins.
ReportObject* ReportObject::find(const QString& name) const
{
    for (const auto& c : m_children) {
        if (c->name() == name)
            return c.get();
        if (ReportObject* inner = c->find(name))
            return inner;
    }
    return nullptr;
}

ReportObject* ReportObject::child(const QString& className) const
{
    for (const auto& c : m_children)
        if (c->className() == className)
            return c.get();
    return nullptr;
}

// Drops blanks anywhere and turns each comma into a dot, so "18,89765" gives 18.89765. Thousands
// separators are not understood: "1.234,5" becomes "1.234.5", which fails with 0 and `ok` false.
double parseNumber(const QString& text, bool* ok)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        t.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    }
    return t.toDouble(ok);
}

QString formatNumber(double value)
{
    // Whole values print without a decimal part, 18.0 as "18". The bound keeps the cast within
    // qint64 and sends infinities to the general form below.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Twelve significant digits hold every coordinate of a page exactly as typed, and no
    // binary noise of the conversion.
    return QString::number(value, 'g', 12);
}

namespace {

// The system colours the stored designs use, with the values of the classic desktop scheme.
QColor systemColor(int index)
{
    switch (index) {
    case 0:
        return QColor(200, 200, 200); // scroll bar
    case 1:
        return QColor(0, 0, 0); // background
    case 2:
        return QColor(153, 180, 209); // active caption
    case 3:
        return QColor(191, 205, 219); // inactive caption
    case 4:
        return QColor(240, 240, 240); // menu
    case 5:
        return QColor(255, 255, 255); // window
    case 6:
        return QColor(100, 100, 100); // window frame
    case 7:
        return QColor(0, 0, 0); // menu text
    case 8:
        return QColor(0, 0, 0); // window text
    case 9:
        return QColor(0, 0, 0); // caption text
    case 15:
        return QColor(240, 240, 240); // button face
    case 16:
        return QColor(160, 160, 160); // button shadow
    case 17:
        return QColor(109, 109, 109); // grey text
    case 18:
        return QColor(0, 0, 0); // button text
    case 20:
        return QColor(255, 255, 255); // button highlight
    case 23:
        return QColor(0, 0, 0); // info text
    case 24:
        return QColor(255, 255, 225); // info background
    case 27:
        return QColor(185, 209, 234); // gradient active caption
    case 28:
        return QColor(215, 228, 242); // gradient inactive caption
    default:
        return QColor(0, 0, 0);
    }
}

} // namespace

QColor colorFromStored(qint64 stored)
{
    // Tested first, because the low three bytes of this value would otherwise read as white.
    if (stored == kColorNone)
        return QColor();
    // The low byte of a negative value is the index: -16777211 is 0xFF000005 in 32 bits, so index
    // 5, white.
    if (stored < 0)
        return systemColor(static_cast<int>(stored & 0xFF));
    const auto v = static_cast<quint32>(stored);
    // Red sits in the lowest byte: 33023 is 0x0080FF, which gives red 255, green 128, blue 0.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Alpha is not stored, and a colour that was read from a system index is written back as its plain
// RGB value.
qint64 colorToStored(const QColor& color)
{
    if (!color.isValid())
        return kColorNone;
    return qint64(color.red()) | (qint64(color.green()) << 8) | (qint64(color.blue()) << 16);
}

// Name, height and style all come from the one object where the climb stops, and are not mixed
// across levels. Font.Name or Font.Height stops it; an object with only Font.Style is passed over.
// The root is used even without font properties, giving Arial at 13 pixels.
QFont storedFont(const ReportObject& object, const QString& prefix)
{
    const ReportObject* o = &object;
    // A view without a font of its own takes its band's, its page's and so on up to the report.
    while (o && !o->has(prefix + QLatin1String("Name")) &&
           !o->has(prefix + QLatin1String("Height")) && o->parent())
        o = o->parent();
    QFont f(o ? o->text(prefix + QLatin1String("Name"), QStringLiteral("Arial"))
              : QStringLiteral("Arial"));
    const int height = o ? o->integer(prefix + QLatin1String("Height"), -13) : -13;
    // A negative height is the em height in pixels; a positive one the cell height, which for
    // the usual faces is about 1.2 times the em height.
    f.setPixelSize(std::max(1, height < 0 ? -height : int(std::lround(height / 1.2))));
    const int style = o ? o->integer(prefix + QLatin1String("Style"), 0) : 0;
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Writes what storedFont() reads back. The font must be sized in pixels, because pixelSize() is -1
// for a font sized in points and the height would be stored as -1.
void storeFont(ReportObject& object, const QFont& font, const QColor& color, const QString& prefix)
{
    object.setText(prefix + QLatin1String("Charset"), QStringLiteral("1"));
    // Written as text and not with setInteger(), which would drop black (0) as a default; the same
    // holds for a plain style below.
    object.setText(prefix + QLatin1String("Color"), QString::number(colorToStored(color)));
    object.setText(prefix + QLatin1String("Height"),
                   QString::number(-std::max(1, font.pixelSize())));
    object.setText(prefix + QLatin1String("Name"), font.family());
    const int style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
                      (font.strikeOut() ? 8 : 0);
    // The bits match storedFont(): bold and underline give 1 + 4 = 5.
    object.setText(prefix + QLatin1String("Style"), QString::number(style));
    // A view with a font of its own says so; pages and the report hold the inherited font.
    if (!object.className().endsWith(QLatin1String("Page")) &&
        object.className() != QLatin1String("TfrxReport"))
        object.setBoolean(QStringLiteral("ParentFont"), false, true);
}

} // namespace orv::reports::engine
