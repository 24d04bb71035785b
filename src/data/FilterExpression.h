#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace orv::data {

/// A dataset filter: a small expression language over field names.
///
///     COD_NIVE = 3 AND (NOM_GRAE = 'Primero' OR NOM_GRAE <> 'x*') AND NOT CAS_CONT IS NULL
///
/// Operands are field names (bare or in brackets, "[Nombre largo]"), quoted strings ('it''s'),
/// numbers and NULL; operators =, <>, <, >, <=, >=, IS [NOT] NULL, AND, OR, NOT and parentheses
/// (keywords in any case). A string that ends in "*" compared with = or <> matches by prefix.
/// A comparison with a null value is false. Malformed text raises EDatabaseError.
class FilterExpression final
{
public:
    static std::unique_ptr<FilterExpression> parse(const QString& text);
    ~FilterExpression();

    /// The field names the expression refers to; the getter is called with an index into it.
    const QStringList& fieldNames() const { return m_fieldNames; }
    using Getter = std::function<QVariant(int fieldRef)>;
    bool evaluate(const Getter& get, bool caseInsensitive = false) const;

    struct Node;

private:
    FilterExpression() = default;
    QStringList m_fieldNames;
    std::unique_ptr<Node> m_root;
};

namespace detail {
/// Orders two values of a dataset (null first; numbers, dates, booleans and text by their
/// kind; a text compared with a date or a number is converted first). Answers <0, 0, >0.
int compareValues(const QVariant& a, const QVariant& b, bool caseInsensitive = false);
bool isNumber(const QVariant& v);
} // namespace detail

} // namespace orv::data
