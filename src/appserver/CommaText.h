#pragma once

#include <QStringList>

namespace orv::appserver {

/// The toolkit's comma text of a list: items separated by commas; an item holding a blank, a
/// control character, a comma or a double quote is written between double quotes, with its
/// inner quotes doubled. A list of one empty item is written as two quotes.
///
///     commaText({"1", "ORVANE DEMO S.A."}) == "1,\"ORVANE DEMO S.A.\""
QString commaText(const QStringList& items);

} // namespace orv::appserver
