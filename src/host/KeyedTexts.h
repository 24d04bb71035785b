#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace orv::host {

/// Texts kept per key, where keys are codes compared trimmed and in upper case (user codes,
/// protocols), in the order they were first set. The host's remembered settings keep the last
/// module per user and the last server per protocol in one of these.
///
///     KeyedTexts servers;
///     servers.set("dcom", "srv:7201");
///     servers.value("DCOM"); // "srv:7201"
class KeyedTexts
{
public:
    static QString key(const QString& text) { return text.trimmed().toUpper(); }

    bool contains(const QString& k) const { return find(key(k)) != nullptr; }
    QString value(const QString& k) const
    {
        const QString* v = find(key(k));
        return v ? *v : QString();
    }
    /// An empty key is ignored.
    void set(const QString& k, const QString& value)
    {
        const QString normal = key(k);
        if (normal.isEmpty())
            return;
        for (auto& [existing, v] : m_entries) {
            if (existing == normal) {
                v = value;
                return;
            }
        }
        m_entries.append({normal, value});
    }
    /// (key in upper case, value), in the order the keys were first set.
    const QList<std::pair<QString, QString>>& entries() const { return m_entries; }

private:
    const QString* find(const QString& normal) const
    {
        for (const auto& [existing, v] : m_entries)
            if (existing == normal)
                return &v;
        return nullptr;
    }
    QList<std::pair<QString, QString>> m_entries;
};

} // namespace orv::host
