#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orv::forms {

/// An owning list of components created at run time (the master form keeps its run-time menu
/// items here). Items are found by object name, trimmed and without regard to case; a slot is
/// empty when its item was destroyed elsewhere. Destroying the list destroys every item, from
/// the last to the first.
///
///     TQListComponents list;
///     list.Add(new QMenu(QStringLiteral("&Parámetros")));
///     auto* menu = qobject_cast<QMenu*>(list.ItemByName(" mnuparametros "));
class TQListComponents final
{
public:
    TQListComponents() = default;
    ~TQListComponents();
    TQListComponents(const TQListComponents&) = delete;
    TQListComponents& operator=(const TQListComponents&) = delete;

    /// Creates a plain component without owner, appends it and answers its index.
    int Add();
    /// Appends a component that the list then owns; answers its index.
    int Add(QObject* item);

    int count() const { return int(m_items.size()); }
    /// The item in a slot (nullptr for an empty one); EListError for an index outside the list.
    QObject* item(int index) const;

    QObject* ItemByName(const QString& aName) const;
    bool ItemIs(const QString& aName, const QMetaObject& aClass) const;
    /// EListError "List index out of bounds (N)" for an index outside the list.
    bool ItemIs(int aIndex, const QMetaObject& aClass) const;

    template <class T> bool ItemIs(const QString& aName) const
    {
        return ItemIs(aName, T::staticMetaObject);
    }
    template <class T> bool ItemIs(int aIndex) const { return ItemIs(aIndex, T::staticMetaObject); }

private:
    void checkIndex(int index) const;
    QList<QPointer<QObject>> m_items;
};

} // namespace orv::forms
