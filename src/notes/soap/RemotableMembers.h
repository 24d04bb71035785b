/*
 * Generates typed classes over TRemotable, which keeps values under member names instead of in C++
 * fields. A class is opened by ORV_SOAP_PAIR_BEGIN, filled with accessor macros and closed by
 * ORV_SOAP_PAIR_END; that order matters because the first leaves a class body open. Accessors turn
 * their Name argument into the lookup key, so renaming one changes the key too. Constructors fetch
 * their TypeDef from the registry, and typeDef() dereferences that pointer, so a type has to be
 * registered before an object of it is created.
 */
#pragma once

#include "notes/soap/Remotable.h"

// Typed accessors of a remotable class's members: the getter reads the value, the setter marks
// the member as specified.
#define ORV_SOAP_INT(Name)                                                                         \
    qint32 Name() const                                                                            \
    {                                                                                              \
        return value(QStringLiteral(#Name)).toInt();                                               \
    }                                                                                              \
    void set##Name(qint32 v)                                                                       \
    {                                                                                              \
        setValue(QStringLiteral(#Name), v);                                                        \
    }
// Carries values beyond the qint32 range: 3000000000 comes back intact here, while ORV_SOAP_INT
// stops at 2147483647. In both macros an invalid or non-numeric QVariant converts to 0, so a 0
// from the getter does not prove that the member was set; ask specified() for that.
#define ORV_SOAP_INT64(Name)                                                                       \
    qint64 Name() const                                                                            \
    {                                                                                              \
        return value(QStringLiteral(#Name)).toLongLong();                                          \
    }                                                                                              \
    void set##Name(qint64 v)                                                                       \
    {                                                                                              \
        setValue(QStringLiteral(#Name), v);                                                        \
    }
// The key is the code name exactly as spelled: ORV_SOAP_STRING(FILE_) gives FILE_(), setFILE_()
// and the key "FILE_", not the wire name "FILE". Setting an empty string is still a set, so leave
// the setter uncalled to keep the member off the wire.
#define ORV_SOAP_STRING(Name)                                                                      \
    QString Name() const                                                                           \
    {                                                                                              \
        return value(QStringLiteral(#Name)).toString();                                            \
    }                                                                                              \
    void set##Name(const QString& v)                                                               \
    {                                                                                              \
        setValue(QStringLiteral(#Name), v);                                                        \
    }
// The getter returns its own QByteArray, so editing the result does not change the member; pass
// the edited array back through the setter.
#define ORV_SOAP_BYTES(Name)                                                                       \
    QByteArray Name() const                                                                        \
    {                                                                                              \
        return value(QStringLiteral(#Name)).toByteArray();                                         \
    }                                                                                              \
    void set##Name(const QByteArray& v)                                                            \
    {                                                                                              \
        setValue(QStringLiteral(#Name), v);                                                        \
    }
// The getter lends a pointer that the owner keeps, so it must not be deleted or used after the
// owner is gone. The static_cast is unchecked: whatever is stored under this member, also through
// setObject() directly, must really be a Type. The setter takes ownership and leaves the caller's
// pointer empty. Type has to be a complete class derived from TRemotable where the macro is used.
#define ORV_SOAP_OBJECT(Name, Type)                                                                \
    Type* Name() const                                                                             \
    {                                                                                              \
        return static_cast<Type*>(object(QStringLiteral(#Name)));                                  \
    }                                                                                              \
    void set##Name(std::unique_ptr<Type> v)                                                        \
    {                                                                                              \
        setObject(QStringLiteral(#Name), std::move(v));                                            \
    }

// A pair of remotable classes: Name2 carries the members, Name derives from it unchanged; both
// are registered under the wire name Name.
#define ORV_SOAP_PAIR_BEGIN(Name, Unit)                                                            \
    class Name##2 : public TRemotable                                                              \
    {                                                                                              \
    public:                                                                                        \
        Name##2() : TRemotable(RemotableRegistry::instance().typeByClass(#Name "2", Unit)) {}      \
                                                                                                   \
    protected:                                                                                     \
        explicit Name##2(const TypeDef* def) : TRemotable(def) {}                                  \
                                                                                                   \
    public:
// Takes the same Name and Unit as the matching begin macro. For T_SALIDA, the begin macro looks up
// "T_SALIDA2" and this one looks up "T_SALIDA", handing the result to the protected constructor of
// T_SALIDA2. Without that constructor a T_SALIDA would report the TypeDef of its base.
#define ORV_SOAP_PAIR_END(Name, Unit)                                                              \
    }                                                                                              \
    ;                                                                                              \
    class Name final : public Name##2                                                              \
    {                                                                                              \
    public:                                                                                        \
        Name() : Name##2(RemotableRegistry::instance().typeByClass(#Name, Unit)) {}                \
    };
