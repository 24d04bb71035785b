/*
 * Owns run-time components through guarded pointers, so an item destroyed elsewhere leaves an
 * empty slot and the other indexes stay put. Lookups by index throw outside the list, while
 * lookups by name answer nullptr or false.
 */
#include "forms/TQListComponents.h"

#include "platform/Exceptions.h"

namespace orv::forms {

TQListComponents::~TQListComponents()
{
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        QObject* item = m_items[i].data();
        // The slot is read and emptied at its turn, since deleting one item may already have
        // destroyed another, such as its Qt child.
        m_items[i] = nullptr;
        if (!item)
            continue;
        try {
            delete item;
        } catch (...) {
            // One item failing to go must not keep the others alive.
        }
    }
    m_items.clear();
}

int TQListComponents::Add()
{
    return Add(new QObject());
}

int TQListComponents::Add(QObject* item)
{
    m_items.append(QPointer<QObject>(item));
    return int(m_items.size()) - 1;
}

void TQListComponents::checkIndex(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

QObject* TQListComponents::item(int index) const
{
    checkIndex(index);
    return m_items[index].data();
}

QObject* TQListComponents::ItemByName(const QString& aName) const
{
    const QString buscado = aName.trimmed().toUpper();
    for (const QPointer<QObject>& p : m_items) {
        // The first match wins, and a blank name finds the first unnamed item, for example one
        // made by Add().
        if (p && p->objectName().trimmed().toUpper() == buscado)
            return p.data();
    }
    return nullptr;
}

bool TQListComponents::ItemIs(const QString& aName, const QMetaObject& aClass) const
{
    QObject* o = ItemByName(aName);
    return o && o->metaObject()->inherits(&aClass);
}

bool TQListComponents::ItemIs(int aIndex, const QMetaObject& aClass) const
{
    checkIndex(aIndex);
    QObject* o = m_items[aIndex].data();
    return o && o->metaObject()->inherits(&aClass);
}

} // namespace orv::forms
