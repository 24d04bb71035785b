#pragma once

// Names for the cases of parameterised GoogleTest suites, so that CTest's test names say which
// case ran ("Table/ParseDate.ReadsTextInTheShortDateFormat/3_dd_mm_yyyy_29_02_2023").

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace orv::testsupport {

/// The case's position, then a readable form of its text: runs of anything but ASCII letters
/// and digits become one underscore, and the name is cut at `maxLength` characters; a text
/// with nothing readable gives "_blank". The position keeps names unique when two texts read
/// alike.
///
///     INSTANTIATE_TEST_SUITE_P(Table, SplitCommandLine, ::testing::Values(...),
///                              [](const auto& info) {
///                                  return orv::testsupport::caseName(info.index, info.param.text);
///                              });
inline std::string caseName(std::size_t index, std::string_view text, std::size_t maxLength = 48)
{
    std::string out = std::to_string(index);
    const std::size_t bare = out.size();
    bool gap = true;
    for (const char ch : text) {
        if (out.size() >= maxLength)
            break;
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && std::isalnum(c)) {
            if (gap)
                out += '_';
            out += char(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    if (out.size() == bare)
        out += "_blank"; // an empty or all-punctuation text
    return out;
}

} // namespace orv::testsupport
